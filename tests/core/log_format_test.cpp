// LOG has printf's meaning for every format: its own small formatter handles the log's
// conversions, and anything else goes to vsnprintf. Each case is checked against snprintf.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdio.h>

#include <functional>
#include <string>

#include "core/log.h"
#include "support/capture.h"

namespace {

struct FormatCase {
  const char *what;
  std::function<void()> log;
  std::function<std::string()> expected;
};

#define FORMAT_CASE(...)                                 \
  FormatCase {                                           \
#__VA_ARGS__, [] { LOG(__VA_ARGS__); }, [] {           \
      char b[512];                                         \
      const int n = snprintf(b, sizeof b, __VA_ARGS__);    \
      return std::string(b, static_cast<size_t>(n));       \
    } \
  }

TEST(LogFormat, SameTextAsPrintf) {
  static const char kLong[] = "a label that is longer than thirty-two characters";
  const FormatCase cases[] = {
      FORMAT_CASE("hSession = %lld\n", 0LL),
      FORMAT_CASE("%lld|%lld|%lld", -1LL, LLONG_MIN, LLONG_MAX),
      FORMAT_CASE("%3lld|%3lld|%3lld", 7LL, 1000LL, -5LL),
      FORMAT_CASE("%2lld:|%-4lld|%05lld|%05lld", 3LL, 9LL, 42LL, -42LL),
      FORMAT_CASE("0x%llx|0x%llx|0x%llx", 0ULL, 0x1fff0000b0ULL, ULLONG_MAX),
      FORMAT_CASE("%d|%ld|%zu|%u|%x", INT_MIN, LONG_MAX, static_cast<size_t>(77), UINT_MAX, 255u),
      FORMAT_CASE("'%.32s'|'%.64s'|'%s'", kLong, "short", ""),
      FORMAT_CASE("'%.*s'|'%.*s'|'%.*s'", 0, "***", 3, "***", -1, "all"),
      FORMAT_CASE("%c%c|%%|100%%", 'o', 'k'),
      FORMAT_CASE("%8s|%-8s|", "right", "left"),
      // Not the log's own conversions: vsnprintf writes them.
      FORMAT_CASE("%.3d|%+d|% d|%#x|%5.2f|%p", 7, 5, 6, 255u, 2.5, static_cast<void *>(nullptr)),
  };
  for (const FormatCase &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(capture_log(c.log), c.expected());
  }
}

// A line longer than the record buffer is written whole, in pieces.
TEST(LogFormat, LineLongerThanTheBuffer) {
  const std::string text(3 * kLogRoom + 5, 'y');
  const std::string got = capture_log([&] { LOG("<%s>\n", text.c_str()); });
  // Compared whole; only the sizes are printed, the texts being 100 KB long.
  EXPECT_TRUE(got == "<" + text + ">\n")
      << "got " << got.size() << " bytes, want " << text.size() + 3;
}

}  // namespace
