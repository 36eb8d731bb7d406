/*
 * Runs an application against SoftHSM2 token stores kept in temporary directories, and searches
 * text for traces of secrets. SetUp initialises one master store under init; token() copies it and
 * returns an environment whose configuration file points at the copy. That environment goes to
 * run_direct or run_proxied, which differ in the module path passed as the first argument and in
 * the proxy's own settings. token() relies on the dir_ that SetUp sets.
 */
#include "support/softhsm.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "support/hex.h"

#if !defined(OMBREL_SOFTHSM_MODULE) || !defined(OMBREL_SOFTHSM_UTIL)
#error "OMBREL_SOFTHSM_MODULE and OMBREL_SOFTHSM_UTIL name the machine's SoftHSM2"
#endif

namespace {

// Writes base/softhsm2.conf for the tokens in base/tokens; the settings that reach them.
Env conf_env(const std::string &base) {
  // The temporary stream closes at the end of this statement, so the file is complete before a
  // program reads it. base must already exist, as ofstream creates no directories.
  std::ofstream(base + "/softhsm2.conf") << "directories.tokendir = " << base << "/tokens\n"
                                         << "objectstore.backend = file\n"
                                         << "log.level = ERROR\n";
  Env env;
  env.vars = {{"SOFTHSM2_CONF", base + "/softhsm2.conf"}};
  return env;
}

std::vector<std::string> with_module(const std::string &app, const std::string &module,
                                     const std::vector<std::string> &args) {
  std::vector<std::string> argv = {app, module};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

}  // namespace

void SoftHsmTest::SetUp() {
  if (access(OMBREL_SOFTHSM_MODULE, R_OK) != 0 || access(OMBREL_SOFTHSM_UTIL, X_OK) != 0)
    GTEST_SKIP() << "SoftHSM2 is not installed";
  char tmpl[] = "/tmp/ombrel-softhsm-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  dir_ = tmpl;
  const std::string init = dir_ + "/init";
  ASSERT_EQ(mkdir(init.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((init + "/tokens").c_str(), 0700), 0);
  const Outcome made = run_program({OMBREL_SOFTHSM_UTIL, "--init-token", "--free", "--label", "t",
                                    "--so-pin", kSoPin, "--pin", kUserPin},
                                   conf_env(init));
  ASSERT_EQ(made.status, 0) << made.out;
}

void SoftHsmTest::TearDown() {
  // TearDown also runs after a skipped SetUp, where dir_ is still empty and there is nothing to
  // remove.
  if (!dir_.empty()) run_program({"/bin/rm", "-rf", dir_}, Env());
}

Env SoftHsmTest::token(const std::string &name) {
  const std::string base = dir_ + "/" + name;
  EXPECT_EQ(mkdir(base.c_str(), 0700), 0) << base;
  // base/tokens must not exist yet: cp would then put the copy inside it, as tokens/tokens.
  const Outcome copied =
      run_program({"/bin/cp", "-a", dir_ + "/init/tokens", base + "/tokens"}, Env());
  EXPECT_EQ(copied.status, 0) << copied.out;
  return conf_env(base);
}

Outcome run_direct(const std::string &app, const std::vector<std::string> &args, const Env &env) {
  return run_program(with_module(app, OMBREL_SOFTHSM_MODULE, args), env);
}

Outcome run_proxied(const std::string &app, const std::vector<std::string> &args, Env env,
                    const char *format) {
  // The second field names the log file and has to match env.log below.
  env.ombrel = std::string(OMBREL_SOFTHSM_MODULE) + ",ombrel.txt,-1";
  env.log = "ombrel.txt";
  env.format = format;
  return run_program(with_module(app, OMBREL_LIB, args), env);
}

const ByteFormat kSecretFormats[2] = {{"proxied-default", nullptr}, {"proxied-upper", "%02X"}};

std::string secret_in(const std::string &text, const std::vector<std::string> &secrets,
                      size_t run) {
  for (const std::string &secret : secrets) {
    const size_t n = run == 0 ? secret.size() : run;
    // Slides a window of n bytes over the secret: for 31415926 and a run of 6 it tries 314159,
    // 141592 and 415926. A secret shorter than the run gives no window.
    for (size_t i = 0; i + n <= secret.size(); ++i) {
      const char *p = secret.data() + i;
      for (const std::string &form :
           {std::string(p, n), hex(p, n, false, false), hex(p, n, true, false),
            hex(p, n, false, true), hex(p, n, true, true)})
        if (text.find(form) != std::string::npos) return form;
    }
  }
  return "";
}
