// What every command shares: reading a log with its messages, and a record's text.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "logtool/tool.h"

namespace logtool {

// Returns 2 when the log cannot be opened or the reader meets an error, else 0. Events before an
// error have already reached f, so a caller may have output for a log that ends badly.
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
        // Standard output is buffered, so it is flushed first to put the records already printed
        // ahead of the message.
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
  // The 13 is three for the number's width, seven for ": CALL " and three for "():", so C_Sign
  // gets 19 dashes.
  out->append(r.function.size() + 13, '-');
  *out += '\n';
  for (const std::string &l : r.first) *out += l, *out += '\n';
  if (!r.complete || r.second.empty()) return;
  *out += '\n';
  for (const std::string &l : r.second) *out += l, *out += '\n';
}

}  // namespace logtool
