// The write path on its own: many threads handing over halves whole, in pieces and as exclusive
// steps, into a pipe and into a file, on both paths, with and without forks among them. Every
// unit of text must come out whole, every half exactly once, the numbers the halves take
// ascending in file order.
#include "core/commit.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

constexpr int kThreads = 8;
constexpr int kOps = 1500;

// A unit's byte k: which unit it belongs to shows in every byte, so that text of another unit
// in the middle of it, or a piece out of place, breaks the pattern.
char pattern(int t, int i, size_t k) { return static_cast<char>('a' + (t * 7 + i * 3 + k) % 26); }

// "[number thread index kind length]" then length bytes of pattern, then "\n". The number is
// filled in by place(), as the half takes its place in the file.
constexpr size_t kHeadLen = 1 + 20 + 1 + 2 + 1 + 6 + 1 + 1 + 1 + 9 + 1;
std::string head(int t, int i, char kind, size_t len) {
  char b[kHeadLen + 1];
  snprintf(b, sizeof b, "[%020d %02d %06d %c %09zu]", 0, t, i, kind, len);
  return b;
}

std::atomic<int> in_place{0};
std::atomic<int> overlapping_places{0};
unsigned long long next_number = 1;  // only the holder of the right to write touches it

struct Half {
  std::string text;
};

HalfText place(void *half) {
  if (in_place.fetch_add(1) != 0) ++overlapping_places;
  std::string &text = static_cast<Half *>(half)->text;
  char digits[21];
  snprintf(digits, sizeof digits, "%020llu", next_number++);
  memcpy(&text[1], digits, 20);
  in_place.fetch_sub(1);
  return {text.data(), text.size()};
}

// What op i of thread t is: mostly whole halves of a few hundred bytes, some in pieces (one of
// thread 0 longer than the area the pieces gather in), some exclusive steps.
char kind_of(int t, int i) {
  if (t == 0 && i == kOps / 2) return 'H';
  return i % 25 == 24 ? 'P' : i % 40 == 13 ? 'X' : 'W';
}
size_t length_of(int t, int i) {
  switch (kind_of(t, i)) {
    case 'H':
      return (size_t{3} << 20) / 2;
    case 'P':
      return 9000 + static_cast<size_t>(t * 977 + i * 31) % 40000;
    default:
      return static_cast<size_t>(t * 13 + i * 7) % 300;
  }
}

std::string payload(int t, int i, size_t from, size_t n) {
  std::string s(n, ' ');
  for (size_t k = 0; k < n; ++k) s[k] = pattern(t, i, from + k);
  return s;
}

void run_thread(int t) {
  Half half;
  for (int i = 0; i < kOps; ++i) {
    const char kind = kind_of(t, i);
    const size_t len = length_of(t, i);
    if (kind == 'W') {
      half.text = head(t, i, kind, len) + payload(t, i, 0, len) + "\n";
      commit(&half, place);
    } else if (kind == 'X') {
      // Two raw writes inside: nothing may come between them.
      struct Step {
        int t, i;
      } step = {t, i};
      commit_exclusive(
          [](void *arg) {
            const Step &s = *static_cast<Step *>(arg);
            char first[32], second[] = ">\n";
            const int n = snprintf(first, sizeof first, "<X %02d %06d", s.t, s.i);
            iovec a = {first, static_cast<size_t>(n)}, b = {second, 2};
            commit_raw(&a, 1);
            commit_raw(&b, 1);
          },
          &step);
    } else {
      // The first part goes with the half's head, the rest in pieces of 4 KiB, the last piece
      // with the line's end.
      const size_t first = len < 1000 ? len : 1000;
      half.text = head(t, i, 'P', len) + payload(t, i, 0, first);
      if (!commit_pieces_begin(&half, place)) {
        ADD_FAILURE() << "closed while writing";
        return;
      }
      size_t at = first;
      while (len - at > 4096) {
        const std::string piece = payload(t, i, at, 4096);
        commit_piece(piece.data(), piece.size());
        at += 4096;
      }
      const std::string last = payload(t, i, at, len - at) + "\n";
      commit_pieces_end(last.data(), last.size());
    }
  }
}

// Reads the units back; every failure says where. Each head is scanned from a copy of its own:
// sscanf measures the whole text it is given.
struct Checked {
  std::vector<std::string> faults;
  std::set<std::tuple<int, int>> seen;
  std::set<int> children;  // the halves of forked children, by fork
  size_t exclusive = 0;
  bool footer = false;
};

Checked check_output(const std::string &written) {
  Checked c;
  // A forked child writes its half to the same file in a write of its own, which may land
  // anywhere among its parent's (between two writes of one unit, or inside a write longer than
  // a pipe takes at once): its halves are taken out first, each whole.
  std::string out;
  for (size_t from = 0;;) {
    const size_t at = written.find("<C ", from);
    out.append(written, from, at == std::string::npos ? std::string::npos : at - from);
    if (at == std::string::npos) break;
    int f = -1;
    if (sscanf(written.substr(at, 16).c_str(), "<C %6d>", &f) != 1 ||
        written.compare(at + 9, 2, ">\n") != 0)
      c.faults.push_back("a child's half not whole at byte " + std::to_string(at));
    else if (!c.children.insert(f).second)
      c.faults.push_back("a child's half twice");
    from = at + 11;
  }
  unsigned long long last = 0;
  size_t p = 0;
  auto fault = [&](const std::string &why) {
    c.faults.push_back("at byte " + std::to_string(p) + ": " + why + ": " + out.substr(p, 60));
  };
  while (p < out.size() && c.faults.size() < 5) {
    if (out.compare(p, 7, "FOOTER\n") == 0 && p + 7 == out.size()) {
      c.footer = true;
      break;
    }
    int t = -1, i = -1;
    if (out[p] == '<') {
      if (sscanf(out.substr(p, 16).c_str(), "<X %2d %6d>", &t, &i) != 2 ||
          out.compare(p + 12, 2, ">\n") != 0 || kind_of(t, i) != 'X') {
        fault("not a whole exclusive step");
        break;
      }
      if (!c.seen.insert({t, i}).second) fault("an exclusive step twice");
      ++c.exclusive;
      p += 14;
      continue;
    }
    unsigned long long number = 0;
    char kind = 0;
    size_t len = 0;
    if (out.size() - p < kHeadLen ||
        sscanf(out.substr(p, kHeadLen).c_str(), "[%20llu %2d %6d %c %9zu]", &number, &t, &i, &kind,
               &len) != 5 ||
        t < 0 || t >= kThreads || i < 0 || i >= kOps || out[p + kHeadLen - 1] != ']') {
      fault("not the head of a half");
      break;
    }
    const char want_kind = kind_of(t, i) == 'H' ? 'P' : kind_of(t, i);
    if (kind != want_kind || len != length_of(t, i)) fault("not the half its head names");
    if (number != last + 1)
      fault("number " + std::to_string(number) + " after " + std::to_string(last));
    last = number;
    if (!c.seen.insert({t, i}).second) fault("a half twice");
    const size_t body = p + kHeadLen;
    if (out.size() - body < len + 1) {
      fault("cut short");
      break;
    }
    for (size_t k = 0; k < len; ++k)
      if (out[body + k] != pattern(t, i, k)) {
        p = body + k;
        fault("other text inside a half");
        return c;
      }
    if (out[body + len] != '\n') fault("no line end");
    p = body + len + 1;
  }
  if (!c.footer && c.faults.empty()) fault("no footer at the end");
  return c;
}

struct Case {
  const char *name;
  bool pipe;
  WritePath path;
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class WritePathTest : public ::testing::TestWithParam<Case> {
 protected:
  // Opens the case's file or pipe, runs body with the write path open on it, closes the write
  // path (with a footer), and keeps what reached the file in out_.
  void Run(const std::function<void()> &body) {
    const Case &c = GetParam();
    char dir[] = "/tmp/ombrel-commit-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string file = std::string(dir) + "/log";
    int fds[2] = {-1, -1};
    std::thread reader;
    if (c.pipe) {
      ASSERT_EQ(pipe(fds), 0);
      reader = std::thread([this, fd = fds[0]] {
        char buf[65536];
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) != 0)
          if (n > 0)
            out_.append(buf, static_cast<size_t>(n));
          else if (errno != EINTR)
            break;
        close(fd);
      });
    } else {
      fds[1] = open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_TRUNC, 0600);
      ASSERT_GE(fds[1], 0);
    }
    next_number = 1;
    overlapping_places = 0;
    commit_open(fds[1], c.path);
    body();
    commit_close("FOOTER\n", 7);  // closes the file, or the pipe's end: the reader sees its end

    // Closed: a half or pieces after it are dropped.
    Half late{head(0, 0, 'W', 0) + "\n"};
    commit(&late, place);
    EXPECT_FALSE(commit_pieces_begin(&late, place));

    if (c.pipe) {
      reader.join();
    } else {
      FILE *f = fopen(file.c_str(), "rb");
      ASSERT_NE(f, nullptr);
      char buf[65536];
      size_t n;
      while ((n = fread(buf, 1, sizeof buf, f)) > 0) out_.append(buf, n);
      fclose(f);
      unlink(file.c_str());
    }
    rmdir(dir);
    EXPECT_EQ(overlapping_places.load(), 0) << "two threads numbered halves at once";
  }

  // Every thread's unit whole, once, the numbers one after the other, the footer last.
  Checked CheckThreads() {
    const Checked checked = check_output(out_);
    for (const std::string &f : checked.faults) ADD_FAILURE() << f;
    EXPECT_TRUE(checked.footer);
    EXPECT_EQ(checked.seen.size(), static_cast<size_t>(kThreads) * kOps) << "units lost";
    EXPECT_EQ(next_number - 1, static_cast<size_t>(kThreads) * kOps - checked.exclusive);
    return checked;
  }

  std::string out_;
};

void run_threads() {
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(run_thread, t);
  for (std::thread &t : threads) t.join();
}

TEST_P(WritePathTest, ManyThreadsKeepEveryUnitWholeAndInOrder) {
  Run(run_threads);
  CheckThreads();
}

// A child's half goes to its parent's file as it is: the parent's numbers are the parent's.
HalfText as_it_is(void *half) {
  const std::string &text = static_cast<Half *>(half)->text;
  return {text.data(), text.size()};
}

// Forks among the writing threads, with the write path's fork steps around each: no fork comes
// in the middle of a unit, and each child, whose only thread is the forking one, writes a half
// of its own and ends rather than waiting for threads it does not have.
TEST_P(WritePathTest, ForksAmongWritingThreadsKeepEveryUnitWhole) {
  static const int registered =
      pthread_atfork(commit_fork_prepare, commit_fork_parent, commit_fork_child);
  ASSERT_EQ(registered, 0);
  constexpr int kForks = 12;
  int ended_well = 0;
  Run([&ended_well] {
    std::thread writers(run_threads);
    for (int f = 0; f < kForks; ++f) {
      usleep(3000);
      fflush(nullptr);
      const pid_t pid = fork();
      if (pid == 0) {
        alarm(10);  // a child that waits for the parent's threads ends here
        char text[16];
        snprintf(text, sizeof text, "<C %06d>\n", f);
        Half half{text};
        commit(&half, as_it_is);
        _exit(0);
      }
      int status = 0;
      if (pid <= 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
          WEXITSTATUS(status) != 0)
        break;
      ++ended_well;
    }
    writers.join();
  });
  EXPECT_EQ(ended_well, kForks);
  EXPECT_EQ(CheckThreads().children.size(), static_cast<size_t>(kForks));
}

// No checker that misses the batches' hand-over runs this process: in the ThreadSanitizer build
// too the batches are taken, since the checker sees the atomics of code built for it, and its
// run of the threaded suites covers them.
TEST(WritePath, BatchesWhereNoCheckerWouldMissTheirHandOver) {
  EXPECT_EQ(checked_write_path(), WritePath::kBatches);
}

INSTANTIATE_TEST_SUITE_P(, WritePathTest,
                         ::testing::Values(Case{"PipeBatches", true, WritePath::kBatches},
                                           Case{"FileBatches", false, WritePath::kBatches},
                                           Case{"PipeLocked", true, WritePath::kLocked},
                                           Case{"FileLocked", false, WritePath::kLocked}),
                         [](const ::testing::TestParamInfo<Case> &param) {
                           return std::string(param.param.name);
                         });

}  // namespace
