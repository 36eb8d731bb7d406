// Tests that run an application on a real SoftHSM2 token, directly and through the proxy.
//
//     class MySoftHsm : public SoftHsmTest {};
//     TEST_F(MySoftHsm, Same) {
//       const Outcome direct = run_direct(APP, {kUserPin}, token("direct"));
//       const Outcome proxied = run_proxied(APP, {kUserPin}, token("proxied"));
//       EXPECT_EQ(proxied.out, direct.out);
//       EXPECT_EQ(secret_in(proxied.log, {kUserPin, kSoPin}), "");
//     }
//
// OMBREL_SOFTHSM_MODULE and OMBREL_SOFTHSM_UTIL (softhsm2-util) name the machine's SoftHSM2.
#pragma once

#include <gtest/gtest.h>
#include <stddef.h>

#include <string>
#include <vector>

#include "driver/driver.h"

// The PINs of the fixture's token: eight digits each, as the slot and session records show.
constexpr char kUserPin[] = "31415926";
constexpr char kSoPin[] = "27182818";

// The test is skipped where SoftHSM2 is not installed. SetUp makes a directory of its own and
// one freshly initialised token (label "t"), which TearDown removes.
class SoftHsmTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The settings for a copy of the fresh token in a directory of its own. Every run gets its
  // own copy, so that each finds the same slot, serial number, PINs and objects whatever the
  // run before it changed.
  Env token(const std::string &name);

  std::string dir_;
};

// Runs app with the SoftHSM2 module, and then args, as its arguments.
Outcome run_direct(const std::string &app, const std::vector<std::string> &args, const Env &env);
// Runs app with the proxy instead, set to forward to the SoftHSM2 module with unbounded dumps,
// so that nothing in the log is cut short, in byte format `format` (the default when null).
// The log comes back in Outcome::log.
Outcome run_proxied(const std::string &app, const std::vector<std::string> &args, Env env,
                    const char *format = nullptr);

// Byte formats to search a log for secrets under: the default, and one in upper case without
// blanks, so that every form secret_in() looks for could occur.
struct ByteFormat {
  const char *name;
  const char *format;  // OMBRELFORMAT; the default when null
};
extern const ByteFormat kSecretFormats[2];

// The first form in which a run of `run` bytes of any of the secrets stands in text: raw, or as
// hex in either case, with or without blanks between bytes. Empty when there is none. A run of
// 0 means each secret whole.
std::string secret_in(const std::string &text, const std::vector<std::string> &secrets,
                      size_t run = 0);
