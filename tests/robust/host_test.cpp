// What the host process must never see from the log, each case in a fresh process against the
// mock target: a thread cancelled in the target holds up no other thread, and a log that can
// no longer be written (a pipe without a reader, the file size limit) raises no signal in the
// host, whose handlers, mask and pending signals stay as they were.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "cryptoki_consts.h"
#include "driver/driver.h"
#include "mock/mock.h"
#include "robust/log_check.h"

namespace {

// Each answer names its call.
CK_RV session_info(CK_SESSION_HANDLE h, CK_SESSION_INFO_PTR info) {
  *info = {h + 1, CKS_RO_USER_FUNCTIONS, CKF_SERIAL_SESSION, h + 2};
  return CKR_OK;
}

// Calls whose every result the application checks; the number of wrong ones.
int checked_calls(const CK_FUNCTION_LIST *p, CK_SESSION_HANDLE first, int n) {
  int wrong = 0;
  for (CK_SESSION_HANDLE h = first; h < first + n; ++h) {
    CK_SESSION_INFO info{};
    wrong += p->C_GetSessionInfo(h, &info) != CKR_OK || info.slotID != h + 1 ||
             info.ulDeviceError != h + 2;
  }
  return wrong;
}

// The target blocks until released, in a way that is no cancellation point: the cancellation
// is acted on only once the call is back in the proxy.
std::atomic<int> in_target{0}, release_target{0};
CK_RV blocking_sign(CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR sig, CK_ULONG_PTR len) {
  in_target = 1;
  while (!release_target) sched_yield();
  memset(sig, 0x5a, 8);
  *len = 8;
  return CKR_OK;
}

std::atomic<int> sign_returned{0};
__attribute__((noinline)) void sign_once(const CK_FUNCTION_LIST *p) {
  unsigned char data[4] = {1, 2, 3, 4}, sig[16];
  CK_ULONG len = sizeof sig;
  p->C_Sign(9, data, sizeof data, sig, &len);
}
// The cancellation ends the thread at its next cancellation point, here: from a frame without
// buffers of its own, since AddressSanitizer does not clear the frames a cancellation unwinds.
void *cancelled_thread(void *arg) {
  sign_once(static_cast<const CK_FUNCTION_LIST *>(arg));
  sign_returned = 1;
  pthread_testcancel();
  return nullptr;
}

TEST(Host, ThreadCancelledInTheTargetHoldsUpNoOtherThread) {
  Env env;
  env.ombrel = OMBREL_MOCK;
  const Outcome r = run_fresh(env, [](Proxy &p) {
    alarm(20);  // a write lock left held by the cancelled thread stops the calls below for good
    MockControl *m = mock_open(OMBREL_MOCK);
    if (m == nullptr) return 2;
    MOCK_HOOK(m, C_GetSessionInfo, session_info);
    MOCK_HOOK(m, C_Sign, blocking_sign);
    p.C_Initialize(nullptr);
    pthread_t t;
    if (pthread_create(&t, nullptr, cancelled_thread, &p) != 0) return 3;
    while (!in_target) sched_yield();
    pthread_cancel(t);
    release_target = 1;
    void *result = nullptr;
    pthread_join(t, &result);
    // Other threads go on calling, and so does this one.
    std::atomic<int> wrong{0};
    std::vector<std::thread> others;
    for (int k = 0; k < 4; ++k)
      others.emplace_back([&p, &wrong, k] { wrong += checked_calls(&p, 100 * (k + 1), 50); });
    for (std::thread &o : others) o.join();
    wrong += checked_calls(&p, 1000, 5);
    printf("cancelled=%d sign returned=%d wrong=%d\n", result == PTHREAD_CANCELED,
           sign_returned.load(), wrong.load());
    return 0;
  });
  ASSERT_EQ(r.status, 0) << "128 + " << SIGALRM << " is a process that hung";
  EXPECT_EQ(r.out, "cancelled=1 sign returned=1 wrong=0\n");
  // The cancelled call's record is whole: the cancellation came after its second half.
  const LogCheck check = check_log(r.log);
  for (const std::string &e : check.errors) ADD_FAILURE() << e;
  EXPECT_TRUE(check.footer);
  EXPECT_EQ(numbers_in_order(check), "");
  EXPECT_EQ(check.halves.size(), 2u * (2 + 4 * 50 + 5));
  EXPECT_NE(r.log.find("\nRETURN VALUE: CKR_OK\n\n*pulSignatureLen = 8\n"
                       "*pSignature = 5a 5a 5a 5a 5a 5a 5a 5a \n"),
            std::string::npos);
}

// The target's binding, cancelled: its C_GetFunctionList reaches a cancellation point once the
// cancellation is there, with the bind lock held.
MockControl *binding_mock;
std::atomic<int> in_binding{0}, release_binding{0};
CK_RV slow_function_list(CK_FUNCTION_LIST_PTR_PTR pp) {
  in_binding = 1;
  while (!release_binding) sched_yield();
  usleep(1000);
  *pp = const_cast<CK_FUNCTION_LIST_PTR>(binding_mock->list);
  return CKR_OK;
}
std::atomic<int> initialize_returned{0};
void *binding_thread(void *arg) {
  static_cast<const CK_FUNCTION_LIST *>(arg)->C_Initialize(nullptr);
  initialize_returned = 1;
  pthread_testcancel();
  return nullptr;
}

TEST(Host, ThreadCancelledWhileTheTargetIsBoundHoldsUpNoOtherThread) {
  Env env;
  env.ombrel = OMBREL_MOCK;
  const Outcome r = run_fresh(env, [](Proxy &p) {
    alarm(20);  // a bind lock left held by the cancelled thread stops the calls below for good
    binding_mock = mock_open(OMBREL_MOCK);
    if (binding_mock == nullptr) return 2;
    MOCK_HOOK(binding_mock, C_GetFunctionList, slow_function_list);
    MOCK_HOOK(binding_mock, C_GetSessionInfo, session_info);
    pthread_t t;
    if (pthread_create(&t, nullptr, binding_thread, &p) != 0) return 3;
    while (!in_binding) sched_yield();
    pthread_cancel(t);
    release_binding = 1;
    void *result = nullptr;
    pthread_join(t, &result);
    printf("cancelled=%d initialize returned=%d wrong=%d\n", result == PTHREAD_CANCELED,
           initialize_returned.load(), checked_calls(&p, 1, 5));
    return 0;
  });
  ASSERT_EQ(r.status, 0) << "128 + " << SIGALRM << " is a process that hung";
  EXPECT_EQ(r.out, "cancelled=1 initialize returned=1 wrong=0\n");
}

// What the application sees of its own signal state.
struct SignalState {
  void (*handler)(int);
  bool blocked, pending;
};
SignalState signal_state(int sig) {
  struct sigaction sa;
  sigaction(sig, nullptr, &sa);
  sigset_t mask, pending;
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  sigpending(&pending);
  return {sa.sa_handler, sigismember(&mask, sig) == 1, sigismember(&pending, sig) == 1};
}

std::atomic<int> handled{0};
void count_signal(int) { ++handled; }

// Calls through a log that no longer takes writes, once with the signal's default action (which
// ends the host), once with a handler of the application's own, once with the signal blocked
// and pending already. Prints what the application saw.
int calls_around_signal(const CK_FUNCTION_LIST *p, int sig) {
  int wrong = checked_calls(p, 1, 20);
  struct sigaction sa = {};
  sa.sa_handler = count_signal;
  sigaction(sig, &sa, nullptr);
  std::vector<std::thread> threads;
  std::atomic<int> threads_wrong{0};
  for (int k = 0; k < 4; ++k)
    threads.emplace_back(
        [p, &threads_wrong, k] { threads_wrong += checked_calls(p, 100 * (k + 1), 50); });
  for (std::thread &t : threads) t.join();
  wrong += threads_wrong;
  const SignalState handler = signal_state(sig);
  printf("handler kept=%d blocked=%d pending=%d handled=%d\n", handler.handler == count_signal,
         handler.blocked, handler.pending, handled.load());
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  pthread_sigmask(SIG_BLOCK, &one, nullptr);
  raise(sig);
  wrong += checked_calls(p, 1000, 20);
  const SignalState pending = signal_state(sig);
  pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  printf("blocked=%d pending=%d; unblocked: handled=%d\n", pending.blocked, pending.pending,
         handled.load());
  printf("wrong=%d\n", wrong);
  return 0;
}

const char kSignalOutcome[] =
    "handler kept=1 blocked=0 pending=0 handled=0\n"
    "blocked=1 pending=1; unblocked: handled=1\n"
    "wrong=0\n";

TEST(Host, PipeWithoutReaderRaisesNoSignal) {
  Env env;
  env.ombrel = std::string(OMBREL_MOCK) + ",log.fifo";
  env.log = "seen.txt";
  pid_t reader = -1;
  // The reader takes the header, then goes: every write after it meets a pipe without reader.
  env.prepare = [&reader](const std::string &dir) {
    const std::string fifo = dir + "/log.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    reader = fork();
    if (reader == 0) {
      const int in = open(fifo.c_str(), O_RDONLY);
      std::string seen;
      char buf[512];
      ssize_t n;
      while (seen.find("USING TARGET DLL") == std::string::npos ||
             seen.find(")\n", seen.find("USING TARGET DLL")) == std::string::npos) {
        if ((n = read(in, buf, sizeof buf)) <= 0) break;
        seen.append(buf, static_cast<size_t>(n));
      }
      close(in);
      const int out = open((dir + "/seen.txt").c_str(), O_WRONLY | O_CREAT, 0600);
      if (write(out, seen.data(), seen.size()) < 0) _exit(1);
      close(out);
      _exit(0);
    }
  };
  const Outcome r = run_fresh(env, [](Proxy &p) {
    MockControl *m = mock_open(OMBREL_MOCK);
    if (m == nullptr) return 2;
    MOCK_HOOK(m, C_GetSessionInfo, session_info);
    while (access("seen.txt", F_OK) != 0) usleep(1000);
    usleep(20000);  // the reader's end is closed once it has written what it saw
    return calls_around_signal(&p, SIGPIPE);
  });
  waitpid(reader, nullptr, 0);
  EXPECT_EQ(r.status, 0) << "128 + " << SIGPIPE << " is a host killed by SIGPIPE";
  EXPECT_EQ(r.out, kSignalOutcome);
  EXPECT_EQ(normalize(r.log), header(OMBREL_MOCK));
}

TEST(Host, FileSizeLimitRaisesNoSignal) {
  constexpr rlim_t kLimit = 4096;
  Env env;
  env.ombrel = OMBREL_MOCK;
  env.log = "limited.txt";
  const Outcome r = run_fresh(env, [](Proxy &p) {
    // The limit is the one in force when the log is opened: the proxy is loaded once more
    // under it, with a log of its own.
    dlclose(p.handle);
    rlimit limit;
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = kLimit;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
    setenv("OMBREL", (std::string(OMBREL_MOCK) + ",limited.txt").c_str(), 1);
    void *h = dlopen(OMBREL_LIB, RTLD_NOW);
    auto get_list =
        reinterpret_cast<CK_C_GetFunctionList>(h ? dlsym(h, "C_GetFunctionList") : nullptr);
    CK_FUNCTION_LIST_PTR list = nullptr;
    MockControl *m = mock_open(OMBREL_MOCK);
    if (get_list == nullptr || get_list(&list) != CKR_OK || m == nullptr) return 3;
    MOCK_HOOK(m, C_GetSessionInfo, session_info);
    const int rc = calls_around_signal(list, SIGXFSZ);
    dlclose(h);  // the footer meets the limit too
    fflush(stdout);
    _exit(rc);  // the driver's handle was closed above
  });
  EXPECT_EQ(r.status, 0) << "128 + " << SIGXFSZ << " is a host killed by SIGXFSZ";
  EXPECT_EQ(r.out, kSignalOutcome);
  // The log holds what fitted: records whole up to the one the limit cut.
  EXPECT_EQ(r.log.size(), kLimit);
  const std::string whole = r.log.substr(0, r.log.rfind("\n\n=====") + 1);
  const LogCheck check = check_log(whole);
  for (const std::string &e : check.errors) ADD_FAILURE() << e;
  EXPECT_GT(check.halves.size(), 10u);
}

}  // namespace
