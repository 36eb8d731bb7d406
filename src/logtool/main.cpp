// ombrel-log COMMAND ...: reads ombrel logs, never writes them.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "logtool/tool.h"

namespace logtool {

int read_log(const std::string &path, const logread::Options &options,
             const std::function<void(logread::Event, logread::Reader &)> &f) {
  const int fd = path == "-" ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    fprintf(stderr, "ombrel-log: %s: %s\n", path.c_str(), strerror(errno));
    return 2;
  }
  int status = 0;
  {
    logread::Reader reader(path == "-" ? "(standard input)" : path, fd, options);
    for (;;) {
      const logread::Event e = reader.next();
      if (e == logread::Event::end) break;
      if (e == logread::Event::error) {
        fflush(stdout);
        fprintf(stderr, "ombrel-log: %s\n", reader.error().c_str());
        status = 2;
        break;
      }
      f(e, reader);
    }
  }
  if (fd != STDIN_FILENO) close(fd);
  return status;
}

void record_text(const logread::Record &r, std::string *out) {
  char head[160];
  snprintf(head, sizeof head, "%3lld: CALL ", r.number);
  *out += "\n==============================================================================\n";
  *out += head;
  *out += r.function;
  *out += "():\n";
  out->append(r.function.size() + 13, '-');
  *out += '\n';
  for (const std::string &l : r.first) *out += l, *out += '\n';
  if (!r.complete || r.second.empty()) return;
  *out += '\n';
  for (const std::string &l : r.second) *out += l, *out += '\n';
}

}  // namespace logtool

namespace {

const char kUsage[] =
    "usage: ombrel-log summary LOG...      calls, failures and durations per function\n"
    "       ombrel-log errors LOG          every record that did not return CKR_OK, whole\n"
    "       ombrel-log normalize LOG       the log with run-dependent values as placeholders\n"
    "       ombrel-log diff A B            unified diff of two normalized logs (exit 1: differ)\n"
    "       ombrel-log json LOG            one JSON object per record (JSON Lines)\n"
    "       ombrel-log html LOG -o FILE    a self-contained page: summary, records, timeline\n"
    "LOG may be - for standard input. Exit status 2: bad input (the message names file and line).\n";

int usage() {
  fputs(kUsage, stderr);
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  static char outbuf[1 << 16];
  setvbuf(stdout, outbuf, _IOFBF, sizeof outbuf);
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usage();
  const std::string cmd = args[0];
  args.erase(args.begin());
  if (cmd == "-h" || cmd == "--help" || cmd == "help") {
    fputs(kUsage, stdout);
    return 0;
  }
  int status;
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
  if (fflush(stdout) != 0 || ferror(stdout)) {
    fprintf(stderr, "ombrel-log: standard output: %s\n", strerror(errno));
    return 2;
  }
  return status;
}
