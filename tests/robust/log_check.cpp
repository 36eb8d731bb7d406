/*
 * Checks the text of a log against the line shapes the logger prints and turns it into call halves
 * that tests can query. The reader splits the log into events; check_log copies the argument or
 * result lines of each record half and passes them through known_argument_line, which tries one
 * matcher per shape. Those matchers walk a line with a Cursor and must account for the line to its
 * end. Shape errors are collected up to a limit and do not stop the run, whereas an error from the
 * reader ends it. numbers_in_order and line_value then work on the collected halves.
 */
#include "robust/log_check.h"

#include <stdio.h>
#include <string.h>

#include "read/reader.h"

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
// Lower case only: a value such as "0x1F" stops matching at the F, so its line counts as unknown.
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f'); }
bool is_upper_name(char c) { return (c >= 'A' && c <= 'Z') || is_digit(c) || c == '_'; }
bool is_ident(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || is_digit(c) || c == '_';
}

// Each matcher takes the text from p on and, when it matches, moves p past what it took.
class Cursor {
 public:
  // Keeps a reference, so the string must outlive the cursor; a temporary passed here would
  // dangle.
  explicit Cursor(const std::string &s) : s_(s) {}
  bool done() const { return i_ == s_.size(); }
  size_t pos() const { return i_; }
  void seek(size_t i) { i_ = i; }
  bool lit(const char *t) {
    const size_t n = strlen(t);
    // Near the end compare sees fewer than n characters and reports a difference, so a literal cut
    // short fails without moving the cursor and i_ never passes the end.
    if (s_.compare(i_, n, t) != 0) return false;
    i_ += n;
    return true;
  }
  bool decimal() {  // "%d": an optional minus and digits
    size_t j = i_;
    if (j < s_.size() && s_[j] == '-') ++j;
    const size_t start = j;
    while (j < s_.size() && is_digit(s_[j])) ++j;
    if (j == start) return false;
    i_ = j;
    return true;
  }
  bool hex() {  // "0x%x"
    if (!lit("0x")) return false;
    const size_t start = i_;
    while (i_ < s_.size() && is_hex(s_[i_])) ++i_;
    // On "0x" without digits this fails with the cursor already past the prefix; callers either
    // give up on the line or put the position back.
    return i_ > start;
  }
  // A constant's name, or the text built for a value without one: "CKR_UNKNOWN (0x4)".
  bool constname() {
    const size_t start = i_;
    if (!lit("CK")) return false;
    while (i_ < s_.size() && s_[i_] >= 'A' && s_[i_] <= 'Z') ++i_;
    // The comma expression restores the cursor and yields false.
    if (!lit("_")) return i_ = start, false;
    const size_t name = i_;
    while (i_ < s_.size() && is_upper_name(s_[i_])) ++i_;
    if (i_ == name) return i_ = start, false;
    const size_t before = i_;
    if (lit(" (")) {
      // The suffix is optional: if what follows " (" is not a hex number and a closing
      // parenthesis, the name alone still matches and the parenthesis is left to the caller.
      if (!hex() || !lit(")")) i_ = before;
    }
    return true;
  }
  bool dump() {  // bytes in the default format, maybe cut: "01 02 03 ..." (or nothing)
    // Takes groups of two digits and a space, so "01 02" without a trailing space stops after "01
    // ". As it succeeds even on nothing, the caller's check of what follows decides.
    while (i_ + 3 <= s_.size() && is_hex(s_[i_]) && is_hex(s_[i_ + 1]) && s_[i_ + 2] == ' ')
      i_ += 3;
    lit("...");
    return true;
  }
  bool quoted() {  // '...': fixed-width text fields and PIN masks
    if (!lit("'")) return false;
    // Searches from the end, so apostrophes inside the text are accepted; a lone opening quote is
    // found again before i_ and fails.
    const size_t close = s_.rfind('\'');
    if (close == std::string::npos || close < i_) return false;
    i_ = close + 1;
    return true;
  }
  bool version() {
    const size_t start = i_;
    while (i_ < s_.size() && is_digit(s_[i_])) ++i_;
    if (i_ == start || !lit(".")) return i_ = start, false;
    const size_t minor = i_;
    while (i_ < s_.size() && is_digit(s_[i_])) ++i_;
    return i_ > minor ? true : (i_ = start, false);
  }
  bool key() {  // "hSession", "*pulCount", "pSlotList[3]"
    const size_t start = i_;
    lit("*");
    const size_t name = i_;
    while (i_ < s_.size() && is_ident(s_[i_])) ++i_;
    if (i_ == name) return i_ = start, false;
    if (lit("[")) {
      if (!decimal() || !lit("]")) return i_ = start, false;
    }
    return true;
  }

 private:
  const std::string &s_;
  size_t i_ = 0;
};

// Tries each alternative for the rest of the line: it must take all of it.
template <typename F>
bool whole(Cursor &c, F f) {
  // A matcher can succeed on a mere prefix: for "2.40" decimal() takes "2" and leaves ".40". Going
  // back to the start lets the next alternative, here version(), see the full value.
  const size_t start = c.pos();
  if (f() && c.done()) return true;
  c.seek(start);
  return false;
}

bool flags_line(const std::string &line) {
  Cursor c(line);
  if (!c.lit("flags = ") || !c.hex()) return false;
  if (c.done()) return true;
  if (!c.lit("   (")) return false;
  // Every name has one space before it and so has the closing parenthesis: "flags = 0x5   ( CKF_A
  // CKF_B )".
  while (c.lit(" ")) {
    if (c.lit(")")) return c.done();
    if (!c.constname()) return false;
  }
  return false;
}

bool template_line(const std::string &line) {
  Cursor c(line);
  // Optional padding in front of a one-digit index.
  c.lit(" ");
  if (!c.decimal() || !c.lit(":  type=") || !c.constname() || !c.lit(", pValue=") || !c.hex() ||
      !c.lit(", ulValueLen=") || !c.decimal())
    return false;
  if (c.done()) return true;
  // The value text may hold anything printable, parentheses too.
  return c.lit(" (") && line.back() == ')';
}

bool mechanism_line(const std::string &line) {
  Cursor c(line);
  if (!c.lit("mechanism=") || !c.constname() || !c.lit(", pParameter=") || !c.hex() ||
      !c.lit(", ulParameterLen=") || !c.decimal() || !c.lit("  (") || !c.dump() || !c.lit(")"))
    return false;
  return c.done();
}

bool pin_line(const std::string &line) {  // "pPin = 0x1, ulPinLen = 4, *pPin = '***'"
  Cursor c(line);
  if (!c.key() || !c.lit(" = ") || !c.hex() || !c.lit(", ") || !c.key() || !c.lit(" = ") ||
      !c.decimal() || !c.lit(", ") || !c.key() || !c.lit(" = "))
    return false;
  // A mask is either empty or exactly three stars, so a line of this form showing any other PIN
  // text is reported as unknown.
  return c.lit("''") ? c.done() : c.lit("'***'") && c.done();
}

bool key_value_line(const std::string &line) {
  Cursor c(line);
  if (!c.key() || !c.lit(" = ")) return false;
  if (whole(c, [&] { return c.decimal(); })) return true;
  if (whole(c, [&] { return c.hex(); })) return true;
  if (whole(c, [&] { return c.constname(); })) return true;
  if (whole(c, [&] { return c.version(); })) return true;
  if (whole(c, [&] { return c.quoted(); })) return true;
  if (whole(c, [&] { return c.lit("NULL"); })) return true;
  // An empty value ends up here and passes, since a dump may hold no bytes.
  return whole(c, [&] { return c.dump(); });
}

bool title_line(const std::string &line) {  // "CK_SESSION_INFO:"
  if (line.size() < 5 || line.compare(0, 3, "CK_") != 0 || line.back() != ':') return false;
  for (size_t i = 3; i + 1 < line.size(); ++i)
    if (!is_upper_name(line[i])) return false;
  return true;
}

// The return value's text: a name from the table or the text built for an unnamed value.
bool rv_text(const std::string &text) {
  Cursor c(text);
  // constname() accepts any CK prefix, so the CKR_ test is what rejects a name like CKA_CLASS.
  return text.compare(0, 4, "CKR_") == 0 && c.constname() && c.done();
}

}  // namespace

bool known_argument_line(const std::string &line) {
  return line == "RETURNING FUNCTIONLIST OF LOGGER FUNCTIONS" || line == "NULL" ||
         title_line(line) || flags_line(line) || template_line(line) || mechanism_line(line) ||
         pin_line(line) || key_value_line(line);
}

LogCheck check_log(const std::string &log, size_t max_errors) {
  LogCheck check;
  auto error = [&](size_t line, const std::string &what) {
    if (check.errors.size() < max_errors)
      check.errors.push_back("line " + std::to_string(line) + ": " + what);
  };
  logread::Reader reader("log", std::string_view(log));
  for (;;) {
    const logread::Event e = reader.next();
    if (e == logread::Event::end) break;
    if (e == logread::Event::error) {
      // A log that merely stops (a crash, a test that reads it while it is written) is whole
      // up to there: only its footer is missing.
      if (!reader.footer_missing() && check.errors.size() < max_errors)
        check.errors.push_back(reader.error());
      break;
    }
    if (e == logread::Event::header) check.header = true;
    if (e == logread::Event::footer) check.footer = true;
    if (e == logread::Event::note) error(reader.note_line(), "a line of the gate in a bound log");
    if (e != logread::Event::first && e != logread::Event::second) continue;
    // A footer counts only if no record follows it; a later record clears the flag and is
    // reported, and another footer can set it again.
    if (check.footer) {
      check.footer = false;
      error(reader.lines(), "a record after the footer");
    }
    const logread::Record &r = reader.record();
    LogHalf half;
    half.first = e == logread::Event::first;
    if (half.first) {
      half.number = r.number;
      half.name = r.function;
      half.line_no = r.line - 2;
      half.lines.assign(r.first.begin() + static_cast<long>(r.args_at), r.first.end());
    } else {
      half.rv = r.rv;
      if (!rv_text(half.rv)) error(r.return_line, "not a return value's name: " + half.rv);
      // With return_line 12 and results_at 4 this gives 12 - 2 - 1 = 9. Shape errors below carry
      // this number for the whole half, not that of the offending line.
      half.line_no = r.return_line - (r.results_at - 2) - 1;
      half.lines.assign(r.second.begin() + static_cast<long>(r.results_at), r.second.end());
    }
    for (size_t i = 0; i < half.lines.size(); ++i)
      if (!known_argument_line(half.lines[i]))
        error(half.line_no, "no known line shape: \"" + half.lines[i].substr(0, 200) + "\"");
    check.halves.push_back(std::move(half));
  }
  if (!check.header) error(1, "no header");
  return check;
}

// Returns an empty string when the calls count 1, 2, 3 and so on, or when there are none. Second
// halves are skipped because check_log gives them no number. For 1, 2, 2 it reports call number 2
// where 3 comes next.
std::string numbers_in_order(const LogCheck &check) {
  long long want = 1;
  for (const LogHalf &h : check.halves) {
    if (!h.first) continue;
    if (h.number != want)
      return "line " + std::to_string(h.line_no) + ": call number " + std::to_string(h.number) +
             " where " + std::to_string(want) + " comes next";
    ++want;
  }
  return std::string();
}

// The key must be spelled as in the log, with its star or index: "pulCount" does not find
// "*pulCount = 3". The first matching line wins, and an empty value comes back as an empty string,
// distinct from nullopt for a missing key.
std::optional<std::string> line_value(const LogHalf &half, const std::string &key) {
  const std::string prefix = key + " = ";
  for (const std::string &line : half.lines)
    if (line.compare(0, prefix.size(), prefix) == 0) return line.substr(prefix.size());
  return std::nullopt;
}
