// normalize: the log with what changes from run to run of the same program replaced, so that
// two runs compare line by line; diff: a unified diff of two such forms.
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>

#include "logtool/tool.h"

extern char **environ;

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

static int normalize_to(const std::string &log, FILE *out) {
  // One Normalizer serves the whole log, so a handle keeps its placeholder from the call that
  // returned it to the later calls that use it. flush() empties the text but leaves the handle
  // maps alone.
  Normalizer n;
  auto flush = [&] {
    fwrite(n.out.data(), 1, n.out.size(), out);
    n.out.clear();
  };
  const std::string rule =
      "==============================================================================\n";
  const int status = read_log(log, {}, [&](logread::Event e, logread::Reader &r) {
    switch (e) {
      case logread::Event::header: {
        const logread::Header &h = r.header();
        n.out += rule + "LOG STARTED AT <date>\nUSING TARGET DLL \"" + h.target +
                 "\" (maxdatasize=" + std::to_string(h.maxdatasize) + ", format=\"" + h.format +
                 "\")\n";
        if (h.has_options) {
          n.out += "OPTIONS:";
          for (const std::string &w : h.options) n.out += " " + w;
          if (!h.ignored.empty()) {
            n.out += " (ignored:";
            for (const std::string &w : h.ignored) n.out += " " + w;
            n.out += ")";
          }
          n.out += "\n";
        }
        if (h.pid >= 0) n.out += "PROCESS: <pid> (" + h.program + ")\n";
        break;
      }
      case logread::Event::note:
        n.out += r.note() + "\n";
        break;
      case logread::Event::first: {
        const logread::Record &rec = r.record();
        n.out += "\n" + rule + "<n>: CALL " + rec.function + "():\n";
        // The underline is as long as the heading: ten characters of "<n>: CALL ", the name, and
        // three of "():". For C_Login that is 7 + 13 = 20 dashes.
        n.out.append(rec.function.size() + 13, '-');
        n.out += '\n';
        if (rec.process >= 0) n.out += "PROCESS: <pid>\n";
        if (rec.thread >= 0) n.out += "THREAD: <tid>\n";
        if (!rec.started.empty()) n.out += "STARTED AT: <time>\n";
        // Lines before args_at are the option lines, already written above as placeholders, so
        // copying starts after them.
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
          // Extended log lines are copied as they stand, even when they look like option lines.
          // The line at results_at - 1 is the empty one after the return value; only lines from
          // results_at on go through line().
          if (extended || i + 1 == rec.results_at || l.compare(0, 14, "RETURN VALUE: ") == 0) {
            n.out += l + "\n";
          } else if (i < rec.results_at && l.compare(0, 16, "RETURN OF CALL: ") == 0) {
            n.out += "RETURN OF CALL: <n>\n";
          } else if (i < rec.results_at && l.compare(0, 8, "THREAD: ") == 0) {
            n.out += "THREAD: <tid>\n";
          } else if (i < rec.results_at && l.compare(0, 10, "DURATION: ") == 0) {
            n.out += "DURATION: <duration>\n";
          } else if (i < rec.results_at) {
            n.out += l + "\n";
          } else {
            n.line(l, random);
          }
        }
        break;
      }
      case logread::Event::footer:
        n.out += "\n" + rule + "LOG FINISHED AT <date>\n";
        break;
      default:
        break;
    }
    if (n.out.size() > (1 << 16)) flush();
  });
  // Runs after a failed read too, so the part of a malformed log before the error is still
  // written.
  flush();
  return status;
}

int normalize(const std::string &log, FILE *out) { return normalize_to(log, out); }

// Both logs normalized into temporary files, then the system's diff.
int diff(const std::string &a, const std::string &b, FILE *out) {
  const char *tmp = getenv("TMPDIR");
  const std::string dir = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  // A path stays empty until its file exists, which is how the cleanup at the end knows what to
  // unlink after an early failure.
  std::string paths[2];
  int status = 0;
  const std::string logs[2] = {a, b};
  for (int i = 0; i < 2 && status == 0; ++i) {
    std::string p = dir + "/ombrel-log-XXXXXX";
    const int fd = mkstemp(p.data());
    if (fd < 0) {
      fprintf(stderr, "ombrel-log: %s: %s\n", p.c_str(), strerror(errno));
      status = 2;
      break;
    }
    paths[i] = p;
    FILE *f = fdopen(fd, "w");
    // Each log gets a new Normalizer, so numbering starts at 1 in both and equal call sequences
    // give equal placeholders.
    status = normalize_to(logs[i], f);
    // Buffered text may reach the disk only at the close, so a full disk can show up here; an
    // earlier error keeps its own status.
    if (fclose(f) != 0 && status == 0) {
      fprintf(stderr, "ombrel-log: %s: %s\n", p.c_str(), strerror(errno));
      status = 2;
    }
  }
  if (status == 0) {
    // The child writes straight to the inherited standard output. Text still buffered in out, when
    // out is that stream, would otherwise appear after the diff.
    fflush(out);
    // Each hunk header names the record it is in.
    const char *argv[] = {"diff",    "-u", "--label",     a.c_str(),        "--label",
                          b.c_str(), "-F", "^<n>: CALL ", paths[0].c_str(), paths[1].c_str(),
                          nullptr};
    pid_t pid;
    // posix_spawnp searches PATH and returns the error number instead of setting errno, hence
    // strerror(rc) below.
    const int rc = posix_spawnp(&pid, "diff", nullptr, nullptr, const_cast<char **>(argv), environ);
    int ws = 0;
    if (rc != 0) {
      fprintf(stderr, "ombrel-log: cannot run diff: %s\n", strerror(rc));
      status = 2;
    } else {
      while (waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
      }
      // diff's own exit codes, 0 for equal, 1 for different and 2 for trouble, are passed on; a
      // child ended by a signal counts as 2.
      status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 2;
    }
  }
  for (const std::string &p : paths)
    if (!p.empty()) unlink(p.c_str());
  return status;
}

}  // namespace logtool
