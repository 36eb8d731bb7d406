#include "core/commit.h"

#include <dlfcn.h>
#include <errno.h>
#include <link.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdint.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#define OMBREL_ON_VALGRIND() (RUNNING_ON_VALGRIND != 0)
#else
#define OMBREL_ON_VALGRIND() true  // then the preloaded tools alone tell
#endif

// A proxy built with ThreadSanitizer has its atomics seen by the checker: the batches suit it.
#if defined(__SANITIZE_THREAD__)
#define OMBREL_BUILT_FOR_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define OMBREL_BUILT_FOR_TSAN 1
#endif
#endif

namespace {

// A half on the list. It lives in its thread's own storage, and the thread waits until the
// half is written, so the node and the text it points to stay put meanwhile. The states are
// those of core/commit.h.
enum : uint32_t {
  kWaiting = 0,
  kSleeping = 1,  // asleep on `state`
  kWritten = 2,
  kLead = 3,
  kYours = 4,
};
struct Node {
  Node *next;
  std::atomic<uint32_t> state;
  Node *rest;     // with kLead and kYours: halves handed over with the right, oldest first
  PlaceFn place;  // null for a node that only asks for the right to write
  void *half;
  bool wants_role;  // keeps the right to write once its text is on file (pieces, close, fork)
};
thread_local Node own;

// The two words every batch changes, on whichever processor its writer runs: a cache line of
// their own, so that the settings read on every call stay where they are read.
struct alignas(64) Batches {
  // Halves waiting to be written, newest first: threads push, the writer takes the whole list.
  std::atomic<Node *> waiting{nullptr};
  // The right to write (in the code below, "the role"), held by one thread at a time and
  // passed from writer to writer. The holder alone writes, numbers halves and uses the file
  // descriptor.
  std::atomic<int> writing{0};
};
Batches batches;
std::atomic<Node *> &waiting = batches.waiting;
std::atomic<int> &writing = batches.writing;
int logfd = -1;
bool guard_signals = false;  // writes can raise SIGPIPE or SIGXFSZ
// Whether halves are taken, and through which path: read by every half, so one load tells both.
enum : int { kClosed = 0, kTakingBatches = 1, kTakingLocked = 2 };
std::atomic<int> taking{kClosed};
// The right to write on the locked path; `locked` stays set after the close, for the fork steps.
bool locked = false;
pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;

thread_local bool holds_role = false;  // for a half in pieces, across its pieces
thread_local Node *pieces_rest = nullptr;
thread_local int pieces_cancel_state = PTHREAD_CANCEL_ENABLE;

// Writes from one processor cost a fraction of writes that move from processor to processor:
// a writer goes on with the halves that came meanwhile, up to this many writes, before it
// hands the right to write on.
constexpr int kMostRounds = 64;

// A write takes a microsecond or two: a short spin usually sees the half written, or the right
// to write arrive, without the cost of sleeping and being woken. Past it the thread yields,
// so that a writer short of a processor gets one, and past that it sleeps.
constexpr long long kSpinNs = 3000;
constexpr long long kYieldNs = 100000;

long futex(std::atomic<uint32_t> *word, int op, uint32_t value) {
  return syscall(SYS_futex, reinterpret_cast<uint32_t *>(word), op, value, nullptr, nullptr, 0);
}

inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

long long now_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

// Waits until the node is written or handed the right to write; returns which.
uint32_t wait_for(Node &n) {
  uint32_t s = n.state.load(std::memory_order_acquire);
  if (s >= kWritten) return s;
  const long long start = now_ns();
  do {
    for (int i = 0; i < 32; ++i) {
      s = n.state.load(std::memory_order_acquire);
      if (s >= kWritten) return s;
      cpu_relax();
    }
  } while (now_ns() - start < kSpinNs);
  do {
    sched_yield();
    s = n.state.load(std::memory_order_acquire);
    if (s >= kWritten) return s;
  } while (now_ns() - start < kYieldNs);
  uint32_t expected = kWaiting;
  if (!n.state.compare_exchange_strong(expected, kSleeping)) return expected;  // told meanwhile
  for (;;) {
    futex(&n.state, FUTEX_WAIT_PRIVATE, kSleeping);
    s = n.state.load(std::memory_order_acquire);
    if (s != kSleeping) return s;
  }
}

// Tells the node's thread. Its node may be reused as soon as the state is stored: after that
// only the address is used, and a wake-up at a stale address is harmless.
void tell(Node *n, uint32_t what) {
  if (n->state.exchange(what, std::memory_order_acq_rel) == kSleeping)
    futex(&n->state, FUTEX_WAKE_PRIVATE, 1);
}

// The writes and waits of the log go to the kernel directly: syscall() is no cancellation
// point, so a thread with a cancellation pending never stops in the middle of a write with
// the right to write held (which would leave every other thread waiting for good).
ssize_t sys_write(const iovec *iov, int count) {
  return count == 1 ? syscall(SYS_write, logfd, iov->iov_base, iov->iov_len)
                    : syscall(SYS_writev, logfd, iov, count);
}

// A pipe without a reader and the file size limit raise a signal that ends the host: held off
// on this thread for the write, and taken back if the write raised it. One the application
// had pending already is its own, and stays.
struct SignalGuard {
  sigset_t mask, pending;
  SignalGuard() {
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGPIPE);
    sigaddset(&held, SIGXFSZ);
    pthread_sigmask(SIG_BLOCK, &held, &mask);
    sigpending(&pending);
  }
  void take_back(int error) {
    const int sig = error == EPIPE ? SIGPIPE : error == EFBIG ? SIGXFSZ : 0;
    if (sig == 0 || sigismember(&pending, sig)) return;
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    const timespec now = {0, 0};
    while (syscall(SYS_rt_sigtimedwait, &set, nullptr, &now, _NSIG / 8) < 0 && errno == EINTR) {
    }
  }
  ~SignalGuard() { pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
};

// Writes all of iov[0..count), which it may change; returns 0 or the error that stopped it.
int write_all(iovec *iov, int count) {
  while (count > 0) {
    const ssize_t w = sys_write(iov, count);
    if (w < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    size_t left = static_cast<size_t>(w);
    while (count > 0 && left >= iov->iov_len) {
      left -= iov->iov_len;
      ++iov;
      --count;
    }
    if (count > 0) {
      iov->iov_base = static_cast<char *>(iov->iov_base) + left;
      iov->iov_len -= left;
    }
  }
  return 0;
}

// Write errors are not reported: the application gets the target's results regardless.
void write_iov(iovec *iov, int count) {
  if (logfd < 0) return;
  if (!guard_signals) {
    write_all(iov, count);
    return;
  }
  SignalGuard guard;
  guard.take_back(write_all(iov, count));
}

void write_text(const char *text, size_t n) {
  if (n == 0 || logfd < 0) return;
  if (!guard_signals) {  // the common case, straight
    for (;;) {
      const ssize_t w = syscall(SYS_write, logfd, text, n);
      if (w >= 0 && static_cast<size_t>(w) == n) return;
      if (w < 0 && errno != EINTR) return;
      if (w > 0) {
        text += w;
        n -= static_cast<size_t>(w);
      }
    }
  }
  iovec v = {const_cast<char *>(text), n};
  write_iov(&v, 1);
}

bool try_role() {
  int expected = 0;
  return writing.compare_exchange_strong(expected, 1, std::memory_order_acquire);
}

// The list as taken, newest first, turned oldest first.
Node *oldest_first(Node *n) {
  Node *out = nullptr;
  while (n != nullptr) {
    Node *next = n->next;
    n->next = out;
    out = n;
    n = next;
  }
  return out;
}

// Hands the right to write, with the list (oldest first), to one of the list's own threads
// that is awake: the newest, most likely still running. False when all of them sleep.
bool hand_over(Node *list) {
  Node *awake = nullptr;
  for (Node *n = list; n != nullptr; n = n->next)
    if (n->state.load(std::memory_order_relaxed) == kWaiting) awake = n;
  if (awake == nullptr) return false;
  awake->rest = list;
  uint32_t expected = kWaiting;
  return awake->state.compare_exchange_strong(expected, kLead, std::memory_order_acq_rel);
}

// Writes the halves of the list (oldest first, maybe none) with the right to write held, each
// half numbered as it takes its place. A node that wants the right to write gets it, with the
// rest of the list, once its own text is on file. Otherwise the writer goes on with the halves
// that came meanwhile, and after kMostRounds writes hands the right on, with them, to one of
// their threads; the right is given up when no half waits.
void write_halves(Node *list) {
  constexpr int kMostIov = 64;
  iovec iov[kMostIov];
  Node *done[kMostIov];
  for (int round = 1;; ++round) {
    int count = 0;
    while (list != nullptr) {
      Node *n = list;
      list = n->next;
      iov[count] = {nullptr, 0};
      if (n->place != nullptr && logfd >= 0) {
        const HalfText t = n->place(n->half);
        iov[count] = {const_cast<char *>(t.start), t.len};
      }
      done[count++] = n;
      if (n->wants_role || count == kMostIov) {
        write_iov(iov, count);
        for (int i = 0; i < count - 1; ++i) tell(done[i], kWritten);
        if (n->wants_role) {
          n->rest = list;
          tell(n, kYours);
          return;
        }
        tell(n, kWritten);
        count = 0;
      }
    }
    write_iov(iov, count);
    for (int i = 0; i < count; ++i) tell(done[i], kWritten);
    for (;;) {
      if (Node *taken = waiting.exchange(nullptr, std::memory_order_acquire)) {
        list = oldest_first(taken);
        if (round >= kMostRounds && hand_over(list)) return;
        break;
      }
      writing.store(0, std::memory_order_seq_cst);
      // A half pushed just before the store found the right taken: look once more.
      if (waiting.load(std::memory_order_seq_cst) == nullptr || !try_role()) return;
    }
  }
}

// Gives up the right to write, or writes the halves that came meanwhile.
void release_role() {
  if (waiting.load(std::memory_order_relaxed) == nullptr) {
    writing.store(0, std::memory_order_seq_cst);
    // A half pushed just before the store found the right taken: look once more.
    if (waiting.load(std::memory_order_seq_cst) == nullptr || !try_role()) return;
  }
  write_halves(nullptr);
}

// The half goes on the list, and the thread waits until it is on file; with wants_role it then
// holds the right to write, and `*rest` holds the halves still waiting.
__attribute__((noinline)) void put_on_list(void *half, PlaceFn place, bool wants_role,
                                           Node **rest) {
  Node &n = own;
  n.place = place;
  n.half = half;
  n.wants_role = wants_role;
  n.state.store(kWaiting, std::memory_order_relaxed);
  n.next = waiting.load(std::memory_order_relaxed);
  while (!waiting.compare_exchange_weak(n.next, &n, std::memory_order_release,
                                        std::memory_order_relaxed)) {
  }
  if (try_role()) write_halves(oldest_first(waiting.exchange(nullptr, std::memory_order_acquire)));
  for (;;) {
    const uint32_t s = wait_for(n);
    if (s != kLead) {
      if (s == kYours) *rest = n.rest;
      return;
    }
    // This node is in the list: told while it is written, or later by a thread that takes
    // the right to write from a node before it.
    n.state.store(kWaiting, std::memory_order_relaxed);
    write_halves(n.rest);
  }
}

// Hands this thread's half over (none with a null place) on the batches' path, and returns
// once it is on file. With wants_role the thread holds the right to write when it returns, and
// `*rest` holds the halves still waiting. Precondition: does not hold the right to write.
inline __attribute__((always_inline)) void put(void *half, PlaceFn place, bool wants_role,
                                               Node **rest) {
  if (waiting.load(std::memory_order_relaxed) == nullptr && try_role()) {
    // Nobody else under way: the half goes out as it is.
    if (place != nullptr && logfd >= 0) {
      const HalfText t = place(half);
      write_text(t.start, t.len);
    }
    if (wants_role) {
      *rest = nullptr;
    } else {
      release_role();
    }
    return;
  }
  put_on_list(half, place, wants_role, rest);
}

// For a thread that keeps the right to write for a while (a half in pieces, an exclusive
// step, a fork): takes it once every half handed over before is on file, and returns the
// halves handed with it; give_right() gives it up again, writing those first.
Node *take_right() {
  if (locked) {
    pthread_mutex_lock(&lock);
    return nullptr;
  }
  Node *rest = nullptr;
  put(nullptr, nullptr, true, &rest);
  return rest;
}
void give_right(Node *rest) {
  if (locked) {
    pthread_mutex_unlock(&lock);
    return;
  }
  write_halves(rest);
}

// The locked path's half: written by its own thread, the mutex held.
__attribute__((noinline)) void commit_locked(void *half, PlaceFn place) {
  pthread_mutex_lock(&lock);
  if (logfd >= 0) {
    const HalfText t = place(half);
    write_text(t.start, t.len);
  }
  pthread_mutex_unlock(&lock);
}

// The pieces of a half gather here, with the right to write held, and go to the file when the
// area is full and at the half's end: a full dump of 64 KiB (some 200 KiB of text) is one
// write rather than seven. Only the holder of the right to write touches it; its pages are
// taken from the system only once a half that long comes.
constexpr size_t kGatherRoom = size_t{1} << 20;
char gathered[kGatherRoom];
size_t gathered_len = 0;

void gather(const char *text, size_t n) {
  while (n > 0) {
    if (gathered_len == kGatherRoom) {
      write_text(gathered, gathered_len);
      gathered_len = 0;
    }
    const size_t chunk = n < kGatherRoom - gathered_len ? n : kGatherRoom - gathered_len;
    memcpy(gathered + gathered_len, text, chunk);
    gathered_len += chunk;
    text += chunk;
    n -= chunk;
  }
}

// What has gathered, and then the text, in one write.
void gathered_out(const char *text, size_t n) {
  iovec v[2] = {{gathered, gathered_len}, {const_cast<char *>(text), n}};
  write_iov(v, 2);
  gathered_len = 0;
}

// Between the pieces of a half the thread renders text with the right to write held, through
// code that may reach a cancellation point (printf for unusual formats): cancellation waits
// until the half is whole.
void disable_cancel(int *old) { pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, old); }
void restore_cancel(int old) { pthread_setcancelstate(old, nullptr); }

thread_local bool fork_holds_role = false;
thread_local Node *fork_rest = nullptr;

// Decided once per file: a check per write would cost as much as the guard it spares.
void use_file(int fd) {
  logfd = fd;
  struct stat st;
  rlimit limit;
  const bool stream = fstat(fd, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
  const bool limited = getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
  guard_signals = stream || limited;
}

// Whether valgrind's helgrind or drd runs the process: their preloaded objects are there.
bool thread_tool_preloaded() {
  return dl_iterate_phdr(
             [](dl_phdr_info *info, size_t, void *) -> int {
               const char *name = info->dlpi_name;
               return name != nullptr && (strstr(name, "/vgpreload_helgrind") != nullptr ||
                                          strstr(name, "/vgpreload_drd") != nullptr);
             },
             nullptr) != 0;
}

}  // namespace

WritePath checked_write_path() {
#ifndef OMBREL_BUILT_FOR_TSAN
  if (dlsym(RTLD_DEFAULT, "__tsan_init") != nullptr) return WritePath::kLocked;
#endif
  if (OMBREL_ON_VALGRIND() && thread_tool_preloaded()) return WritePath::kLocked;
  return WritePath::kBatches;
}

void commit_open(int fd, WritePath path) {
  use_file(fd);
  gathered_len = 0;
  locked = path == WritePath::kLocked;
  taking.store(locked ? kTakingLocked : kTakingBatches, std::memory_order_release);
}

void commit_raw(const iovec *parts, int count) {
  constexpr int kMostParts = 16;
  iovec copy[kMostParts];
  while (count > 0) {
    const int n = count < kMostParts ? count : kMostParts;
    for (int i = 0; i < n; ++i) copy[i] = parts[i];
    write_iov(copy, n);
    parts += n;
    count -= n;
  }
}

void commit_exclusive(void (*fn)(void *), void *arg) {
  Node *rest = take_right();
  fn(arg);
  give_right(rest);
}

void commit_replace(int fd) {
  if (logfd >= 0) syscall(SYS_close, logfd);
  if (fd >= 0) {
    use_file(fd);
  } else {
    logfd = -1;
    taking.store(kClosed, std::memory_order_release);
  }
}

void commit(void *half, PlaceFn place) {
  const int path = taking.load(std::memory_order_acquire);
  if (path != kTakingBatches) {
    if (path == kTakingLocked) commit_locked(half, place);
    return;
  }
  put(half, place, false, nullptr);
}

bool commit_pieces_begin(void *half, PlaceFn place) {
  if (taking.load(std::memory_order_acquire) == kClosed) return false;
  disable_cancel(&pieces_cancel_state);
  pieces_rest = take_right();
  if (logfd < 0) {  // closed meanwhile: nothing was written
    give_right(pieces_rest);
    pieces_rest = nullptr;
    restore_cancel(pieces_cancel_state);
    return false;
  }
  holds_role = true;
  const HalfText t = place(half);
  gather(t.start, t.len);
  return true;
}

void commit_piece(const char *text, size_t n) { gather(text, n); }

void commit_pieces_end(const char *text, size_t n) {
  gathered_out(text, n);
  holds_role = false;
  Node *rest = pieces_rest;
  pieces_rest = nullptr;
  give_right(rest);
  restore_cancel(pieces_cancel_state);
}

void commit_close(const char *footer, size_t n) {
  struct Footer {
    const char *text;
    size_t n;
  } given = {footer, n};
  // Everything handed over before is on file; what comes after is dropped.
  commit_exclusive(
      [](void *arg) {
        const Footer &f = *static_cast<Footer *>(arg);
        if (f.text != nullptr) write_text(f.text, f.n);
        commit_replace(-1);
      },
      &given);
}

void commit_fork_prepare() {
  if (holds_role) {  // forked between the pieces of its own half
    gathered_out(nullptr, 0);
    return;
  }
  fork_rest = take_right();
  fork_holds_role = true;
}

void commit_fork_parent() {
  if (!fork_holds_role) return;
  fork_holds_role = false;
  Node *rest = fork_rest;
  fork_rest = nullptr;
  give_right(rest);
}

void commit_fork_child() {
  if (!fork_holds_role) return;
  fork_holds_role = false;
  fork_rest = nullptr;
  if (locked) {
    pthread_mutex_unlock(&lock);
    return;
  }
  waiting.store(nullptr);
  writing.store(0);
}
