// ombrel-log COMMAND ...: reads ombrel logs, never writes them.
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "logtool/follow.h"
#include "logtool/otlp.h"
#include "logtool/output.h"
#include "logtool/tool.h"

namespace {

const char kUsage[] =
    "usage: ombrel-log summary LOG...      calls, failures and durations per function\n"
    "       ombrel-log errors [--all] LOG  every failed record, whole (--all: answers to probes "
    "too)\n"
    "       ombrel-log normalize LOG       the log with run-dependent values as placeholders\n"
    "       ombrel-log diff A B            unified diff of two normalized logs (exit 1: differ)\n"
    "       ombrel-log json LOG            one JSON object per record (JSON Lines)\n"
    "       ombrel-log html LOG [-o FILE]  a self-contained page (default: LOG.html)\n"
    "       ombrel-log trace LOG...        Trace Event JSON, for Perfetto or Chrome's viewer\n"
    "       ombrel-log otlp LOG...         OTLP/JSON, a TracesData line per batch of spans\n"
    "LOG may be - for standard input. Exit status 2: bad input (the message names file and "
    "line).\n"
    "-o FILE after any command writes to FILE (0600, in place once complete) instead.\n"
    "--names current reads a default log with today's names (summary, errors, normalize, json,\n"
    "html). ombrel-log COMMAND --help says more; ombrel-log --version; man ombrel-log.\n";

#define FOLLOW_HELP                                                                            \
  "FOLLOW is --follow [--forever] [--from N]: read the log while it is written, each record\n" \
  "out within a second, a new log in its place read from its header; the end at the footer\n"  \
  "unless --forever; --from N starts after record N. With -o the file is written as it goes.\n"

// Each command's own help: what it does, its arguments, its output.
struct Help {
  const char *command, *text;
};
constexpr Help kHelp[] = {
    {"summary",
     "usage: ombrel-log summary [--names current] LOG... [-o FILE]\n"
     "Per log: records, failures, answers to probes, calls without a return, the target.\n"
     "Per function: calls, failures, answers to probes (PROBES: CKR_ATTRIBUTE_TYPE_INVALID or\n"
     "CKR_ATTRIBUTE_SENSITIVE from C_GetAttributeValue, CKR_BUFFER_TOO_SMALL to a size query or\n"
     "right after one, CKR_PENDING in an asynchronous session), durations in microseconds when\n"
     "the log has them, return values.\n"
     "The first failure comes first (without one, the first call without a return), then the\n"
     "first ten failing calls with their lines.\n"},
    {"errors",
     "usage: ombrel-log errors [--all] [--names current] [FOLLOW] LOG [-o FILE]\n"
     "Every failed record, whole, and the calls that never returned. Answers to probes are\n"
     "left out and counted at the end; --all lists every record that did not return "
     "CKR_OK.\n" FOLLOW_HELP},
    {"normalize",
     "usage: ombrel-log normalize [--names current] LOG [-o FILE]\n"
     "The log with pointers, call numbers, times, thread and process ids and random bytes as\n"
     "placeholders, and handles renumbered in the order they appear, so that runs compare.\n"},
    {"diff",
     "usage: ombrel-log diff A B [-o FILE]\n"
     "Unified diff of the two normalized logs, each hunk naming its record. Exit 1: they\n"
     "differ.\n"},
    {"json",
     "usage: ombrel-log json [--names current] [FOLLOW] LOG [-o FILE]\n"
     "JSON Lines: the header, one object per note or record, the footer.\n" FOLLOW_HELP},
    {"html",
     "usage: ombrel-log html [--names current] LOG [-o FILE]\n"
     "One self-contained page (no network, no other files): the first failure, a summary, a\n"
     "timeline, the records with a search, filters, #record-N links and a session view.\n"
     "Without -o it writes LOG.html beside LOG.\n"},
    {"trace",
     "usage: ombrel-log trace LOG... [-o FILE]\n"
     "One Trace Event file of all the logs, for Perfetto or Chrome's trace viewer: a slice per\n"
     "call on its thread's track, a mark per call that never returned and per gate line.\n"},
    {"otlp",
     "usage: ombrel-log otlp LOG... [-o FILE]\n"
     "       ombrel-log otlp FOLLOW LOG [-o FILE]\n"
     "OTLP/JSON, one TracesData object a line: a span per call, the calls of a session under\n"
     "a session span, ids derived from the log (the same log gives the same file).\n" FOLLOW_HELP},
};

int usage() {
  fputs(kUsage, stderr);
  return 2;
}

const Help *help_of(const std::string &cmd) {
  for (const Help &h : kHelp)
    if (cmd == h.command) return &h;
  return nullptr;
}

}  // namespace

int main(int argc, char **argv) {
  static char outbuf[1 << 16];
  setvbuf(stdout, outbuf, _IOFBF, sizeof outbuf);
  std::vector<std::string> args, logs;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  if (args.empty()) return usage();
  const std::string cmd = args[0];
  if (cmd == "--version") {
    fputs("ombrel-log " OMBREL_VERSION "\n", stdout);
    return 0;
  }
  if ((cmd == "-h" || cmd == "--help" || cmd == "help") && args.size() == 1) {
    fputs(kUsage, stdout);
    return 0;
  }
  const Help *help = help_of(cmd == "help" && args.size() == 2 ? args[1] : cmd);
  if (help == nullptr) {
    fprintf(stderr, "ombrel-log: unknown command \"%s\"\n", cmd.c_str());
    return usage();
  }
  if (cmd == "help") {
    fputs(help->text, stdout);
    return 0;
  }
  std::string output;
  bool has_output = false, all = false;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") {
      fputs(help->text, stdout);
      return 0;
    }
    if (args[i] == "--all" && cmd == "errors") {
      all = true;
    } else if (args[i] == "--names" && i + 1 < args.size() && cmd != "diff") {
      if (args[++i] != "current") {
        fprintf(stderr, "ombrel-log: --names takes \"current\", not \"%s\"\n", args[i].c_str());
        return 2;
      }
      logtool::names_current_on_read = true;
    } else if (args[i] == "--follow" || args[i] == "--forever") {
      logtool::follow_settings.on = true;
      logtool::follow_settings.forever |= args[i] == "--forever";
    } else if (args[i] == "--from" && i + 1 < args.size()) {
      char *end = nullptr;
      const std::string &v = args[++i];
      logtool::follow_settings.from = strtoll(v.c_str(), &end, 10);
      if (v.empty() || *end != '\0' || logtool::follow_settings.from < 0) {
        fprintf(stderr, "ombrel-log: --from takes a record number, not \"%s\"\n", v.c_str());
        return 2;
      }
    } else if (args[i] == "-o" && i + 1 < args.size() && !has_output) {
      has_output = true;
      output = args[++i];
      if (output.empty()) return usage();
    } else {
      logs.push_back(args[i]);
    }
  }
  const size_t n = logs.size();
  const bool known = (cmd == "summary" && n >= 1) || (cmd == "errors" && n == 1) ||
                     (cmd == "normalize" && n == 1) || (cmd == "diff" && n == 2) ||
                     (cmd == "json" && n == 1) || (cmd == "html" && n == 1) ||
                     (cmd == "trace" && n >= 1) || (cmd == "otlp" && n >= 1);
  if (!known) {
    fputs(help->text, stderr);
    return 2;
  }
  if (logtool::follow_settings.from >= 0) logtool::follow_settings.on = true;
  if (logtool::follow_settings.on) {
    if (cmd != "json" && cmd != "otlp" && cmd != "errors") {
      fputs("ombrel-log: --follow is for json, otlp and errors\n", stderr);
      return 2;
    }
    if (logs.size() != 1 || logs[0] == "-") {
      fputs("ombrel-log: --follow reads one log file, by its name\n", stderr);
      return 2;
    }
    logtool::otlp_batch = 1;  // each call out as soon as it is read
  }
  // A page goes beside its log unless -o says otherwise.
  if (cmd == "html" && !has_output) {
    if (logs[0] == "-") {
      fputs("ombrel-log: html of standard input needs -o FILE\n", stderr);
      return 2;
    }
    output = logs[0] + ".html";
  }
  logtool::Output out;
  if (logtool::open_output(output, logs, &out, logtool::follow_settings.on) != 0) return 2;
  int status = 0;
  if (cmd == "summary")
    status = logtool::summary(logs, out.file);
  else if (cmd == "errors")
    status = logtool::errors(logs[0], out.file, all);
  else if (cmd == "normalize")
    status = logtool::normalize(logs[0], out.file);
  else if (cmd == "diff")
    status = logtool::diff(logs[0], logs[1], out.file);
  else if (cmd == "json")
    status = logtool::json(logs[0], out.file);
  else if (cmd == "trace")
    status = logtool::trace(logs, out.file);
  else if (cmd == "otlp")
    status = logtool::otlp(logs, out.file);
  else
    status = logtool::html(logs[0], out.file);
  if (logtool::close_output(&out) != 0) return 2;
  return status;
}
