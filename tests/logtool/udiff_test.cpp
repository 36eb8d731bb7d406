// The unified diff that ombrel-log diff and the golden tests print: diff -u's form on small
// texts, and a correct diff (one that turns the first text into the second) for changes longer
// than its window.
#include "logtool/udiff.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string lines(int from, int to, const char *prefix = "") {
  std::string s;
  for (int i = from; i <= to; ++i) s += prefix + std::to_string(i) + "\n";
  return s;
}

struct Case {
  const char *what;
  std::string a, b, want;  // want without the two name lines; empty: the texts are the same
};

TEST(UnifiedDiff, TheFormOfDiffU) {
  const Case cases[] = {
      {"same", lines(1, 9), lines(1, 9), ""},
      {"one line changed, named after its section",
       "S one\n" + lines(1, 10) + "S two\n" + lines(11, 20),
       "S one\n" + lines(1, 10) + "S two\n" + lines(11, 14) + "x\n" + lines(16, 20),
       "@@ -14,7 +14,7 @@ S two\n 12\n 13\n 14\n-15\n+x\n 16\n 17\n 18\n"},
      {"changes six lines apart share a hunk", lines(1, 12),
       lines(1, 2) + "x\n" + lines(4, 9) + "y\n" + lines(11, 12),
       "@@ -1,12 +1,12 @@\n 1\n 2\n-3\n+x\n 4\n 5\n 6\n 7\n 8\n 9\n-10\n+y\n 11\n 12\n"},
      {"seven lines apart they make two", lines(1, 13),
       lines(1, 2) + "x\n" + lines(4, 10) + "y\n" + lines(12, 13),
       "@@ -1,6 +1,6 @@\n 1\n 2\n-3\n+x\n 4\n 5\n 6\n@@ -8,6 +8,6 @@\n 8\n 9\n 10\n-11\n+y\n"
       " 12\n 13\n"},
      {"lines added to an empty text", "", "a\nb\n", "@@ -0,0 +1,2 @@\n+a\n+b\n"},
      {"a line removed", lines(1, 5), lines(1, 2) + lines(4, 5),
       "@@ -1,5 +1,4 @@\n 1\n 2\n-3\n 4\n 5\n"},
      {"the last line without its line end", "a\nb", "a\nc",
       "@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+c\n\\ No newline at end of file\n"},
      {"a section line longer than 40 bytes", "S " + std::string(50, 'f') + "\n" + lines(1, 9),
       "S " + std::string(50, 'f') + "\n" + lines(1, 5) + "x\n" + lines(7, 9),
       "@@ -4,7 +4,7 @@ S " + std::string(38, 'f') + "\n 3\n 4\n 5\n-6\n+x\n 7\n 8\n 9\n"},
  };
  udiff::Options o;
  o.section = "S ";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string got = udiff::diff("a", "b", c.a, c.b, o);
    EXPECT_EQ(got, c.want.empty() ? "" : "--- a\n+++ b\n" + c.want);
  }
}

// Applies a unified diff to a, as patch would: the result must be b.
std::string patched(const std::string &a, const std::string &diff) {
  std::vector<std::string> in;
  for (size_t at = 0; at < a.size();) {
    const size_t nl = a.find('\n', at);
    in.push_back(a.substr(at, nl + 1 - at));
    at = nl + 1;
  }
  std::string out;
  size_t next = 0;  // the next line of a not yet copied
  size_t at = diff.find("\n@@ ");
  while (at != std::string::npos) {
    const size_t start = std::stoul(diff.substr(at + 5));
    const size_t from = start == 0 ? 0 : start - 1;
    while (next < from) out += in[next++];
    size_t line = diff.find('\n', at + 1) + 1;
    while (line < diff.size() && diff[line] != '@') {
      const size_t nl = diff.find('\n', line);
      const std::string text = diff.substr(line + 1, nl - line);
      if (diff[line] != '-') out += text;
      if (diff[line] != '+') ++next;
      line = nl + 1;
    }
    at = line < diff.size() ? line - 1 : std::string::npos;
  }
  while (next < in.size()) out += in[next++];
  return out;
}

// Changes longer than the window, and a text that is nothing like the other.
TEST(UnifiedDiff, ChangesLongerThanItsWindow) {
  const size_t w = udiff::kWindow;
  const int n = static_cast<int>(3 * w);
  const std::string a = lines(1, n);
  const std::string b[] = {
      lines(1, 100) + lines(1, static_cast<int>(2 * w), "new ") + lines(101, n),
      lines(1, 10) + lines(static_cast<int>(w) + 500, n),
      lines(1, n, "other "),
      lines(1, 50) + "x\n" + lines(52, n - 20) + lines(1, static_cast<int>(w), "tail "),
  };
  for (const std::string &to : b) {
    const std::string d = udiff::diff("a", "b", a, to);
    ASSERT_FALSE(d.empty());
    EXPECT_EQ(patched(a, d), to);
    EXPECT_EQ(patched(to, udiff::diff("b", "a", to, a)), a);
  }
}

}  // namespace
