#include "logtool/follow.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

namespace logtool {

FollowSettings follow_settings;

namespace {

// How often an idle log is looked at, and how long the end of the data may stay the end of a
// half before the half is taken as whole: a half is written at once, a long one in pieces that
// follow one another at once.
constexpr long kPollMs = 100;
constexpr long kSettleMs = 200;
constexpr size_t kHead = 256;

long long now_ms() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void nap() {
  struct timespec t = {0, kPollMs * 1000000};
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

size_t logs_seen = 0;  // headers handed on, over every reading: --from counts in the first log

}  // namespace

Follow::~Follow() {
  if (fd_ >= 0) close(fd_);
}

int Follow::open() {
  bool told = false;
  for (;;) {
    fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ >= 0) break;
    if (errno != ENOENT) {
      fprintf(stderr, "ombrel-log: %s: %s\n", path_.c_str(), strerror(errno));
      return -1;
    }
    if (!told) fprintf(stderr, "ombrel-log: %s: waiting for the log to appear\n", path_.c_str());
    told = true;
    nap();
  }
  struct stat st;
  if (fstat(fd_, &st) == 0) dev_ = st.st_dev, ino_ = st.st_ino;
  return fd_;
}

// Cut (shorter than what was read), another file in its place, or other first bytes: a new log.
bool Follow::changed() {
  struct stat st, named;
  if (fstat(fd_, &st) != 0) return true;
  const off_t at = lseek(fd_, 0, SEEK_CUR);
  if (at >= 0 && st.st_size < at) return true;
  if (stat(path_.c_str(), &named) == 0 && (named.st_dev != dev_ || named.st_ino != ino_))
    return true;
  // A file cut and written again past where it was read keeps its size, but not the bytes
  // read last (numbers, times) nor, from another second on, its first ones.
  return !still(head_, 0) || (at >= 0 && !still(tail_, at - static_cast<off_t>(tail_.size())));
}

bool Follow::still(const std::string &bytes, off_t at) {
  if (bytes.empty()) return true;
  char buf[kHead];
  const ssize_t n = pread(fd_, buf, bytes.size(), at);
  return n == static_cast<ssize_t>(bytes.size()) &&
         bytes.compare(0, bytes.size(), buf, bytes.size()) == 0;
}

bool Follow::more(bool may_stop) {
  fflush(nullptr);  // what was read so far is out before the wait
  if (ending_ || replaced_) return false;
  const long long since = now_ms();
  const off_t end = lseek(fd_, 0, SEEK_CUR);
  tail_.resize(static_cast<size_t>(std::min<off_t>(end, kHead)));
  if (pread(fd_, &tail_[0], tail_.size(), end - static_cast<off_t>(tail_.size())) !=
      static_cast<ssize_t>(tail_.size()))
    tail_.clear();
  for (;;) {
    if (changed()) {
      replaced_ = true;
      return false;
    }
    struct stat st;
    const off_t at = lseek(fd_, 0, SEEK_CUR);
    if (fstat(fd_, &st) == 0 && at >= 0 && st.st_size > at) return true;
    if (may_stop && now_ms() - since >= kSettleMs) return false;
    nap();
  }
}

bool Follow::skip(logread::Event e, const logread::Reader &r) {
  if (e == logread::Event::header) ++logs_seen;
  if (follow_settings.from < 0 || logs_seen != 1) return false;
  switch (e) {
    case logread::Event::header:
    case logread::Event::note:
      return true;
    case logread::Event::first:
    case logread::Event::second:
    case logread::Event::unfinished:
      return r.record().number <= follow_settings.from;
    default:
      return false;
  }
}

void Follow::after(logread::Event e, const logread::Reader &r) {
  if (e == logread::Event::header && head_.empty()) {
    const size_t n = static_cast<size_t>(std::min<unsigned long long>(r.bytes(), kHead));
    head_.resize(n);
    if (pread(fd_, &head_[0], n, 0) != static_cast<ssize_t>(n)) head_.clear();
  }
  if (e == logread::Event::footer && !follow_settings.forever) ending_ = true;
}

}  // namespace logtool
