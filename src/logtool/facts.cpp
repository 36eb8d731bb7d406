#include "logtool/facts.h"

#include <time.h>

#include <algorithm>

namespace logtool {
namespace {

bool starts(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool upper(char c) { return c >= 'A' && c <= 'Z'; }

bool unsigned_decimal(std::string_view s, unsigned long long *v) {
  if (s.empty() || s.size() > 19) return false;
  unsigned long long n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  *v = n;
  return true;
}

// Lengths and counts ("ulDataLen", "*pulCount"), but none of a PIN's.
bool length_name(std::string_view name) {
  std::string_view n = name;
  if (starts(n, "*p")) n.remove_prefix(2);
  if (!starts(n, "ul") || n.size() < 3 || !upper(n[2])) return false;
  const size_t end = n.find('[');
  const std::string_view base = n.substr(0, end);
  if (base.size() < 5 ||
      (base.substr(base.size() - 3) != "Len" && base.substr(base.size() - 5) != "Count"))
    return false;
  return n.find("Pin") == std::string_view::npos && n != "ulOldLen" && n != "ulNewLen";
}

// Object handles ("hKey", "*phPublicKey"); sessions are told apart.
bool handle_name(std::string_view name) {
  std::string_view n = name;
  if (starts(n, "*p")) n.remove_prefix(2);
  return n.size() > 1 && n[0] == 'h' && upper(n[1]) && n != "hSession";
}

// Each name once: the first time it is shown.
void add(std::vector<std::pair<std::string_view, unsigned long long>> *to, std::string_view name,
         unsigned long long v) {
  for (const auto &p : *to)
    if (p.first == name) return;
  to->emplace_back(name, v);
}

void line_facts(std::string_view line, CallFacts *f) {
  if (line.empty() || line[0] == ' ') return;  // template rows, parameter fields
  if (starts(line, "mechanism=")) {
    const size_t end = line.find(", pParameter=");
    if (end != std::string_view::npos) f->mechanism = line.substr(10, end - 10);
    return;
  }
  const size_t eq = line.find(" = ");
  if (eq == std::string_view::npos) return;
  const std::string_view name = line.substr(0, eq), value = line.substr(eq + 3);
  unsigned long long v = 0;
  if (name == "type" && starts(value, "CKM_")) {
    f->mechanism = value;
  } else if (!unsigned_decimal(value, &v)) {
    return;
  } else if (name == "hSession" || name == "*phSession") {
    f->session = static_cast<long long>(v);
  } else if (name == "slotID") {
    f->slot = static_cast<long long>(v);
  } else if (handle_name(name)) {
    add(&f->handles, name, v);
  } else if (length_name(name)) {
    add(&f->lengths, name, v);
  }
}

}  // namespace

void call_facts(const logread::Record &r, CallFacts *f) {
  *f = CallFacts();
  for (size_t i = r.args_at; i < r.first.size(); ++i) line_facts(r.first[i], f);
  if (!r.returned()) return;
  for (size_t i = r.results_at; i < r.second.size(); ++i) line_facts(r.second[i], f);
}

void append_decimal(long long v, std::string *out) {
  char t[24];
  char *p = t + sizeof t;
  unsigned long long u = v < 0 ? 0ULL - static_cast<unsigned long long>(v) : v;
  do *--p = static_cast<char>('0' + u % 10);
  while ((u /= 10) != 0);
  if (v < 0) *--p = '-';
  out->append(p, static_cast<size_t>(t + sizeof t - p));
}

void append_thousandths(long long v, std::string *out) {
  if (v < 0) *out += '-', v = -v;
  append_decimal(v / 1000, out);
  const char frac[4] = {'.', static_cast<char>('0' + v / 100 % 10),
                        static_cast<char>('0' + v / 10 % 10), static_cast<char>('0' + v % 10)};
  out->append(frac, 4);
}

bool iso_micros(std::string_view s, long long *us) {
  static constexpr std::string_view kShape = "9999-99-99T99:99:99.999999Z";
  if (s.size() != kShape.size()) return false;
  long long n[7] = {};
  int field = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (kShape[i] != '9') {
      if (s[i] != kShape[i]) return false;
      ++field;
      continue;
    }
    if (s[i] < '0' || s[i] > '9') return false;
    n[field] = n[field] * 10 + (s[i] - '0');
  }
  // Calls come many a second: the second of the last one is kept.
  static long long last[6] = {-1}, last_s = 0;
  if (std::equal(n, n + 6, last)) {
    *us = last_s * 1000000 + n[6];
    return true;
  }
  struct tm t = {};
  t.tm_year = static_cast<int>(n[0]) - 1900;
  t.tm_mon = static_cast<int>(n[1]) - 1;
  t.tm_mday = static_cast<int>(n[2]);
  t.tm_hour = static_cast<int>(n[3]);
  t.tm_min = static_cast<int>(n[4]);
  t.tm_sec = static_cast<int>(n[5]);
  last_s = static_cast<long long>(timegm(&t));
  std::copy(n, n + 6, last);
  *us = last_s * 1000000 + n[6];
  return true;
}

}  // namespace logtool
