// normalize: the log with what changes from run to run of the same program replaced, so that
// two runs compare line by line; diff: a unified diff of two such forms.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>

#include "logtool/tool.h"
#include "logtool/udiff.h"
#include "text/logwords.h"

namespace logtool {
namespace {

bool ident(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool upper(char c) { return c >= 'A' && c <= 'Z'; }
// Only lower-case hex digits count, so in "0xAB" the scan in pointers() stops right after "0x" and
// the text is copied unchanged.
bool hexdigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Handles renumbered in the order they first appear, one series per kind.
struct Handles {
  // The transparent std::less<> lets find() search with a string_view directly; a string is built
  // only when a new value is inserted.
  std::map<std::string, std::string, std::less<>> seen[3];
  // The next number is the size of that kind's map plus one. Sessions 17, 23, 17 come out as
  // <session-1>, <session-2>, <session-1>, and an object with the value 17 still starts its own
  // series at <object-1>.
  std::string name(int kind, std::string_view value) {
    static const char *const kKinds[3] = {"session", "object", "slot"};
    auto it = seen[kind].find(value);
    if (it != seen[kind].end()) return it->second;
    std::string n =
        std::string("<") + kKinds[kind] + "-" + std::to_string(seen[kind].size() + 1) + ">";
    seen[kind].emplace(std::string(value), n);
    return n;
  }
};

// The kind of handle a line's name holds: 0 session, 1 object, 2 slot, -1 none.
int handle_kind(std::string_view key) {
  // The name is reduced to its bare form before it is compared: "*phSession" becomes "phSession"
  // and "pSlotList[2]" becomes "pSlotList".
  if (!key.empty() && key[0] == '*') key.remove_prefix(1);
  const size_t bracket = key.find('[');
  if (bracket != std::string_view::npos) key = key.substr(0, bracket);
  if (key == "slotID" || key == "pSlotList" || key == "pSlot") return 2;
  // The session names have to be tested before the general rules below, because "hSession" also
  // fits "h plus a capital" and would be numbered as an object.
  if (key == "hSession" || key == "phSession") return 0;
  if (key.size() > 1 && key[0] == 'h' && upper(key[1])) return 1;
  if (key.size() > 2 && key[0] == 'p' && key[1] == 'h' && upper(key[2])) return 1;
  return -1;
}

bool decimal_text(std::string_view v) {
  // A minus sign is skipped here, so "-1" is a number, while an empty text or a lone "-" ends at i
  // == v.size() and is not.
  size_t i = v.size() > 0 && v[0] == '-' ? 1 : 0;
  if (i == v.size()) return false;
  for (; i < v.size(); ++i)
    if (v[i] < '0' || v[i] > '9') return false;
  return true;
}

// Pointers: a nonzero "0x..." right after "=" or "= ", unless its name is a flags word.
void pointers(std::string_view line, std::string *out) {
  size_t i = 0;
  while (i < line.size()) {
    size_t at = line.find("0x", i);
    if (at == std::string_view::npos) break;
    size_t eq = at;
    // One space before the number is stepped over, so "p=0x7f10" and "p = 0x7f10" both find the
    // equals sign at eq - 1. Two spaces do not match and the number stays.
    if (eq > 0 && line[eq - 1] == ' ') --eq;
    size_t end = at + 2;
    while (end < line.size() && hexdigit(line[end])) ++end;
    // The number must follow an equals sign, have at least one digit, not be exactly 0x0, and not
    // run on into a word. A null pointer therefore stays visible as 0x0, so a change between null
    // and non-null shows in a comparison.
    bool pointer = eq > 0 && line[eq - 1] == '=' && end > at + 2 &&
                   !(end == at + 3 && line[at + 2] == '0') &&
                   (end == line.size() || !ident(line[end]));
    if (pointer) {
      // Walks back from the equals sign, over spaces and then over name characters, to find the
      // word the value belongs to. Only its last five letters are compared, in lower case, so
      // "flags = 0x4" and "ulFlags = 0x4" both keep their value.
      size_t k = eq - 1;
      while (k > 0 && line[k - 1] == ' ') --k;
      size_t b = k;
      while (b > 0 && ident(line[b - 1])) --b;
      std::string_view key = line.substr(b, k - b);
      if (key.size() >= 5) {
        std::string lower(key.substr(key.size() - 5));
        for (char &c : lower) c = static_cast<char>(c | 0x20);
        if (lower == "flags") pointer = false;
      }
    }
    out->append(line.substr(i, at - i));
    if (pointer)
      *out += "<ptr>";
    else
      out->append(line.substr(at, end - at));
    // end is at least two past at, so each round moves forward, even for a bare "0x" without
    // digits.
    i = end;
  }
  out->append(line.substr(i));
}

struct Normalizer {
  Handles handles;
  std::string out;

  void line(std::string_view l, bool random) {
    const size_t eq = l.find(" = ");
    if (eq != std::string_view::npos) {
      const std::string_view key = l.substr(0, eq);
      const std::string_view value = l.substr(eq + 3);
      const int kind = handle_kind(key);
      // A zero session or object is the invalid handle and keeps its 0, whereas slot 0 is an
      // ordinary slot and gets a number. A value that is not decimal falls through to the later
      // checks.
      if (kind >= 0 && decimal_text(value) && (kind == 2 || value != "0")) {
        out.append(key);
        out += " = ";
        out += handles.name(kind, value);
        out += '\n';
        return;
      }
      // Only results of C_GenerateRandom reach this with random set; a field of the same name
      // elsewhere is treated like other lines.
      if (random && key == "*RandomData") {
        out += "*RandomData = <random>\n";
        return;
      }
      if (key == "utcTime") {
        out += "utcTime = <time>\n";
        return;
      }
    }
    pointers(l, &out);
    out += '\n';
  }

  // Option lines with ids and times become placeholders; the rest goes through line().
  void lines(const std::vector<std::string> &ls, size_t from, size_t to, bool random) {
    for (size_t i = from; i < to && i < ls.size(); ++i) line(ls[i], random);
  }
};

}  // namespace

// Adds the normalized text of one event of the reader to n.out.
static void normalize_event(Normalizer &n, logread::Event e, logread::Reader &r) {
  const std::string rule = kLogSeparator;
  switch (e) {
    case logread::Event::header: {
      const logread::Header &h = r.header();
      n.handles = Handles();  // each log numbers its own handles
      n.out += rule + kLogStarted + "<date>\n" + kLogTarget + h.target + kLogMaxDataSize +
               std::to_string(h.maxdatasize) + kLogFormat + h.format + kLogTargetEnd + "\n";
      if (h.has_options) {
        n.out += kLogOptions;
        for (const std::string &w : h.options) n.out += " " + w;
        if (!h.ignored.empty()) {
          n.out += kLogIgnored;
          for (const std::string &w : h.ignored) n.out += " " + w;
          n.out += ")";
        }
        n.out += "\n";
      }
      if (h.pid >= 0) n.out += kLogProcess + std::string("<pid> (") + h.program + ")\n";
      break;
    }
    case logread::Event::note:
      n.out += r.note() + "\n";
      break;
    case logread::Event::first: {
      const logread::Record &rec = r.record();
      n.out += "\n" + rule + "<n>" + kLogCall + rec.function + kLogCallEnd + "\n";
      n.out.append(rec.function.size() + 2 + kLogDashesBeyondName, '-');
      n.out += '\n';
      if (rec.process >= 0) n.out += kLogProcess + std::string("<pid>\n");
      if (rec.thread >= 0) n.out += kLogThread + std::string("<tid>\n");
      if (!rec.started.empty()) n.out += kLogStartedAt + std::string("<time>\n");
      n.lines(rec.first, rec.args_at, rec.first.size(), false);
      break;
    }
    case logread::Event::second: {
      const logread::Record &rec = r.record();
      n.out += "\n";
      const bool random = rec.function == "C_GenerateRandom";
      for (size_t i = 0; i < rec.second.size(); ++i) {
        const std::string &l = rec.second[i];
        const bool extended = i >= rec.extended_at && i < rec.extended_end;
        if (extended || i + 1 == rec.results_at || l.rfind(kLogReturnValue, 0) == 0) {
          n.out += l + "\n";
        } else if (i < rec.results_at && l.rfind(kLogReturnOf, 0) == 0) {
          n.out += kLogReturnOf + std::string("<n>\n");
        } else if (i < rec.results_at && l.rfind(kLogThread, 0) == 0) {
          n.out += kLogThread + std::string("<tid>\n");
        } else if (i < rec.results_at && l.rfind(kLogDuration, 0) == 0) {
          n.out += kLogDuration + std::string("<duration>\n");
        } else if (i < rec.results_at) {
          n.out += l + "\n";
        } else {
          n.line(l, random);
        }
      }
      break;
    }
    case logread::Event::footer:
      n.out += "\n" + rule + kLogFinished + "<date>\n";
      break;
    default:
      break;
  }
}

int normalize(const std::string &log, FILE *out) {
  Normalizer n;
  const int status = read_log(log, {}, [&](logread::Event e, logread::Reader &r) {
    normalize_event(n, e, r);
    if (n.out.size() > (1 << 16)) {
      fwrite(n.out.data(), 1, n.out.size(), out);
      n.out.clear();
    }
  });
  fwrite(n.out.data(), 1, n.out.size(), out);
  return status;
}

namespace {

// The normalized text of a log, line by line, as the diff asks for it.
class NormalizedLines {
 public:
  explicit NormalizedLines(const std::string &path) : path_(path) {
    fd_ = path == "-" ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
      fprintf(stderr, "ombrel-log: %s: %s\n", path.c_str(), strerror(errno));
      status_ = 2;
      return;
    }
    reader_ = std::make_unique<logread::Reader>(path == "-" ? "(standard input)" : path, fd_);
  }
  ~NormalizedLines() {
    reader_.reset();
    if (fd_ > STDIN_FILENO) close(fd_);
  }
  NormalizedLines(const NormalizedLines &) = delete;
  NormalizedLines &operator=(const NormalizedLines &) = delete;

  int status() const { return status_; }

  bool next(std::string *line) {
    for (;;) {
      const size_t nl = n_.out.find('\n', pos_);
      if (nl != std::string::npos) {
        line->assign(n_.out, pos_, nl + 1 - pos_);
        pos_ = nl + 1;
        return true;
      }
      n_.out.erase(0, pos_);
      pos_ = 0;
      if (reader_ == nullptr) return false;
      const logread::Event e = reader_->next();
      if (e == logread::Event::end) {
        reader_.reset();
      } else if (e == logread::Event::error) {
        fflush(stdout);
        fprintf(stderr, "ombrel-log: %s\n", reader_->error().c_str());
        status_ = 2;
        reader_.reset();
      } else {
        normalize_event(n_, e, *reader_);
      }
    }
  }

 private:
  std::string path_;
  int fd_ = -1;
  std::unique_ptr<logread::Reader> reader_;
  Normalizer n_;
  size_t pos_ = 0;
  int status_ = 0;
};

}  // namespace

// The normalized forms of both logs, compared as they are read; each hunk's header names the
// record it is in.
int diff(const std::string &a, const std::string &b, FILE *out) {
  NormalizedLines la(a), lb(b);
  if (la.status() != 0 || lb.status() != 0) return 2;
  udiff::Options o;
  static constexpr auto kSection = join("<n>", kLogCall);
  o.section = kSection.text;
  const bool differ = udiff::diff(
      a, b, [&](std::string *l) { return la.next(l); }, [&](std::string *l) { return lb.next(l); },
      o, [&](std::string_view s) { fwrite(s.data(), 1, s.size(), out); });
  if (la.status() != 0 || lb.status() != 0) return 2;
  return differ ? 1 : 0;
}

}  // namespace logtool
