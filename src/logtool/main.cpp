// ombrel-log COMMAND ...: reads ombrel logs, never writes them.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "logtool/tool.h"

namespace {

const char kUsage[] =
    "usage: ombrel-log summary LOG...      calls, failures and durations per function\n"
    "       ombrel-log errors LOG          every record that did not return CKR_OK, whole\n"
    "       ombrel-log normalize LOG       the log with run-dependent values as placeholders\n"
    "       ombrel-log diff A B            unified diff of two normalized logs (exit 1: differ)\n"
    "       ombrel-log json LOG            one JSON object per record (JSON Lines)\n"
    "       ombrel-log html LOG -o FILE    a self-contained page: summary, records, timeline\n"
    "LOG may be - for standard input. Exit status 2: bad input (the message names file and "
    "line).\n";

int usage() {
  fputs(kUsage, stderr);
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  // Static, because stdout keeps using the buffer until the exit flush, after main's locals are
  // gone.
  static char outbuf[1 << 16];
  // setvbuf has to come before the first output on the stream.
  setvbuf(stdout, outbuf, _IOFBF, sizeof outbuf);
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usage();
  const std::string cmd = args[0];
  args.erase(args.begin());
  // Help that was asked for goes to standard output with status 0; usage() prints the same text to
  // standard error and returns 2.
  if (cmd == "-h" || cmd == "--help" || cmd == "help") {
    fputs(kUsage, stdout);
    return 0;
  }
  int status;
  // A known command with the wrong number of arguments falls through to usage(), like an unknown
  // one.
  if (cmd == "summary" && !args.empty())
    status = logtool::summary(args, stdout);
  else if (cmd == "errors" && args.size() == 1)
    status = logtool::errors(args[0], stdout);
  else if (cmd == "normalize" && args.size() == 1)
    status = logtool::normalize(args[0], stdout);
  else if (cmd == "diff" && args.size() == 2)
    status = logtool::diff(args[0], args[1], stdout);
  else if (cmd == "json" && args.size() == 1)
    status = logtool::json(args[0], stdout);
  else if (cmd == "html" && args.size() == 3 && args[1] == "-o")
    status = logtool::html(args[0], args[2]);
  else if (cmd == "html" && args.size() == 3 && args[0] == "-o")
    status = logtool::html(args[2], args[1]);
  else
    return usage();
  // With a 64 KiB buffer a failed write may appear only at this flush, and ferror also catches one
  // that happened earlier. Either replaces the command's own status with 2, so a script does not
  // take cut-off output for a good result.
  if (fflush(stdout) != 0 || ferror(stdout)) {
    fprintf(stderr, "ombrel-log: standard output: %s\n", strerror(errno));
    return 2;
  }
  return status;
}
