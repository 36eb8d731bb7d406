// The object application against a real SoftHSM2 token, directly and through the proxy: the
// application must see exactly the same results, and no secret key byte may reach the log.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern char **environ;

namespace {

constexpr char kSoPin[] = "12345678";
constexpr char kUserPin[] = "1234";

// The values of tests/apps/object_app.cpp's two secret keys.
const std::vector<unsigned char> kSecrets[] = {
    {0x5a, 0xc3, 0x17, 0xe8, 0x91, 0x2b, 0x4f, 0xd6, 0x3e, 0xa7, 0x60, 0xb9,
     0x0c, 0xf5, 0x88, 0x21, 0xde, 0x74, 0x9b, 0x36, 0xc1, 0x4a, 0xef, 0x05},
    {0xb4, 0x19, 0x7e, 0xd2, 0x63, 0xaf, 0x08, 0xc5, 0x5d, 0xe1, 0x92, 0x3b, 0xf0, 0x6c, 0xa8,
     0x47},
};

struct Outcome {
  int status = -1;
  std::string out;
};

// Runs argv with the process's environment plus extra, and collects its standard output.
Outcome spawn(const std::vector<std::string> &argv, const std::vector<std::string> &extra) {
  std::vector<std::string> env;
  for (char **e = environ; *e != nullptr; ++e) {
    const std::string kv = *e;
    const std::string key = kv.substr(0, kv.find('=') + 1);
    bool replaced = false;
    for (const std::string &x : extra) replaced = replaced || x.compare(0, key.size(), key) == 0;
    // A proxy setting of the test's own environment must not leak into a direct run.
    if (!replaced && key != "OMBREL=" && key != "OMBRELFORMAT=") env.push_back(kv);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  std::vector<char *> a, e;
  for (const std::string &s : argv) a.push_back(const_cast<char *>(s.c_str()));
  for (const std::string &s : env) e.push_back(const_cast<char *>(s.c_str()));
  a.push_back(nullptr);
  e.push_back(nullptr);

  Outcome r;
  int fds[2];
  if (pipe(fds) != 0) return r;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  pid_t pid;
  const int err = posix_spawn(&pid, a[0], &fa, nullptr, a.data(), e.data());
  posix_spawn_file_actions_destroy(&fa);
  close(fds[1]);
  if (err != 0) {
    close(fds[0]);
    return r;
  }
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) r.out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  waitpid(pid, &r.status, 0);
  return r;
}

std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Hex of n bytes, in upper or lower case, with a blank between bytes or without.
std::string hex(const unsigned char *p, size_t n, bool upper, bool blanks) {
  const char *digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    if (blanks && i > 0) s += ' ';
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

// The first place where a run of six bytes of a secret shows in the log, raw or as hex in
// either case, with or without blanks; empty when there is none.
std::string leak_in(const std::string &log) {
  constexpr size_t kRun = 6;
  for (const auto &secret : kSecrets)
    for (size_t i = 0; i + kRun <= secret.size(); ++i) {
      const unsigned char *p = secret.data() + i;
      const std::string forms[] = {
          std::string(reinterpret_cast<const char *>(p), kRun),
          hex(p, kRun, false, false),
          hex(p, kRun, true, false),
          hex(p, kRun, false, true),
          hex(p, kRun, true, true),
      };
      for (const std::string &f : forms)
        if (log.find(f) != std::string::npos) return hex(p, kRun, false, true);
    }
  return "";
}

class ObjectSoftHsm : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(OMBREL_SOFTHSM_MODULE, R_OK) != 0 || access(OMBREL_SOFTHSM_UTIL, X_OK) != 0)
      GTEST_SKIP() << "SoftHSM2 is not installed";
    char tmpl[] = "/tmp/ombrel-object-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    if (!dir_.empty()) spawn({"/bin/rm", "-rf", dir_}, {});
  }

  // A fresh token in a directory of its own; returns its SOFTHSM2_CONF setting. Every copy
  // starts from the same initialised token, so that the runs find the same slot and objects.
  std::string token(const std::string &name) {
    const std::string base = dir_ + "/" + name;
    mkdir(base.c_str(), 0700);
    if (!initialised_) {
      mkdir((base + "/tokens").c_str(), 0700);
      write_conf(base);
      const Outcome init = spawn({OMBREL_SOFTHSM_UTIL, "--init-token", "--free", "--label", "t",
                            "--so-pin", kSoPin, "--pin", kUserPin},
                           {"SOFTHSM2_CONF=" + base + "/softhsm2.conf"});
      EXPECT_EQ(init.status, 0) << init.out;
      spawn({"/bin/cp", "-a", base + "/tokens", dir_ + "/initial-tokens"}, {});
      initialised_ = true;
    } else {
      spawn({"/bin/cp", "-a", dir_ + "/initial-tokens", base + "/tokens"}, {});
      write_conf(base);
    }
    return "SOFTHSM2_CONF=" + base + "/softhsm2.conf";
  }

  void write_conf(const std::string &base) {
    std::ofstream(base + "/softhsm2.conf") << "directories.tokendir = " << base << "/tokens\n"
                                           << "objectstore.backend = file\n"
                                           << "log.level = ERROR\n";
  }

  std::string dir_;
  bool initialised_ = false;
};

TEST_F(ObjectSoftHsm, SameResultsThroughTheProxyAndNoKeyInTheLog) {
  const Outcome direct = spawn({OMBREL_OBJECT_APP, OMBREL_SOFTHSM_MODULE, kUserPin}, {token("direct")});
  ASSERT_TRUE(WIFEXITED(direct.status) && WEXITSTATUS(direct.status) == 0) << direct.out;

  // Unbounded dumps, so that a key value the renderer failed to mask would show whole; and a
  // byte format without blanks in upper case, so that every form searched for can occur.
  const struct {
    const char *name;
    const char *format;
  } kProxied[] = {{"proxied-default", nullptr}, {"proxied-upper", "%02X"}};
  for (const auto &c : kProxied) {
    SCOPED_TRACE(c.name);
    const std::string log = dir_ + "/" + c.name + ".log";
    std::vector<std::string> env = {token(c.name),
                                    std::string("OMBREL=") + OMBREL_SOFTHSM_MODULE + "," + log +
                                        ",-1"};
    if (c.format != nullptr) env.push_back(std::string("OMBRELFORMAT=") + c.format);
    const Outcome proxied = spawn({OMBREL_OBJECT_APP, OMBREL_PROXY, kUserPin}, env);
    EXPECT_EQ(proxied.status, direct.status);
    EXPECT_EQ(proxied.out, direct.out);

    const std::string text = slurp(log);
    for (const char *name : {"C_CreateObject()", "C_CopyObject()", "C_DestroyObject()",
                             "C_GetObjectSize()", "C_GetAttributeValue()",
                             "C_SetAttributeValue()", "C_FindObjectsInit()", "C_FindObjects()",
                             "C_FindObjectsFinal()"})
      EXPECT_NE(text.find(std::string(": CALL ") + name + ":\n"), std::string::npos) << name;
    // The key's own record shows its label and masks its value, before and after reading it.
    EXPECT_NE(text.find("type=CKA_LABEL, pValue="), std::string::npos);
    EXPECT_NE(text.find(", ulValueLen=7 (app-key)\n"), std::string::npos);
    EXPECT_NE(text.find(", ulValueLen=24 (***)\n"), std::string::npos);
    EXPECT_NE(text.find("*pulSize = -1\n"), std::string::npos);
    EXPECT_EQ(leak_in(text), "") << "secret key bytes in " << log;
    EXPECT_NE(text.find("LOG FINISHED AT"), std::string::npos);
  }
}

}  // namespace
