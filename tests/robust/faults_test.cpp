// Faults around the proxy that its host must survive, each in a fresh process against the mock
// target: a log that cannot be written or was removed, a target that crashes, fork, unload.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cryptoki_consts.h"
#include "driver/driver.h"
#include "mock/mock.h"
#include "robust/log_check.h"

namespace {

CK_RV session_info(CK_SESSION_HANDLE h, CK_SESSION_INFO_PTR info) {
  info->slotID = h + 1;
  info->state = CKS_RO_USER_FUNCTIONS;
  info->flags = CKF_SERIAL_SESSION;
  info->ulDeviceError = h + 2;
  return CKR_OK;
}
CK_RV sign(CK_SESSION_HANDLE h, CK_BYTE_PTR data, CK_ULONG n, CK_BYTE_PTR sig, CK_ULONG_PTR len) {
  for (CK_ULONG i = 0; i < 32; ++i) sig[i] = static_cast<CK_BYTE>(data[i % n] ^ h);
  *len = 32;
  return CKR_OK;
}
CK_RV find_init(CK_SESSION_HANDLE h, CK_ATTRIBUTE_PTR, CK_ULONG) { return 0x80000000UL | h; }

void set_hooks(MockControl *m) {
  MOCK_HOOK(m, C_GetSessionInfo, session_info);
  MOCK_HOOK(m, C_Sign, sign);
  MOCK_HOOK(m, C_FindObjectsInit, find_init);
}

// A round of calls whose every result the application checks; the number of wrong ones.
int checked_calls(const CK_FUNCTION_LIST *p, CK_SESSION_HANDLE h) {
  int wrong = 0;
  CK_SESSION_INFO info{};
  wrong += p->C_GetSessionInfo(h, &info) != CKR_OK || info.slotID != h + 1 ||
           info.state != CKS_RO_USER_FUNCTIONS || info.flags != CKF_SERIAL_SESSION ||
           info.ulDeviceError != h + 2;
  thread_local unsigned char data[20000];  // with no bound on dumps, a record of many pieces
  for (size_t i = 0; i < sizeof data; ++i) data[i] = static_cast<unsigned char>(i * 7);
  unsigned char sig[64];
  CK_ULONG len = sizeof sig;
  wrong += p->C_Sign(h, data, sizeof data, sig, &len) != CKR_OK || len != 32;
  for (CK_ULONG i = 0; i < 32; ++i) wrong += sig[i] != static_cast<unsigned char>(data[i] ^ h);
  CK_OBJECT_CLASS cls = CKO_CERTIFICATE;
  CK_ATTRIBUTE t = {CKA_CLASS, &cls, sizeof cls};
  wrong += p->C_FindObjectsInit(h, &t, 1) != (0x80000000UL | h);
  return wrong;
}

TEST(Faults, LogOnAFullDeviceChangesNothingForTheApplication) {
  Env env;
  env.ombrel = std::string(OMBREL_MOCK) + ",/dev/full,-1";
  env.log = "not-written.txt";  // reading /dev/full back never ends
  const Outcome r = run_fresh(env, [](Proxy &p) {
    MockControl *m = mock_open(OMBREL_MOCK);
    if (m == nullptr) return 2;
    set_hooks(m);
    int wrong = p.C_Initialize(nullptr) != CKR_OK;
    for (CK_SESSION_HANDLE h = 1; h <= 200; ++h) wrong += checked_calls(&p, h);
    printf("wrong=%d signed=%lu\n", wrong, m->word[MOCK_C_Sign].calls);
    return 0;
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "wrong=0 signed=200\n");
}

TEST(Faults, LogRemovedWhileRunningChangesNothingForTheApplication) {
  Env env;
  env.ombrel = std::string(OMBREL_MOCK) + ",ombrel.txt,-1";
  const Outcome r = run_fresh(env, [](Proxy &p) {
    MockControl *m = mock_open(OMBREL_MOCK);
    if (m == nullptr) return 2;
    set_hooks(m);
    int wrong = p.C_Initialize(nullptr) != CKR_OK;
    wrong += checked_calls(&p, 1);
    if (unlink("ombrel.txt") != 0) return 3;
    for (CK_SESSION_HANDLE h = 2; h <= 100; ++h) wrong += checked_calls(&p, h);
    printf("wrong=%d\n", wrong);
    return 0;
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "wrong=0\n");
  EXPECT_FALSE(r.logged);  // the writes went to the removed file, and made no new one
}

CK_RV crash(CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR, CK_ULONG_PTR) {
  signal(SIGSEGV, SIG_DFL);  // past any handler a sanitizer runtime installed
  raise(SIGSEGV);
  return CKR_OK;
}

// Globals, so that the parent knows the addresses the child passes.
unsigned char crash_data[3] = {1, 2, 3};
unsigned char crash_sig[16];

TEST(Faults, TargetThatCrashesLeavesTheFirstHalfOnFile) {
  Env env;
  env.ombrel = OMBREL_MOCK;
  const Outcome r = run_fresh(env, [](Proxy &p) {
    MockControl *m = mock_open(OMBREL_MOCK);
    if (m == nullptr) return 2;
    set_hooks(m);
    MOCK_HOOK(m, C_Sign, crash);
    p.C_Initialize(nullptr);
    CK_SESSION_INFO info{};
    p.C_GetSessionInfo(5, &info);
    CK_ULONG len = sizeof crash_sig;
    p.C_Sign(5, crash_data, sizeof crash_data, crash_sig, &len);
    return 0;
  });
  EXPECT_EQ(r.status, 128 + SIGSEGV);
  const LogCheck check = check_log(r.log);
  EXPECT_TRUE(check.errors.empty()) << check.errors[0];
  EXPECT_FALSE(check.footer);
  ASSERT_EQ(check.halves.size(), 5u) << r.log;
  // The record of the call that never returned ends the file.
  const LogHalf &last = check.halves[4];
  EXPECT_EQ(last.name, "C_Sign");
  EXPECT_EQ(last.number, 3);
  const std::vector<std::string> want = {
      "hSession = 5",       "pData = " + ptr(crash_data),     "ulDataLen = 3",
      "*pData = 01 02 03 ", "pSignature = " + ptr(crash_sig), "*pulSignatureLen = 16"};
  EXPECT_EQ(last.lines, want);
  EXPECT_EQ(r.log.substr(r.log.size() - 22), "*pulSignatureLen = 16\n");
}

// Waits for a child for at most `seconds`; a child still running then is killed.
int wait_child(pid_t pid, int seconds) {
  for (int i = 0; i < seconds * 100; ++i) {
    int status = 0;
    const pid_t w = waitpid(pid, &status, WNOHANG);
    if (w == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    usleep(10000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

// Call number, function and session of each record, "-" where there is none.
std::vector<std::string> records_of(const LogCheck &check) {
  std::vector<std::string> firsts;
  for (const LogHalf &h : check.halves)
    if (h.first)
      firsts.push_back(std::to_string(h.number) + " " + h.name + " " +
                       line_value(h, "hSession").value_or("-"));
  return firsts;
}

// Two calls, a child forked that makes a round of calls on session 77 and exits, then one more
// call on session 88; the child's process id, or -1.
pid_t fork_after_two_calls(Proxy &p) {
  MockControl *m = mock_open(OMBREL_MOCK);
  if (m == nullptr) return -1;
  set_hooks(m);
  p.C_Initialize(nullptr);
  CK_INFO info{};
  p.C_GetInfo(&info);
  fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    // The child's calls go through its own copy of everything, target included.
    const int wrong = checked_calls(&p, 77);
    printf("child wrong=%d\n", wrong);
    exit(0);  // a normal exit, library unload and all
  }
  printf("child status=%d\n", wait_child(child, 20));
  printf("parent rv=0x%lx\n", p.C_CloseSession(88));
  return child;
}

TEST(Faults, ForkAfterTheFirstCallLogsTheChildAndRepeatsNothing) {
  Env env;
  env.ombrel = OMBREL_MOCK;
  const Outcome r = run_fresh(env, [](Proxy &p) { return fork_after_two_calls(p) > 0 ? 0 : 2; });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "child wrong=0\nchild status=0\nparent rv=0x0\n");
  const LogCheck check = check_log(r.log);
  EXPECT_TRUE(check.errors.empty()) << check.errors[0];
  EXPECT_TRUE(check.footer);
  // The child numbers on from where the parent was; the parent does the same afterwards.
  const std::vector<std::string> firsts = records_of(check);
  const std::vector<std::string> want = {"1 C_Initialize -",       "2 C_GetInfo -",
                                         "3 C_GetSessionInfo 77",  "4 C_Sign 77",
                                         "5 C_FindObjectsInit 77", "3 C_CloseSession 88"};
  EXPECT_EQ(firsts, want);
  EXPECT_EQ(check.halves.size(), 2 * want.size());
}

// With %p in the name the child leaves the parent's log to the parent: it starts its own at its
// first call, and ends it when it exits.
TEST(Faults, ForkAfterTheFirstCallWithTheProcessIdInTheNameGivesTheChildItsOwnLog) {
  char tmpl[] = "/tmp/ombrel-fork-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  Env env;
  env.ombrel = std::string(OMBREL_MOCK) + "," + dir + "/log-%p.txt";
  const Outcome r = run_fresh(env, [](Proxy &p) {
    const pid_t child = fork_after_two_calls(p);
    printf("%ld %ld\n", static_cast<long>(getpid()), static_cast<long>(child));
    return child > 0 ? 0 : 2;
  });
  long parent = 0, child = 0;
  const size_t ids = r.out.rfind("parent rv=0x0\n");
  if (ids != std::string::npos) sscanf(r.out.c_str() + ids + 14, "%ld %ld", &parent, &child);
  const std::string parent_log = dir + "/log-" + std::to_string(parent) + ".txt";
  const std::string child_log = dir + "/log-" + std::to_string(child) + ".txt";
  std::ifstream parent_in(parent_log), child_in(child_log);
  std::stringstream parent_text, child_text;
  parent_text << parent_in.rdbuf();
  child_text << child_in.rdbuf();
  unlink(parent_log.c_str());
  unlink(child_log.c_str());
  EXPECT_EQ(rmdir(dir.c_str()), 0) << "more logs than the two";
  EXPECT_EQ(r.status, 0);
  ASSERT_EQ(r.out.substr(0, ids), "child wrong=0\nchild status=0\n");

  const LogCheck in_parent = check_log(parent_text.str());
  const LogCheck in_child = check_log(child_text.str());
  for (const LogCheck *check : {&in_parent, &in_child}) {
    for (const std::string &e : check->errors) ADD_FAILURE() << e;
    EXPECT_TRUE(check->header);
    EXPECT_TRUE(check->footer);
  }
  EXPECT_EQ(records_of(in_parent),
            (std::vector<std::string>{"1 C_Initialize -", "2 C_GetInfo -", "3 C_CloseSession 88"}));
  EXPECT_EQ(records_of(in_child), (std::vector<std::string>{"1 C_GetSessionInfo 77", "2 C_Sign 77",
                                                            "3 C_FindObjectsInit 77"}));
  EXPECT_EQ(in_parent.halves.size(), 6u);
  EXPECT_EQ(in_child.halves.size(), 6u);
}

TEST(Faults, ForkWhileOtherThreadsWriteGivesChildrenAUsableLog) {
  Env env;
  env.ombrel = OMBREL_MOCK;
  const Outcome r = run_fresh(env, [](Proxy &p) {
    alarm(60);
    MockControl *m = mock_open(OMBREL_MOCK);
    if (m == nullptr) return 2;
    set_hooks(m);
    p.C_Initialize(nullptr);
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
      writers.emplace_back([&, t] {
        while (!stop) checked_calls(&p, static_cast<CK_SESSION_HANDLE>(t + 1));
      });
    int hung = 0, wrong = 0;
    for (int k = 0; k < 30; ++k) {
      usleep(2000);
      fflush(stdout);
      const pid_t child = fork();
      if (child == 0) {
        // A lock that another thread held at the fork would stop this call for good.
        alarm(5);
        _exit(p.C_CloseSession(static_cast<CK_SESSION_HANDLE>(900 + k)) == CKR_OK ? 0 : 1);
      }
      const int status = wait_child(child, 10);
      hung += status == -1;
      wrong += status != 0;
    }
    stop = true;
    for (std::thread &t : writers) t.join();
    printf("hung=%d wrong=%d\n", hung, wrong);
    return 0;
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "hung=0 wrong=0\n");
  const LogCheck check = check_log(r.log);
  for (const std::string &e : check.errors) ADD_FAILURE() << e;
  int children = 0;
  long long parent_number = 0;
  for (const LogHalf &h : check.halves) {
    if (!h.first) continue;
    if (h.name == "C_CloseSession") {
      ++children;
    } else {
      EXPECT_EQ(h.number, parent_number + 1) << "line " << h.line_no;
      parent_number = h.number;
    }
  }
  EXPECT_EQ(children, 30);
}

// The target's binding: slow enough for a fork to come in the middle of it.
MockControl *binding_mock;
std::atomic<int> binding{0};
CK_RV slow_function_list(CK_FUNCTION_LIST_PTR_PTR pp) {
  binding = 1;
  usleep(300 * 1000);
  *pp = const_cast<CK_FUNCTION_LIST_PTR>(binding_mock->list);
  return CKR_OK;
}

TEST(Faults, ForkWhileAnotherThreadBindsGivesTheChildAUsableProxy) {
  Env env;
  env.ombrel = OMBREL_MOCK;
  const Outcome r = run_fresh(env, [](Proxy &p) {
    binding_mock = mock_open(OMBREL_MOCK);
    if (binding_mock == nullptr) return 2;
    MOCK_HOOK(binding_mock, C_GetFunctionList, slow_function_list);
    std::thread first([&] { p.C_Initialize(nullptr); });
    while (!binding) usleep(1000);
    fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
      alarm(5);  // a lock held by the binding thread, which the child lacks, stops it for good
      CK_INFO info{};
      _exit(p.C_GetInfo(&info) == CKR_OK ? 0 : 1);
    }
    first.join();
    printf("child status=%d\n", wait_child(child, 20));
    return 0;
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "child status=0\n") << "128 + " << SIGALRM << " is a child that hung";
}

// A target that starts a helper process with fork, as some do when they are set up: while
// being bound (its C_GetFunctionList), and inside a call.
MockControl *forking_mock;
int fork_helper() {
  fflush(stdout);
  const pid_t helper = fork();
  if (helper == 0) _exit(0);
  return wait_child(helper, 10);
}
CK_RV forking_function_list(CK_FUNCTION_LIST_PTR_PTR pp) {
  printf("helper at binding=%d\n", fork_helper());
  *pp = const_cast<CK_FUNCTION_LIST_PTR>(forking_mock->list);
  return CKR_OK;
}
CK_RV forking_initialize(CK_VOID_PTR) {
  printf("helper in call=%d\n", fork_helper());
  return CKR_OK;
}

TEST(Faults, TargetThatForksInsideACallGoesOn) {
  Env env;
  env.ombrel = OMBREL_MOCK;
  const Outcome r = run_fresh(env, [](Proxy &p) {
    alarm(10);  // a lock held across the target's call would stop the fork for good
    MockControl *m = mock_open(OMBREL_MOCK);
    if (m == nullptr) return 2;
    MOCK_HOOK(m, C_Initialize, forking_initialize);
    printf("rv=0x%lx\n", p.C_Initialize(nullptr));
    return 0;
  });
  EXPECT_EQ(r.status, 0) << "128 + " << SIGALRM << " is a process that hung";
  EXPECT_EQ(r.out, "helper in call=0\nrv=0x0\n");
}

TEST(Faults, TargetThatForksWhileBeingBoundGoesOn) {
  Env env;
  env.ombrel = OMBREL_MOCK;
  const Outcome r = run_fresh(env, [](Proxy &p) {
    alarm(10);  // the bind lock, held by the forking thread itself, would stop the fork for good
    forking_mock = mock_open(OMBREL_MOCK);
    if (forking_mock == nullptr) return 2;
    MOCK_HOOK(forking_mock, C_GetFunctionList, forking_function_list);
    printf("rv=0x%lx\n", p.C_Initialize(nullptr));
    return 0;
  });
  EXPECT_EQ(r.status, 0) << "128 + " << SIGALRM << " is a process that hung";
  EXPECT_EQ(r.out, "helper at binding=0\nrv=0x0\n");
}

TEST(Faults, UnloadWhileTheTargetStaysLoaded) {
  Env env;
  env.ombrel = OMBREL_MOCK;
  const Outcome r = run_fresh(env, [](Proxy &p) {
    MockControl *m = mock_open(OMBREL_MOCK);  // the application holds the target too
    if (m == nullptr) return 2;
    set_hooks(m);
    p.C_Initialize(nullptr);
    CK_INFO info{};
    p.C_GetInfo(&info);
    dlclose(p.handle);
    printf("proxy unloaded=%d target loaded=%d\n",
           dlopen(OMBREL_LIB, RTLD_NOW | RTLD_NOLOAD) == nullptr, mock_find(OMBREL_MOCK) == m);
    // What the proxy left behind must not run: fork handlers, thread exit.
    printf("direct rv=0x%lx\n", m->list->C_GetInfo(&info));
    fflush(stdout);
    const pid_t child = fork();
    if (child == 0) _exit(0);
    printf("fork child status=%d\n", wait_child(child, 10));
    std::thread([] {}).join();
    // A second load writes a second log and binds the target anew.
    setenv("OMBREL", (std::string(OMBREL_MOCK) + ",second.txt").c_str(), 1);
    void *again = dlopen(OMBREL_LIB, RTLD_NOW);
    auto get_info = reinterpret_cast<CK_C_GetInfo>(again ? dlsym(again, "C_GetInfo") : nullptr);
    const CK_RV rv = get_info != nullptr ? get_info(&info) : 0xdead;
    printf("reloaded rv=0x%lx bindings=%lu\n", rv, m->word[MOCK_C_GetFunctionList].calls);
    if (again) dlclose(again);
    fflush(stdout);
    _exit(0);  // the driver's handle was closed above
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "proxy unloaded=1 target loaded=1\ndirect rv=0x0\nfork child status=0\n"
            "reloaded rv=0x0 bindings=2\n");
  const LogCheck check = check_log(r.log);
  EXPECT_TRUE(check.errors.empty()) << check.errors[0];
  EXPECT_TRUE(check.footer);
  EXPECT_EQ(check.halves.size(), 4u);
  EXPECT_EQ(r.files, (std::vector<std::string>{"ombrel.txt", "second.txt"}));
}

}  // namespace
