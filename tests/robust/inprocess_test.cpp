// The core and the entry points linked into the test itself: calls after the unload hook, an
// unload while another thread calls, and the attribute widths of this build.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "core/log.h"
#include "cryptoki.h"
#include "cryptoki_consts.h"
#include "mock/mock.h"
#include "render/attrs.h"
#include "robust/log_check.h"
#include "support/capture.h"

namespace {

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Standard output of the body, which the gate's message goes to.
template <typename Body>
std::string stdout_of(Body body) {
  char path[] = "/tmp/ombrel-stdout-XXXXXX";
  const int fd = mkstemp(path);
  fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  dup2(fd, STDOUT_FILENO);
  body();
  fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  close(fd);
  const std::string text = read_file(path);
  unlink(path);
  return text;
}

class AfterUnload : public ::testing::Test {
 protected:
  void SetUp() override {
    mock = mock_open(OMBREL_MOCK);
    ASSERT_NE(mock, nullptr);
    char dir[] = "/tmp/ombrel-unload-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    log_ = dir_ + "/log.txt";
    setenv("OMBREL", (std::string(OMBREL_MOCK) + "," + log_).c_str(), 1);
    unsetenv("OMBRELFORMAT");
  }
  void TearDown() override {
    unlink(log_.c_str());
    rmdir(dir_.c_str());
  }
  MockControl *mock = nullptr;
  std::string dir_, log_;
};

const char kRefusal[] = "OMBREL: internal error: _init() hasn't been called properly!\n";

TEST_F(AfterUnload, EveryCallIsRefusedAndNothingIsWritten) {
  log_load();
  ASSERT_EQ(C_Initialize(nullptr), CKR_OK);
  log_unload();
  const std::string closed = read_file(log_);
  const unsigned long before = mock->word[MOCK_C_GetInfo].calls;
  CK_INFO info{};
  CK_RV rv = 0;
  const std::string out = stdout_of([&] { rv = C_GetInfo(&info); });
  EXPECT_EQ(rv, CKR_CRYPTOKI_NOT_INITIALIZED);
  EXPECT_EQ(out, kRefusal);
  EXPECT_EQ(mock->word[MOCK_C_GetInfo].calls, before);
  EXPECT_EQ(read_file(log_), closed);
  const LogCheck check = check_log(closed);
  EXPECT_TRUE(check.errors.empty()) << check.errors[0];
  EXPECT_TRUE(check.footer);
  EXPECT_EQ(check.halves.size(), 2u);
}

TEST_F(AfterUnload, UnloadWhileAnotherThreadCallsEndsTheLogWithItsFooter) {
  log_load();
  std::atomic<long> served{0}, refused{0}, served_after_refusal{0};
  std::string out = stdout_of([&] {
    std::thread caller([&] {
      while (refused < 1000) {
        const CK_RV rv = C_CloseSession(42);
        if (rv == CKR_OK) {
          ++served;
          if (refused > 0) ++served_after_refusal;
        } else if (rv == CKR_CRYPTOKI_NOT_INITIALIZED) {
          ++refused;
        }
      }
    });
    while (served < 2000) std::this_thread::yield();
    log_unload();
    caller.join();
  });
  EXPECT_EQ(served_after_refusal, 0);
  std::string one_refusal_each;
  for (long i = 0; i < refused; ++i) one_refusal_each += kRefusal;
  EXPECT_EQ(out, one_refusal_each);
  // The record under way at the unload may lose its second half, nothing more: every line
  // still has its shape and the footer ends the file.
  const LogCheck check = check_log(read_file(log_));
  for (const std::string &e : check.errors) ADD_FAILURE() << e;
  EXPECT_TRUE(check.footer);
  EXPECT_EQ(numbers_in_order(check), "");
  size_t firsts = 0;
  for (const LogHalf &h : check.halves) firsts += h.first;
  EXPECT_GE(firsts, 2000u);
  EXPECT_LE(check.halves.size() - firsts, firsts);
  EXPECT_GE(check.halves.size() - firsts + 1, firsts);
}

// An attribute that holds a CK_ULONG needs exactly sizeof(CK_ULONG) bytes: 4 on a 32-bit
// build, 8 on LP64. Texts fixed per build, so a build of the wrong width shows.
TEST(Width, UlongAttributesNeedTheBuildsOwnWidth) {
  // Little-endian values: the class CKO_SECRET_KEY (4) and the bit count 2048.
  unsigned char class4[4] = {4, 0, 0, 0}, class8[8] = {4, 0, 0, 0, 0, 0, 0, 0};
  unsigned char bits4[4] = {0, 8, 0, 0}, bits8[8] = {0, 8, 0, 0, 0, 0, 0, 0};
  const CK_ATTRIBUTE t[4] = {{CKA_CLASS, class4, 4}, {CKA_CLASS, class8, 8},
                             {CKA_MODULUS_BITS, bits4, 4}, {CKA_MODULUS_BITS, bits8, 8}};
  const std::string log = capture_log([&] { LOG_TEMPLATE(t, 4, 1); });
  auto at = [](const void *p) {
    char text[24];
    snprintf(text, sizeof text, "0x%llx", hx(p));
    return std::string(text);
  };
  std::string want;
  if (sizeof(void *) == 4) {
    EXPECT_LE(at(class4).size(), 10u);  // a 32-bit pointer: at most 8 digits
    want = " 0:  type=CKA_CLASS, pValue=" + at(class4) + ", ulValueLen=4 (CKO_SECRET_KEY)\n" +
           " 1:  type=CKA_CLASS, pValue=" + at(class8) + ", ulValueLen=8 (?\?\?)\n" +
           " 2:  type=CKA_MODULUS_BITS, pValue=" + at(bits4) + ", ulValueLen=4 (2048)\n" +
           " 3:  type=CKA_MODULUS_BITS, pValue=" + at(bits8) + ", ulValueLen=8 (?\?\?)\n";
  } else {
    want = " 0:  type=CKA_CLASS, pValue=" + at(class4) + ", ulValueLen=4 (?\?\?)\n" +
           " 1:  type=CKA_CLASS, pValue=" + at(class8) + ", ulValueLen=8 (CKO_SECRET_KEY)\n" +
           " 2:  type=CKA_MODULUS_BITS, pValue=" + at(bits4) + ", ulValueLen=4 (?\?\?)\n" +
           " 3:  type=CKA_MODULUS_BITS, pValue=" + at(bits8) + ", ulValueLen=8 (2048)\n";
  }
  EXPECT_EQ(log, want);
}

}  // namespace
