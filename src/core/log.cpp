#include "core/log.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "core/commit.h"
#include "core/config.h"
#include "core/printf.h"
#include "text/digits.h"
#include "text/logwords.h"
#include "text/names.h"
#include "text/stamps.h"

getlogbuf_fn getlogbuf = nullptr;

namespace {

constexpr size_t kSeparatorLen = sizeof kLogSeparator - 1;
constexpr size_t kCallLen = sizeof kLogCall - 1;

struct LogStream {
  pid_t owner;  // the process that opened the log and wrote its header
};
LogStream stream;
std::atomic<LogStream *> logfp{nullptr};

// The number of the next record. Taken only as a half takes its place in the file, by the one
// thread that holds the right to write (see core/commit.h), never while the target runs.
// It changes with every record, on the writer's processor: a cache line of its own.
struct alignas(64) Counter {
  unsigned long long next = 1;
};
Counter counter;
unsigned long long &callno = counter.next;
// This process: the log's owner, or a child forked since (set again in the child at the fork).
pid_t self_pid = 0;
// Whether the words in effect add lines to the first half, to the second.
bool first_half_lines = false;
bool second_half_lines = false;

// The log file's name as opened: each %p of logname stands for the process id, and then every
// process writes a log of its own.
char logpath[PATH_MAX];
bool per_process = false;
bool secure_mode = false;  // set-user-ID or set-group-ID: the file must be checked as it is opened
// A child forked with a per-process name opens its own log at its first call.
std::atomic<bool> reopen_due{false};
// Why the log could not be opened, and the name that failed, for the one line on standard error.
int open_error = 0;
const char *failed_name = "";
std::atomic<bool> told_open_error{false};

// The record half being built on this thread. The header of a new record is rendered into the
// room in front of the body when the half is written, so that it carries the number of the
// moment the record reaches the file: numbers then appear in the file in increasing order.
constexpr size_t kHeaderRoom = 288;
// The most a second half's option lines take, with the fixed-size copies' overrun.
constexpr size_t kOptionLinesRoom = 128;
struct Record {
  const char *name;  // header still to be written, or null
  size_t len;        // bytes of body in buf
  bool locked;       // a half overflowed the buffer: its pieces have the file to themselves
  bool release_due;  // the extended log was written: getlogbuf(1) after the final flush

  unsigned long long number;  // the number the latest record's header took
  // The option lines' parts that stay the same from call to call.
  pid_t tid;  // the kernel's id of this thread, once read (0 before)
  size_t thread_line_len;
  char thread_line[32];    // "THREAD: 4711\n"
  long long stamp_second;  // the second that stamp_line shows
  size_t stamp_len;        // 0 before the first stamp
  char stamp_line[48];     // "STARTED AT: 2026-12-24T17:41:55."

  char area[kHeaderRoom + kLogRoom];  // header room, then the body
  char *body() { return area + kHeaderRoom; }
};
thread_local Record rec;

// The compiler recomputes a thread-local address at each use rather than keep it in a
// register; fetched once through this call, it stays put.
__attribute__((noinline)) Record &record() { return rec; }

// Renders the pending header just in front of the body; returns where the text starts.
static_assert(kHeaderRoom >= 1 + kSeparatorLen + 20 + kCallLen + kLogLongestName + 2 +
                                 kLogLongestName + kLogDashesBeyondName + 1,
              "room for the longest header");
char *render_header(Record &r, unsigned long long number) {
  // Names are the functions' own; one too long for the room is cut rather than overflowing.
  const size_t namelen = strnlen(r.name, kLogLongestName);
  char digits[kDigitsRoom];
  char *d = dec_before(digits + sizeof digits, number);
  const size_t ndigits = static_cast<size_t>(digits + sizeof digits - d);
  const size_t pad = ndigits < 3 ? 3 - ndigits : 0;
  const size_t dashes = namelen + kLogDashesBeyondName;
  const size_t total = 1 + kSeparatorLen + pad + ndigits + kCallLen + namelen + 2 + dashes + 1;
  char *start = r.body() - total;
  char *p = start;
  *p++ = '\n';
  memcpy(p, kLogSeparator, kSeparatorLen);
  p += kSeparatorLen;
  memset(p, ' ', pad);
  p += pad;
  memcpy(p, d, ndigits);
  p += ndigits;
  memcpy(p, kLogCall, kCallLen);
  p += kCallLen;
  memcpy(p, r.name, namelen);
  p += namelen;
  *p++ = ':';
  *p++ = '\n';
  memcpy(p, kLogDashes, dashes);
  p += dashes;
  *p = '\n';
  return start;
}

// The half's text, its header rendered first with the next number when it begins a record.
// Runs on the thread that writes the half, as the half takes its place in the file.
HalfText place(void *half) {
  Record &r = *static_cast<Record *>(half);
  char *start = r.body();
  if (r.name != nullptr) {
    start = render_header(r, callno);
    r.number = callno;
    ++callno;
    r.name = nullptr;
  }
  return {start, static_cast<size_t>(r.body() + r.len - start)};
}

// The half no longer fits the buffer: what is there goes out as a piece, and the rest of the
// half follows it in pieces, nothing else between them.
void spill(Record &r) {
  if (r.locked) {
    commit_piece(r.body(), r.len);
  } else if (commit_pieces_begin(&r, place)) {
    r.locked = true;
  }
  r.name = nullptr;
  r.len = 0;
}

// Fixed-size copies: the compiler makes a few moves of them, where a call to memcpy with a
// length known only at run time would cost more than these short texts.
template <size_t N>
char *put_literal(char *p, const char (&text)[N]) {
  memcpy(p, text, N - 1);
  return p + N - 1;
}

// "THREAD: 4711\n" for this thread, rendered when its id is first read.
const char *thread_line(Record &r) {
  if (r.tid == 0) {
    r.tid = gettid();
    char *end =
        dec_at(put_literal(r.thread_line, kLogThread), static_cast<unsigned long long>(r.tid));
    *end++ = '\n';
    r.thread_line_len = static_cast<size_t>(end - r.thread_line);
  }
  return r.thread_line;
}

// The option lines of a first half, at the start of its fresh body.
__attribute__((noinline)) void first_half_options(Record &r) {
  char *p = r.body();
  if (opt_process && self_pid != stream.owner) {
    p = dec_at(put_literal(p, kLogProcess), static_cast<unsigned long long>(self_pid));
    *p++ = '\n';
  }
  if (opt_thread) {
    memcpy(p, thread_line(r), sizeof r.thread_line);
    p += r.thread_line_len;
  }
  if (opt_time) {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    // The calls of one second share everything up to the microseconds.
    if (r.stamp_len == 0 || r.stamp_second != now.tv_sec) {
      char *end = put_utc_stamp(put_literal(r.stamp_line, kLogStartedAt), now.tv_sec, 0);
      r.stamp_len = static_cast<size_t>(end - r.stamp_line) - 7;  // without "000000Z"
      r.stamp_second = now.tv_sec;
    }
    memcpy(p, r.stamp_line, sizeof r.stamp_line);
    p += r.stamp_len;
    const unsigned micros = static_cast<unsigned>(now.tv_nsec / 1000);
    p = two_digits(p, micros / 10000);
    p = two_digits(p, micros / 100 % 100);
    p = two_digits(p, micros % 100);
    p = put_literal(p, "Z\n");
  }
  r.len = static_cast<size_t>(p - r.body());
}

// The option lines of a second half, after the empty line that opens it (written here too).
// The caller has checked that the log is open.
__attribute__((noinline)) void second_half_options(Record &r, long long took_ns) {
  if (kLogRoom - r.len < kOptionLinesRoom) spill(r);
  char *p = r.body() + r.len;
  *p++ = '\n';
  if (opt_thread) {
    p = dec_at(put_literal(p, kLogReturnOf), r.number);
    *p++ = '\n';
    memcpy(p, thread_line(r), sizeof r.thread_line);
    p += r.thread_line_len;
  }
  if (opt_time && took_ns >= 0) {
    p = put_micros(put_literal(p, kLogDuration), static_cast<unsigned long long>(took_ns));
    *p++ = '\n';
  }
  r.len = static_cast<size_t>(p - r.body());
}

// "PROCESS: 12345 (name)\n" with the program's short name, bytes below 0x20 and 0x7f
// escaped so that the name stays on its line whatever argv[0] holds; a name too long for the
// room is cut. Returns the length.
constexpr size_t kProcessLineRoom = 1024;
size_t process_line(char *out) {
  char *p = dec_at(put_literal(out, kLogProcess), static_cast<unsigned long long>(self_pid));
  p = put_literal(p, " (");
  char *const last = out + kProcessLineRoom - 2;  // room for ")\n"
  for (const char *c = program_invocation_short_name; *c != '\0' && last - p >= 4; ++c) {
    const unsigned char b = static_cast<unsigned char>(*c);
    if (b < 0x20 || b == 0x7f) {
      *p++ = '\\';
      *p++ = 'x';
      *p++ = kHexDigits[b >> 4];
      *p++ = kHexDigits[b & 15];
    } else {
      *p++ = *c;
    }
  }
  return static_cast<size_t>(put_literal(p, ")\n") - out);
}

// Copies name into out, each %p replaced by pid and each %% by one %; any other % stays as it
// is. False when the result does not fit.
bool expand_name(const char *name, long pid, char *out, size_t room, bool *has_pid) {
  *has_pid = false;
  size_t n = 0;
  for (const char *p = name; *p != '\0'; ++p) {
    char digits[24];
    const char *text = p;
    size_t len = 1;
    if (p[0] == '%' && p[1] == 'p') {
      len = static_cast<size_t>(snprintf(digits, sizeof digits, "%ld", pid));
      text = digits;
      *has_pid = true;
      ++p;
    } else if (p[0] == '%' && p[1] == '%') {
      ++p;
    }
    if (room - n <= len) return false;
    memcpy(out + n, text, len);
    n += len;
  }
  out[n] = '\0';
  return true;
}

// Opens this process's log under the configured name; -1 when it cannot be used, with the
// reason kept for the message.
int open_own_log() {
  bool has_pid = false;
  if (!expand_name(logname, getpid(), logpath, sizeof logpath, &has_pid)) {
    open_error = ENAMETOOLONG;
    failed_name = logname;
    return -1;
  }
  per_process = has_pid;
  const int fd = open_log(logpath, secure_mode);
  if (fd < 0) {
    open_error = errno;
    failed_name = logpath;
  }
  return fd;
}

// One writev, so that the header reaches a log shared with other processes in one piece.
void write_header(time_t started) {
  char when[32];
  ctime_r(&started, when);
  char head[160];
  const int n =
      snprintf(head, sizeof head, "%s%s%s%s", kLogSeparator, kLogStarted, when, kLogTarget);
  static constexpr auto kTargetEnd = join(kLogTargetEnd, "\n");
  char middle[64];
  const int m =
      snprintf(middle, sizeof middle, "%s%d%s", kLogMaxDataSize, maxdatasize_given, kLogFormat);
  // The options' lines follow the target line.
  const char *options = options_line != nullptr ? options_line : "";
  char process[kProcessLineRoom];
  const size_t process_len = opt_process ? process_line(process) : 0;
  // The two names can be long: they go as they are rather than through a fixed buffer.
  iovec parts[7] = {{head, static_cast<size_t>(n)},
                    {const_cast<char *>(dllname_shown), strlen(dllname_shown)},
                    {middle, static_cast<size_t>(m)},
                    {const_cast<char *>(dataformat_shown), strlen(dataformat_shown)},
                    {const_cast<char *>(kTargetEnd.text), sizeof kTargetEnd.text - 1},
                    {const_cast<char *>(options), strlen(options)},
                    {process, process_len}};
  commit_raw(parts, 7);
}

// The first call of a child forked with a per-process log name: the inherited log is the
// parent's to go on with, and the child starts its own, numbered from 1.
void open_child_log() {
  commit_exclusive(
      [](void *) {
        const time_t started = time(nullptr);
        LogStream *s = logfp.load(std::memory_order_relaxed);
        if (!reopen_due.exchange(false, std::memory_order_relaxed) || s == nullptr) return;
        const int fd = open_own_log();
        commit_replace(fd);
        if (fd < 0) {
          logfp.store(nullptr, std::memory_order_release);
        } else {
          s->owner = getpid();
          callno = 1;
          write_header(started);
        }
      },
      nullptr);
}

}  // namespace

int open_log(const char *path, bool secure) {
  constexpr int kFlags = O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC;
  int fd;
  if (secure) {
    // Whoever runs a set-user-ID program chooses its working directory: a link planted there
    // must not make the program write over a file of the program's owner. Only a file of the
    // effective user, reached by no symbolic link and no second name, is used, or a new one.
    // O_NONBLOCK keeps a FIFO from holding the process until it is refused.
    fd = open(path, kFlags | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0 && errno == ENOENT) fd = open(path, kFlags | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
  } else {
    fd = open(path, kFlags | O_CREAT, 0600);
  }
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    const int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  const bool regular = S_ISREG(st.st_mode);
  if (secure && (!regular || st.st_uid != geteuid() || st.st_nlink != 1)) {
    close(fd);
    errno = EPERM;
    return -1;
  }
  if (secure) fcntl(fd, F_SETFL, O_APPEND);
  // A device or a pipe (/dev/stderr) is written as it is. A file starts afresh (unless asked to
  // keep the logs of earlier loads), and holds data buffers in clear: only its owner may read
  // it, an existing file as much as a new one.
  if (regular) {
    if (!opt_append &&
        ftruncate(fd, 0) != 0) {  // an append-only file, which O_TRUNC would refuse as well
      const int error = errno;
      close(fd);
      errno = error;
      return -1;
    }
    if (st.st_uid == geteuid() && (st.st_mode & 07777) != 0600) fchmod(fd, 0600);
  }
  return fd;
}

bool log_ready() {
  if (reopen_due.load(std::memory_order_relaxed)) open_child_log();
  return log_is_open();
}

void log_tell_failure() {
  if (open_error == 0 || told_open_error.exchange(true)) return;
  fprintf(stderr, "OMBREL: cannot open the log file \"%s\": %s\n", failed_name,
          strerror(open_error));
}

bool log_is_open() { return logfp.load(std::memory_order_acquire) != nullptr; }

void log_load() {
  const time_t started = time(nullptr);

  config_load();
  first_half_lines = opt_thread || opt_time || opt_process;
  second_half_lines = opt_thread || opt_time;

  secure_mode = getauxval(AT_SECURE) != 0;
  open_error = 0;
  told_open_error.store(false);
  reopen_due.store(false);
  const int fd = open_own_log();
  if (fd < 0) return;

  commit_open(fd, checked_write_path());
  stream.owner = getpid();
  self_pid = stream.owner;
  callno = 1;
  write_header(started);
  logfp.store(&stream, std::memory_order_release);
}

void log_unload() {
  const time_t finished = time(nullptr);
  LogStream *s = logfp.load(std::memory_order_acquire);
  if (s != nullptr) {
    // A forked child shares its parent's log: its exit must not end the log in the middle of
    // the parent's records. Every half handed over before reaches the file ahead of the footer.
    if (s->owner == getpid()) {
      char when[32];
      ctime_r(&finished, when);
      char tail[160];
      const int n = snprintf(tail, sizeof tail, "\n%s%s%s", kLogSeparator, kLogFinished, when);
      commit_close(tail, static_cast<size_t>(n));
    } else {
      commit_close(nullptr, 0);
    }
    logfp.store(nullptr, std::memory_order_release);
  }
  // The gate refuses every call from here on, so nothing reads dllname any more.
  config_unload();
}

void log_fork_prepare() { commit_fork_prepare(); }
void log_fork_parent() { commit_fork_parent(); }
void log_fork_child() {
  commit_fork_child();
  // The child is another process, and the forking thread in it another thread.
  self_pid = getpid();
  record().tid = 0;
  if (per_process && logfp.load(std::memory_order_relaxed) != nullptr)
    reopen_due.store(true, std::memory_order_relaxed);
}

void LOGFUNC(const char *name) {
  if (!log_is_open()) return;
  Record &r = record();
  r.name = name;
  r.len = 0;
  if (first_half_lines) first_half_options(r);
}

char *log_room(size_t n) {
  if (!log_is_open()) return nullptr;
  Record &r = record();
  if (n > kLogRoom) n = kLogRoom;
  if (kLogRoom - r.len < n) spill(r);
  return r.body() + r.len;
}

void log_advance(char *end) {
  Record &r = record();
  r.len = static_cast<size_t>(end - r.body());
}

void LOG_WRITE(const char *text, size_t n) {
  if (!log_is_open()) return;
  Record &r = record();
  if (n <= kLogRoom - r.len) {
    copy_text(r.body() + r.len, text, n);
    r.len += n;
    return;
  }
  while (n > 0) {
    if (r.len == kLogRoom) spill(r);
    size_t chunk = kLogRoom - r.len;
    if (chunk > n) chunk = n;
    memcpy(r.body() + r.len, text, chunk);
    r.len += chunk;
    text += chunk;
    n -= chunk;
  }
}

void LOG_TEXT(const char *text) { LOG_WRITE(text, strlen(text)); }

void LOG(const char *format, ...) {
  if (!log_is_open()) return;
  Record &r = record();
  for (int attempt = 0; attempt < 2; ++attempt) {
    va_list ap;
    va_start(ap, format);
    const long n = format_into(r.body() + r.len, kLogRoom - r.len, format, ap);
    va_end(ap);
    if (n >= 0) {
      r.len += static_cast<size_t>(n);
      return;
    }
    if (n == -2) break;
    spill(r);  // too little room left: start the buffer afresh and try once more
  }
  // Anything the small formatter does not know, or a line longer than the whole buffer.
  va_list ap;
  va_start(ap, format);
  const int need = vsnprintf(r.body() + r.len, kLogRoom - r.len, format, ap);
  va_end(ap);
  if (need < 0) return;
  if (static_cast<size_t>(need) < kLogRoom - r.len) {
    r.len += static_cast<size_t>(need);
    return;
  }
  spill(r);
  va_start(ap, format);
  const int again = vsnprintf(r.body(), kLogRoom, format, ap);
  va_end(ap);
  if (again < 0) return;
  if (static_cast<size_t>(again) < kLogRoom) {
    r.len = static_cast<size_t>(again);
    return;
  }
  // Longer than the whole buffer: printf writes it through a stream that hands every piece to
  // the record. None of the log's own lines comes here; the stream's allocation is this path's.
  cookie_io_functions_t io = {};
  io.write = [](void *, const char *text, size_t n) -> ssize_t {
    LOG_WRITE(text, n);
    return static_cast<ssize_t>(n);
  };
  FILE *out = fopencookie(nullptr, "w", io);
  if (out == nullptr) return;
  setvbuf(out, nullptr, _IONBF, 0);
  va_start(ap, format);
  vfprintf(out, format, ap);
  va_end(ap);
  fclose(out);
}

void LOGRV(CK_RV rv, long long took_ns) {
  if (!log_is_open()) return;
  // The half opens with an empty line; the option lines, when there are any, come right after
  // it, and the next title then needs no line of its own.
  size_t opening = 1;
  if (second_half_lines) {
    second_half_options(record(), took_ns);
    opening = 0;
  }
  const getlogbuf_fn extended = getlogbuf;
  if (extended != nullptr) {
    const char *text = extended(0);
    if (text != nullptr && *text != '\0') {
      text = extended(0);
      static constexpr auto kTitle = join(join("\n", kLogExtended).text, "\n");
      LOG_WRITE(kTitle.text + 1 - opening, sizeof kTitle.text - 2 + opening);
      if (text != nullptr) LOG_TEXT(text);
      LOG_WRITE("\n", 1);
      opening = 1;
      // The call with 1 waits for the flush: writing the text may have taken the right to
      // write (a text in pieces), and the target is never called with it held.
      record().release_due = true;
    }
  }
  static constexpr auto kReturnValue = join("\n", kLogReturnValue);
  LOG_WRITE(kReturnValue.text + 1 - opening, sizeof kReturnValue.text - 2 + opening);
  LOG_TEXT(CKR_String(rv));
  LOG_WRITE("\n\n", 2);
}

void LOGFLUSH() {
  Record &r = record();
  if (r.locked) {
    // The last piece of a half in pieces; the log stays open until it has ended.
    commit_pieces_end(r.body(), r.len);
    r.locked = false;
  } else if (!log_is_open()) {
    return;
  } else if (r.len != 0 || r.name != nullptr) {
    commit(&r, place);
  }
  r.name = nullptr;
  r.len = 0;
  if (r.release_due) {
    r.release_due = false;
    if (const getlogbuf_fn extended = getlogbuf) extended(1);
  }
}
