// The log: the log file and the primitives that write a call record. Every record half is
// built in a buffer of the calling thread and reaches the file whole, in one write that may
// carry the halves of other threads too (core/commit.h): halves never interleave, but the
// records of calls made at the same time do, one call's first half between another's two.
#pragma once

#include <time.h>

#include <cstddef>
#include <cstdint>

#include "core/config.h"
#include "cryptoki.h"
#include "text/digits.h"

// The target's extended-log export, or null. Set by the gate before it publishes the binding.
typedef const char *(*getlogbuf_fn)(int);
extern getlogbuf_fn getlogbuf;

// Load and unload: read the environment, open the log and write the header; write the footer
// and close. The library's load and unload hooks call these, and so can tests.
void log_load();
void log_unload();
bool log_is_open();
// log_is_open() for the gate, which first lets a forked child open a per-process log of its
// own. When there is no log because it could not be opened, log_tell_failure() says why on
// standard error, once per process.
bool log_ready();
void log_tell_failure();
// The log's fork steps, for the process's one fork handler (the gate's): prepare right before
// the fork, then parent in the parent or child in the child right after it (core/commit.h).
void log_fork_prepare();
void log_fork_parent();
void log_fork_child();
// Opens a log file for appending, as the load does; -1 with errno when it cannot be used. With
// secure set, only a regular file of the effective user with a single name, or a new one.
int open_log(const char *path, bool secure);

// Record primitives. All do nothing when no log is open.
void LOGFUNC(const char *name);
void LOG(const char *format, ...) __attribute__((format(printf, 1, 2)));
void LOG_TEXT(const char *text);             // verbatim, never used as a format
void LOG_WRITE(const char *text, size_t n);  // verbatim bytes
// The extended log and the return-value line; took_ns is the target's call time, or -1.
void LOGRV(CK_RV rv, long long took_ns);
void LOGFLUSH();

// Times the target's call when the word `time` is on: started right before the call and read
// right after it, on the monotonic clock, so the proxy's own writing is never counted.
inline long long monotonic_ns() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}
struct CallTimer {
  const long long start = opt_time ? monotonic_ns() : -1;
  long long elapsed() const { return start < 0 ? -1 : monotonic_ns() - start; }
};

// Raw access to the calling thread's record buffer for the dump writers. log_room(n) returns
// a pointer with room for n bytes (n at most kLogRoom), or null when no log is open; after
// writing, hand the new end to log_advance().
constexpr size_t kLogRoom = 32768;
char *log_room(size_t n);
void log_advance(char *end);
