// --follow: reading a log that is still being written, as tail -F does. Each record goes out
// once its second half is in the file; a new log in the same place (a new load of the proxy
// cuts the file and starts again) is followed from its header; the reading ends at the footer
// unless --forever.
#pragma once

#include <stddef.h>
#include <sys/types.h>

#include <string>

#include "read/reader.h"

namespace logtool {

struct FollowSettings {
  bool on = false;
  bool forever = false;  // past the footer: the next log appended or written in its place
  long long from = -1;   // the first log's records up to this number are not handed on
};
extern FollowSettings follow_settings;

// One reading of the followed file: from when it is opened until it is done with or replaced.
class Follow {
 public:
  explicit Follow(const std::string &path) : path_(path) {}
  ~Follow();
  Follow(const Follow &) = delete;
  Follow &operator=(const Follow &) = delete;

  // Waits until the file is there and opens it; -1 when it cannot be opened (said on stderr).
  int open();
  // The reader's hook where the data ends: waits for more (at most a moment where a half may
  // end there), and answers false once the file was replaced or the reading is to end.
  bool more(bool may_stop);
  // Whether the event is one to pass over (--from), and what it means for the reading.
  bool skip(logread::Event e, const logread::Reader &r);
  void after(logread::Event e, const logread::Reader &r);

  bool replaced() const { return replaced_; }

 private:
  bool changed();
  bool still(const std::string &bytes, off_t at);

  std::string path_;
  int fd_ = -1;
  unsigned long long dev_ = 0, ino_ = 0;
  std::string head_;       // the file's first bytes, once its header was read
  std::string tail_;       // the bytes read last
  bool replaced_ = false;  // cut or replaced: a new log is read from its start
  bool ending_ = false;    // the footer came: what the file holds is read, then no more
};

}  // namespace logtool
