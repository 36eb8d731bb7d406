// Many threads through the proxy at once, in a fresh process per case, against the mock
// target: every record whole, every number once, a blocked call holding up no one, one binding.
// And many processes at once on one log name.
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cryptoki_consts.h"
#include "driver/driver.h"
#include "mock/mock.h"
#include "robust/log_check.h"

namespace {

constexpr int kThreads = 16;
// The length of the big calls' buffers. Their dumps fit one record buffer, so that each half
// is one write, whole even in a log that other processes write to; the threads case makes them
// longer than a record buffer holds, so that their halves go in pieces among the batches.
constexpr int kBigLenWhole = 6000, kBigLenInPieces = 12000;
int big_len = kBigLenWhole;
struct BigCallsInPieces {
  BigCallsInPieces() { big_len = kBigLenInPieces; }
  ~BigCallsInPieces() { big_len = kBigLenWhole; }
};

// Calls per thread; OMBREL_ROBUST_CALLS makes the run shorter (under valgrind).
int calls_per_thread() {
  const char *v = getenv("OMBREL_ROBUST_CALLS");
  const int n = v != nullptr ? atoi(v) : 5000;
  return n > 0 && n < 60000 ? n : 5000;
}

// Call i of thread t carries its own handle (or slot) h: every half names the call it belongs to.
CK_ULONG handle_of(int t, int i) { return 1000000UL * static_cast<CK_ULONG>(t + 1) + i; }
int thread_of(CK_ULONG h) { return static_cast<int>(h / 1000000) - 1; }
int index_of(CK_ULONG h) { return static_cast<int>(h % 1000000); }
bool big_call(int i) { return i % 200 == 99; }

enum Fn { kOpen, kInfo, kFind, kSign, kEncrypt, kFns };
const char *const kFnName[kFns] = {"C_OpenSession", "C_GetSessionInfo", "C_FindObjectsInit",
                                   "C_Sign", "C_Encrypt"};
Fn fn_of(int i) { return big_call(i) ? kEncrypt : static_cast<Fn>(i % kFns); }

void put_handle(unsigned char *p, size_t n, CK_ULONG h) {
  for (size_t k = 0; k < n; ++k) p[k] = static_cast<unsigned char>(h >> (8 * (3 - k % 4)));
}

std::string dump_of(CK_ULONG h, size_t n) {
  std::string s;
  char b[4];
  for (size_t k = 0; k < n; ++k) {
    snprintf(b, sizeof b, "%02x ", static_cast<unsigned>((h >> (8 * (3 - k % 4))) & 0xFF));
    s += b;
  }
  return s;
}

std::string label_of(CK_ULONG h) {
  char b[32];
  snprintf(b, sizeof b, "T%02d-%05d", thread_of(h), index_of(h));
  return b;
}

// What the mock target does; its hooks see only their arguments.
CK_RV open_session(CK_SLOT_ID slot, CK_FLAGS, CK_VOID_PTR, CK_NOTIFY, CK_SESSION_HANDLE_PTR ph) {
  *ph = slot;
  return CKR_OK;
}
CK_RV session_info(CK_SESSION_HANDLE h, CK_SESSION_INFO_PTR info) {
  info->slotID = h;
  info->state = CKS_RW_USER_FUNCTIONS;
  info->flags = CKF_SERIAL_SESSION | CKF_RW_SESSION;
  info->ulDeviceError = h;
  return CKR_OK;
}
// A return value without a name still names its call: CKR_VENDOR_DEFINED (0x80...).
CK_RV find_init(CK_SESSION_HANDLE h, CK_ATTRIBUTE_PTR, CK_ULONG) { return 0x80000000UL | h; }
CK_RV sign(CK_SESSION_HANDLE h, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR sig, CK_ULONG_PTR len) {
  put_handle(sig, 12, h);
  *len = 12;
  return CKR_OK;
}
CK_RV encrypt(CK_SESSION_HANDLE, CK_BYTE_PTR in, CK_ULONG n, CK_BYTE_PTR out, CK_ULONG_PTR len) {
  memcpy(out, in, n);
  *len = n;
  return CKR_OK;
}

void set_hooks(MockControl *m) {
  MOCK_HOOK(m, C_OpenSession, open_session);
  MOCK_HOOK(m, C_GetSessionInfo, session_info);
  MOCK_HOOK(m, C_FindObjectsInit, find_init);
  MOCK_HOOK(m, C_Sign, sign);
  MOCK_HOOK(m, C_Encrypt, encrypt);
}

// One application thread: its calls in turn, each checked against what the mock did.
int app_thread(CK_FUNCTION_LIST *p, int t, int calls) {
  int wrong = 0;
  std::vector<unsigned char> in(big_len), out(big_len);
  for (int i = 0; i < calls; ++i) {
    const CK_ULONG h = handle_of(t, i);
    switch (fn_of(i)) {
      case kOpen: {
        CK_SESSION_HANDLE got = 0;
        wrong += p->C_OpenSession(h, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &got) !=
                     CKR_OK ||
                 got != h;
        break;
      }
      case kInfo: {
        CK_SESSION_INFO info{};
        wrong += p->C_GetSessionInfo(h, &info) != CKR_OK || info.ulDeviceError != h;
        break;
      }
      case kFind: {
        CK_OBJECT_CLASS cls = CKO_SECRET_KEY;
        const std::string label = label_of(h);
        unsigned char id[4];
        put_handle(id, 4, h);
        CK_ATTRIBUTE tmpl[3] = {{CKA_CLASS, &cls, sizeof cls},
                                {CKA_LABEL, const_cast<char *>(label.data()), label.size()},
                                {CKA_ID, id, sizeof id}};
        wrong += p->C_FindObjectsInit(h, tmpl, 3) != (0x80000000UL | h);
        break;
      }
      case kSign: {
        put_handle(in.data(), 16, h);
        CK_ULONG len = 64;
        wrong += p->C_Sign(h, in.data(), 16, out.data(), &len) != CKR_OK || len != 12;
        break;
      }
      case kEncrypt: {
        const CK_ULONG n = big_call(i) ? big_len : 16;
        put_handle(in.data(), n, h);
        CK_ULONG len = big_len;
        wrong += p->C_Encrypt(h, in.data(), n, out.data(), &len) != CKR_OK || len != n ||
                 memcmp(in.data(), out.data(), n) != 0;
        break;
      }
      default:
        break;
    }
  }
  return wrong;
}

// Lines that must stand in a half; "0x*" at the end stands for any pointer.
std::vector<std::string> first_lines(Fn fn, CK_ULONG h, CK_ULONG n) {
  const std::string hs = std::to_string(h);
  switch (fn) {
    case kOpen:
      return {"slotID = " + hs, "flags = 0x6   ( CKF_RW_SESSION CKF_SERIAL_SESSION )",
              "pApplication = 0x0", "Notify = 0x0", "phSession = 0x*"};
    case kInfo:
      return {"hSession = " + hs, "pInfo = 0x*"};
    case kFind:
      return {"hSession = " + hs,
              "pTemplate = 0x*",
              "ulCount = 3",
              " 0:  type=CKA_CLASS, pValue=0x*",
              " 1:  type=CKA_LABEL, pValue=0x*",
              " 2:  type=CKA_ID, pValue=0x*"};
    case kSign:
      return {"hSession = " + hs,           "pData = 0x*",      "ulDataLen = 16",
              "*pData = " + dump_of(h, 16), "pSignature = 0x*", "*pulSignatureLen = 64"};
    default:
      return {"hSession = " + hs,
              "pData = 0x*",
              "ulDataLen = " + std::to_string(n),
              "*pData = " + dump_of(h, n),
              "pEncryptedData = 0x*",
              "*pulEncryptedDataLen = " + std::to_string(big_len)};
  }
}

std::vector<std::string> second_lines(Fn fn, CK_ULONG h, CK_ULONG n) {
  const std::string hs = std::to_string(h);
  switch (fn) {
    case kOpen:
      return {"*phSession = " + hs};
    case kInfo:
      return {"CK_SESSION_INFO:", "slotID = " + hs, "state = CKS_RW_USER_FUNCTIONS",
              "flags = 0x6   ( CKF_RW_SESSION CKF_SERIAL_SESSION )", "ulDeviceError = " + hs};
    case kFind:
      return {};
    case kSign:
      return {"*pulSignatureLen = 12", "*pSignature = " + dump_of(h, 12)};
    default:
      return {"*pulEncryptedDataLen = " + std::to_string(n), "*pEncryptedData = " + dump_of(h, n)};
  }
}

// The template lines end in their values; the pointer in the middle varies.
bool line_matches(const std::string &line, const std::string &want, Fn fn, CK_ULONG h) {
  const size_t star = want.find("0x*");
  if (star == std::string::npos) return line == want;
  if (line.compare(0, star + 2, want, 0, star + 2) != 0) return false;
  size_t k = star + 2;
  while (k < line.size() && isxdigit(static_cast<unsigned char>(line[k]))) ++k;
  if (k == star + 2) return false;
  const std::string rest = line.substr(k);
  if (fn != kFind || want[0] != ' ') return rest.empty();
  if (want.find("CKA_CLASS") != std::string::npos)
    return rest == ", ulValueLen=" + std::to_string(sizeof(CK_ULONG)) + " (CKO_SECRET_KEY)";
  if (want.find("CKA_LABEL") != std::string::npos)
    return rest == ", ulValueLen=9 (" + label_of(h) + ")";
  return rest == ", ulValueLen=4 (" + dump_of(h, 4) + ")";
}

std::string half_text(const LogHalf &half) {
  std::string s = half.first ? std::to_string(half.number) + ": " + half.name : half.rv;
  for (const std::string &l : half.lines) s += "\n  " + l.substr(0, 120);
  return s;
}

// Which call a second half belongs to, from what it shows.
bool second_owner(const LogHalf &half, Fn *fn, CK_ULONG *h) {
  unsigned long long v = 0;
  if (sscanf(half.rv.c_str(), "CKR_VENDOR_DEFINED (0x%llx)", &v) == 1) {
    *fn = kFind;
    *h = static_cast<CK_ULONG>(v & 0x7FFFFFFF);
    return true;
  }
  if (half.rv != "CKR_OK" || half.lines.empty()) return false;
  const std::string &l = half.lines[0];
  const std::string second = half.lines.size() > 1 ? half.lines[1] : std::string();
  if (sscanf(l.c_str(), "*phSession = %llu", &v) == 1) {
    *fn = kOpen;
  } else if (l == "CK_SESSION_INFO:" && sscanf(second.c_str(), "slotID = %llu", &v) == 1) {
    *fn = kInfo;
  } else if (l.compare(0, 18, "*pulSignatureLen =") == 0 || l.rfind("*pulEncrypted", 0) == 0) {
    unsigned b[4];
    if (sscanf(second.c_str(), "%*s = %x %x %x %x", &b[0], &b[1], &b[2], &b[3]) != 4) return false;
    v = static_cast<unsigned long long>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
    *fn = l[4] == 'S' ? kSign : kEncrypt;
  } else {
    return false;
  }
  *h = static_cast<CK_ULONG>(v);
  return true;
}

struct CallState {
  int stage = 0;  // 0 nothing seen, 1 first half, 2 both
  Fn fn = kOpen;
  CK_ULONG n = 0;
};

// Every half of the threads' calls is exactly what its call wrote, and in an order that the
// calls allow: a thread's calls one after the other, each first half before its second.
void check_threads(const LogCheck &check, int threads, int calls, size_t *records) {
  std::vector<std::vector<CallState>> state(threads, std::vector<CallState>(calls));
  std::vector<int> next(threads, 0);
  size_t failures = 0;
  auto fail = [&](const LogHalf &half, const std::string &why) {
    if (++failures <= 10)
      ADD_FAILURE() << "line " << half.line_no << ": " << why << "\n" << half_text(half);
  };
  for (const LogHalf &half : check.halves) {
    Fn fn;
    CK_ULONG h;
    if (half.first) {
      bool ours = false;
      for (const char *name : kFnName) ours |= half.name == name;
      if (!ours) continue;  // the process's own calls around the threads' ones
      const std::string key = half.name == "C_OpenSession" ? "slotID" : "hSession";
      const auto v = line_value(half, key);
      if (!v) {
        fail(half, "no " + key + " line");
        continue;
      }
      h = strtoul(v->c_str(), nullptr, 10);
      const int t = thread_of(h), i = index_of(h);
      if (t < 0 || t >= threads || i >= calls) {
        fail(half, "not a call of the run");
        continue;
      }
      fn = fn_of(i);
      const CK_ULONG n = fn == kEncrypt && big_call(i) ? big_len : 16;
      if (half.name != kFnName[fn]) fail(half, std::string("should be ") + kFnName[fn]);
      if (i != next[t])
        fail(half, "thread's calls out of order, expected call " + std::to_string(next[t]));
      if (i > 0 && state[t][i - 1].stage != 2) fail(half, "starts before the last one ended");
      next[t] = i + 1;
      const std::vector<std::string> want = first_lines(fn, h, n);
      bool same = want.size() == half.lines.size();
      for (size_t k = 0; same && k < want.size(); ++k)
        same = line_matches(half.lines[k], want[k], fn, h);
      if (!same) fail(half, "argument lines not those of the call");
      state[t][i] = {1, fn, n};
    } else {
      if (half.rv == "CKR_OK" && half.lines.empty()) continue;  // C_Initialize and the like
      if (!second_owner(half, &fn, &h)) {
        fail(half, "a second half that names no call");
        continue;
      }
      const int t = thread_of(h), i = index_of(h);
      if (t < 0 || t >= threads || i >= calls || state[t][i].stage != 1 || state[t][i].fn != fn) {
        fail(half, "a second half without its first half");
        continue;
      }
      if (half.lines != second_lines(fn, h, state[t][i].n))
        fail(half, "result lines not those of the call");
      state[t][i].stage = 2;
      ++*records;
    }
  }
  for (int t = 0; t < threads; ++t)
    for (int i = 0; i < calls; ++i)
      if (state[t][i].stage != 2 && ++failures <= 10)
        ADD_FAILURE() << "call " << i << " of thread " << t << " is not in the log whole";
}

TEST(Concurrency, SixteenThreadsKeepEveryRecordWhole) {
  const int calls = calls_per_thread();
  const BigCallsInPieces in_pieces;
  Env env;
  // No bound on dumps, so that the big buffers overflow a record buffer and are written in
  // pieces.
  env.ombrel = std::string(OMBREL_MOCK) + ",ombrel.txt,100000";
  const timespec start = [] {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts;
  }();
  const Outcome r = run_fresh(env, [calls](Proxy &p) {
    MockControl *m = mock_open(OMBREL_MOCK);
    if (m == nullptr) return 2;
    set_hooks(m);
    if (p.C_Initialize(nullptr) != CKR_OK) return 3;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&p, &wrong, t, calls] { wrong += app_thread(&p, t, calls); });
    for (std::thread &t : threads) t.join();
    if (p.C_Finalize(nullptr) != CKR_OK) return 4;
    printf("wrong results: %d\n", wrong.load());
    return wrong.load() == 0 ? 0 : 5;
  });
  timespec end;
  clock_gettime(CLOCK_MONOTONIC, &end);
  ASSERT_EQ(r.status, 0) << r.out;
  const LogCheck check = check_log(r.log);
  for (const std::string &e : check.errors) ADD_FAILURE() << e;
  EXPECT_TRUE(check.header);
  EXPECT_TRUE(check.footer);
  EXPECT_EQ(numbers_in_order(check), "");
  const size_t want = static_cast<size_t>(kThreads) * calls + 2;
  size_t firsts = 0;
  for (const LogHalf &h : check.halves) firsts += h.first;
  EXPECT_EQ(firsts, want);
  EXPECT_EQ(check.halves.size(), 2 * want);
  size_t records = 0;
  check_threads(check, kThreads, calls, &records);
  EXPECT_EQ(records, want - 2);
  printf("%d threads x %d calls: %zu records checked, %zu bytes of log, %.2f s\n", kThreads, calls,
         firsts, r.log.size(), (end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) / 1e9);
}

// The blocked thread's wait: released by the test through a pipe.
int release_pipe[2];
std::atomic<int> waiting{0};
CK_RV wait_for_event(CK_FLAGS, CK_SLOT_ID_PTR slot, CK_VOID_PTR) {
  waiting = 1;
  char c;
  while (read(release_pipe[0], &c, 1) < 0) {
  }
  *slot = 7;
  return CKR_OK;
}

off_t file_size(const char *path) {
  struct stat st;
  return stat(path, &st) == 0 ? st.st_size : -1;
}

TEST(Concurrency, BlockedWaitForSlotEventHoldsUpNoOtherThread) {
  Env env;
  env.ombrel = std::string(OMBREL_MOCK) + ",ombrel.txt,100000";
  const Outcome r = run_fresh(env, [](Proxy &p) {
    alarm(30);  // a proxy that keeps a lock across the target's call hangs here
    MockControl *m = mock_open(OMBREL_MOCK);
    if (m == nullptr || pipe(release_pipe) != 0) return 2;
    set_hooks(m);
    MOCK_HOOK(m, C_WaitForSlotEvent, wait_for_event);
    p.C_Initialize(nullptr);
    CK_SLOT_ID slot = 0;
    CK_RV waited = 0;
    std::thread waiter([&] { waited = p.C_WaitForSlotEvent(0, &slot, nullptr); });
    while (!waiting) usleep(1000);
    // The first half of the waiting record is on file while the target blocks.
    printf("blocked at %lld\n", static_cast<long long>(file_size("ombrel.txt")));
    std::vector<std::thread> others;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
      others.emplace_back([&p, &wrong, t] { wrong += app_thread(&p, t, 200); });
    for (std::thread &t : others) t.join();
    printf("others done at %lld\n", static_cast<long long>(file_size("ombrel.txt")));
    if (write(release_pipe[1], "x", 1) != 1) return 3;
    waiter.join();
    printf("waited rv=0x%lx slot=%lu wrong=%d\n", waited, slot, wrong.load());
    return 0;
  });
  ASSERT_EQ(r.status, 0) << r.out;
  long long blocked = -1, done = -1;
  ASSERT_EQ(sscanf(r.out.c_str(), "blocked at %lld\nothers done at %lld", &blocked, &done), 2)
      << r.out;
  EXPECT_NE(r.out.find("waited rv=0x0 slot=7 wrong=0"), std::string::npos) << r.out;

  const LogCheck check = check_log(r.log);
  for (const std::string &e : check.errors) ADD_FAILURE() << e;
  EXPECT_EQ(numbers_in_order(check), "");
  // While blocked: the waiting record's first half ends the file.
  const std::string before = r.log.substr(0, static_cast<size_t>(blocked));
  const std::string wait_head = record_head(2, "C_WaitForSlotEvent") + "flags = 0x0\npSlot = 0x";
  const size_t head_at = before.find(wait_head);
  ASSERT_NE(head_at, std::string::npos) << before;
  EXPECT_EQ(before.compare(before.size() - 16, 16, "pReserved = 0x0\n"), 0) << before;
  // Then the other threads' 800 records, whole, and still no return value for the wait.
  const LogCheck middle = check_log(r.log.substr(0, static_cast<size_t>(done)));
  size_t records = 0;
  check_threads(middle, 4, 200, &records);
  EXPECT_EQ(records, 800u);
  // Its second half comes last, after everything the others wrote.
  EXPECT_EQ(normalize(r.log.substr(static_cast<size_t>(done))),
            "\nRETURN VALUE: CKR_OK\n\n*pSlot = 7\n" + std::string(kFooter));
}

// Two first calls that race bind the target once.
MockControl *racing_mock;
CK_RV slow_function_list(CK_FUNCTION_LIST_PTR_PTR pp) {
  usleep(100 * 1000);  // long enough for every other thread to reach the gate
  *pp = const_cast<CK_FUNCTION_LIST_PTR>(racing_mock->list);
  return CKR_OK;
}

TEST(Concurrency, RacingFirstCallsBindTheTargetOnce) {
  Env env;
  env.ombrel = OMBREL_MOCK;
  const Outcome r = run_fresh(env, [](Proxy &p) {
    racing_mock = mock_open(OMBREL_MOCK);
    if (racing_mock == nullptr) return 2;
    MOCK_HOOK(racing_mock, C_GetFunctionList, slow_function_list);
    constexpr int kRacers = 8;
    pthread_barrier_t start;
    pthread_barrier_init(&start, nullptr, kRacers);
    std::atomic<int> failed{0};
    std::vector<std::thread> racers;
    for (int t = 0; t < kRacers; ++t)
      racers.emplace_back([&, t] {
        pthread_barrier_wait(&start);
        failed += p.C_CloseSession(static_cast<CK_SESSION_HANDLE>(t)) != CKR_OK;
      });
    for (std::thread &t : racers) t.join();
    pthread_barrier_destroy(&start);
    printf("bound %lu times, %d failed, %lu calls arrived\n",
           racing_mock->word[MOCK_C_GetFunctionList].calls, failed.load(),
           racing_mock->word[MOCK_C_CloseSession].calls);
    return 0;
  });
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "bound 1 times, 0 failed, 8 calls arrived\n");
  const LogCheck check = check_log(r.log);
  for (const std::string &e : check.errors) ADD_FAILURE() << e;
  EXPECT_EQ(numbers_in_order(check), "");
  ASSERT_EQ(check.halves.size(), 16u);
  std::map<std::string, int> sessions;
  for (const LogHalf &h : check.halves)
    if (h.first) ++sessions[line_value(h, "hSession").value_or("none")];
  EXPECT_EQ(sessions.size(), 8u);
}

// Processes that each load the proxy themselves, and so each read OMBREL and open the log at
// their own load, and make their calls once all of them have: app_thread() as process t, after
// its C_GetFunctionList. True when every process got every result right.
bool run_processes(int n, int calls, const std::string &ombrel, const std::string &dir) {
  int ready[2], go[2];
  if (pipe(ready) != 0 || pipe(go) != 0) return false;
  fflush(nullptr);
  std::vector<pid_t> pids;
  for (int t = 0; t < n; ++t) {
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
      alarm(120);
      close(ready[0]);
      close(go[1]);
      if (chdir(dir.c_str()) != 0) _exit(90);
      setenv("OMBREL", ombrel.c_str(), 1);
      unsetenv("OMBRELFORMAT");
      void *proxy = dlopen(OMBREL_LIB, RTLD_NOW);
      MockControl *m = mock_open(OMBREL_MOCK);
      if (proxy == nullptr || m == nullptr) _exit(91);
      auto get = reinterpret_cast<CK_C_GetFunctionList>(dlsym(proxy, "C_GetFunctionList"));
      char c = 0;
      if (get == nullptr || write(ready[1], "r", 1) != 1 || read(go[0], &c, 1) != 1) _exit(92);
      set_hooks(m);
      CK_FUNCTION_LIST_PTR p = nullptr;
      if (get(&p) != CKR_OK || p == nullptr) _exit(93);
      const int wrong = app_thread(p, t, calls);
      dlclose(proxy);  // the footer
      _exit(wrong == 0 ? 0 : 1);
    }
    pids.push_back(pid);
  }
  close(ready[1]);
  close(go[0]);
  char c;
  for (int t = 0; t < n; ++t)
    if (read(ready[0], &c, 1) != 1) break;
  const std::string start(static_cast<size_t>(n), 'g');
  const bool started = write(go[1], start.data(), start.size()) == n;
  close(ready[0]);
  close(go[1]);
  bool ok = started;
  for (const pid_t pid : pids) {
    int status = 0;
    waitpid(pid, &status, 0);
    ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  return ok;
}

std::string read_all(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class Processes : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ombrel-processes-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    for (const std::string &name : names()) unlink((dir_ + "/" + name).c_str());
    rmdir(dir_.c_str());
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    if (DIR *d = opendir(dir_.c_str())) {
      while (const dirent *e = readdir(d))
        if (e->d_name[0] != '.') out.push_back(e->d_name);
      closedir(d);
    }
    return out;
  }
  std::string dir_;
};

// Each process's call numbers follow one another, after its C_GetFunctionList (number 1).
void check_numbers(const LogCheck &check) {
  int wrong = 0;
  for (const LogHalf &h : check.halves) {
    if (!h.first || h.name == "C_GetFunctionList") continue;
    const auto v = line_value(h, h.name == "C_OpenSession" ? "slotID" : "hSession");
    const long long i = v ? index_of(strtoul(v->c_str(), nullptr, 10)) : -1;
    if (h.number != i + 2 && ++wrong <= 5)
      ADD_FAILURE() << "line " << h.line_no << ": number " << h.number << " for call " << i;
  }
}

// The log with every process's header and footer taken out but a header at its start and a
// footer at its end, which the checker expects there; how many of each there were.
std::string without_stamps(const std::string &log, int *headers, int *footers) {
  const std::string rule = std::string(78, '=') + "\n";
  const std::string head = rule + "LOG STARTED AT ", foot = "\n" + rule + "LOG FINISHED AT ";
  std::string out;
  *headers = *footers = 0;
  size_t pos = 0;
  while (pos < log.size()) {
    if (log.compare(pos, head.size(), head) == 0) {
      size_t end = log.find('\n', pos + head.size());
      end = end == std::string::npos ? log.size() : log.find('\n', end + 1);
      end = end == std::string::npos ? log.size() : end + 1;
      if (pos == 0) out += log.substr(0, end);
      ++*headers;
      pos = end;
    } else if (log.compare(pos, foot.size(), foot) == 0) {
      size_t end = log.find('\n', pos + foot.size());
      end = end == std::string::npos ? log.size() : end + 1;
      if (end == log.size()) out += log.substr(pos);
      ++*footers;
      pos = end;
    } else {
      size_t end = log.find('\n', pos);
      end = end == std::string::npos ? log.size() : end + 1;
      // A record's separator is the start of a footer too: take the empty line alone.
      if (log.compare(pos, 1, "\n") == 0) end = pos + 1;
      out += log.substr(pos, end - pos);
      pos = end;
    }
  }
  return out;
}

constexpr int kProcesses = 6;
// Fewer under valgrind (OMBREL_ROBUST_CALLS).
const int kProcessCalls = std::min(calls_per_thread(), 1000);

// Each writes at the end of the file whatever the others wrote: their halves stand between one
// another's, every one whole.
TEST_F(Processes, SixOnOneLogKeepEveryLineWhole) {
  ASSERT_TRUE(run_processes(kProcesses, kProcessCalls,
                            std::string(OMBREL_MOCK) + ",shared.txt,100000", dir_));
  const std::string log = read_all(dir_ + "/shared.txt");
  EXPECT_EQ(log.find('\0'), std::string::npos);
  int headers = 0, footers = 0;
  const LogCheck check = check_log(without_stamps(log, &headers, &footers));
  for (const std::string &e : check.errors) ADD_FAILURE() << e;
  // Every load cuts the file: the headers of the processes that loaded first may be gone.
  EXPECT_GE(headers, 1);
  EXPECT_LE(headers, kProcesses);
  EXPECT_EQ(footers, kProcesses);
  size_t records = 0;
  check_threads(check, kProcesses, kProcessCalls, &records);
  EXPECT_EQ(records, static_cast<size_t>(kProcesses) * kProcessCalls);
  check_numbers(check);
}

// With %p in the name each process writes a log of its own, whole from header to footer.
TEST_F(Processes, SixWithTheProcessIdInTheNameWriteALogEach) {
  ASSERT_TRUE(run_processes(kProcesses, kProcessCalls,
                            std::string(OMBREL_MOCK) + ",p-%p.log,100000", dir_));
  const std::vector<std::string> names = this->names();
  ASSERT_EQ(names.size(), static_cast<size_t>(kProcesses));
  LogCheck all;
  for (const std::string &name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(name.find_first_not_of("0123456789", 2), name.size() - 4);
    const LogCheck check = check_log(read_all(dir_ + "/" + name));
    for (const std::string &e : check.errors) ADD_FAILURE() << e;
    EXPECT_TRUE(check.header);
    EXPECT_TRUE(check.footer);
    EXPECT_EQ(numbers_in_order(check), "");
    EXPECT_EQ(check.halves.size(), 2u * kProcessCalls + 1);
    all.halves.insert(all.halves.end(), check.halves.begin(), check.halves.end());
  }
  size_t records = 0;
  check_threads(all, kProcesses, kProcessCalls, &records);
  EXPECT_EQ(records, static_cast<size_t>(kProcesses) * kProcessCalls);
}

}  // namespace
