// Slot, token and session functions through the mock target: each row runs in a fresh process
// that loads libombrel.so, scripts the mock, makes its calls and compares the whole log (header
// to footer) as text, together with the return value and what the target received.
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/driver.h"
#include "mock/mock.h"

namespace {

// ---- What the hooks play back (set by a row's script in the child). ----

CK_RV g_rv;
CK_INFO g_info;
CK_SLOT_INFO g_slot;
CK_TOKEN_INFO g_token;
CK_MECHANISM_INFO g_mech;
CK_SESSION_INFO g_session;
CK_ULONG g_count;                    // stored at the count or length pointer
std::vector<CK_ULONG> g_elements;    // written into the caller's list
std::vector<CK_BYTE> g_state;        // written into the caller's state buffer
CK_ULONG g_handle;                   // new session handle, slot of an event

template <typename T>
void store(T *p, const T &v) {
  // The cases with null pointers do reach the target; without this test the hook would crash in
  // place of returning g_case_rv.
  if (p != nullptr) *p = v;
}

void hook_all(MockControl *m) {
  MOCK_HOOK(m, C_GetInfo, [](CK_INFO_PTR p) { store(p, g_info); return g_rv; });
  MOCK_HOOK(m, C_GetSlotInfo, [](CK_SLOT_ID, CK_SLOT_INFO_PTR p) { store(p, g_slot); return g_rv; });
  MOCK_HOOK(m, C_GetTokenInfo, [](CK_SLOT_ID, CK_TOKEN_INFO_PTR p) { store(p, g_token); return g_rv; });
  MOCK_HOOK(m, C_GetMechanismInfo,
            [](CK_SLOT_ID, CK_MECHANISM_TYPE, CK_MECHANISM_INFO_PTR p) { store(p, g_mech); return g_rv; });
  MOCK_HOOK(m, C_GetSessionInfo,
            [](CK_SESSION_HANDLE, CK_SESSION_INFO_PTR p) { store(p, g_session); return g_rv; });
  MOCK_HOOK(m, C_GetSlotList, [](CK_BBOOL, CK_SLOT_ID_PTR list, CK_ULONG_PTR n) {
    for (size_t i = 0; list != nullptr && i < g_elements.size(); i++) list[i] = g_elements[i];
    store(n, g_count);
    return g_rv;
  });
  MOCK_HOOK(m, C_GetMechanismList, [](CK_SLOT_ID, CK_MECHANISM_TYPE_PTR list, CK_ULONG_PTR n) {
    for (size_t i = 0; list != nullptr && i < g_elements.size(); i++) list[i] = g_elements[i];
    store(n, g_count);
    return g_rv;
  });
  MOCK_HOOK(m, C_GetOperationState, [](CK_SESSION_HANDLE, CK_BYTE_PTR buf, CK_ULONG_PTR n) {
    if (buf != nullptr && !g_state.empty()) memcpy(buf, g_state.data(), g_state.size());
    store(n, g_count);
    return g_rv;
  });
  MOCK_HOOK(m, C_OpenSession, [](CK_SLOT_ID, CK_FLAGS, CK_VOID_PTR, CK_NOTIFY, CK_SESSION_HANDLE_PTR p) {
    store(p, g_handle);
    return g_rv;
  });
  MOCK_HOOK(m, C_WaitForSlotEvent, [](CK_FLAGS, CK_SLOT_ID_PTR p, CK_VOID_PTR) {
    store(p, g_handle);
    return g_rv;
  });
}

// ---- Expected texts. ----

std::string ptr(const void *p) {
  char b[32];
  snprintf(b, sizeof b, "0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
  return b;
}

// Record n: its head, the argument lines, the return-value line and the result lines.
std::string rec(int n, const char *fn, const std::string &args, const char *rv,
                const std::string &results = "") {
  return record_head(n, fn) + args + "\nRETURN VALUE: " + rv + "\n\n" + results;
}

// A fixed-width text field filled up with blanks, as tokens do: no NUL byte.
template <size_t N>
void put(CK_UTF8CHAR (&field)[N], const char *text) {
  memset(field, ' ', N);
  memcpy(field, text, strnlen(text, N));
}
template <size_t N>
std::string padded(const char *text) {
  std::string s(text, strnlen(text, N));
  return s + std::string(N - s.size(), ' ');
}

// A page that may not be read at all: PIN pointers point here.
unsigned char *unreadable() {
  // Mapped once and kept, because the same address goes into the expected text and into the call.
  // PROT_NONE makes a read of even one byte end the process with a fault.
  static void *page = mmap(nullptr, static_cast<size_t>(sysconf(_SC_PAGESIZE)), PROT_NONE,
                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return static_cast<unsigned char *>(page);
}
// The last n bytes of a readable page that an unreadable page follows: a read past them crashes.
unsigned char *before_unreadable(size_t n) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  // Two pages in one mapping, so that they are neighbours; then the second loses all access. The
  // static pair is shared by all calls, so two buffers taken from here would overlap.
  static unsigned char *two = [page] {
    void *p = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    mprotect(static_cast<unsigned char *>(p) + page, page, PROT_NONE);
    return static_cast<unsigned char *>(p);
  }();
  // For n = 32 and a page of 4096 bytes this is offset 4064: bytes 4064 to 4095 can be read, and
  // byte 4096 faults. n must not be larger than a page.
  return two + page - n;
}

// ---- One row: a fresh process, its calls, the whole log. ----

struct Row {
  const char *what;
  const char *fn;   // the function under test, for the record heads
  int word;         // its word in the target's list
  std::function<void()> script;             // in the child: what the hooks play back
  std::function<CK_RV(Proxy &)> call;       // the calls; returns the last return value
  CK_RV rv;                                 // what the application must get
  std::string records;                      // every record, heads included
  std::vector<uintptr_t> sent = {};         // when given: the target's arguments, raw
  unsigned long calls = 1;                  // calls that must reach the target's word
  const char *target = OMBREL_MOCK;
  const char *maxdatasize = "8";
};

std::string seen(CK_RV rv, unsigned long calls, const uintptr_t *args, size_t nargs) {
  std::string s = "rv=" + std::to_string(rv) + " calls=" + std::to_string(calls);
  for (size_t i = 0; i < nargs; i++) s += " " + std::to_string(args[i]);
  return s + "\n";
}

void run_rows(const std::vector<Row> &rows) {
  for (const Row &row : rows) {
    SCOPED_TRACE(std::string(row.fn) + ": " + row.what);
    Env env;
    env.ombrel = std::string(row.target) + ",ombrel.txt," + row.maxdatasize;
    const Outcome r = run_fresh(env, [&](Proxy &p) {
      MockControl *m = mock_open(row.target);
      if (m == nullptr) return 3;
      g_rv = CKR_OK;
      hook_all(m);
      if (row.script) row.script();
      const CK_RV rv = row.call(p);
      const MockWord &w = m->word[row.word];
      printf("%s", seen(rv, w.calls, w.args, row.sent.size()).c_str());
      return 0;
    });
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, seen(row.rv, row.calls, row.sent.data(), row.sent.size()));
    EXPECT_EQ(normalize(r.log), header(row.target, row.maxdatasize) + row.records + kFooter);
  }
}

// ---- General, slot and token functions. ----

TEST(SlotSession, GetInfo) {
  CK_INFO info{};
  CK_INFO filled{};
  filled.cryptokiVersion = {2, 40};
  put(filled.manufacturerID, "Mock Maker");
  filled.flags = 0;
  put(filled.libraryDescription, "Library text of all 32 bytes ...");
  filled.libraryVersion = {1, 5};
  const std::string args = "pInfo = " + ptr(&info) + "\n";
  const std::string results = "CK_INFO:\n"
                              "cryptokiVersion = 2.4\n"
                              "manufacturerID = '" + padded<32>("Mock Maker") + "'\n"
                              "flags = 0x0\n"
                              "libraryDescription = 'Library text of all 32 bytes ...'\n"
                              "libraryVersion = 1.05\n";
  const auto fill = [=] { g_info = filled; };
  run_rows({
      {"filled record", "C_GetInfo", MOCK_C_GetInfo, fill, [&](Proxy &p) { return p.C_GetInfo(&info); },
       CKR_OK, rec(1, "C_GetInfo", args, "CKR_OK", results)},
      {"failure prints no record", "C_GetInfo", MOCK_C_GetInfo,
       [=] { g_info = filled; g_rv = CKR_FUNCTION_FAILED; },
       [&](Proxy &p) { return p.C_GetInfo(&info); }, CKR_FUNCTION_FAILED,
       rec(1, "C_GetInfo", args, "CKR_FUNCTION_FAILED")},
      {"null record", "C_GetInfo", MOCK_C_GetInfo, fill, [](Proxy &p) { return p.C_GetInfo(nullptr); },
       CKR_OK, rec(1, "C_GetInfo", "pInfo = 0x0\n", "CKR_OK", "CK_INFO:\nNULL\n"), {0}},
  });
}

TEST(SlotSession, GetSlotList) {
  CK_SLOT_ID four[4]{};
  CK_SLOT_ID one[1]{};  // exactly the room offered: a read past it is a fault
  CK_ULONG count{};
  const auto list = [](CK_ULONG stored, std::vector<CK_ULONG> elements, CK_RV rv = CKR_OK) {
    return [=] { g_count = stored; g_elements = elements; g_rv = rv; };
  };
  const std::string p4 = "pSlotList = " + ptr(four) + "\n";
  run_rows({
      {"room 4, two slots", "C_GetSlotList", MOCK_C_GetSlotList, list(2, {1, 0x80000000UL}),
       [&](Proxy &p) { count = 4; return p.C_GetSlotList(CK_TRUE, four, &count); }, CKR_OK,
       rec(1, "C_GetSlotList", "tokenPresent = 1\n" + p4 + "*pulCount = 4\n", "CKR_OK",
           "*pulCount = 2\npSlotList[0] = 1\npSlotList[1] = -2147483648\n")},
      {"size query", "C_GetSlotList", MOCK_C_GetSlotList, list(2, {}),
       [&](Proxy &p) { count = 0; return p.C_GetSlotList(CK_FALSE, nullptr, &count); }, CKR_OK,
       rec(1, "C_GetSlotList", "tokenPresent = 0\npSlotList = 0x0\n*pulCount = 0\n", "CKR_OK",
           "*pulCount = 2\n")},
      {"target reports more than the room", "C_GetSlotList", MOCK_C_GetSlotList, list(3, {7}),
       [&](Proxy &p) { count = 1; return p.C_GetSlotList(7, one, &count); }, CKR_OK,
       rec(1, "C_GetSlotList", "tokenPresent = 7\npSlotList = " + ptr(one) + "\n*pulCount = 1\n",
           "CKR_OK", "*pulCount = 3\npSlotList[0] = 7\n")},
      {"buffer too small prints no count", "C_GetSlotList", MOCK_C_GetSlotList,
       list(9, {}, CKR_BUFFER_TOO_SMALL),
       [&](Proxy &p) { count = 4; return p.C_GetSlotList(CK_TRUE, four, &count); },
       CKR_BUFFER_TOO_SMALL,
       rec(1, "C_GetSlotList", "tokenPresent = 1\n" + p4 + "*pulCount = 4\n", "CKR_BUFFER_TOO_SMALL")},
      {"null count", "C_GetSlotList", MOCK_C_GetSlotList, list(2, {1, 2}),
       [&](Proxy &p) { return p.C_GetSlotList(CK_TRUE, four, nullptr); }, CKR_OK,
       rec(1, "C_GetSlotList", "tokenPresent = 1\n" + p4 + "*pulCount = NULL\n", "CKR_OK",
           "*pulCount = NULL\n"),
       {1, reinterpret_cast<uintptr_t>(four), 0}},
  });
}

TEST(SlotSession, GetSlotInfo) {
  CK_SLOT_INFO info{};
  CK_SLOT_INFO filled{};
  put(filled.slotDescription, "Mock slot");
  memset(filled.manufacturerID, 'X', sizeof filled.manufacturerID);
  memcpy(filled.manufacturerID, "Mock\0", 5);  // a NUL ends the text early
  filled.flags = 0x17;                         // 0x10 has no name
  filled.hardwareVersion = {1, 2};
  filled.firmwareVersion = {0, 0};
  const std::string args = "slotID = -2147483647\npInfo = " + ptr(&info) + "\n";
  run_rows({
      {"filled record", "C_GetSlotInfo", MOCK_C_GetSlotInfo, [=] { g_slot = filled; },
       [&](Proxy &p) { return p.C_GetSlotInfo(0x80000001UL, &info); }, CKR_OK,
       rec(1, "C_GetSlotInfo", args, "CKR_OK",
           "CK_SLOT_INFO:\n"
           "slotDescription = '" + padded<64>("Mock slot") + "'\n"
           "manufacturerID = 'Mock'\n"
           "flags = 0x17   ( CKF_TOKEN_PRESENT CKF_REMOVABLE_DEVICE CKF_HW_SLOT )\n"
           "hardwareVersion = 1.02\n"
           "firmwareVersion = 0.0\n")},
      {"failure prints no record", "C_GetSlotInfo", MOCK_C_GetSlotInfo,
       [=] { g_slot = filled; g_rv = CKR_SLOT_ID_INVALID; },
       [&](Proxy &p) { return p.C_GetSlotInfo(0x80000001UL, &info); }, CKR_SLOT_ID_INVALID,
       rec(1, "C_GetSlotInfo", args, "CKR_SLOT_ID_INVALID")},
      {"null record", "C_GetSlotInfo", MOCK_C_GetSlotInfo, [=] { g_slot = filled; },
       [](Proxy &p) { return p.C_GetSlotInfo(3, nullptr); }, CKR_OK,
       rec(1, "C_GetSlotInfo", "slotID = 3\npInfo = 0x0\n", "CKR_OK", "CK_SLOT_INFO:\nNULL\n"),
       {3, 0}},
  });
}

TEST(SlotSession, GetTokenInfo) {
  CK_TOKEN_INFO info{};
  CK_TOKEN_INFO plain{};
  memcpy(plain.label, "Label of exactly thirty-two char", 32);  // no NUL, the next field follows
  put(plain.manufacturerID, "Mock Maker");
  put(plain.model, "Model");
  memcpy(plain.serialNumber, "0123456789ABCDEF", 16);
  plain.flags = 0x140D;  // 0x1000 has no name
  plain.ulMaxSessionCount = 0;
  plain.ulSessionCount = ~0UL;
  plain.ulMaxRwSessionCount = ~0UL;
  plain.ulRwSessionCount = 3;
  plain.ulMaxPinLen = ~0UL;
  plain.ulMinPinLen = 4;
  plain.ulTotalPublicMemory = 0x80000000UL;
  plain.ulFreePublicMemory = ~0UL;
  plain.ulTotalPrivateMemory = 0xFFFFFFFEUL;
  plain.ulFreePrivateMemory = 0;
  plain.hardwareVersion = {2, 255};
  plain.firmwareVersion = {10, 1};
  memcpy(plain.utcTime, "NOT A TIME AT AL", 16);
  CK_TOKEN_INFO clock = plain;
  clock.flags = CKF_CLOCK_ON_TOKEN;
  clock.ulMaxSessionCount = 16;
  memcpy(clock.utcTime, "2026122218065700", 16);

  const std::string fields1 =
      "CK_TOKEN_INFO:\n"
      "label = 'Label of exactly thirty-two char'\n"
      "manufacturerID = '" + padded<32>("Mock Maker") + "'\n"
      "model = '" + padded<16>("Model") + "'\n"
      "serialNumber = '0123456789ABCDEF'\n";
  const std::string fields2 =
      "ulSessionCount = CK_UNAVAILABLE_INFORMATION\n"
      "ulMaxRwSessionCount = CK_UNAVAILABLE_INFORMATION\n"
      "ulRwSessionCount = 3\n"
      "ulMaxPinLen = -1\n"
      "ulMinPinLen = 4\n"
      "ulTotalPublicMemory = -2147483648\n"
      "ulFreePublicMemory = CK_UNAVAILABLE_INFORMATION\n"
      "ulTotalPrivateMemory = -2\n"
      "ulFreePrivateMemory = 0\n"
      "hardwareVersion = 2.255\n"
      "firmwareVersion = 10.01\n";
  const std::string without_clock =
      fields1 +
      "flags = 0x140d   ( CKF_RNG CKF_LOGIN_REQUIRED CKF_USER_PIN_INITIALIZED CKF_TOKEN_INITIALIZED )\n"
      "ulMaxSessionCount = CK_EFFECTIVELY_INFINITE\n" + fields2;
  const std::string with_clock = fields1 + "flags = 0x40   ( CKF_CLOCK_ON_TOKEN )\n"
                                 "ulMaxSessionCount = 16\n" + fields2 +
                                 "utcTime = '2026122218065700'\n";
  // The table's own guard: the title and 17 fields, and the time as the 19th line.
  ASSERT_EQ(std::count(without_clock.begin(), without_clock.end(), '\n'), 18);
  ASSERT_EQ(std::count(with_clock.begin(), with_clock.end(), '\n'), 19);

  const std::string args = "slotID = 1\npInfo = " + ptr(&info) + "\n";
  run_rows({
      {"no clock: 18 result lines", "C_GetTokenInfo", MOCK_C_GetTokenInfo, [=] { g_token = plain; },
       [&](Proxy &p) { return p.C_GetTokenInfo(1, &info); }, CKR_OK,
       rec(1, "C_GetTokenInfo", args, "CKR_OK", without_clock)},
      {"clock: 19 result lines, the time last", "C_GetTokenInfo", MOCK_C_GetTokenInfo,
       [=] { g_token = clock; }, [&](Proxy &p) { return p.C_GetTokenInfo(1, &info); }, CKR_OK,
       rec(1, "C_GetTokenInfo", args, "CKR_OK", with_clock)},
      {"failure prints no record", "C_GetTokenInfo", MOCK_C_GetTokenInfo,
       [=] { g_token = clock; g_rv = CKR_TOKEN_NOT_PRESENT; },
       [&](Proxy &p) { return p.C_GetTokenInfo(1, &info); }, CKR_TOKEN_NOT_PRESENT,
       rec(1, "C_GetTokenInfo", args, "CKR_TOKEN_NOT_PRESENT")},
      {"null record", "C_GetTokenInfo", MOCK_C_GetTokenInfo, [=] { g_token = clock; },
       [](Proxy &p) { return p.C_GetTokenInfo(0xFFFFFFFFUL, nullptr); }, CKR_OK,
       rec(1, "C_GetTokenInfo", "slotID = -1\npInfo = 0x0\n", "CKR_OK", "CK_TOKEN_INFO:\nNULL\n"),
       {0xFFFFFFFFUL, 0}},
  });
}

TEST(SlotSession, GetMechanismList) {
  CK_MECHANISM_TYPE five[5]{};
  CK_MECHANISM_TYPE two[2]{};  // exactly the room offered
  CK_ULONG count{};
  const auto list = [](CK_ULONG stored, std::vector<CK_ULONG> elements, CK_RV rv = CKR_OK) {
    return [=] { g_count = stored; g_elements = elements; g_rv = rv; };
  };
  const std::string p5 = "pMechanismList = " + ptr(five) + "\n";
  run_rows({
      {"named, unnamed and vendor types; no slot line", "C_GetMechanismList", MOCK_C_GetMechanismList,
       list(4, {CKM_RSA_PKCS, 0x1050, 0x999, 0x80001234UL}),
       [&](Proxy &p) { count = 5; return p.C_GetMechanismList(7, five, &count); }, CKR_OK,
       rec(1, "C_GetMechanismList", p5 + "*pulCount = 5\n", "CKR_OK",
           "*pulCount = 4\n"
           "pMechanismList[0] = CKM_RSA_PKCS\n"
           "pMechanismList[1] = CKM_MAYFLY_KEY_PAIR_GEN\n"
           "pMechanismList[2] = CKM_UNKNOWN (0x999)\n"
           "pMechanismList[3] = CKM_VENDOR_DEFINED (0x80001234)\n")},
      {"count 0", "C_GetMechanismList", MOCK_C_GetMechanismList, list(0, {}),
       [&](Proxy &p) { count = 5; return p.C_GetMechanismList(7, five, &count); }, CKR_OK,
       rec(1, "C_GetMechanismList", p5 + "*pulCount = 5\n", "CKR_OK", "*pulCount = 0\n")},
      {"size query", "C_GetMechanismList", MOCK_C_GetMechanismList, list(4, {}),
       [&](Proxy &p) { count = 0; return p.C_GetMechanismList(7, nullptr, &count); }, CKR_OK,
       rec(1, "C_GetMechanismList", "pMechanismList = 0x0\n*pulCount = 0\n", "CKR_OK",
           "*pulCount = 4\n")},
      {"target reports more than the room", "C_GetMechanismList", MOCK_C_GetMechanismList,
       list(6, {CKM_SHA_1, CKM_MD5}),
       [&](Proxy &p) { count = 2; return p.C_GetMechanismList(7, two, &count); }, CKR_OK,
       rec(1, "C_GetMechanismList", "pMechanismList = " + ptr(two) + "\n*pulCount = 2\n", "CKR_OK",
           "*pulCount = 6\npMechanismList[0] = CKM_SHA_1\npMechanismList[1] = CKM_MD5\n")},
      {"buffer too small prints no count", "C_GetMechanismList", MOCK_C_GetMechanismList,
       list(9, {}, CKR_BUFFER_TOO_SMALL),
       [&](Proxy &p) { count = 5; return p.C_GetMechanismList(7, five, &count); }, CKR_BUFFER_TOO_SMALL,
       rec(1, "C_GetMechanismList", p5 + "*pulCount = 5\n", "CKR_BUFFER_TOO_SMALL")},
      {"null count", "C_GetMechanismList", MOCK_C_GetMechanismList, list(4, {CKM_MD5}),
       [&](Proxy &p) { return p.C_GetMechanismList(7, five, nullptr); }, CKR_OK,
       rec(1, "C_GetMechanismList", p5 + "*pulCount = NULL\n", "CKR_OK", "*pulCount = NULL\n"),
       {7, reinterpret_cast<uintptr_t>(five), 0}},
  });
}

TEST(SlotSession, GetMechanismInfo) {
  CK_MECHANISM_INFO info{};
  CK_MECHANISM_INFO filled{8, 0xFFFFFFFFUL, 0x80000303UL};  // 0x2 has no name
  const std::string args = "type = CKM_DES_CBC\npInfo = " + ptr(&info) + "\n";
  run_rows({
      {"filled record; no slot line", "C_GetMechanismInfo", MOCK_C_GetMechanismInfo,
       [=] { g_mech = filled; }, [&](Proxy &p) { return p.C_GetMechanismInfo(9, CKM_DES_CBC, &info); },
       CKR_OK,
       rec(1, "C_GetMechanismInfo", args, "CKR_OK",
           "CK_MECHANISM_INFO:\nulMinKeySize = 8\nulMaxKeySize = -1\n"
           "flags = 0x80000303   ( CKF_HW CKF_ENCRYPT CKF_DECRYPT CKF_EXTENSION )\n")},
      {"unnamed type, failure", "C_GetMechanismInfo", MOCK_C_GetMechanismInfo,
       [=] { g_mech = filled; g_rv = CKR_MECHANISM_INVALID; },
       [&](Proxy &p) { return p.C_GetMechanismInfo(9, 0x999, &info); }, CKR_MECHANISM_INVALID,
       rec(1, "C_GetMechanismInfo", "type = CKM_UNKNOWN (0x999)\npInfo = " + ptr(&info) + "\n",
           "CKR_MECHANISM_INVALID")},
      {"null record", "C_GetMechanismInfo", MOCK_C_GetMechanismInfo, [=] { g_mech = filled; },
       [](Proxy &p) { return p.C_GetMechanismInfo(9, CKM_DES_CBC, nullptr); }, CKR_OK,
       rec(1, "C_GetMechanismInfo", "type = CKM_DES_CBC\npInfo = 0x0\n", "CKR_OK",
           "CK_MECHANISM_INFO:\nNULL\n"),
       {9, CKM_DES_CBC, 0}},
  });
}

// ---- PINs: the bytes are never read, the mask never depends on the length but for 0. ----

const CK_ULONG kPinLengths[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 0xFFFFFFFFUL};
std::string mask(CK_ULONG len) { return len == 0 ? "" : "***"; }
std::string num(CK_ULONG v) { return std::to_string(static_cast<long long>(static_cast<int32_t>(v))); }

TEST(SlotSession, InitToken) {
  unsigned char *pin = unreadable();
  unsigned char *label = before_unreadable(32);
  memcpy(label, "Label of exactly thirty-two char", 32);
  CK_UTF8CHAR short_label[32] = "tok\0garbage";
  std::string masks;
  int n = 0;
  for (CK_ULONG len : kPinLengths)
    masks += rec(++n, "C_InitToken",
                 "slotID = 1\npPin = " + ptr(pin) + ", ulPinLen = " + num(len) + ", *pPin = '" +
                     mask(len) + "'\n*pLabel = 'Label of exactly thirty-two char'\n",
                 "CKR_OK");
  const std::string pin8 = "pPin = " + ptr(pin) + ", ulPinLen = 8, *pPin = '***'\n";
  run_rows({
      {"masks for every length; 32-byte label at the end of readable memory", "C_InitToken",
       MOCK_C_InitToken, nullptr,
       [&](Proxy &p) {
         CK_RV rv = CKR_OK;
         for (CK_ULONG len : kPinLengths) rv = p.C_InitToken(1, pin, len, label);
         return rv;
       },
       CKR_OK, masks, {}, std::size(kPinLengths)},
      {"label ends at its NUL; failure", "C_InitToken", MOCK_C_InitToken,
       [] { mock_find(OMBREL_MOCK)->word[MOCK_C_InitToken].rv = CKR_PIN_INCORRECT; },
       [&](Proxy &p) { return p.C_InitToken(0x80000000UL, pin, 8, short_label); },
       CKR_PIN_INCORRECT,
       rec(1, "C_InitToken", "slotID = -2147483648\n" + pin8 + "*pLabel = 'tok'\n", "CKR_PIN_INCORRECT")},
      {"null label", "C_InitToken", MOCK_C_InitToken, nullptr,
       [&](Proxy &p) { return p.C_InitToken(2, pin, 8, nullptr); }, CKR_OK,
       rec(1, "C_InitToken", "slotID = 2\n" + pin8 + "*pLabel = NULL\n", "CKR_OK"),
       {2, reinterpret_cast<uintptr_t>(pin), 8, 0}},
  });
}

TEST(SlotSession, InitPinAndSetPin) {
  unsigned char *pin = unreadable();
  std::string init, set;
  int n = 0;
  for (CK_ULONG len : kPinLengths) {
    ++n;
    init += rec(n, "C_InitPIN",
                "hSession = -1\npPin = " + ptr(pin) + ", ulPinLen = " + num(len) + ", PIN = '" +
                    mask(len) + "'\n",
                "CKR_OK");
    // The old and the new PIN each take the mask of their own length.
    set += rec(n, "C_SetPIN",
               "hSession = 5\npOldPin = " + ptr(pin) + ", ulOldLen = 8, *pOldPin = '***'\n"
               "pNewPin = " + ptr(pin + 1) + ", ulNewLen = " + num(len) + ", *pNewPin = '" +
                   mask(len) + "'\n",
               "CKR_OK");
  }
  run_rows({
      {"masks for every length", "C_InitPIN", MOCK_C_InitPIN, nullptr,
       [&](Proxy &p) {
         CK_RV rv = CKR_OK;
         for (CK_ULONG len : kPinLengths) rv = p.C_InitPIN(0xFFFFFFFFUL, pin, len);
         return rv;
       },
       CKR_OK, init, {}, std::size(kPinLengths)},
      {"masks for every new length", "C_SetPIN", MOCK_C_SetPIN, nullptr,
       [&](Proxy &p) {
         CK_RV rv = CKR_OK;
         for (CK_ULONG len : kPinLengths) rv = p.C_SetPIN(5, pin, 8, pin + 1, len);
         return rv;
       },
       CKR_OK, set, {}, std::size(kPinLengths)},
      {"old length 0, new length 6", "C_SetPIN", MOCK_C_SetPIN, nullptr,
       [&](Proxy &p) { return p.C_SetPIN(5, pin, 0, pin + 8, 6); }, CKR_OK,
       rec(1, "C_SetPIN",
           "hSession = 5\npOldPin = " + ptr(pin) + ", ulOldLen = 0, *pOldPin = ''\n"
           "pNewPin = " + ptr(pin + 8) + ", ulNewLen = 6, *pNewPin = '***'\n",
           "CKR_OK"),
       {5, reinterpret_cast<uintptr_t>(pin), 0, reinterpret_cast<uintptr_t>(pin + 8), 6}},
  });
}

TEST(SlotSession, WaitForSlotEvent) {
  CK_SLOT_ID slot{};
  int reserved{};
  const std::string ps = "pSlot = " + ptr(&slot) + "\n";
  const auto event = [](CK_ULONG at, CK_RV rv) { return [=] { g_handle = at; g_rv = rv; }; };
  run_rows({
      {"2.0 list: answered without the target", "C_WaitForSlotEvent", MOCK_C_WaitForSlotEvent,
       event(4, CKR_OK), [&](Proxy &p) { return p.C_WaitForSlotEvent(CKF_DONT_BLOCK, &slot, nullptr); },
       CKR_FUNCTION_NOT_SUPPORTED,
       rec(1, "C_WaitForSlotEvent", "flags = 0x1   ( CKF_DONT_BLOCK )\n" + ps + "pReserved = 0x0\n",
           "CKR_FUNCTION_NOT_SUPPORTED"),
       {}, 0, OMBREL_MOCK_V20},
      {"2.10 list: the target's event", "C_WaitForSlotEvent", MOCK_C_WaitForSlotEvent,
       event(0xFFFFFFFFUL, CKR_OK), [&](Proxy &p) { return p.C_WaitForSlotEvent(0x3, &slot, &reserved); },
       CKR_OK,
       rec(1, "C_WaitForSlotEvent",
           "flags = 0x3   ( CKF_DONT_BLOCK )\n" + ps + "pReserved = " + ptr(&reserved) + "\n",
           "CKR_OK", "*pSlot = -1\n"),
       {3, reinterpret_cast<uintptr_t>(&slot), reinterpret_cast<uintptr_t>(&reserved)}},
      {"no event: no slot line", "C_WaitForSlotEvent", MOCK_C_WaitForSlotEvent, event(4, CKR_NO_EVENT),
       [&](Proxy &p) { return p.C_WaitForSlotEvent(CKF_DONT_BLOCK, &slot, nullptr); }, CKR_NO_EVENT,
       rec(1, "C_WaitForSlotEvent", "flags = 0x1   ( CKF_DONT_BLOCK )\n" + ps + "pReserved = 0x0\n",
           "CKR_NO_EVENT")},
      {"null slot", "C_WaitForSlotEvent", MOCK_C_WaitForSlotEvent, event(4, CKR_OK),
       [](Proxy &p) { return p.C_WaitForSlotEvent(0, nullptr, nullptr); }, CKR_OK,
       rec(1, "C_WaitForSlotEvent", "flags = 0x0\npSlot = 0x0\npReserved = 0x0\n", "CKR_OK",
           "*pSlot = NULL\n"),
       {0, 0, 0}},
  });
}

// ---- Session functions. ----

CK_RV never_called(CK_SESSION_HANDLE, CK_NOTIFICATION, CK_VOID_PTR) { _exit(66); }

TEST(SlotSession, OpenSession) {
  CK_SESSION_HANDLE h{};
  int app{};
  const CK_NOTIFY notify = never_called;
  const std::string tail = "pApplication = " + ptr(&app) + "\nNotify = " +
                           ptr(reinterpret_cast<void *>(notify)) + "\nphSession = " + ptr(&h) + "\n";
  const auto opened = [](CK_ULONG handle, CK_RV rv) { return [=] { g_handle = handle; g_rv = rv; }; };
  run_rows({
      {"new handle with bit 31; callback passed on as it came", "C_OpenSession", MOCK_C_OpenSession,
       opened(0x80000000UL, CKR_OK),
       [&](Proxy &p) { return p.C_OpenSession(1, CKF_RW_SESSION | CKF_SERIAL_SESSION, &app, notify, &h); },
       CKR_OK,
       rec(1, "C_OpenSession",
           "slotID = 1\nflags = 0x6   ( CKF_RW_SESSION CKF_SERIAL_SESSION )\n" + tail, "CKR_OK",
           "*phSession = -2147483648\n"),
       {1, 6, reinterpret_cast<uintptr_t>(&app), reinterpret_cast<uintptr_t>(notify),
        reinterpret_cast<uintptr_t>(&h)}},
      {"flags 0, failure prints no handle", "C_OpenSession", MOCK_C_OpenSession,
       opened(9, CKR_SLOT_ID_INVALID), [&](Proxy &p) { return p.C_OpenSession(1, 0, &app, notify, &h); },
       CKR_SLOT_ID_INVALID, rec(1, "C_OpenSession", "slotID = 1\nflags = 0x0\n" + tail, "CKR_SLOT_ID_INVALID")},
      {"unnamed flag bit, null handle pointer", "C_OpenSession", MOCK_C_OpenSession, opened(9, CKR_OK),
       [](Proxy &p) { return p.C_OpenSession(2, 0x104, nullptr, nullptr, nullptr); }, CKR_OK,
       rec(1, "C_OpenSession",
           "slotID = 2\nflags = 0x104   ( CKF_SERIAL_SESSION )\npApplication = 0x0\nNotify = 0x0\n"
           "phSession = 0x0\n",
           "CKR_OK", "*phSession = NULL\n"),
       {2, 0x104, 0, 0, 0}},
  });
}

TEST(SlotSession, OneHandleFunctions) {
  struct Fn {
    const char *fn;
    int word;
    const char *title;
    CK_RV (*call)(Proxy &, CK_ULONG);
  };
  const Fn fns[] = {
      {"C_CloseSession", MOCK_C_CloseSession, "hSession = ",
       [](Proxy &p, CK_ULONG v) { return p.C_CloseSession(v); }},
      {"C_CloseAllSessions", MOCK_C_CloseAllSessions, "slotID = ",
       [](Proxy &p, CK_ULONG v) { return p.C_CloseAllSessions(v); }},
      {"C_Logout", MOCK_C_Logout, "hSession = ", [](Proxy &p, CK_ULONG v) { return p.C_Logout(v); }},
      {"C_GetFunctionStatus", MOCK_C_GetFunctionStatus, "hSession = ",
       [](Proxy &p, CK_ULONG v) { return p.C_GetFunctionStatus(v); }},
      {"C_CancelFunction", MOCK_C_CancelFunction, "hSession = ",
       [](Proxy &p, CK_ULONG v) { return p.C_CancelFunction(v); }},
  };
  std::vector<Row> rows;
  for (const Fn &f : fns) {
    rows.push_back({"bit 31 prints negative", f.fn, f.word, nullptr,
                    [f](Proxy &p) { return f.call(p, 0x80000000UL); }, CKR_OK,
                    rec(1, f.fn, std::string(f.title) + "-2147483648\n", "CKR_OK"), {0x80000000UL}});
    // Nothing follows the return value, whatever the target answers.
    rows.push_back({"an error", f.fn, f.word,
                    [w = f.word] { mock_find(OMBREL_MOCK)->word[w].rv = CKR_FUNCTION_NOT_PARALLEL; },
                    [f](Proxy &p) { return f.call(p, 0xFFFFFFFFUL); }, CKR_FUNCTION_NOT_PARALLEL,
                    rec(1, f.fn, std::string(f.title) + "-1\n", "CKR_FUNCTION_NOT_PARALLEL")});
  }
  run_rows(rows);
}

TEST(SlotSession, GetSessionInfo) {
  CK_SESSION_INFO info{};
  const CK_SESSION_INFO named{2, CKS_RW_USER_FUNCTIONS, CKF_RW_SESSION | CKF_SERIAL_SESSION, 0xFFFFFFFFUL};
  const CK_SESSION_INFO unnamed{0x80000000UL, 7, 0x100, 0};
  const std::string args = "hSession = -2147483648\npInfo = " + ptr(&info) + "\n";
  const auto call = [&](Proxy &p) { return p.C_GetSessionInfo(0x80000000UL, &info); };
  run_rows({
      {"five result lines", "C_GetSessionInfo", MOCK_C_GetSessionInfo, [=] { g_session = named; }, call,
       CKR_OK,
       rec(1, "C_GetSessionInfo", args, "CKR_OK",
           "CK_SESSION_INFO:\nslotID = 2\nstate = CKS_RW_USER_FUNCTIONS\n"
           "flags = 0x6   ( CKF_RW_SESSION CKF_SERIAL_SESSION )\nulDeviceError = -1\n")},
      {"unnamed state and flag", "C_GetSessionInfo", MOCK_C_GetSessionInfo, [=] { g_session = unnamed; },
       call, CKR_OK,
       rec(1, "C_GetSessionInfo", args, "CKR_OK",
           "CK_SESSION_INFO:\nslotID = -2147483648\nstate = CKS_UNKNOWN (0x7)\nflags = 0x100   ( )\n"
           "ulDeviceError = 0\n")},
      {"failure prints no record", "C_GetSessionInfo", MOCK_C_GetSessionInfo,
       [=] { g_session = named; g_rv = CKR_SESSION_HANDLE_INVALID; }, call, CKR_SESSION_HANDLE_INVALID,
       rec(1, "C_GetSessionInfo", args, "CKR_SESSION_HANDLE_INVALID")},
      {"null record", "C_GetSessionInfo", MOCK_C_GetSessionInfo, [=] { g_session = named; },
       [](Proxy &p) { return p.C_GetSessionInfo(1, nullptr); }, CKR_OK,
       rec(1, "C_GetSessionInfo", "hSession = 1\npInfo = 0x0\n", "CKR_OK", "CK_SESSION_INFO:\nNULL\n"),
       {1, 0}},
  });
}

TEST(SlotSession, GetOperationState) {
  CK_BYTE buf[32]{};
  CK_BYTE four[4]{};  // exactly the room offered
  CK_ULONG len{};
  const auto state = [](CK_ULONG stored, std::vector<CK_BYTE> bytes, CK_RV rv = CKR_OK) {
    return [=] { g_count = stored; g_state = bytes; g_rv = rv; };
  };
  const std::string args32 = "hSession = 1\npOperationState = " + ptr(buf) + "\n*pulOperationStateLen = 32\n";
  run_rows({
      {"length query: no dump", "C_GetOperationState", MOCK_C_GetOperationState, state(20, {}),
       [&](Proxy &p) { len = 0; return p.C_GetOperationState(1, nullptr, &len); }, CKR_OK,
       rec(1, "C_GetOperationState", "hSession = 1\npOperationState = 0x0\n*pulOperationStateLen = 0\n",
           "CKR_OK", "*pulOperationStateLen = 20\n")},
      {"state longer than maxdatasize", "C_GetOperationState", MOCK_C_GetOperationState,
       state(12, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}),
       [&](Proxy &p) { len = 32; return p.C_GetOperationState(1, buf, &len); }, CKR_OK,
       rec(1, "C_GetOperationState", args32, "CKR_OK",
           "*pulOperationStateLen = 12\n*pOperationState = 00 01 02 03 04 05 06 07 ...\n")},
      {"buffer too small: nothing after the return value", "C_GetOperationState",
       MOCK_C_GetOperationState, state(40, {}, CKR_BUFFER_TOO_SMALL),
       [&](Proxy &p) { len = 32; return p.C_GetOperationState(1, buf, &len); }, CKR_BUFFER_TOO_SMALL,
       rec(1, "C_GetOperationState", args32, "CKR_BUFFER_TOO_SMALL")},
      {"target reports more than the room: the dump stays in the buffer", "C_GetOperationState",
       MOCK_C_GetOperationState, state(10, {0xaa, 0xbb, 0xcc, 0xdd}),
       [&](Proxy &p) { len = 4; return p.C_GetOperationState(1, four, &len); }, CKR_OK,
       rec(1, "C_GetOperationState",
           "hSession = 1\npOperationState = " + ptr(four) + "\n*pulOperationStateLen = 4\n", "CKR_OK",
           "*pulOperationStateLen = 10\n*pOperationState = aa bb cc dd \n"),
       {}, 1, OMBREL_MOCK, "-1"},
      {"null length", "C_GetOperationState", MOCK_C_GetOperationState, state(4, {1, 2, 3, 4}),
       [&](Proxy &p) { return p.C_GetOperationState(1, buf, nullptr); }, CKR_OK,
       rec(1, "C_GetOperationState",
           "hSession = 1\npOperationState = " + ptr(buf) + "\n*pulOperationStateLen = NULL\n", "CKR_OK",
           "*pulOperationStateLen = NULL\n"),
       {1, reinterpret_cast<uintptr_t>(buf), 0}},
  });
}

TEST(SlotSession, SetOperationState) {
  CK_BYTE st[12] = {0xa0, 0xa1, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xab};
  run_rows({
      {"state longer than maxdatasize, keys with bit 31", "C_SetOperationState", MOCK_C_SetOperationState,
       nullptr, [&](Proxy &p) { return p.C_SetOperationState(1, st, 12, 0x80000000UL, 0xFFFFFFFFUL); },
       CKR_OK,
       rec(1, "C_SetOperationState",
           "hSession = 1\npOperationState = " + ptr(st) + "\nulOperationStateLen = 12\n"
           "*pOperationState = a0 a1 a2 a3 a4 a5 a6 a7 ...\n"
           "hEncryptionKey = -2147483648\nhAuthenticationKey = -1\n",
           "CKR_OK")},
      {"null state: the key lines follow the length", "C_SetOperationState", MOCK_C_SetOperationState,
       [] { mock_find(OMBREL_MOCK)->word[MOCK_C_SetOperationState].rv = CKR_SAVED_STATE_INVALID; },
       [](Proxy &p) { return p.C_SetOperationState(1, nullptr, 5, 0, 0); }, CKR_SAVED_STATE_INVALID,
       rec(1, "C_SetOperationState",
           "hSession = 1\npOperationState = 0x0\nulOperationStateLen = 5\nhEncryptionKey = 0\n"
           "hAuthenticationKey = 0\n",
           "CKR_SAVED_STATE_INVALID"),
       {1, 0, 5, 0, 0}},
  });
}

TEST(SlotSession, Login) {
  unsigned char *pin = unreadable();
  std::string masks;
  int n = 0;
  for (CK_ULONG len : kPinLengths)
    masks += rec(++n, "C_Login",
                 "hSession = -1\nuserType = CKU_USER\npPin = " + ptr(pin) + ", ulPinLen = " + num(len) +
                     ", *pPin = '" + mask(len) + "'\n",
                 "CKR_OK");
  const std::string pin8 = "pPin = " + ptr(pin) + ", ulPinLen = 8, *pPin = '***'\n";
  const auto fails = [] { mock_find(OMBREL_MOCK)->word[MOCK_C_Login].rv = CKR_PIN_INCORRECT; };
  run_rows({
      {"masks for every length", "C_Login", MOCK_C_Login, nullptr,
       [&](Proxy &p) {
         CK_RV rv = CKR_OK;
         for (CK_ULONG len : kPinLengths) rv = p.C_Login(0xFFFFFFFFUL, CKU_USER, pin, len);
         return rv;
       },
       CKR_OK, masks, {}, std::size(kPinLengths)},
      {"security officer, failure", "C_Login", MOCK_C_Login, fails,
       [&](Proxy &p) { return p.C_Login(1, CKU_SO, pin, 8); }, CKR_PIN_INCORRECT,
       rec(1, "C_Login", "hSession = 1\nuserType = CKU_SO\n" + pin8, "CKR_PIN_INCORRECT"),
       {1, CKU_SO, reinterpret_cast<uintptr_t>(pin), 8}},
      {"unnamed user type", "C_Login", MOCK_C_Login, nullptr,
       [&](Proxy &p) { return p.C_Login(1, 2, pin, 8); }, CKR_OK,
       rec(1, "C_Login", "hSession = 1\nuserType = CKU_UNKNOWN (0x2)\n" + pin8, "CKR_OK")},
      {"vendor user type", "C_Login", MOCK_C_Login, nullptr,
       [&](Proxy &p) { return p.C_Login(1, 0x80000001UL, pin, 8); }, CKR_OK,
       rec(1, "C_Login", "hSession = 1\nuserType = CKU_VENDOR_DEFINED (0x80000001)\n" + pin8, "CKR_OK")},
  });
}

}  // namespace
