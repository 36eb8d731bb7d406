#include "read/reader.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>

#include "text/logwords.h"

namespace logread {
namespace {

constexpr std::string_view kRule(kLogSeparator, kLogSeparatorWidth);
constexpr std::string_view kStarted = kLogStarted;
constexpr std::string_view kFinished = kLogFinished;
constexpr std::string_view kUsing = kLogTarget;
constexpr std::string_view kMaxDataSize = kLogMaxDataSize;
constexpr std::string_view kFormat = kLogFormat;
constexpr std::string_view kTargetEnd = kLogTargetEnd;
constexpr std::string_view kOptions = kLogOptions;
constexpr std::string_view kIgnored = kLogIgnored;
constexpr std::string_view kCall = kLogCall;
constexpr std::string_view kCallEnd = kLogCallEnd;
constexpr std::string_view kReturnValue = kLogReturnValue;
constexpr std::string_view kReturnOf = kLogReturnOf;
constexpr std::string_view kThread = kLogThread;
constexpr std::string_view kDuration = kLogDuration;
constexpr std::string_view kProcess = kLogProcess;
constexpr std::string_view kStartedAt = kLogStartedAt;
constexpr std::string_view kExtended = kLogExtended;

// substr() stops at the end of s, so a text shorter than the prefix compares unequal instead of
// failing.
bool starts(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool ends(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

// A decimal number, the whole text: an optional minus and at most 18 digits.
bool decimal(std::string_view s, long long *v) {
  size_t i = 0;
  bool minus = false;
  if (i < s.size() && s[i] == '-') minus = true, ++i;
  // Eighteen digits stay below the limit of long long, about 9.2e18, so the sum below cannot
  // overflow. On failure *v is left untouched.
  if (i == s.size() || s.size() - i > 18) return false;
  long long n = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    n = n * 10 + (s[i] - '0');
  }
  *v = minus ? -n : n;
  return true;
}

// "12.345 us": digits, a point, three digits.
bool duration(std::string_view s, double *us) {
  if (!ends(s, " us")) return false;
  s.remove_suffix(3);
  const size_t dot = s.find('.');
  // The point and three digits make exactly four characters. At most 15 digits before the point
  // keep the whole part exactly representable in a double.
  if (dot == std::string_view::npos || dot == 0 || s.size() - dot != 4 || dot > 15) return false;
  long long whole = 0, frac = 0;
  // decimal() accepts a minus, which has no place after the point. "12.-05" is caught by frac < 0,
  // and "12.-00", whose value is 0, by the test for the character itself.
  if (!decimal(s.substr(0, dot), &whole) || whole < 0 || !decimal(s.substr(dot + 1), &frac) ||
      frac < 0 || s[dot + 1] == '-')
    return false;
  *us = static_cast<double>(whole) + static_cast<double>(frac) / 1000.0;
  return true;
}

// "2026-12-24T17:41:55.123456Z"
bool iso_time(std::string_view s) {
  // A 9 in the shape stands for any digit and the rest must match literally. Only the form is
  // tested, not whether the month or hour is in range.
  static constexpr std::string_view kShape = "9999-99-99T99:99:99.999999Z";
  if (s.size() != kShape.size()) return false;
  for (size_t i = 0; i < s.size(); ++i)
    if (kShape[i] == '9' ? (s[i] < '0' || s[i] > '9') : s[i] != kShape[i]) return false;
  return true;
}

// The lines the gate writes between records when it cannot bind the target.
bool gate_line(std::string_view s) {
  return (starts(s, "dynamic loading of \"") && ends(s, "\" failed!")) ||
         s == "lookup of symbol \"C_GetFunctionList\" failed!" ||
         s == "C_GetFunctionList() failed!" ||
         (starts(s, "wrong cryptoki version (DLL IS ") && ends(s, ")!")) ||
         (starts(s, "target \"") && ends(s, "\" is this logger itself!"));
}

bool second_option(std::string_view s) {
  return starts(s, kReturnOf) || starts(s, kThread) || starts(s, kDuration);
}

void split_words(std::string_view s, std::vector<std::string> *out) {
  out->clear();
  size_t i = 0;
  while (i < s.size()) {
    // For the last word find() returns npos, which min() turns into the end of the text. Runs of
    // blanks give j == i and add no word.
    const size_t j = std::min(s.find(' ', i), s.size());
    if (j > i) out->emplace_back(s.substr(i, j - i));
    i = j + 1;
  }
}

std::string text_of(std::string_view s, size_t limit = 120) {
  std::string t;
  for (char c : s.substr(0, limit)) {
    // Without the cast, bytes from 0x80 up could be negative as char, pass the test below 0x20 and
    // be escaped wrongly.
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) {
      char esc[5];
      snprintf(esc, sizeof esc, "\\x%02x", u);
      t += esc;
    } else {
      t += c;
    }
  }
  if (s.size() > limit) t += "...";
  return t;
}

}  // namespace

Reader::Reader(std::string name, int fd, Options options)
    : name_(std::move(name)), opt_(options), fd_(fd) {
  // The buffer needs at least one byte, because fill() grows it by doubling and zero would stay
  // zero.
  own_.resize(std::max<size_t>(opt_.chunk, 1));
  buf_ = own_.data();
}

// The reader works directly on the caller's text, which must outlive it. With eof_ set from the
// start, fill() never touches the descriptor or the own buffer.
Reader::Reader(std::string name, std::string_view text, Options options)
    : name_(std::move(name)), opt_(options), buf_(text.data()), len_(text.size()), eof_(true) {}

Reader::~Reader() = default;

// Moves what is left to the front of the buffer and reads more; false at the end of the file.
bool Reader::fill() {
  if (eof_) return false;
  if (pos_ > 0) {
    memmove(own_.data(), own_.data() + pos_, len_ - pos_);
    len_ -= pos_;
    base_ += pos_;
    last_ = last_ >= pos_ ? last_ - pos_ : 0;
    pos_ = 0;
  }
  if (len_ == own_.size()) own_.resize(std::min(own_.size() * 2, opt_.max_line + 2));
  buf_ = own_.data();
  for (;;) {
    const ssize_t n = ::read(fd_, own_.data() + len_, own_.size() - len_);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) read_error_ = true;
    if (n == 0 && opt_.more) {
      const bool may_stop = may_stop_ && len_ == 0;
      if (opt_.more(may_stop)) continue;
      if (may_stop) return false;
    }
    if (n <= 0) {
      eof_ = true;
      return false;
    }
    len_ += static_cast<size_t>(n);
    return true;
  }
}

bool Reader::read_line(std::string_view &line) {
  // Tracks how far the search for a line end has got, so a long line arriving in pieces is not
  // searched from its start again after each fill().
  size_t scanned = pos_;
  for (;;) {
    const void *nl = memchr(buf_ + scanned, '\n', len_ - scanned);
    if (nl != nullptr) {
      const size_t end = static_cast<size_t>(static_cast<const char *>(nl) - buf_);
      if (end - pos_ > opt_.max_line) break;
      line = std::string_view(buf_ + pos_, end - pos_);
      last_ = pos_;
      pos_ = end + 1;
      consumed_ = base_ + pos_;
      ++line_no_;
      return true;
    }
    if (len_ - pos_ > opt_.max_line) break;
    // Kept as a distance from pos_, because fill() moves the data and an absolute index would be
    // wrong afterwards.
    const size_t done = len_ - pos_;
    if (!fill()) {
      if (pos_ == len_) return false;
      // The last line has no line end: the file was cut while it was being written.
      line = std::string_view(buf_ + pos_, len_ - pos_);
      last_ = pos_;
      pos_ = len_;
      consumed_ = base_ + pos_;
      ++line_no_;
      // The line is still returned, but with cut_ set; callers have to test the flag before they
      // trust the line as whole.
      cut_ = true;
      return true;
    }
    scanned = pos_ + done;
  }
  // Too long: reported as the error of the next line.
  line = std::string_view();
  ++line_no_;
  cut_ = true;
  // Drops the rest of the input, so nothing after an overlong line is parsed. Callers tell this
  // false from a plain end of file by error_ being set.
  pos_ = len_;
  eof_ = true;
  error_ = name_ + ":" + std::to_string(line_no_) + ": a line longer than " +
           std::to_string(opt_.max_line) + " bytes";
  return false;
}

// A line that ends a half when it is missing: a log being written may have none yet.
bool Reader::stoppable_line(std::string_view &line) {
  may_stop_ = true;
  const bool got = read_line(line);
  may_stop_ = false;
  return got;
}

// Takes back only the latest line, and only before another read, since last_ remembers a single
// position.
void Reader::unread() {
  pos_ = last_;
  consumed_ = base_ + pos_;
  --line_no_;
}

Record *Reader::take() {
  Record *r;
  if (free_.empty()) {
    // all_ owns each record for the reader's lifetime; free_, waiting_, given_up_ and current_
    // hold plain pointers into it.
    all_.push_back(std::make_unique<Record>());
    r = all_.back().get();
  } else {
    r = free_.back();
    free_.pop_back();
  }
  // Keep the lines' capacity: a record of the same shape as the last costs no allocation.
  std::vector<std::string> first = std::move(r->first), second = std::move(r->second);
  std::string function = std::move(r->function), rv = std::move(r->rv),
              started = std::move(r->started);
  *r = Record();
  first.clear();
  second.clear();
  function.clear();
  rv.clear();
  started.clear();
  r->first = std::move(first);
  r->second = std::move(second);
  r->function = std::move(function);
  r->rv = std::move(rv);
  r->started = std::move(started);
  return r;
}

// The contents are not cleared until take() reuses the record, so one just given back can still be
// read by the caller.
void Reader::give(Record *r) { free_.push_back(r); }

// Appends a line to one of a record's line lists.
void Reader::keep(std::vector<std::string> &to, std::string_view line) {
  if (opt_.keep_lines) to.emplace_back(line);
}

Event Reader::fail(size_t line, const std::string &what) {
  // The first error wins. Callers use fail(0, "") when error_ is already set and only the state
  // has to change.
  if (error_.empty()) error_ = name_ + ":" + std::to_string(line) + ": " + what;
  final_ = Event::error;
  state_ = State::draining;
  // The event returned may be an unfinished call: the waiting calls come out first, one per
  // next(), and the error event last.
  return flush_waiting();
}

// Hands out the oldest call still waiting as unfinished; false when none is left.
bool Reader::next_unfinished() {
  if (current_ != nullptr && current_->complete) give(current_);
  current_ = nullptr;
  std::vector<Record *> &left = given_up_.empty() ? waiting_ : given_up_;
  if (left.empty()) return false;
  current_ = left.front();
  left.erase(left.begin());
  give(current_);  // handed out once: back to the pool at the next call
  return true;
}

// Hands out the calls still waiting, then the final event.
Event Reader::flush_waiting() {
  if (next_unfinished()) return Event::unfinished;
  state_ = State::done;
  return final_;
}

Event Reader::finish() {
  // Tested before the footer, since a failed read would otherwise be reported as a log without its
  // footer.
  if (read_error_) return fail(line_no_ + 1, std::string("cannot be read: ") + strerror(EIO));
  footer_missing_ = footer_line_ == 0 && line_no_ > 0;
  if (footer_line_ == 0)
    return fail(line_no_ + 1, line_no_ == 0
                                  ? "an empty file, not an ombrel log"
                                  : "the log ends without its footer (\"LOG FINISHED AT\"): it was "
                                    "cut, or its process has not ended normally");
  final_ = Event::end;
  state_ = State::draining;
  return flush_waiting();
}

Event Reader::next() {
  if (finished_due_) {
    finished_due_ = false;
    return Event::finished;
  }
  const Event e = step();
  finished_due_ = e == Event::second || (e == Event::first && current_->complete);
  return e;
}

Event Reader::step() {
  switch (state_) {
    case State::start:
      state_ = State::body;
      return read_header();
    case State::draining:
      return flush_waiting();
    case State::between:
      if (next_unfinished()) return Event::unfinished;
      state_ = State::body;
      return read_header();
    case State::done:
      current_ = nullptr;
      return final_;
    case State::body:
      break;
  }
  if (current_ != nullptr && current_->complete) give(current_);
  current_ = nullptr;
  if (!given_up_.empty()) {
    current_ = given_up_.front();
    given_up_.erase(given_up_.begin());
    give(current_);
    return Event::unfinished;
  }
  std::string_view line;
  if (!read_line(line)) {
    if (!error_.empty()) return fail(line_no_, error_);
    return finish();
  }
  if (cut_) return fail(line_no_, "the log is cut in the middle of a line");
  if (line == kRule) {
    // The separator of a header: another log follows (appended, or by a new load).
    unread();
    state_ = State::between;
    return step();
  }
  if (!line.empty()) {
    if (gate_line(line)) {
      note_.assign(line.data(), line.size());
      note_line_ = line_no_;
      return Event::note;
    }
    return fail(line_no_, "a line outside any record: \"" + text_of(line) + "\"");
  }
  const size_t blank = line_no_;
  if (!read_line(line))
    return error_.empty() ? fail(blank, "the log is cut after an empty line") : fail(0, "");
  if (cut_) return fail(line_no_, "the log is cut in the middle of a line");
  if (line == kRule) {
    if (!read_line(line)) {
      if (!error_.empty()) return fail(0, "");
      return fail(line_no_ + 1, "the log is cut after a separator");
    }
    if (cut_) return fail(line_no_, "the log is cut in the middle of a line");
    if (starts(line, kFinished)) {
      if (line.size() == kFinished.size())
        return fail(line_no_, "a footer without its date: \"" + text_of(line) + "\"");
      footer_.assign(line.substr(kFinished.size()));
      footer_line_ = line_no_;
      footer_offset_ = consumed_ - line.size() - 1;
      return Event::footer;
    }
    return read_first(line);
  }
  if (starts(line, kReturnValue) || line == kExtended || second_option(line))
    return read_second(line);
  return fail(line_no_,
              "neither a record nor a return value after an empty line: \"" + text_of(line) + "\"");
}

Event Reader::read_header() {
  std::string_view line;
  header_ = Header();
  footer_.clear();
  footer_line_ = 0;
  footer_offset_ = 0;
  ++logs_;
  auto no_log = [&](const char *what) {
    return fail(line_no_ == 0 ? 1 : line_no_, std::string("not an ombrel log: ") + what);
  };
  if (!read_line(line)) {
    if (!error_.empty()) return fail(0, "");
    return no_log("the file is empty");
  }
  if (line != kRule) return no_log("it does not begin with the log header");
  if (!read_line(line) || !starts(line, kStarted) || cut_)
    return no_log("no \"LOG STARTED AT\" line");
  if (line.size() == kStarted.size()) return no_log("\"LOG STARTED AT\" without its date");
  header_.line = line_no_ - 1;
  header_.started.assign(line.substr(kStarted.size()));
  if (!read_line(line) || !starts(line, kUsing) || !ends(line, kTargetEnd) || cut_)
    return no_log("no \"USING TARGET DLL\" line");
  // "USING TARGET DLL "T" (maxdatasize=N, format="F")"
  std::string_view rest = line.substr(kUsing.size());
  const size_t m = rest.find(kMaxDataSize);
  if (m == std::string_view::npos) return no_log("no maxdatasize in the target line");
  header_.target.assign(rest.substr(0, m));
  rest.remove_prefix(m + kMaxDataSize.size());
  const size_t f = rest.find(kFormat);
  if (f == std::string_view::npos || !decimal(rest.substr(0, f), &header_.maxdatasize))
    return no_log("no format in the target line");
  rest.remove_prefix(f + kFormat.size());
  if (!ends(rest, kTargetEnd)) return no_log("no format in the target line");
  rest.remove_suffix(kTargetEnd.size());
  header_.format.assign(rest);
  // The option lines of the header, if any.
  if (!stoppable_line(line)) return Event::header;
  if (starts(line, kOptions) && !cut_) {
    header_.has_options = true;
    std::string_view words = line.substr(kOptions.size());
    const size_t ig = words.find(kIgnored);
    if (ig != std::string_view::npos && ends(words, ")")) {
      const size_t from = ig + kIgnored.size();
      split_words(words.substr(from, words.size() - from - 1), &header_.ignored);
      words = words.substr(0, ig);
    }
    split_words(words, &header_.options);
    if (!stoppable_line(line)) return Event::header;
  }
  if (starts(line, kProcess) && !cut_) {
    std::string_view p = line.substr(kProcess.size());
    const size_t sp = p.find(" (");
    if (sp == std::string_view::npos || !ends(p, ")") || !decimal(p.substr(0, sp), &header_.pid))
      return fail(line_no_, "a process line without its id and name: \"" + text_of(line) + "\"");
    header_.program.assign(p.substr(sp + 2, p.size() - sp - 3));
    return Event::header;
  }
  unread();
  cut_ = false;
  return Event::header;
}

// "%3d: CALL name():", its underline, the option lines and the argument lines.
Event Reader::read_first(std::string_view head) {
  const size_t at = line_no_;
  const size_t colon = head.find(kCall);
  long long number = -1;
  char expect[32] = "";
  if (colon != std::string_view::npos) {
    const size_t digits = head.find_first_not_of(' ');
    if (decimal(head.substr(digits, colon - digits), &number) && number >= 0)
      snprintf(expect, sizeof expect, "%3lld%s", number, kLogCall);
  }
  if (number < 0 || !starts(head, expect) || !ends(head, kCallEnd) ||
      head.size() < strlen(expect) + kCallEnd.size() + 1)
    return fail(at, "not a record header (\"%3d: CALL name():\"): \"" + text_of(head) + "\"");
  const std::string_view fn =
      head.substr(colon + kCall.size(), head.size() - colon - kCall.size() - kCallEnd.size());
  if (!known_function(fn))
    return fail(at, "a record of an unknown function \"" + text_of(fn) + "\"");
  Record *r = take();
  r->number = number;
  r->function.assign(fn);
  r->line = at;
  r->offset = consumed_ - head.size() - 1;
  current_ = r;
  waiting_.push_back(r);  // until it is complete, the waiting list owns it
  auto drop = [&](size_t line, const std::string &what) {
    waiting_.pop_back();
    give(r);
    current_ = nullptr;
    return fail(line, what);
  };
  std::string_view line;
  if (!read_line(line) || cut_) return drop(at + 1, "the log is cut after a record header");
  if (line.size() != fn.size() + 2 + kLogDashesBeyondName ||
      line.find_first_not_of('-') != std::string_view::npos)
    return drop(line_no_, "the underline of record " + std::to_string(number) +
                              " is not strlen(name) + 11 dashes");
  size_t bytes = head.size();
  enum { kProcessLine, kThreadLine, kTimeLine, kArgs } next = kProcessLine;
  while (stoppable_line(line)) {
    if (cut_) return drop(line_no_, "the log is cut in the middle of a line");
    if (line.empty()) {
      unread();
      break;
    }
    bytes += line.size() + 1;
    if (bytes > opt_.max_record)
      return drop(line_no_, "record " + std::to_string(number) + " holds more than " +
                                std::to_string(opt_.max_record) + " bytes");
    bool option = true;
    if (next <= kProcessLine && starts(line, kProcess)) {
      if (!decimal(line.substr(kProcess.size()), &r->process))
        return drop(line_no_, "a process line without its id");
      next = kThreadLine;
    } else if (next <= kThreadLine && starts(line, kThread)) {
      if (!decimal(line.substr(kThread.size()), &r->thread))
        return drop(line_no_, "a thread line without its id");
      next = kTimeLine;
    } else if (next <= kTimeLine && starts(line, kStartedAt)) {
      if (!iso_time(line.substr(kStartedAt.size())))
        return drop(line_no_, "a start time that is not \"YYYY-MM-DDThh:mm:ss.uuuuuuZ\"");
      r->started.assign(line.substr(kStartedAt.size()));
      next = kArgs;
    } else {
      option = false;
      next = kArgs;
    }
    keep(r->first, line);
    if (option) r->args_at = r->first.size();
  }
  if (!error_.empty()) return drop(line_no_, error_);
  if (r->function == "C_GetFunctionList") {
    r->complete = true;
    waiting_.pop_back();
  } else if (waiting_.size() > opt_.max_waiting) {
    // A log of many calls that never returned: the oldest is given up, so memory stays bounded.
    given_up_.push_back(waiting_.front());
    waiting_.erase(waiting_.begin());
  }
  return Event::first;
}

Event Reader::read_second(std::string_view line) {
  const size_t at = line_no_;
  Record tmp;  // the option lines, until it is known whose half this is
  std::vector<std::string> lines;
  auto options = [&](std::string_view l) -> int {  // 1 taken, 0 not an option line, -1 bad
    if (starts(l, kReturnOf)) return decimal(l.substr(kReturnOf.size()), &tmp.return_of) ? 1 : -1;
    if (starts(l, kThread)) return decimal(l.substr(kThread.size()), &tmp.return_thread) ? 1 : -1;
    if (starts(l, kDuration)) {
      tmp.has_duration = true;
      return duration(l.substr(kDuration.size()), &tmp.duration_us) ? 1 : -1;
    }
    return 0;
  };
  auto cut = [&](const char *what) {
    if (!error_.empty()) return fail(0, "");
    return fail(line_no_ + (cut_ ? 0 : 1), what);
  };
  size_t bytes = 0;
  auto add = [&](std::string_view l) {
    bytes += l.size() + 1;
    if (opt_.keep_lines && opt_.keep_results) lines.emplace_back(l);
  };
  for (int o; (o = options(line)) != 0;) {
    if (o < 0) return fail(line_no_, "a malformed option line: \"" + text_of(line) + "\"");
    add(line);
    if (!read_line(line) || cut_) return cut("the log is cut in the middle of a return value");
  }
  if (line == kExtended) {
    tmp.has_extended = true;
    add(line);
    tmp.extended_at = lines.size();
    for (;;) {
      if (!read_line(line) || cut_) return cut("the log is cut in an extended log");
      if (line.empty()) {
        std::string_view after;
        if (!read_line(after) || cut_) return cut("the log is cut in an extended log");
        if (starts(after, kReturnValue) || second_option(after)) {
          tmp.extended_end = lines.size();
          add(line);
          line = after;
          break;
        }
        unread();
      }
      add(line);
      if (bytes > opt_.max_record)
        return fail(line_no_,
                    "an extended log of more than " + std::to_string(opt_.max_record) + " bytes");
    }
    for (int o; (o = options(line)) != 0;) {
      if (o < 0) return fail(line_no_, "a malformed option line: \"" + text_of(line) + "\"");
      add(line);
      if (!read_line(line) || cut_) return cut("the log is cut in the middle of a return value");
    }
  }
  if (!starts(line, kReturnValue))
    return fail(line_no_, "no \"RETURN VALUE:\" line: \"" + text_of(line) + "\"");
  const size_t rv_line = line_no_;
  // A copy: the lines after it may move the buffer that line points into.
  const std::string rv(line.substr(kReturnValue.size()));
  if (rv.empty()) return fail(line_no_, "a return value without its name");
  add(line);
  if (!read_line(line) || cut_) return cut("the log is cut after a return value");
  if (!line.empty()) return fail(line_no_, "no empty line after the return value");
  add(line);
  const size_t results_at = lines.size();
  while (stoppable_line(line)) {
    if (cut_) return fail(line_no_, "the log is cut in the middle of a line");
    if (line.empty()) {
      unread();
      break;
    }
    add(line);
    if (bytes > opt_.max_record)
      return fail(line_no_, "results of more than " + std::to_string(opt_.max_record) + " bytes");
  }
  if (!error_.empty()) return fail(line_no_, error_);

  // Whose half: the call it names, else the latest call still waiting.
  auto it = waiting_.end();
  if (tmp.return_of >= 0) {
    for (auto w = waiting_.rbegin(); w != waiting_.rend(); ++w) {
      if ((*w)->number != tmp.return_of) continue;
      if (it == waiting_.end()) it = std::prev(w.base());
      if (tmp.return_thread < 0 || (*w)->thread == tmp.return_thread) {
        it = std::prev(w.base());
        break;
      }
    }
    if (it == waiting_.end())
      return fail(at, "the return of call " + std::to_string(tmp.return_of) +
                          ", which has no first half before it");
  } else {
    if (waiting_.empty()) return fail(at, "a return value with no call before it");
    it = waiting_.end() - 1;
  }
  Record *r = *it;
  waiting_.erase(it);
  r->complete = true;
  r->return_line = rv_line;
  r->return_of = tmp.return_of;
  r->return_thread = tmp.return_thread;
  r->has_duration = tmp.has_duration;
  r->duration_us = tmp.duration_us;
  r->has_extended = tmp.has_extended;
  r->extended_at = tmp.extended_at;
  r->extended_end = tmp.extended_end;
  r->results_at = results_at;
  r->rv.assign(rv);
  r->rv_known = rv_number(rv, &r->rv_value);
  if (opt_.keep_lines && opt_.keep_results) {
    r->second.resize(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) r->second[i].swap(lines[i]);
  }
  current_ = r;
  return Event::second;
}

}  // namespace logread
