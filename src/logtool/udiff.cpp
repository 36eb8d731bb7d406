#include "logtool/udiff.h"

#include <stdio.h>

#include <algorithm>
#include <deque>
#include <vector>

namespace udiff {
namespace {

constexpr size_t kWindowBytes = 8 << 20;  // a window holds at least one line, whatever its size
constexpr size_t kSpill = 8 << 20;        // a longer hunk waits in a temporary file
constexpr size_t kSectionMax = 40;

// One text: the lines read and not yet placed in the diff.
struct Side {
  explicit Side(const Lines &s) : src(s) {}
  const Lines &src;
  std::deque<std::string> lines;
  size_t bytes = 0;
  bool done = false;

  // Reads until k lines wait (or kWindowBytes are held, or the text ends).
  void fill(size_t k) {
    while (lines.size() < k && !done && (lines.empty() || bytes < kWindowBytes)) {
      std::string l;
      if (!src(&l)) {
        done = true;
        break;
      }
      bytes += l.size();
      lines.push_back(std::move(l));
    }
  }
  std::string pop() {
    std::string l = std::move(lines.front());
    lines.pop_front();
    bytes -= l.size();
    return l;
  }
};

// Myers' shortest edit script of a and b: ' ' a line of both, '-' of a only, '+' of b only; in
// each change the lines of a come first, as diff writes them.
void script(const std::deque<std::string> &a, const std::deque<std::string> &b,
            std::vector<char> *ops) {
  const long n = static_cast<long>(a.size()), m = static_cast<long>(b.size());
  const long max = n + m;
  std::vector<long> v(static_cast<size_t>(2 * max + 3), 0);
  const long off = max + 1;
  std::vector<std::vector<long>> trace;  // v[-d..d] as it was before step d
  long d = 0;
  for (;; ++d) {
    trace.emplace_back(v.begin() + (off - d), v.begin() + (off + d + 1));
    bool reached = false;
    for (long k = -d; k <= d; k += 2) {
      long x = (k == -d || (k != d && v[off + k - 1] < v[off + k + 1])) ? v[off + k + 1]
                                                                        : v[off + k - 1] + 1;
      long y = x - k;
      while (x < n && y < m && a[static_cast<size_t>(x)] == b[static_cast<size_t>(y)]) ++x, ++y;
      v[off + k] = x;
      if (x >= n && y >= m) {
        reached = true;
        break;
      }
    }
    if (reached) break;
  }
  ops->clear();
  long x = n, y = m;
  for (; d >= 0; --d) {
    const std::vector<long> &t = trace[static_cast<size_t>(d)];
    auto at = [&](long k) { return t[static_cast<size_t>(k + d)]; };
    const long k = x - y;
    long px = 0, py = 0;
    if (d > 0) {
      const long pk = (k == -d || (k != d && at(k - 1) < at(k + 1))) ? k + 1 : k - 1;
      px = at(pk);
      py = px - pk;
    }
    while (x > px && y > py) ops->push_back(' '), --x, --y;
    if (d > 0) ops->push_back(x == px ? '+' : '-');
    x = px;
    y = py;
  }
  std::reverse(ops->begin(), ops->end());
  for (size_t i = 0; i < ops->size();) {
    if ((*ops)[i] == ' ') {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < ops->size() && (*ops)[j] != ' ') ++j;
    std::stable_sort(ops->begin() + static_cast<long>(i), ops->begin() + static_cast<long>(j),
                     [](char p, char q) { return p == '-' && q == '+'; });
    i = j;
  }
}

// Gathers hunks and writes each once it is closed.
class Writer {
 public:
  Writer(std::string_view name_a, std::string_view name_b, const Options &o, const Sink &out)
      : name_a_(name_a), name_b_(name_b), opt_(o), out_(out) {}
  ~Writer() {
    if (spill_ != nullptr) fclose(spill_);
  }

  bool differ() const { return headed_; }

  void common(std::string &&line) {
    const bool match = section_line(line);
    ++a_no_, ++b_no_;
    if (!open_) {
      ring_.push_back({std::move(line), match});
      if (ring_.size() > opt_.context) ring_.pop_front();
      return;
    }
    if (trailing_ < opt_.context) {
      emit(' ', line);
      ++a_count_, ++b_count_, ++trailing_;
      return;
    }
    held_.push_back({std::move(line), match});
    if (held_.size() > opt_.context) {
      // More than twice the context between two changes: they make two hunks.
      close();
      for (size_t i = held_.size() - opt_.context; i < held_.size(); ++i)
        ring_.push_back(std::move(held_[i]));
      held_.clear();
    }
  }

  void change(char kind, std::string &&line) {
    if (!open_) {
      open_ = true;
      size_t matched = 0;
      for (const Line &l : ring_) matched += l.match;
      section_ = sections_.size() > matched ? sections_[sections_.size() - 1 - matched] : "";
      a_start_ = a_no_ - ring_.size();
      b_start_ = b_no_ - ring_.size();
      a_count_ = b_count_ = 0;
      for (const Line &l : ring_) emit(' ', l.text), ++a_count_, ++b_count_;
      ring_.clear();
    } else {
      for (const Line &l : held_) emit(' ', l.text), ++a_count_, ++b_count_;
      held_.clear();
    }
    trailing_ = 0;
    if (kind == '-') {
      section_line(line);
      ++a_no_, ++a_count_;
    } else {
      ++b_no_, ++b_count_;
    }
    emit(kind, line);
  }

  void finish() {
    if (open_) close();
  }

 private:
  struct Line {
    std::string text;
    bool match;
  };

  // Notes a line of the first text that starts a section.
  bool section_line(const std::string &line) {
    if (opt_.section.empty() || line.compare(0, opt_.section.size(), opt_.section) != 0)
      return false;
    std::string s = line.substr(0, kSectionMax);
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ' || s.back() == '\t')) s.pop_back();
    sections_.push_back(std::move(s));
    if (sections_.size() > 2 * opt_.context + 2) sections_.pop_front();
    return true;
  }

  void emit(char kind, const std::string &line) {
    body_ += kind;
    body_ += line;
    if (line.empty() || line.back() != '\n') body_ += "\n\\ No newline at end of file\n";
    if (body_.size() > kSpill) {
      if (spill_ == nullptr) spill_ = tmpfile();
      if (spill_ != nullptr) {
        fwrite(body_.data(), 1, body_.size(), spill_);
        body_.clear();
      }
    }
  }

  static std::string range(size_t start, size_t count) {
    std::string r = std::to_string(count == 0 ? start : start + 1);
    if (count != 1) r += "," + std::to_string(count);
    return r;
  }

  void close() {
    if (!headed_) {
      headed_ = true;
      out_("--- " + std::string(name_a_) + "\n+++ " + std::string(name_b_) + "\n");
    }
    std::string at = "@@ -" + range(a_start_, a_count_) + " +" + range(b_start_, b_count_) + " @@";
    if (!section_.empty()) at += " " + section_;
    at += "\n";
    out_(at);
    if (spill_ != nullptr) {
      rewind(spill_);
      char buf[1 << 16];
      for (size_t got; (got = fread(buf, 1, sizeof buf, spill_)) > 0;)
        out_(std::string_view(buf, got));
      fclose(spill_);
      spill_ = nullptr;
    }
    out_(body_);
    body_.clear();
    open_ = false;
    trailing_ = 0;
  }

  std::string_view name_a_, name_b_;
  const Options &opt_;
  const Sink &out_;
  bool headed_ = false;
  size_t a_no_ = 0, b_no_ = 0;  // lines placed so far
  std::deque<Line> ring_;       // the common lines before the next change, at most context
  std::vector<Line> held_;      // common lines past the context after the last change
  std::deque<std::string> sections_;
  bool open_ = false;
  size_t a_start_ = 0, b_start_ = 0, a_count_ = 0, b_count_ = 0, trailing_ = 0;
  std::string section_, body_;
  FILE *spill_ = nullptr;
};

}  // namespace

bool diff(std::string_view name_a, std::string_view name_b, const Lines &a, const Lines &b,
          const Options &options, const Sink &out) {
  Writer w(name_a, name_b, options, out);
  Side sa(a), sb(b);
  std::vector<char> ops;
  // Where the texts have parted, a run this long of common lines in the script is where they
  // meet again.
  const size_t meet = 2 * options.context + 1;
  for (;;) {
    for (;;) {
      sa.fill(1);
      sb.fill(1);
      if (sa.lines.empty() || sb.lines.empty() || sa.lines.front() != sb.lines.front()) break;
      w.common(sa.pop());
      sb.pop();
    }
    if (sa.lines.empty() && sb.lines.empty()) break;
    sa.fill(kWindow);
    sb.fill(kWindow);
    script(sa.lines, sb.lines, &ops);
    size_t end = ops.size();
    if (!(sa.done && sb.done)) {
      bool met = false;
      for (size_t i = 0, run = 0; i < ops.size() && !met; ++i) {
        run = ops[i] == ' ' ? run + 1 : 0;
        met = run >= meet;
        end = i + 1 - run;
      }
      if (!met) {
        end = 0;
        // They do not meet within the window: place its first half and look again.
        const size_t half = (sa.lines.size() + sb.lines.size()) / 2;
        for (size_t used = 0; end < ops.size() && (end == 0 || used < half); ++end)
          used += ops[end] == ' ' ? 2 : 1;
      }
    }
    for (size_t i = 0; i < end; ++i) {
      if (ops[i] == ' ') {
        w.common(sa.pop());
        sb.pop();
      } else if (ops[i] == '-') {
        w.change('-', sa.pop());
      } else {
        w.change('+', sb.pop());
      }
    }
  }
  w.finish();
  return w.differ();
}

std::string diff(std::string_view name_a, std::string_view name_b, std::string_view a,
                 std::string_view b, const Options &options) {
  auto lines = [](std::string_view text) {
    return [text, at = size_t{0}](std::string *line) mutable {
      if (at >= text.size()) return false;
      const size_t nl = text.find('\n', at);
      const size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
      line->assign(text.substr(at, end - at));
      at = end;
      return true;
    };
  };
  std::string out;
  diff(name_a, name_b, lines(a), lines(b), options, [&](std::string_view s) { out += s; });
  return out;
}

}  // namespace udiff
