// The slot and session application against a real SoftHSM2 token, directly and through the
// proxy: the application must see exactly the same results, and no PIN may reach the log.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/driver.h"

namespace {

constexpr char kUserPin[] = "31415926";
constexpr char kSoPin[] = "27182818";

std::string hex(const std::string &s, bool upper, bool blanks) {
  const char *digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (blanks && i > 0) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// The first form of a PIN found in the log: raw, or as hex in either case, with or without
// blanks; empty when there is none.
std::string pin_in(const std::string &log) {
  for (const std::string pin : {kUserPin, kSoPin})
    for (const std::string &form : {pin, hex(pin, false, false), hex(pin, true, false),
                                    hex(pin, false, true), hex(pin, true, true)})
      if (log.find(form) != std::string::npos) return form;
  return "";
}

class SlotSessionSoftHsm : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(OMBREL_SOFTHSM_MODULE, R_OK) != 0 || access(OMBREL_SOFTHSM_UTIL, X_OK) != 0)
      GTEST_SKIP() << "SoftHSM2 is not installed";
    char tmpl[] = "/tmp/ombrel-slot-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // One fresh token; every run gets its own copy of it, so that each finds the same slot,
    // serial number and PINs whatever the run before it changed.
    const std::string init = dir_ + "/init";
    ASSERT_EQ(mkdir(init.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((init + "/tokens").c_str(), 0700), 0);
    Env env = conf_env(init);
    const Outcome made = run_program({OMBREL_SOFTHSM_UTIL, "--init-token", "--free", "--label", "t",
                                      "--so-pin", kSoPin, "--pin", kUserPin},
                                     env);
    ASSERT_EQ(made.status, 0) << made.out;
  }
  void TearDown() override {
    if (!dir_.empty()) run_program({"/bin/rm", "-rf", dir_}, Env{});
  }

  Env conf_env(const std::string &base) {
    std::ofstream(base + "/softhsm2.conf") << "directories.tokendir = " << base << "/tokens\n"
                                           << "objectstore.backend = file\n"
                                           << "log.level = ERROR\n";
    Env env;
    env.vars = {{"SOFTHSM2_CONF", base + "/softhsm2.conf"},
                // The module's own allocations are not the proxy's to answer for.
                {"ASAN_OPTIONS", "detect_leaks=0"}};
    return env;
  }

  // A copy of the fresh token and the settings to reach it.
  Env copy(const std::string &name) {
    const std::string base = dir_ + "/" + name;
    mkdir(base.c_str(), 0700);
    run_program({"/bin/cp", "-a", dir_ + "/init/tokens", base + "/tokens"}, Env{});
    return conf_env(base);
  }

  std::string dir_;
};

TEST_F(SlotSessionSoftHsm, SameResultsThroughTheProxyAndNoPinInTheLog) {
  const Outcome direct =
      run_program({OMBREL_SLOT_SESSION_APP, OMBREL_SOFTHSM_MODULE, kUserPin, kSoPin}, copy("direct"));
  ASSERT_EQ(direct.status, 0) << direct.out;

  // Unbounded dumps, and a byte format without blanks, so that every form searched for could
  // occur if a PIN were ever dumped.
  const struct {
    const char *name;
    const char *format;
  } kProxied[] = {{"proxied-default", nullptr}, {"proxied-upper", "%02X"}};
  for (const auto &c : kProxied) {
    SCOPED_TRACE(c.name);
    Env env = copy(c.name);
    env.ombrel = std::string(OMBREL_SOFTHSM_MODULE) + ",ombrel.txt,-1";
    if (c.format != nullptr) env.format = c.format;
    const Outcome proxied =
        run_program({OMBREL_SLOT_SESSION_APP, OMBREL_LIB, kUserPin, kSoPin}, env);
    EXPECT_EQ(proxied.status, direct.status);
    EXPECT_EQ(proxied.out, direct.out);

    ASSERT_TRUE(proxied.logged);
    const std::string &log = proxied.log;
    for (const char *name :
         {"C_GetInfo", "C_GetSlotList", "C_GetSlotInfo", "C_GetTokenInfo", "C_GetMechanismList",
          "C_GetMechanismInfo", "C_InitToken", "C_InitPIN", "C_SetPIN", "C_WaitForSlotEvent",
          "C_OpenSession", "C_CloseSession", "C_CloseAllSessions", "C_GetSessionInfo",
          "C_GetOperationState", "C_Login", "C_Logout", "C_GetFunctionStatus", "C_CancelFunction"})
      EXPECT_NE(log.find(std::string(": CALL ") + name + "():\n"), std::string::npos) << name;
    EXPECT_NE(log.find(", ulPinLen = 8, *pPin = '***'\n"), std::string::npos);
    EXPECT_NE(log.find(", ulPinLen = 8, PIN = '***'\n"), std::string::npos);
    EXPECT_NE(log.find(", ulNewLen = 8, *pNewPin = '***'\n"), std::string::npos);
    EXPECT_NE(log.find("*pLabel = 't                               '\n"), std::string::npos);
    EXPECT_NE(log.find("CK_TOKEN_INFO:\nlabel = 't                               '\n"),
              std::string::npos);
    EXPECT_EQ(pin_in(log), "") << "a PIN in the log";
    EXPECT_NE(log.find("LOG FINISHED AT"), std::string::npos);
  }
}

}  // namespace
