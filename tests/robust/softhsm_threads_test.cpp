// A real multi-threaded client through the proxy: threads with a session each draw random
// bytes, digest and sign on a SoftHSM2 token at the same time; the results are right and the
// log holds every call whole, in each thread's order.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "cryptoki_consts.h"
#include "driver/driver.h"
#include "robust/log_check.h"

namespace {

// Drives a SoftHSM2 token through the proxy from many threads and then judges the log they left.
// The test sets up a throwaway token, runs client() through run_fresh, and client() makes one HMAC
// key and starts threads that run session_thread(). The threads share the function list, the slot
// and the key but no session, and their failures add up in one atomic counter that client()
// prints. Afterwards the log is cut into halves, grouped by hSession and compared with kRound, so
// that table and the loop in session_thread() must change together.
const char kModule[] = "/usr/lib/softhsm/libsofthsm2.so";
constexpr CK_FLAGS kOsLockingOk = 0x2;
constexpr int kThreads = 16;
constexpr int kRounds = 200;
const char *const kRound[] = {"C_GenerateRandom", "C_DigestInit", "C_Digest", "C_SignInit",
                              "C_Sign",           "C_VerifyInit", "C_Verify"};
constexpr int kPerRound = sizeof kRound / sizeof kRound[0];

// SHA-1 of "abc".
const unsigned char kAbcSha1[20] = {0xa9, 0x99, 0x3e, 0x36, 0x47, 0x06, 0x81, 0x6a, 0xba, 0x3e,
                                    0x25, 0x71, 0x78, 0x50, 0xc2, 0x6c, 0x9c, 0xd0, 0xd8, 0x9d};

// Returns how many checks failed, 0 when all went well. A session that does not open counts as
// 1000, so the printed total cannot stay 0.
int session_thread(const CK_FUNCTION_LIST *p, CK_SLOT_ID slot, CK_OBJECT_HANDLE key) {
  CK_SESSION_HANDLE h;
  if (p->C_OpenSession(slot, CKF_SERIAL_SESSION, nullptr, nullptr, &h) != CKR_OK) return 1000;
  int wrong = 0;
  unsigned char abc[3] = {'a', 'b', 'c'};
  for (int i = 0; i < kRounds; ++i) {
    unsigned char random[32], digest[32], mac[32];
    wrong += p->C_GenerateRandom(h, random, sizeof random) != CKR_OK;
    CK_MECHANISM sha1 = {CKM_SHA_1, nullptr, 0};
    CK_ULONG len = sizeof digest;
    wrong += p->C_DigestInit(h, &sha1) != CKR_OK;
    // len goes in as the room, 32, and comes back as the digest's length. The input is fixed, so
    // state mixed up between sessions shows as a wrong digest.
    wrong += p->C_Digest(h, abc, sizeof abc, digest, &len) != CKR_OK || len != 20 ||
             memcmp(digest, kAbcSha1, 20) != 0;
    CK_MECHANISM hmac = {CKM_SHA_1_HMAC, nullptr, 0};
    wrong += p->C_SignInit(h, &hmac, key) != CKR_OK;
    // The digest left 20 in len; the next call reads it as the room in mac.
    len = sizeof mac;
    wrong += p->C_Sign(h, random, sizeof random, mac, &len) != CKR_OK || len != 20;
    wrong += p->C_VerifyInit(h, &hmac, key) != CKR_OK;
    // The MAC of random data has no known value to compare with, so the token verifies its own
    // signature, with the length C_Sign returned.
    wrong += p->C_Verify(h, random, sizeof random, mac, len) != CKR_OK;
  }
  wrong += p->C_CloseSession(h) != CKR_OK;
  return wrong;
}

int client(Proxy &p) {
  CK_C_INITIALIZE_ARGS args{};
  // With the mutex callbacks left null, this flag tells the library that several threads will call
  // it and that it may use the system's locks.
  args.flags = kOsLockingOk;
  if (p.C_Initialize(&args) != CKR_OK) return 2;
  CK_SLOT_ID slots[8];
  CK_ULONG count = 8;
  if (p.C_GetSlotList(CK_TRUE, slots, &count) != CKR_OK || count < 1) return 3;
  CK_SESSION_HANDLE main_session;
  if (p.C_OpenSession(slots[0], CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr,
                      &main_session) != CKR_OK)
    return 4;
  unsigned char pin[] = "1234";
  // Login holds for all sessions of the application on this token, so the threads do not log in
  // themselves.
  if (p.C_Login(main_session, CKU_USER, pin, 4) != CKR_OK) return 5;
  // A session key for HMAC: every session of the application may use it.
  CK_OBJECT_CLASS cls = CKO_SECRET_KEY;
  CK_KEY_TYPE type = CKK_GENERIC_SECRET;
  CK_ULONG bytes = 32;
  CK_BBOOL yes = CK_TRUE, no = CK_FALSE;
  // CKA_TOKEN is false, so the key goes away with main_session, which must stay open until the
  // threads are joined. The count 6 passed to C_GenerateKey must match this table.
  CK_ATTRIBUTE tmpl[] = {{CKA_CLASS, &cls, sizeof cls},
                         {CKA_KEY_TYPE, &type, sizeof type},
                         {CKA_VALUE_LEN, &bytes, sizeof bytes},
                         {CKA_TOKEN, &no, 1},
                         {CKA_SIGN, &yes, 1},
                         {CKA_VERIFY, &yes, 1}};
  CK_MECHANISM gen = {CKM_GENERIC_SECRET_KEY_GEN, nullptr, 0};
  CK_OBJECT_HANDLE key;
  if (p.C_GenerateKey(main_session, &gen, tmpl, 6, &key) != CKR_OK) return 6;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] { wrong += session_thread(&p, slots[0], key); });
  for (std::thread &t : threads) t.join();
  p.C_Logout(main_session);
  p.C_CloseSession(main_session);
  p.C_Finalize(nullptr);
  // Failed checks leave the exit status at 0 and show in this text; statuses 2 to 6 name the setup
  // step that failed.
  printf("wrong=%d\n", wrong.load());
  return 0;
}

TEST(SoftHsmThreads, SessionsOnManyThreadsKeepTheirRecordsWhole) {
  if (access(kModule, R_OK) != 0) GTEST_SKIP() << kModule << " is not installed";
  char base[] = "/tmp/ombrel-hsm-threads-XXXXXX";
  ASSERT_NE(mkdtemp(base), nullptr);
  const std::string conf = std::string(base) + "/softhsm2.conf";
  const std::string tokens = std::string(base) + "/tokens";
  ASSERT_EQ(mkdir(tokens.c_str(), 0700), 0);
  // The stream is a temporary: the file is closed at the end of this statement, before
  // softhsm2-util reads it.
  std::ofstream(conf) << "directories.tokendir = " << tokens
                      << "\nobjectstore.backend = file\nlog.level = ERROR\n";
  const std::string init = "SOFTHSM2_CONF=" + conf +
                           " softhsm2-util --init-token --free --label robust --so-pin 5678"
                           " --pin 1234 >/dev/null";
  ASSERT_EQ(system(init.c_str()), 0);
  Env env;
  env.vars = {{"SOFTHSM2_CONF", conf}};
  env.ombrel = kModule;
  const Outcome r = run_fresh(env, client);
  // Comes before the checks on r, so that a failing ASSERT there does not leave the token
  // directory behind.
  system(("rm -rf " + std::string(base)).c_str());
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "wrong=0\n");

  const LogCheck check = check_log(r.log);
  for (const std::string &e : check.errors) ADD_FAILURE() << e;
  EXPECT_TRUE(check.header);
  EXPECT_TRUE(check.footer);
  EXPECT_EQ(numbers_in_order(check), "");
  // Each session's calls stand in the order its thread made them, each with its second half.
  std::map<std::string, std::vector<std::string>> per_session;
  size_t firsts = 0, digests = 0;
  for (const LogHalf &h : check.halves) {
    if (!h.first) {
      if (h.rv != "CKR_OK") ADD_FAILURE() << "line " << h.line_no << ": " << h.rv;
      if (!h.lines.empty() && h.lines[0] == "*pulDigestLen = 20") {
        ++digests;
        EXPECT_EQ(h.lines, (std::vector<std::string>{"*pulDigestLen = 20",
                                                     "*pDigest = a9 99 3e 36 47 06 81 6a ..."}));
      }
      continue;
    }
    ++firsts;
    const auto session = line_value(h, "hSession");
    // C_OpenSession has a phSession line but no hSession, so it is not in a thread's list.
    if (session) per_session[*session].push_back(h.name);
  }
  EXPECT_EQ(check.halves.size(), 2 * firsts);
  // 16 threads with 200 rounds give 3200 digests.
  EXPECT_EQ(digests, static_cast<size_t>(kThreads) * kRounds);
  std::vector<std::string> thread_calls;
  for (int i = 0; i < kRounds; ++i)
    thread_calls.insert(thread_calls.end(), kRound, kRound + kPerRound);
  thread_calls.push_back("C_CloseSession");
  int threads_seen = 0;
  for (const auto &s : per_session) {
    // A thread's list has 7 * 200 + 1 = 1401 calls. A thread that lost a record is skipped here
    // too, and then threads_seen falls short of kThreads.
    if (s.second.size() != thread_calls.size()) continue;  // the main thread's session
    ++threads_seen;
    EXPECT_EQ(s.second, thread_calls) << "session " << s.first;
  }
  EXPECT_EQ(threads_seen, kThreads);
  printf("%d threads x %d calls on SoftHSM2: %zu records checked\n", kThreads,
         kRounds * kPerRound + 2, firsts);
}

}  // namespace
