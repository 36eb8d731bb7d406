#include "robust/log_check.h"

#include <stdio.h>
#include <string.h>

namespace {

const std::string kRule(78, '=');

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f'); }
bool is_upper_name(char c) { return (c >= 'A' && c <= 'Z') || is_digit(c) || c == '_'; }
bool is_ident(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || is_digit(c) || c == '_';
}

// Each matcher takes the text from p on and, when it matches, moves p past what it took.
class Cursor {
 public:
  explicit Cursor(const std::string &s) : s_(s) {}
  bool done() const { return i_ == s_.size(); }
  size_t pos() const { return i_; }
  void seek(size_t i) { i_ = i; }
  bool lit(const char *t) {
    const size_t n = strlen(t);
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
    return i_ > start;
  }
  // A constant's name, or the text built for a value without one: "CKR_UNKNOWN (0x4)".
  bool constname() {
    const size_t start = i_;
    if (!lit("CK")) return false;
    while (i_ < s_.size() && s_[i_] >= 'A' && s_[i_] <= 'Z') ++i_;
    if (!lit("_")) return i_ = start, false;
    const size_t name = i_;
    while (i_ < s_.size() && is_upper_name(s_[i_])) ++i_;
    if (i_ == name) return i_ = start, false;
    const size_t before = i_;
    if (lit(" (")) {
      if (!hex() || !lit(")")) i_ = before;
    }
    return true;
  }
  bool dump() {  // bytes in the default format, maybe cut: "01 02 03 ..." (or nothing)
    while (i_ + 3 <= s_.size() && is_hex(s_[i_]) && is_hex(s_[i_ + 1]) && s_[i_ + 2] == ' ')
      i_ += 3;
    lit("...");
    return true;
  }
  bool quoted() {  // '...': fixed-width text fields and PIN masks
    if (!lit("'")) return false;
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
  while (c.lit(" ")) {
    if (c.lit(")")) return c.done();
    if (!c.constname()) return false;
  }
  return false;
}

bool template_line(const std::string &line) {
  Cursor c(line);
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
  return whole(c, [&] { return c.dump(); });
}

bool title_line(const std::string &line) {  // "CK_SESSION_INFO:"
  if (line.size() < 5 || line.compare(0, 3, "CK_") != 0 || line.back() != ':') return false;
  for (size_t i = 3; i + 1 < line.size(); ++i)
    if (!is_upper_name(line[i])) return false;
  return true;
}

bool is_ctime_line(const std::string &line, const char *title) {
  const size_t n = strlen(title);
  return line.compare(0, n, title) == 0 && line.size() == n + 24;
}

// The return value's text: a name from the table or the text built for an unnamed value.
bool rv_text(const std::string &text) {
  Cursor c(text);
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
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < log.size()) {
    const size_t end = log.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(log.substr(start));
      check.errors.push_back("the file does not end with a line end");
      break;
    }
    lines.push_back(log.substr(start, end - start));
    start = end + 1;
  }
  auto error = [&](size_t i, const std::string &what) {
    if (check.errors.size() < max_errors) {
      std::string text = "line " + std::to_string(i + 1) + ": " + what;
      if (i < lines.size()) text += ": \"" + lines[i].substr(0, 200) + "\"";
      check.errors.push_back(text);
    }
  };

  size_t i = 0;
  if (lines.size() >= 3 && lines[0] == kRule && is_ctime_line(lines[1], "LOG STARTED AT ") &&
      lines[2].compare(0, 18, "USING TARGET DLL \"") == 0) {
    check.header = true;
    i = 3;
  } else {
    error(0, "no header");
  }

  // Every half begins with an empty line: a separator follows it, or a return value.
  while (i < lines.size()) {
    if (!lines[i].empty()) {
      error(i, "a line outside any record");
      ++i;
      continue;
    }
    if (i + 1 >= lines.size()) {
      error(i, "an empty line at the end");
      break;
    }
    LogHalf half;
    half.line_no = i + 1;
    const std::string &next = lines[i + 1];
    if (next == kRule) {
      if (i + 2 < lines.size() && is_ctime_line(lines[i + 2], "LOG FINISHED AT ")) {
        check.footer = i + 3 == lines.size();
        if (!check.footer) error(i + 3, "lines after the footer");
        break;
      }
      // "%3d: CALL %s:" and strlen(name) + 11 dashes.
      const std::string head = i + 2 < lines.size() ? lines[i + 2] : std::string();
      long long number = -1;
      char name[128] = "";
      int used = 0;
      if (sscanf(head.c_str(), "%lld: CALL %120[A-Za-z_]():%n", &number, name, &used) != 2 ||
          static_cast<size_t>(used) != head.size()) {
        error(i + 2, "not a record header");
        i += 2;
        continue;
      }
      char expected[192];
      snprintf(expected, sizeof expected, "%3lld: CALL %s():", number, name);
      if (head != expected) error(i + 2, "header not in the \"%3d: CALL name():\" layout");
      const std::string dashes(strlen(name) + 2 + 11, '-');
      if (i + 3 >= lines.size() || lines[i + 3] != dashes) error(i + 3, "wrong underline");
      half.first = true;
      half.number = number;
      half.name = name;
      i += 4;
    } else if (next.compare(0, 14, "RETURN VALUE: ") == 0) {
      half.rv = next.substr(14);
      if (!rv_text(half.rv)) error(i + 1, "not a return value's name");
      if (i + 2 >= lines.size() || !lines[i + 2].empty())
        error(i + 2, "no empty line after the return value");
      i += 3;
    } else {
      error(i + 1, "neither a separator nor a return value after an empty line");
      i += 2;
      continue;
    }
    for (; i < lines.size() && !lines[i].empty(); ++i) {
      if (!known_argument_line(lines[i])) error(i, "no known line shape");
      half.lines.push_back(lines[i]);
    }
    check.halves.push_back(std::move(half));
  }
  return check;
}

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

std::optional<std::string> line_value(const LogHalf &half, const std::string &key) {
  const std::string prefix = key + " = ";
  for (const std::string &line : half.lines)
    if (line.compare(0, prefix.size(), prefix) == 0) return line.substr(prefix.size());
  return std::nullopt;
}
