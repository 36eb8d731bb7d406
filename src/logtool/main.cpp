// ombrel-log COMMAND ...: reads ombrel logs, never writes them.
#include <stdio.h>

#include <string>
#include <vector>

#include "logtool/output.h"
#include "logtool/tool.h"

namespace {

const char kUsage[] =
    "usage: ombrel-log summary LOG...      calls, failures and durations per function\n"
    "       ombrel-log errors LOG          every record that did not return CKR_OK, whole\n"
    "       ombrel-log normalize LOG       the log with run-dependent values as placeholders\n"
    "       ombrel-log diff A B            unified diff of two normalized logs (exit 1: differ)\n"
    "       ombrel-log json LOG            one JSON object per record (JSON Lines)\n"
    "       ombrel-log html LOG -o FILE    a self-contained page: summary, records, timeline\n"
    "       ombrel-log trace LOG...        Trace Event JSON, for Perfetto or Chrome's viewer\n"
    "LOG may be - for standard input. Exit status 2: bad input (the message names file and "
    "line).\n"
    "-o FILE after any command writes to FILE (0600, in place once complete) instead.\n";

int usage() {
  fputs(kUsage, stderr);
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  static char outbuf[1 << 16];
  setvbuf(stdout, outbuf, _IOFBF, sizeof outbuf);
  std::vector<std::string> args, logs;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  if (args.empty()) return usage();
  const std::string cmd = args[0];
  if (cmd == "-h" || cmd == "--help" || cmd == "help") {
    fputs(kUsage, stdout);
    return 0;
  }
  std::string output;
  bool has_output = false;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "-o" && i + 1 < args.size() && !has_output) {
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
                     (cmd == "json" && n == 1) || (cmd == "html" && n == 1 && has_output) ||
                     (cmd == "trace" && n >= 1);
  if (!known) return usage();
  logtool::Output out;
  if (logtool::open_output(output, logs, &out) != 0) return 2;
  int status = 0;
  if (cmd == "summary")
    status = logtool::summary(logs, out.file);
  else if (cmd == "errors")
    status = logtool::errors(logs[0], out.file);
  else if (cmd == "normalize")
    status = logtool::normalize(logs[0], out.file);
  else if (cmd == "diff")
    status = logtool::diff(logs[0], logs[1], out.file);
  else if (cmd == "json")
    status = logtool::json(logs[0], out.file);
  else if (cmd == "trace")
    status = logtool::trace(logs, out.file);
  else
    status = logtool::html(logs[0], out.file);
  if (logtool::close_output(&out) != 0) return 2;
  return status;
}
