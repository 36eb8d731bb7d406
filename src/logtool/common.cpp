// What every command shares: reading a log with its messages, and a record's text.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>

#include "logtool/follow.h"
#include "logtool/tool.h"
#include "text/logwords.h"

namespace logtool {

int read_log(const std::string &path, const logread::Options &options,
             const std::function<void(logread::Event, logread::Reader &)> &f) {
  // Following, the file is read again from its start each time a new log takes its place.
  for (;;) {
    Follow follow(path);
    const int fd = follow_settings.on ? follow.open()
                   : path == "-"      ? STDIN_FILENO
                                      : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      if (!follow_settings.on)
        fprintf(stderr, "ombrel-log: %s: %s\n", path.c_str(), strerror(errno));
      return 2;
    }
    logread::Options o = options;
    if (follow_settings.on) o.more = [&follow](bool may_stop) { return follow.more(may_stop); };
    int status = 0;
    {
      logread::Reader reader(path == "-" ? "(standard input)" : path, fd, o);
      bool rename = false;
      for (;;) {
        const logread::Event e = reader.next();
        if (e == logread::Event::end) break;
        if (e == logread::Event::error) {
          if (follow.replaced()) break;  // the rest of a log cut by a new load
          fflush(stdout);
          fprintf(stderr, "ombrel-log: %s\n", reader.error().c_str());
          status = 2;
          break;
        }
        if (e == logread::Event::header) {
          const std::vector<std::string> &words = reader.header().options;
          rename = names_current_on_read &&
                   std::find(words.begin(), words.end(), "current") == words.end();
        }
        if (rename && (e == logread::Event::first || e == logread::Event::second)) {
          logread::Record &r = reader.record_to_edit();
          for (std::string &l : e == logread::Event::first ? r.first : r.second) current_names(&l);
          if (e == logread::Event::second) current_names(&r.rv);
        }
        if (follow_settings.on && follow.skip(e, reader)) continue;
        f(e, reader);
        if (follow_settings.on) follow.after(e, reader);
      }
    }
    if (fd != STDIN_FILENO && !follow_settings.on) close(fd);
    if (!follow.replaced() || status != 0) return status;
  }
}

void record_text(const logread::Record &r, std::string *out) {
  char head[160];
  snprintf(head, sizeof head, "%3lld%s", r.number, kLogCall);
  *out += '\n';
  *out += kLogSeparator;
  *out += head;
  *out += r.function;
  *out += kLogCallEnd;
  *out += '\n';
  out->append(r.function.size() + 2 + kLogDashesBeyondName, '-');
  *out += '\n';
  for (const std::string &l : r.first) *out += l, *out += '\n';
  if (!r.complete || r.second.empty()) return;
  *out += '\n';
  for (const std::string &l : r.second) *out += l, *out += '\n';
}

}  // namespace logtool
