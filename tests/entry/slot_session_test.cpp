// Slot, token and session functions through the mock target: each case runs in a fresh process
// that loads libombrel.so, scripts the mock, makes its calls and compares the whole log (header
// to footer) as text, together with the return value and what the target received.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "driver/record_case.h"
#include "support/guard.h"

namespace {

// ---- What the hooks play back (set by a case's script in the child). ----

CK_INFO g_info;
CK_SLOT_INFO g_slot;
CK_TOKEN_INFO g_token;
CK_MECHANISM_INFO g_mech;
CK_SESSION_INFO g_session;
CK_ULONG g_count;                  // stored at the count or length pointer
std::vector<CK_ULONG> g_elements;  // written into the caller's list
std::vector<CK_BYTE> g_state;      // written into the caller's state buffer
CK_ULONG g_handle;                 // new session handle, slot of an event

template <typename T>
void store(T *p, const T &v) {
  if (p != nullptr) *p = v;
}

void hook_all(MockControl *m) {
  MOCK_HOOK(m, C_GetInfo, [](CK_INFO_PTR p) {
    store(p, g_info);
    return g_case_rv;
  });
  MOCK_HOOK(m, C_GetSlotInfo, [](CK_SLOT_ID, CK_SLOT_INFO_PTR p) {
    store(p, g_slot);
    return g_case_rv;
  });
  MOCK_HOOK(m, C_GetTokenInfo, [](CK_SLOT_ID, CK_TOKEN_INFO_PTR p) {
    store(p, g_token);
    return g_case_rv;
  });
  MOCK_HOOK(m, C_GetMechanismInfo, [](CK_SLOT_ID, CK_MECHANISM_TYPE, CK_MECHANISM_INFO_PTR p) {
    store(p, g_mech);
    return g_case_rv;
  });
  MOCK_HOOK(m, C_GetSessionInfo, [](CK_SESSION_HANDLE, CK_SESSION_INFO_PTR p) {
    store(p, g_session);
    return g_case_rv;
  });
  MOCK_HOOK(m, C_GetSlotList, [](CK_BBOOL, CK_SLOT_ID_PTR list, CK_ULONG_PTR n) {
    for (size_t i = 0; list != nullptr && i < g_elements.size(); i++) list[i] = g_elements[i];
    store(n, g_count);
    return g_case_rv;
  });
  MOCK_HOOK(m, C_GetMechanismList, [](CK_SLOT_ID, CK_MECHANISM_TYPE_PTR list, CK_ULONG_PTR n) {
    for (size_t i = 0; list != nullptr && i < g_elements.size(); i++) list[i] = g_elements[i];
    store(n, g_count);
    return g_case_rv;
  });
  MOCK_HOOK(m, C_GetOperationState, [](CK_SESSION_HANDLE, CK_BYTE_PTR buf, CK_ULONG_PTR n) {
    if (buf != nullptr && !g_state.empty()) memcpy(buf, g_state.data(), g_state.size());
    store(n, g_count);
    return g_case_rv;
  });
  MOCK_HOOK(m, C_OpenSession,
            [](CK_SLOT_ID, CK_FLAGS, CK_VOID_PTR, CK_NOTIFY, CK_SESSION_HANDLE_PTR p) {
              store(p, g_handle);
              return g_case_rv;
            });
  MOCK_HOOK(m, C_WaitForSlotEvent, [](CK_FLAGS, CK_SLOT_ID_PTR p, CK_VOID_PTR) {
    store(p, g_handle);
    return g_case_rv;
  });
}

// ---- Expected texts. ----

// Record 1 after its head: the argument lines, the return-value line and the result lines.
std::string rec(const std::string &args, const char *rv, const std::string &results = "") {
  return args + rv_lines(rv) + results;
}

template <size_t N>
std::string padded(const char *text) {
  std::string s(text, strnlen(text, N));
  return s + std::string(N - s.size(), ' ');
}

// ---- General, slot and token functions. ----

TEST(SlotSession, GetInfo) {
  CK_INFO info{};
  CK_INFO filled{};
  filled.cryptokiVersion = {2, 40};
  put_padded(filled.manufacturerID, "Mock Maker");
  filled.flags = 0;
  put_padded(filled.libraryDescription, "Library text of all 32 bytes ...");
  filled.libraryVersion = {1, 5};
  const std::string args = "pInfo = " + ptr(&info) + "\n";
  const std::string results =
      "CK_INFO:\n"
      "cryptokiVersion = 2.4\n"
      "manufacturerID = '" +
      padded<32>("Mock Maker") +
      "'\n"
      "flags = 0x0\n"
      "libraryDescription = 'Library text of all 32 bytes ...'\n"
      "libraryVersion = 1.05\n";
  const auto fill = [=](MockControl *) { g_info = filled; };
  expect_records(
      {
          {"filled record", MOCK_C_GetInfo, fill, [&](Proxy &p) { return p.C_GetInfo(&info); },
           CKR_OK, rec(args, "CKR_OK", results)},
          {"failure prints no record", MOCK_C_GetInfo, fill,
           [&](Proxy &p) { return p.C_GetInfo(&info); }, CKR_FUNCTION_FAILED,
           rec(args, "CKR_FUNCTION_FAILED")},
          {"null record",
           MOCK_C_GetInfo,
           fill,
           [](Proxy &p) { return p.C_GetInfo(nullptr); },
           CKR_OK,
           rec("pInfo = 0x0\n", "CKR_OK", "CK_INFO:\nNULL\n"),
           {0}},
      },
      hook_all);
}

TEST(SlotSession, GetSlotList) {
  CK_SLOT_ID four[4]{};
  CK_SLOT_ID one[1]{};  // exactly the room offered: a read past it is a fault
  CK_ULONG count{};
  const auto list = [](CK_ULONG stored, std::vector<CK_ULONG> elements) {
    return [=](MockControl *) {
      g_count = stored;
      g_elements = elements;
    };
  };
  const std::string p4 = "pSlotList = " + ptr(four) + "\n";
  expect_records(
      {
          {"room 4, two slots", MOCK_C_GetSlotList, list(2, {1, 0x80000000UL}),
           [&](Proxy &p) {
             count = 4;
             return p.C_GetSlotList(CK_TRUE, four, &count);
           },
           CKR_OK,
           rec("tokenPresent = 1\n" + p4 + "*pulCount = 4\n", "CKR_OK",
               "*pulCount = 2\npSlotList[0] = 1\npSlotList[1] = -2147483648\n")},
          {"size query", MOCK_C_GetSlotList, list(2, {}),
           [&](Proxy &p) {
             count = 0;
             return p.C_GetSlotList(CK_FALSE, nullptr, &count);
           },
           CKR_OK,
           rec("tokenPresent = 0\npSlotList = 0x0\n*pulCount = 0\n", "CKR_OK", "*pulCount = 2\n")},
          {"target reports more than the room", MOCK_C_GetSlotList, list(3, {7}),
           [&](Proxy &p) {
             count = 1;
             return p.C_GetSlotList(7, one, &count);
           },
           CKR_OK,
           rec("tokenPresent = 7\npSlotList = " + ptr(one) + "\n*pulCount = 1\n", "CKR_OK",
               "*pulCount = 3\npSlotList[0] = 7\n")},
          {"buffer too small prints no count", MOCK_C_GetSlotList, list(9, {}),
           [&](Proxy &p) {
             count = 4;
             return p.C_GetSlotList(CK_TRUE, four, &count);
           },
           CKR_BUFFER_TOO_SMALL,
           rec("tokenPresent = 1\n" + p4 + "*pulCount = 4\n", "CKR_BUFFER_TOO_SMALL")},
          {"null count",
           MOCK_C_GetSlotList,
           list(2, {1, 2}),
           [&](Proxy &p) { return p.C_GetSlotList(CK_TRUE, four, nullptr); },
           CKR_OK,
           rec("tokenPresent = 1\n" + p4 + "*pulCount = NULL\n", "CKR_OK", "*pulCount = NULL\n"),
           {1, raw(four), 0}},
      },
      hook_all);
}

TEST(SlotSession, GetSlotInfo) {
  CK_SLOT_INFO info{};
  CK_SLOT_INFO filled{};
  put_padded(filled.slotDescription, "Mock slot");
  memset(filled.manufacturerID, 'X', sizeof filled.manufacturerID);
  memcpy(filled.manufacturerID, "Mock\0", 5);  // a NUL ends the text early
  filled.flags = 0x17;                         // 0x10 has no name
  filled.hardwareVersion = {1, 2};
  filled.firmwareVersion = {0, 0};
  const std::string args = "slotID = -2147483647\npInfo = " + ptr(&info) + "\n";
  expect_records(
      {
          {"filled record", MOCK_C_GetSlotInfo, [=](MockControl *) { g_slot = filled; },
           [&](Proxy &p) { return p.C_GetSlotInfo(0x80000001UL, &info); }, CKR_OK,
           rec(args, "CKR_OK",
               "CK_SLOT_INFO:\n"
               "slotDescription = '" +
                   padded<64>("Mock slot") +
                   "'\n"
                   "manufacturerID = 'Mock'\n"
                   "flags = 0x17   ( CKF_TOKEN_PRESENT CKF_REMOVABLE_DEVICE CKF_HW_SLOT )\n"
                   "hardwareVersion = 1.02\n"
                   "firmwareVersion = 0.0\n")},
          {"failure prints no record", MOCK_C_GetSlotInfo, [=](MockControl *) { g_slot = filled; },
           [&](Proxy &p) { return p.C_GetSlotInfo(0x80000001UL, &info); }, CKR_SLOT_ID_INVALID,
           rec(args, "CKR_SLOT_ID_INVALID")},
          {"null record",
           MOCK_C_GetSlotInfo,
           [=](MockControl *) { g_slot = filled; },
           [](Proxy &p) { return p.C_GetSlotInfo(3, nullptr); },
           CKR_OK,
           rec("slotID = 3\npInfo = 0x0\n", "CKR_OK", "CK_SLOT_INFO:\nNULL\n"),
           {3, 0}},
      },
      hook_all);
}

TEST(SlotSession, GetTokenInfo) {
  CK_TOKEN_INFO info{};
  CK_TOKEN_INFO plain{};
  memcpy(plain.label, "Label of exactly thirty-two char", 32);  // no NUL, the next field follows
  put_padded(plain.manufacturerID, "Mock Maker");
  put_padded(plain.model, "Model");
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
      "manufacturerID = '" +
      padded<32>("Mock Maker") +
      "'\n"
      "model = '" +
      padded<16>("Model") +
      "'\n"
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
  const std::string without_clock = fields1 +
                                    "flags = 0x140d   ( CKF_RNG CKF_LOGIN_REQUIRED "
                                    "CKF_USER_PIN_INITIALIZED CKF_TOKEN_INITIALIZED )\n"
                                    "ulMaxSessionCount = CK_EFFECTIVELY_INFINITE\n" +
                                    fields2;
  const std::string with_clock = fields1 +
                                 "flags = 0x40   ( CKF_CLOCK_ON_TOKEN )\n"
                                 "ulMaxSessionCount = 16\n" +
                                 fields2 + "utcTime = '2026122218065700'\n";
  // The table's own guard: the title and 17 fields, and the time as the 19th line.
  ASSERT_EQ(std::count(without_clock.begin(), without_clock.end(), '\n'), 18);
  ASSERT_EQ(std::count(with_clock.begin(), with_clock.end(), '\n'), 19);

  const std::string args = "slotID = 1\npInfo = " + ptr(&info) + "\n";
  expect_records(
      {
          {"no clock: 18 result lines", MOCK_C_GetTokenInfo,
           [=](MockControl *) { g_token = plain; },
           [&](Proxy &p) { return p.C_GetTokenInfo(1, &info); }, CKR_OK,
           rec(args, "CKR_OK", without_clock)},
          {"clock: 19 result lines, the time last", MOCK_C_GetTokenInfo,
           [=](MockControl *) { g_token = clock; },
           [&](Proxy &p) { return p.C_GetTokenInfo(1, &info); }, CKR_OK,
           rec(args, "CKR_OK", with_clock)},
          {"failure prints no record", MOCK_C_GetTokenInfo, [=](MockControl *) { g_token = clock; },
           [&](Proxy &p) { return p.C_GetTokenInfo(1, &info); }, CKR_TOKEN_NOT_PRESENT,
           rec(args, "CKR_TOKEN_NOT_PRESENT")},
          {"null record",
           MOCK_C_GetTokenInfo,
           [=](MockControl *) { g_token = clock; },
           [](Proxy &p) { return p.C_GetTokenInfo(0xFFFFFFFFUL, nullptr); },
           CKR_OK,
           rec("slotID = -1\npInfo = 0x0\n", "CKR_OK", "CK_TOKEN_INFO:\nNULL\n"),
           {0xFFFFFFFFUL, 0}},
      },
      hook_all);
}

TEST(SlotSession, GetMechanismList) {
  CK_MECHANISM_TYPE five[5]{};
  CK_MECHANISM_TYPE two[2]{};  // exactly the room offered
  CK_ULONG count{};
  const auto list = [](CK_ULONG stored, std::vector<CK_ULONG> elements) {
    return [=](MockControl *) {
      g_count = stored;
      g_elements = elements;
    };
  };
  const std::string p5 = "pMechanismList = " + ptr(five) + "\n";
  expect_records(
      {
          {"named, unnamed and vendor types; no slot line", MOCK_C_GetMechanismList,
           list(4, {CKM_RSA_PKCS, 0x1050, 0x999, 0x80001234UL}),
           [&](Proxy &p) {
             count = 5;
             return p.C_GetMechanismList(7, five, &count);
           },
           CKR_OK,
           rec(p5 + "*pulCount = 5\n", "CKR_OK",
               "*pulCount = 4\n"
               "pMechanismList[0] = CKM_RSA_PKCS\n"
               "pMechanismList[1] = CKM_MAYFLY_KEY_PAIR_GEN\n"
               "pMechanismList[2] = CKM_UNKNOWN (0x999)\n"
               "pMechanismList[3] = CKM_VENDOR_DEFINED (0x80001234)\n")},
          {"count 0", MOCK_C_GetMechanismList, list(0, {}),
           [&](Proxy &p) {
             count = 5;
             return p.C_GetMechanismList(7, five, &count);
           },
           CKR_OK, rec(p5 + "*pulCount = 5\n", "CKR_OK", "*pulCount = 0\n")},
          {"size query", MOCK_C_GetMechanismList, list(4, {}),
           [&](Proxy &p) {
             count = 0;
             return p.C_GetMechanismList(7, nullptr, &count);
           },
           CKR_OK, rec("pMechanismList = 0x0\n*pulCount = 0\n", "CKR_OK", "*pulCount = 4\n")},
          {"target reports more than the room", MOCK_C_GetMechanismList,
           list(6, {CKM_SHA_1, CKM_MD5}),
           [&](Proxy &p) {
             count = 2;
             return p.C_GetMechanismList(7, two, &count);
           },
           CKR_OK,
           rec("pMechanismList = " + ptr(two) + "\n*pulCount = 2\n", "CKR_OK",
               "*pulCount = 6\npMechanismList[0] = CKM_SHA_1\npMechanismList[1] = CKM_MD5\n")},
          {"buffer too small prints no count", MOCK_C_GetMechanismList, list(9, {}),
           [&](Proxy &p) {
             count = 5;
             return p.C_GetMechanismList(7, five, &count);
           },
           CKR_BUFFER_TOO_SMALL, rec(p5 + "*pulCount = 5\n", "CKR_BUFFER_TOO_SMALL")},
          {"null count",
           MOCK_C_GetMechanismList,
           list(4, {CKM_MD5}),
           [&](Proxy &p) { return p.C_GetMechanismList(7, five, nullptr); },
           CKR_OK,
           rec(p5 + "*pulCount = NULL\n", "CKR_OK", "*pulCount = NULL\n"),
           {7, raw(five), 0}},
      },
      hook_all);
}

TEST(SlotSession, GetMechanismInfo) {
  CK_MECHANISM_INFO info{};
  CK_MECHANISM_INFO filled{8, 0xFFFFFFFFUL, 0x80000303UL};  // 0x2 has no name
  const std::string args = "type = CKM_DES_CBC\npInfo = " + ptr(&info) + "\n";
  expect_records(
      {
          {"filled record; no slot line", MOCK_C_GetMechanismInfo,
           [=](MockControl *) { g_mech = filled; },
           [&](Proxy &p) { return p.C_GetMechanismInfo(9, CKM_DES_CBC, &info); }, CKR_OK,
           rec(args, "CKR_OK",
               "CK_MECHANISM_INFO:\nulMinKeySize = 8\nulMaxKeySize = -1\n"
               "flags = 0x80000303   ( CKF_HW CKF_ENCRYPT CKF_DECRYPT CKF_EXTENSION )\n")},
          {"unnamed type, failure", MOCK_C_GetMechanismInfo,
           [=](MockControl *) { g_mech = filled; },
           [&](Proxy &p) { return p.C_GetMechanismInfo(9, 0x999, &info); }, CKR_MECHANISM_INVALID,
           rec("type = CKM_UNKNOWN (0x999)\npInfo = " + ptr(&info) + "\n",
               "CKR_MECHANISM_INVALID")},
          {"null record",
           MOCK_C_GetMechanismInfo,
           [=](MockControl *) { g_mech = filled; },
           [](Proxy &p) { return p.C_GetMechanismInfo(9, CKM_DES_CBC, nullptr); },
           CKR_OK,
           rec("type = CKM_DES_CBC\npInfo = 0x0\n", "CKR_OK", "CK_MECHANISM_INFO:\nNULL\n"),
           {9, CKM_DES_CBC, 0}},
      },
      hook_all);
}

// ---- PINs: the bytes are never read, the mask never depends on the length but for 0. ----

const CK_ULONG kPinLengths[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 0xFFFFFFFFUL};
std::string mask(CK_ULONG len) { return len == 0 ? "" : "***"; }

// A case that calls its word once for each PIN length, the target answering CKR_OK: record 1
// with the argument lines of the first length, then the records of the others whole.
RecordCase each_length(const char *what, int word,
                       const std::function<CK_RV(Proxy &, CK_ULONG)> &call,
                       const std::function<std::string(CK_ULONG)> &args) {
  std::string lines;
  for (size_t i = 0; i < std::size(kPinLengths); ++i)
    lines += (i == 0 ? "" : record_head(static_cast<int>(i + 1), kMockWordName[word])) +
             rec(args(kPinLengths[i]), "CKR_OK");
  const auto each = [call](Proxy &p) {
    CK_RV rv = CKR_OK;
    for (CK_ULONG len : kPinLengths) rv = call(p, len);
    return rv;
  };
  return {what, word, nullptr, each, CKR_OK, lines, {}, std::size(kPinLengths)};
}

TEST(SlotSession, InitToken) {
  unsigned char *pin = no_access_page();
  unsigned char *label = before_guard(32);
  memcpy(label, "Label of exactly thirty-two char", 32);
  CK_UTF8CHAR short_label[32] = "tok\0garbage";
  // A shorter label whose NUL is the last readable byte: nothing after the NUL is read.
  unsigned char *ends_at_page = before_guard(4);
  const std::string pin8 = "pPin = " + ptr(pin) + ", ulPinLen = 8, *pPin = '***'\n";
  expect_records(
      {
          each_length(
              "masks for every length; 32-byte label at the end of readable memory",
              MOCK_C_InitToken,
              [&](Proxy &p, CK_ULONG len) { return p.C_InitToken(1, pin, len, label); },
              [&](CK_ULONG len) {
                return "slotID = 1\npPin = " + ptr(pin) + ", ulPinLen = " + num(len) +
                       ", *pPin = '" + mask(len) +
                       "'\n*pLabel = 'Label of exactly thirty-two char'\n";
              }),
          {"label ends at its NUL; failure", MOCK_C_InitToken, nullptr,
           [&](Proxy &p) { return p.C_InitToken(0x80000000UL, pin, 8, short_label); },
           CKR_PIN_INCORRECT,
           rec("slotID = -2147483648\n" + pin8 + "*pLabel = 'tok'\n", "CKR_PIN_INCORRECT")},
          {"label whose NUL is the last readable byte", MOCK_C_InitToken, nullptr,
           [&](Proxy &p) {
             memcpy(ends_at_page, "tok", 4);
             return p.C_InitToken(3, pin, 8, ends_at_page);
           },
           CKR_OK, rec("slotID = 3\n" + pin8 + "*pLabel = 'tok'\n", "CKR_OK")},
          {"null label",
           MOCK_C_InitToken,
           nullptr,
           [&](Proxy &p) { return p.C_InitToken(2, pin, 8, nullptr); },
           CKR_OK,
           rec("slotID = 2\n" + pin8 + "*pLabel = NULL\n", "CKR_OK"),
           {2, raw(pin), 8, 0}},
      },
      hook_all);
}

TEST(SlotSession, InitPinAndSetPin) {
  unsigned char *pin = no_access_page();
  expect_records(
      {
          each_length(
              "masks for every length", MOCK_C_InitPIN,
              [&](Proxy &p, CK_ULONG len) { return p.C_InitPIN(0xFFFFFFFFUL, pin, len); },
              [&](CK_ULONG len) {
                return "hSession = -1\npPin = " + ptr(pin) + ", ulPinLen = " + num(len) +
                       ", PIN = '" + mask(len) + "'\n";
              }),
          // The old and the new PIN each take the mask of their own length.
          each_length(
              "masks for every new length", MOCK_C_SetPIN,
              [&](Proxy &p, CK_ULONG len) { return p.C_SetPIN(5, pin, 8, pin + 1, len); },
              [&](CK_ULONG len) {
                return "hSession = 5\npOldPin = " + ptr(pin) +
                       ", ulOldLen = 8, *pOldPin = '***'\npNewPin = " + ptr(pin + 1) +
                       ", ulNewLen = " + num(len) + ", *pNewPin = '" + mask(len) + "'\n";
              }),
          {"old length 0, new length 6",
           MOCK_C_SetPIN,
           nullptr,
           [&](Proxy &p) { return p.C_SetPIN(5, pin, 0, pin + 8, 6); },
           CKR_OK,
           rec("hSession = 5\npOldPin = " + ptr(pin) +
                   ", ulOldLen = 0, *pOldPin = ''\n"
                   "pNewPin = " +
                   ptr(pin + 8) + ", ulNewLen = 6, *pNewPin = '***'\n",
               "CKR_OK"),
           {5, raw(pin), 0, raw(pin + 8), 6}},
      },
      hook_all);
}

TEST(SlotSession, WaitForSlotEvent) {
  CK_SLOT_ID slot{};
  int reserved{};
  const std::string ps = "pSlot = " + ptr(&slot) + "\n";
  const auto event = [](CK_ULONG at) { return [=](MockControl *) { g_handle = at; }; };
  expect_records(
      {
          {"2.0 list: answered without the target",
           MOCK_C_WaitForSlotEvent,
           event(4),
           [&](Proxy &p) { return p.C_WaitForSlotEvent(CKF_DONT_BLOCK, &slot, nullptr); },
           CKR_FUNCTION_NOT_SUPPORTED,
           rec("flags = 0x1   ( CKF_DONT_BLOCK )\n" + ps + "pReserved = 0x0\n",
               "CKR_FUNCTION_NOT_SUPPORTED"),
           {},
           0,
           OMBREL_MOCK_V20},
          {"2.10 list: the target's event",
           MOCK_C_WaitForSlotEvent,
           event(0xFFFFFFFFUL),
           [&](Proxy &p) { return p.C_WaitForSlotEvent(0x3, &slot, &reserved); },
           CKR_OK,
           rec("flags = 0x3   ( CKF_DONT_BLOCK )\n" + ps + "pReserved = " + ptr(&reserved) + "\n",
               "CKR_OK", "*pSlot = -1\n"),
           {3, raw(&slot), raw(&reserved)}},
          {"no event: no slot line", MOCK_C_WaitForSlotEvent, event(4),
           [&](Proxy &p) { return p.C_WaitForSlotEvent(CKF_DONT_BLOCK, &slot, nullptr); },
           CKR_NO_EVENT,
           rec("flags = 0x1   ( CKF_DONT_BLOCK )\n" + ps + "pReserved = 0x0\n", "CKR_NO_EVENT")},
          {"null slot",
           MOCK_C_WaitForSlotEvent,
           event(4),
           [](Proxy &p) { return p.C_WaitForSlotEvent(0, nullptr, nullptr); },
           CKR_OK,
           rec("flags = 0x0\npSlot = 0x0\npReserved = 0x0\n", "CKR_OK", "*pSlot = NULL\n"),
           {0, 0, 0}},
      },
      hook_all);
}

// ---- Session functions. ----

CK_RV never_called(CK_SESSION_HANDLE, CK_NOTIFICATION, CK_VOID_PTR) { _exit(66); }

TEST(SlotSession, OpenSession) {
  CK_SESSION_HANDLE h{};
  int app{};
  const CK_NOTIFY notify = never_called;
  const std::string tail = "pApplication = " + ptr(&app) +
                           "\nNotify = " + ptr(reinterpret_cast<void *>(notify)) +
                           "\nphSession = " + ptr(&h) + "\n";
  const auto opened = [](CK_ULONG handle) { return [=](MockControl *) { g_handle = handle; }; };
  expect_records(
      {
          {"new handle with bit 31; callback passed on as it came",
           MOCK_C_OpenSession,
           opened(0x80000000UL),
           [&](Proxy &p) {
             return p.C_OpenSession(1, CKF_RW_SESSION | CKF_SERIAL_SESSION, &app, notify, &h);
           },
           CKR_OK,
           rec("slotID = 1\nflags = 0x6   ( CKF_RW_SESSION CKF_SERIAL_SESSION )\n" + tail, "CKR_OK",
               "*phSession = -2147483648\n"),
           {1, 6, raw(&app), raw(notify), raw(&h)}},
          {"flags 0, failure prints no handle", MOCK_C_OpenSession, opened(9),
           [&](Proxy &p) { return p.C_OpenSession(1, 0, &app, notify, &h); }, CKR_SLOT_ID_INVALID,
           rec("slotID = 1\nflags = 0x0\n" + tail, "CKR_SLOT_ID_INVALID")},
          {"unnamed flag bit, null handle pointer",
           MOCK_C_OpenSession,
           opened(9),
           [](Proxy &p) { return p.C_OpenSession(2, 0x104, nullptr, nullptr, nullptr); },
           CKR_OK,
           rec("slotID = 2\nflags = 0x104   ( CKF_SERIAL_SESSION )\npApplication = 0x0\nNotify = "
               "0x0\n"
               "phSession = 0x0\n",
               "CKR_OK", "*phSession = NULL\n"),
           {2, 0x104, 0, 0, 0}},
      },
      hook_all);
}

TEST(SlotSession, OneHandleFunctions) {
  const struct {
    int word;
    const char *title;
  } fns[] = {
      {MOCK_C_CloseSession, "hSession = "},   {MOCK_C_CloseAllSessions, "slotID = "},
      {MOCK_C_Logout, "hSession = "},         {MOCK_C_GetFunctionStatus, "hSession = "},
      {MOCK_C_CancelFunction, "hSession = "},
  };
  std::vector<RecordCase> rows;
  for (const auto &f : fns) {
    rows.push_back({"bit 31 prints negative",
                    f.word,
                    nullptr,
                    nullptr,
                    CKR_OK,
                    rec(std::string(f.title) + "-2147483648\n", "CKR_OK"),
                    {0x80000000UL}});
    // Nothing follows the return value, whatever the target answers.
    rows.push_back({"an error",
                    f.word,
                    nullptr,
                    nullptr,
                    CKR_FUNCTION_NOT_PARALLEL,
                    rec(std::string(f.title) + "-1\n", "CKR_FUNCTION_NOT_PARALLEL"),
                    {0xFFFFFFFFUL}});
  }
  expect_records(rows, hook_all);
}

TEST(SlotSession, GetSessionInfo) {
  CK_SESSION_INFO info{};
  const CK_SESSION_INFO named{2, CKS_RW_USER_FUNCTIONS, CKF_RW_SESSION | CKF_SERIAL_SESSION,
                              0xFFFFFFFFUL};
  const CK_SESSION_INFO unnamed{0x80000000UL, 7, 0x100, 0};
  const std::string args = "hSession = -2147483648\npInfo = " + ptr(&info) + "\n";
  const auto call = [&](Proxy &p) { return p.C_GetSessionInfo(0x80000000UL, &info); };
  expect_records(
      {
          {"five result lines", MOCK_C_GetSessionInfo, [=](MockControl *) { g_session = named; },
           call, CKR_OK,
           rec(args, "CKR_OK",
               "CK_SESSION_INFO:\nslotID = 2\nstate = CKS_RW_USER_FUNCTIONS\n"
               "flags = 0x6   ( CKF_RW_SESSION CKF_SERIAL_SESSION )\nulDeviceError = -1\n")},
          {"unnamed state and flag", MOCK_C_GetSessionInfo,
           [=](MockControl *) { g_session = unnamed; }, call, CKR_OK,
           rec(args, "CKR_OK",
               "CK_SESSION_INFO:\nslotID = -2147483648\nstate = CKS_UNKNOWN (0x7)\nflags = 0x100   "
               "( )\n"
               "ulDeviceError = 0\n")},
          {"failure prints no record", MOCK_C_GetSessionInfo,
           [=](MockControl *) { g_session = named; }, call, CKR_SESSION_HANDLE_INVALID,
           rec(args, "CKR_SESSION_HANDLE_INVALID")},
          {"null record",
           MOCK_C_GetSessionInfo,
           [=](MockControl *) { g_session = named; },
           [](Proxy &p) { return p.C_GetSessionInfo(1, nullptr); },
           CKR_OK,
           rec("hSession = 1\npInfo = 0x0\n", "CKR_OK", "CK_SESSION_INFO:\nNULL\n"),
           {1, 0}},
      },
      hook_all);
}

TEST(SlotSession, GetOperationState) {
  CK_BYTE buf[32]{};
  CK_BYTE four[4]{};  // exactly the room offered
  CK_ULONG len{};
  const auto state = [](CK_ULONG stored, std::vector<CK_BYTE> bytes) {
    return [=](MockControl *) {
      g_count = stored;
      g_state = bytes;
    };
  };
  const std::string args32 =
      "hSession = 1\npOperationState = " + ptr(buf) + "\n*pulOperationStateLen = 32\n";
  expect_records(
      {
          {"length query: no dump", MOCK_C_GetOperationState, state(20, {}),
           [&](Proxy &p) {
             len = 0;
             return p.C_GetOperationState(1, nullptr, &len);
           },
           CKR_OK,
           rec("hSession = 1\npOperationState = 0x0\n*pulOperationStateLen = 0\n", "CKR_OK",
               "*pulOperationStateLen = 20\n")},
          {"state longer than maxdatasize", MOCK_C_GetOperationState,
           state(12, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}),
           [&](Proxy &p) {
             len = 32;
             return p.C_GetOperationState(1, buf, &len);
           },
           CKR_OK,
           rec(args32, "CKR_OK",
               "*pulOperationStateLen = 12\n*pOperationState = 00 01 02 03 04 05 06 07 ...\n")},
          {"buffer too small: nothing after the return value", MOCK_C_GetOperationState,
           state(40, {}),
           [&](Proxy &p) {
             len = 32;
             return p.C_GetOperationState(1, buf, &len);
           },
           CKR_BUFFER_TOO_SMALL, rec(args32, "CKR_BUFFER_TOO_SMALL")},
          {"target reports more than the room: the dump stays in the buffer",
           MOCK_C_GetOperationState,
           state(10, {0xaa, 0xbb, 0xcc, 0xdd}),
           [&](Proxy &p) {
             len = 4;
             return p.C_GetOperationState(1, four, &len);
           },
           CKR_OK,
           rec("hSession = 1\npOperationState = " + ptr(four) + "\n*pulOperationStateLen = 4\n",
               "CKR_OK", "*pulOperationStateLen = 10\n*pOperationState = aa bb cc dd \n"),
           {},
           1,
           OMBREL_MOCK,
           "-1"},
          {"null length",
           MOCK_C_GetOperationState,
           state(4, {1, 2, 3, 4}),
           [&](Proxy &p) { return p.C_GetOperationState(1, buf, nullptr); },
           CKR_OK,
           rec("hSession = 1\npOperationState = " + ptr(buf) + "\n*pulOperationStateLen = NULL\n",
               "CKR_OK", "*pulOperationStateLen = NULL\n"),
           {1, raw(buf), 0}},
      },
      hook_all);
}

TEST(SlotSession, SetOperationState) {
  CK_BYTE st[12] = {0xa0, 0xa1, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xab};
  expect_records(
      {
          {"state longer than maxdatasize, keys with bit 31", MOCK_C_SetOperationState, nullptr,
           [&](Proxy &p) { return p.C_SetOperationState(1, st, 12, 0x80000000UL, 0xFFFFFFFFUL); },
           CKR_OK,
           rec("hSession = 1\npOperationState = " + ptr(st) +
                   "\nulOperationStateLen = 12\n"
                   "*pOperationState = a0 a1 a2 a3 a4 a5 a6 a7 ...\n"
                   "hEncryptionKey = -2147483648\nhAuthenticationKey = -1\n",
               "CKR_OK")},
          {"null state: the key lines follow the length",
           MOCK_C_SetOperationState,
           nullptr,
           [](Proxy &p) { return p.C_SetOperationState(1, nullptr, 5, 0, 0); },
           CKR_SAVED_STATE_INVALID,
           rec("hSession = 1\npOperationState = 0x0\nulOperationStateLen = 5\nhEncryptionKey = 0\n"
               "hAuthenticationKey = 0\n",
               "CKR_SAVED_STATE_INVALID"),
           {1, 0, 5, 0, 0}},
      },
      hook_all);
}

TEST(SlotSession, Login) {
  unsigned char *pin = no_access_page();
  const std::string pin8 = "pPin = " + ptr(pin) + ", ulPinLen = 8, *pPin = '***'\n";
  expect_records(
      {
          each_length(
              "masks for every length", MOCK_C_Login,
              [&](Proxy &p, CK_ULONG len) { return p.C_Login(0xFFFFFFFFUL, CKU_USER, pin, len); },
              [&](CK_ULONG len) {
                return "hSession = -1\nuserType = CKU_USER\npPin = " + ptr(pin) +
                       ", ulPinLen = " + num(len) + ", *pPin = '" + mask(len) + "'\n";
              }),
          {"security officer, failure",
           MOCK_C_Login,
           nullptr,
           [&](Proxy &p) { return p.C_Login(1, CKU_SO, pin, 8); },
           CKR_PIN_INCORRECT,
           rec("hSession = 1\nuserType = CKU_SO\n" + pin8, "CKR_PIN_INCORRECT"),
           {1, CKU_SO, raw(pin), 8}},
          {"unnamed user type", MOCK_C_Login, nullptr,
           [&](Proxy &p) { return p.C_Login(1, 2, pin, 8); }, CKR_OK,
           rec("hSession = 1\nuserType = CKU_UNKNOWN (0x2)\n" + pin8, "CKR_OK")},
          {"vendor user type", MOCK_C_Login, nullptr,
           [&](Proxy &p) { return p.C_Login(1, 0x80000001UL, pin, 8); }, CKR_OK,
           rec("hSession = 1\nuserType = CKU_VENDOR_DEFINED (0x80000001)\n" + pin8, "CKR_OK")},
      },
      hook_all);
}

}  // namespace
