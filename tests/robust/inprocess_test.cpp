// The core and the entry points linked into the test itself: calls after the unload hook, an
// unload while another thread calls, the attribute widths of this build, and which files the
// log may be opened on.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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
  const CK_ATTRIBUTE t[4] = {{CKA_CLASS, class4, 4},
                             {CKA_CLASS, class8, 8},
                             {CKA_MODULUS_BITS, bits4, 4},
                             {CKA_MODULUS_BITS, bits8, 8}};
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

// The files a log name can lead to, and what opening the log does with each: in a set-user-ID
// process only a regular file of the effective user with one name, or a new file; elsewhere any
// file, cut to zero and made private when it is the process's own, and a device left alone.
struct OpenCase {
  const char *what;
  bool secure;
  int error;         // 0: the log is opened
  mode_t mode;       // the permissions the name shows afterwards
  const char *left;  // what "file" holds afterwards
};

TEST(OpenLog, WhichFilesTheLogIsOpenedOn) {
  const bool root = geteuid() == 0;
  const OpenCase cases[] = {
      {"new", true, 0, 0600, ""},
      {"own file", true, 0, 0600, ""},
      {"own file", false, 0, 0600, ""},
      {"symbolic link", true, ELOOP, 0777, "old log\n"},
      {"symbolic link", false, 0, 0777, ""},
      {"second name", true, EPERM, 0644, "old log\n"},
      {"second name", false, 0, 0600, ""},
      {"other owner", true, EPERM, 0644, "old log\n"},
      {"other owner", false, 0, 0644, ""},
      {"fifo", true, ENXIO, 0644, "old log\n"},
      {"directory", true, EISDIR, 0755, "old log\n"},
      {"directory", false, EISDIR, 0755, "old log\n"},
  };
  for (const OpenCase &c : cases) {
    SCOPED_TRACE(std::string(c.what) + (c.secure ? ", secure" : ""));
    if (strcmp(c.what, "other owner") == 0 && !root) continue;  // chown needs root
    char tmpl[] = "/tmp/ombrel-open-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl, file = dir + "/file", log = dir + "/log";
    std::ofstream(file) << "old log\n";
    chmod(file.c_str(), 0644);
    const std::string what = c.what;
    int made = 0;
    if (what == "own file" || what == "other owner") made = rename(file.c_str(), log.c_str());
    if (what == "other owner") made |= chown(log.c_str(), 65534, 65534);
    if (what == "symbolic link") made = symlink(file.c_str(), log.c_str());
    if (what == "second name") made = link(file.c_str(), log.c_str());
    if (what == "fifo") made = mkfifo(log.c_str(), 0644);
    if (what == "directory") made = mkdir(log.c_str(), 0755);
    ASSERT_EQ(made, 0) << strerror(errno);

    errno = 0;
    const int fd = open_log(log.c_str(), c.secure);
    const int error = fd < 0 ? errno : 0;
    if (fd >= 0) close(fd);
    EXPECT_EQ(error, c.error) << strerror(error);
    struct stat st;
    ASSERT_EQ(lstat(log.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    if (S_ISREG(st.st_mode) && fd >= 0) {
      EXPECT_EQ(st.st_size, 0);
    }
    if (what != "own file" && what != "other owner" && what != "new") {
      EXPECT_EQ(read_file(file), c.left);
    }
    if (unlink(log.c_str()) != 0) rmdir(log.c_str());
    unlink(file.c_str());
    rmdir(dir.c_str());
  }
}

// A device is written as it is: neither cut nor given other permissions.
TEST(OpenLog, DeviceIsLeftAsItIs) {
  struct stat before, after;
  ASSERT_EQ(stat("/dev/null", &before), 0);
  for (const bool secure : {false, true}) {
    errno = 0;
    const int fd = open_log("/dev/null", secure);
    EXPECT_EQ(fd >= 0, !secure) << strerror(errno);
    if (fd >= 0) close(fd);
  }
  ASSERT_EQ(stat("/dev/null", &after), 0);
  EXPECT_EQ(after.st_mode, before.st_mode);
}

}  // namespace
