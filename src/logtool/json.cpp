// json: the log as JSON Lines, the header first, one object per record, the footer last.
#include <stdio.h>

#include <string>

#include "logtool/tool.h"

namespace logtool {

size_t utf8_sequence(std::string_view s, size_t i) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(s.data());
  const unsigned char c = p[i];
  const size_t len = c >= 0xc2 && c <= 0xdf   ? 2
                     : c >= 0xe0 && c <= 0xef ? 3
                     : c >= 0xf0 && c <= 0xf4 ? 4
                                              : 0;
  if (len == 0 || i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k)
    if ((p[i + k] & 0xc0) != 0x80) return 0;
  if (len == 3 && ((c == 0xe0 && p[i + 1] < 0xa0) || (c == 0xed && p[i + 1] > 0x9f))) return 0;
  if (len == 4 && ((c == 0xf0 && p[i + 1] < 0x90) || (c == 0xf4 && p[i + 1] > 0x8f))) return 0;
  return len;
}

void json_string(std::string_view s, std::string *out) {
  static const char kHex[] = "0123456789abcdef";
  *out += '"';
  const unsigned char *p = reinterpret_cast<const unsigned char *>(s.data());
  const size_t n = s.size();
  for (size_t i = 0; i < n;) {
    const unsigned char c = p[i];
    if (c >= 0x20 && c < 0x7f) {
      if (c == '"' || c == '\\') *out += '\\';
      *out += static_cast<char>(c);
      ++i;
      continue;
    }
    // A well-formed UTF-8 sequence stays as it is.
    const size_t len = utf8_sequence(s, i);
    if (len > 0) {
      out->append(s.substr(i, len));
      i += len;
      continue;
    }
    switch (c) {
      case '\n':
        *out += "\\n";
        break;
      case '\r':
        *out += "\\r";
        break;
      case '\t':
        *out += "\\t";
        break;
      default:
        *out += "\\u00";
        *out += kHex[c >> 4];
        *out += kHex[c & 15];
    }
    ++i;
  }
  *out += '"';
}

namespace {

bool starts(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// "a=1, b=2, c=3  (rest)" or "a=1, b=2, c=3 (rest)": the fields in order, then the rest as the
// field named last_name. False when the shape does not hold.
bool fields(std::string_view s, std::initializer_list<std::string_view> names,
            std::string_view rest_name, std::string_view rest_open, std::vector<Field> *out) {
  out->clear();
  size_t i = 0;
  size_t k = 0;
  for (std::string_view name : names) {
    // The second substr is reached only when the name matched, so its start cannot lie beyond the
    // end of s, which would throw.
    if (s.substr(i, name.size()) != name || s.substr(i + name.size(), 1) != "=") return false;
    i += name.size() + 1;
    size_t end;
    if (++k < names.size()) {
      end = s.find(", ", i);
      if (end == std::string_view::npos) return false;
      out->push_back({name, s.substr(i, end - i)});
      i = end + 2;
    } else {
      // The last value has no comma after it and ends where the rest opens, or at the end of the
      // line if there is no rest.
      end = s.find(rest_open, i);
      if (end == std::string_view::npos) end = s.size();
      out->push_back({name, s.substr(i, end - i)});
      i = end;
    }
  }
  if (i == s.size()) return true;
  if (!starts(s.substr(i), rest_open) || s.back() != ')') return false;
  // The final 1 takes off the closing parenthesis: "ulValueLen=8 (CKO_DATA)" gives 8 for the last
  // name and CKO_DATA for the rest.
  out->push_back({rest_name, s.substr(i + rest_open.size(), s.size() - i - rest_open.size() - 1)});
  return true;
}

}  // namespace

// Tries the shapes from the most specific to the plainest and gives at least one entry for a line.
// A line that fits none becomes a value without a name, so no text is lost.
void split_line(std::string_view line, std::vector<LineFields> *out) {
  out->clear();
  LineFields f;
  // A template row: " 0:  type=CKA_CLASS, pValue=0x..., ulValueLen=8 (CKO_DATA)".
  const size_t lead = line.find_first_not_of(' ');
  if (lead != std::string_view::npos) {
    size_t d = lead;
    while (d < line.size() && line[d] >= '0' && line[d] <= '9') ++d;
    // For " 0:  type=..." the digits end at d = 2, so the name is " 0:", with its leading space,
    // and the fields start at offset 5.
    if (d > lead && starts(line.substr(d), ":  type=") &&
        fields(line.substr(d + 3), {"type", "pValue", "ulValueLen"}, "value", " (", &f.parts)) {
      f.name = line.substr(0, d + 1);
      f.value = line.substr(d + 3);
      out->push_back(f);
      return;
    }
  }
  if (starts(line, "mechanism=") &&
      fields(line, {"mechanism", "pParameter", "ulParameterLen"}, "parameter", "  (", &f.parts)) {
    f.name = "mechanism";
    f.value = line;
    out->push_back(f);
    return;
  }
  // A fields() call that failed halfway leaves the parts it had found, and pairs() would print
  // those instead of the value.
  f.parts.clear();
  const size_t eq = line.find(" = ");
  if (eq == std::string_view::npos || eq == 0) {
    f.value = line;
    out->push_back(f);
    return;
  }
  // "pPin = 0x..., ulPinLen = 6, *pPin = '***'": three pairs on one line.
  const size_t c1 = line.find(", ", eq);
  // The split is made only when the first value starts with 0x and has no space, so ordinary text
  // with commas in it stays one value.
  if (starts(line.substr(eq + 3), "0x") && c1 != std::string_view::npos) {
    const size_t e2 = line.find(" = ", c1);
    // A missing separator carries npos on to e3, so the single test of e3 covers them all.
    const size_t c2 = e2 == std::string_view::npos ? e2 : line.find(", ", e2);
    const size_t e3 = c2 == std::string_view::npos ? c2 : line.find(" = ", c2);
    if (e3 != std::string_view::npos &&
        line.substr(eq + 3, c1 - eq - 3).find(' ') == std::string_view::npos) {
      out->push_back({line.substr(0, eq), line.substr(eq + 3, c1 - eq - 3), {}});
      out->push_back({line.substr(c1 + 2, e2 - c1 - 2), line.substr(e2 + 3, c2 - e2 - 3), {}});
      out->push_back({line.substr(c2 + 2, e3 - c2 - 2), line.substr(e3 + 3), {}});
      return;
    }
  }
  std::string_view key = line.substr(0, eq);
  // An all-blank key gives npos here; the min turns that into removing the whole key instead of
  // running past its end.
  key.remove_prefix(std::min(key.find_first_not_of(' '), key.size()));
  f.name = key;
  f.value = line.substr(eq + 3);
  out->push_back(f);
}

namespace {

// Writes lines from up to, but not including, to as [name, value] pairs. An array keeps the log's
// order and repeated names, which an object would not do reliably. "ulCount = 2" becomes
// ["ulCount","2"], and a line without a name gets null in its place. Where the line was split into
// parts, an object of those parts stands as the value.
void pairs(const std::vector<std::string> &lines, size_t from, size_t to, std::string *out) {
  std::vector<LineFields> fs;
  *out += '[';
  bool first = true;
  for (size_t i = from; i < to && i < lines.size(); ++i) {
    split_line(lines[i], &fs);
    for (const LineFields &f : fs) {
      if (!first) *out += ',';
      first = false;
      *out += '[';
      if (f.name.empty())
        *out += "null";
      else
        json_string(f.name, out);
      *out += ',';
      if (f.parts.empty()) {
        json_string(f.value, out);
      } else {
        *out += '{';
        for (size_t k = 0; k < f.parts.size(); ++k) {
          if (k > 0) *out += ',';
          json_string(f.parts[k].name, out);
          *out += ':';
          json_string(f.parts[k].value, out);
        }
        *out += '}';
      }
      *out += ']';
    }
  }
  *out += ']';
}

// Negative means absent; 0 is a real value and is printed.
void number_or_null(long long v, std::string *out) { *out += v >= 0 ? std::to_string(v) : "null"; }

void string_or_null(const std::string &s, std::string *out) {
  if (s.empty())
    *out += "null";
  else
    json_string(s, out);
}

void record_json(const logread::Record &r, std::string *out) {
  *out += "{\"type\":\"record\",\"number\":" + std::to_string(r.number) + ",\"function\":";
  json_string(r.function, out);
  *out += ",\"line\":" + std::to_string(r.line) + ",\"process\":";
  number_or_null(r.process, out);
  *out += ",\"thread\":";
  number_or_null(r.thread, out);
  *out += ",\"started\":";
  string_or_null(r.started, out);
  *out += ",\"arguments\":";
  pairs(r.first, r.args_at, r.first.size(), out);
  *out += ",\"complete\":";
  *out += r.complete ? "true" : "false";
  // A record can be complete without having returned a value, so the return fields depend on this
  // and not on complete.
  const bool rv = r.returned();
  *out += ",\"return_line\":";
  number_or_null(rv ? static_cast<long long>(r.return_line) : -1, out);
  *out += ",\"return_thread\":";
  number_or_null(r.return_thread, out);
  *out += ",\"duration_us\":";
  if (r.has_duration) {
    char t[40];
    // The decimal point comes from the C locale; a locale with a decimal comma would make this
    // invalid JSON.
    snprintf(t, sizeof t, "%.3f", r.duration_us);
    *out += t;
  } else {
    *out += "null";
  }
  *out += ",\"extended_log\":";
  if (r.has_extended) {
    std::string text;
    // The newline goes before each line but the first, so the joined text has none at its end.
    for (size_t i = r.extended_at; i < r.extended_end; ++i)
      text += (i > r.extended_at ? "\n" : "") + r.second[i];
    json_string(text, out);
  } else {
    *out += "null";
  }
  *out += ",\"rv\":";
  string_or_null(r.rv, out);
  *out += ",\"rv_value\":";
  *out += rv && r.rv_known ? std::to_string(r.rv_value) : "null";
  *out += ",\"results\":";
  // Without a return the upper bound is 0, which makes results an empty array.
  pairs(r.second, r.results_at, rv ? r.second.size() : 0, out);
  *out += "}\n";
}

}  // namespace

int json(const std::string &log, FILE *out) {
  std::string o, footer;
  const int status = read_log(log, {}, [&](logread::Event e, logread::Reader &r) {
    o.clear();
    switch (e) {
      case logread::Event::header: {
        const logread::Header &h = r.header();
        o.swap(footer);  // the footer of the log before, if any
        o += "{\"type\":\"header\",\"line\":" + std::to_string(h.line) + ",\"started\":";
        json_string(h.started, &o);
        o += ",\"target\":";
        json_string(h.target, &o);
        o += ",\"maxdatasize\":" + std::to_string(h.maxdatasize) + ",\"format\":";
        json_string(h.format, &o);
        o += ",\"options\":";
        if (h.has_options) {
          o += '[';
          for (size_t i = 0; i < h.options.size(); ++i) {
            if (i > 0) o += ',';
            json_string(h.options[i], &o);
          }
          o += "],\"ignored\":[";
          for (size_t i = 0; i < h.ignored.size(); ++i) {
            if (i > 0) o += ',';
            json_string(h.ignored[i], &o);
          }
          o += ']';
        } else {
          o += "null,\"ignored\":null";
        }
        o += ",\"process\":";
        number_or_null(h.pid, &o);
        o += ",\"program\":";
        if (h.pid >= 0)
          json_string(h.program, &o);
        else
          o += "null";
        o += "}\n";
        break;
      }
      case logread::Event::note:
        o += "{\"type\":\"note\",\"line\":" + std::to_string(r.note_line()) + ",\"text\":";
        json_string(r.note(), &o);
        o += "}\n";
        break;
      case logread::Event::first:
        if (r.record().complete) record_json(r.record(), &o);
        break;
      case logread::Event::second:
      case logread::Event::unfinished:
        record_json(r.record(), &o);
        break;
      case logread::Event::footer:
        // Last, after the calls that never returned and the records of forked children.
        footer =
            "{\"type\":\"footer\",\"line\":" + std::to_string(r.footer_line()) + ",\"finished\":";
        json_string(r.footer(), &footer);
        footer += "}\n";
        break;
      default:
        break;
    }
    fwrite(o.data(), 1, o.size(), out);
  });
  fwrite(footer.data(), 1, footer.size(), out);
  return status;
}

}  // namespace logtool
