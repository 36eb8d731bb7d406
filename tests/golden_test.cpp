// One application-like session through the proxy and the mock target, compared header to footer
// with a reviewed log: every renderer in the context of a whole trace, against text that was
// checked by eye rather than produced by the code under test. The log's pointers, the target's
// path and the dates vary from run to run and become placeholders before the compare; so do the
// lengths of CK_ULONG attribute values, so that the one file holds for 32-bit builds too.
//
// OMBREL_GOLDEN_WRITE=1 writes the current log to the golden file instead of comparing: review
// the change with git diff before committing it.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "driver/driver.h"
#include "mock/mock.h"

#ifndef OMBREL_GOLDEN_FILE
#error "OMBREL_GOLDEN_FILE names the golden log"
#endif

namespace {

// ---- The application's side, all in one static area: each buffer's place gives its name in
// the log, whatever address this run gave it.

struct App {
  CK_FUNCTION_LIST_PTR list;
  CK_INFO info;
  CK_ULONG slot_count;
  CK_SLOT_ID slots[8];
  CK_TOKEN_INFO token_info;
  CK_ULONG mechanism_count;
  CK_MECHANISM_TYPE mechanisms[8];
  CK_MECHANISM_INFO mechanism_info;
  CK_SESSION_HANDLE session;
  CK_UTF8CHAR pin[7];
  CK_OBJECT_CLASS key_class;
  // The 11 characters of kKeyLabel and their terminator fill this exactly. A longer label in the
  // target needs a larger array here, since run_session copies sizeof kKeyLabel bytes into it.
  char key_label[12];
  CK_ATTRIBUTE find_template[2];
  CK_OBJECT_HANDLE found[4];
  CK_ULONG found_count;
  CK_ATTRIBUTE attributes[4];
  // The four result buffers are larger than the target's values (11, 20 and 128 bytes, and one
  // CK_ULONG). What the second C_GetAttributeValue offers is the length left by the first call,
  // not these sizes.
  char label_value[64];
  CK_ULONG modulus_bits_value;
  CK_BYTE id_value[64];
  CK_BYTE exponent_value[256];
  CK_MECHANISM mechanism;
  CK_BYTE data[20];
  CK_ULONG signature_len;
  CK_BYTE signature[256];
  CK_BYTE random[16];
};
// Static storage starts zeroed, so list is null until C_GetFunctionList fills it. The session runs
// in the child while the log is rewritten in the test's own process, so the placeholders work only
// as long as this object has the same address in both.
App app;

// Pairs the address of each buffer with the text that stands for it in the golden log. A new field
// whose address can reach the log needs an entry here, or that run's address stays in the text and
// the compare fails. An array and its first element share one address, so a single entry serves
// both.
const std::vector<std::pair<const void *, const char *>> &pointer_names() {
  static const std::vector<std::pair<const void *, const char *>> names = {
      {&app.info, "<info>"},
      {app.slots, "<slots>"},
      {&app.token_info, "<token_info>"},
      {app.mechanisms, "<mechanisms>"},
      {&app.mechanism_info, "<mechanism_info>"},
      {&app.session, "<session>"},
      {app.pin, "<pin>"},
      {&app.key_class, "<key_class>"},
      {app.key_label, "<key_label>"},
      {app.find_template, "<find_template>"},
      {app.found, "<found>"},
      {&app.found_count, "<found_count>"},
      {app.attributes, "<attributes>"},
      {app.label_value, "<label_value>"},
      {&app.modulus_bits_value, "<modulus_bits_value>"},
      {app.id_value, "<id_value>"},
      {app.exponent_value, "<exponent_value>"},
      {&app.mechanism, "<mechanism>"},
      {app.data, "<data>"},
      {app.signature, "<signature>"},
      {app.random, "<random>"},
  };
  return names;
}

// ---- The target's answers: fixed values, as a small RSA token would give them.

constexpr CK_SLOT_ID kSlots[] = {1, 7};
constexpr CK_MECHANISM_TYPE kMechanisms[] = {CKM_RSA_PKCS_KEY_PAIR_GEN, CKM_RSA_PKCS,
                                             CKM_SHA1_RSA_PKCS, 0x80000001UL};
constexpr CK_SESSION_HANDLE kSession = 42;
constexpr CK_OBJECT_HANDLE kKey = 17;
constexpr char kKeyLabel[] = "signing-key";
constexpr CK_ULONG kModulusBits = 1024;
// One signature is as long as the modulus: 1024 bits / 8 = 128 bytes. Keep it in step with
// kModulusBits if the key size changes.
constexpr CK_ULONG kSignatureLen = 128;
constexpr CK_BYTE kRandom[16] = {0x3c, 0x1f, 0xe2, 0x07, 0x9a, 0x55, 0xd0, 0x41,
                                 0x8b, 0x26, 0xf4, 0x6e, 0x13, 0xc7, 0x00, 0xb9};
// Not one of the names the log knows.
constexpr CK_RV kUnknownRv = 0x1B0;

// These three make byte patterns that depend on the index, so a byte dropped, repeated or moved in
// a dump changes the text. For example key_id runs from 0xa0 to 0xb3 over its 20 bytes, and
// signature_byte from 0x80 to 0xff over 128 bytes, just short of wrapping to 0x00.
CK_BYTE key_id(size_t i) { return static_cast<CK_BYTE>(0xa0 + i); }
CK_BYTE exponent_byte(size_t i) { return static_cast<CK_BYTE>(0x5a ^ i); }
CK_BYTE signature_byte(size_t i) { return static_cast<CK_BYTE>(0x80 + i); }

// Answers each attribute on its own: a null pValue gets the length, a large enough buffer gets the
// value and the length, and a failure marks only that entry. The loop goes on after a failure, so
// later entries are still filled in, and the return value is that of the last entry that failed.
CK_RV answer_attributes(CK_SESSION_HANDLE, CK_OBJECT_HANDLE, CK_ATTRIBUTE_PTR t, CK_ULONG n) {
  CK_RV rv = CKR_OK;
  for (CK_ULONG i = 0; i < n; ++i) {
    // Holds the longest answer, the 128 bytes of the private exponent. A longer value in the
    // switch needs more room here.
    CK_BYTE value[128];
    CK_ULONG len = 0;
    switch (t[i].type) {
      case CKA_LABEL:
        len = sizeof kKeyLabel - 1;
        memcpy(value, kKeyLabel, len);
        break;
      case CKA_MODULUS_BITS:
        len = sizeof kModulusBits;
        memcpy(value, &kModulusBits, len);
        break;
      case CKA_ID:
        len = 20;
        for (size_t b = 0; b < len; ++b) value[b] = key_id(b);
        break;
      case CKA_PRIVATE_EXPONENT:
        len = 128;
        for (size_t b = 0; b < len; ++b) value[b] = exponent_byte(b);
        break;
      default:
        t[i].ulValueLen = CK_UNAVAILABLE_INFORMATION;
        rv = CKR_ATTRIBUTE_TYPE_INVALID;
        // This continues the for loop, not the switch, so the copy and the length written at the
        // end of the loop body are skipped and the unavailable mark stays.
        continue;
    }
    if (t[i].pValue != nullptr) {
      // The offered length is compared before it is overwritten. A label buffer of 5 bytes is
      // refused because 5 < 11; one of exactly 11 is accepted.
      if (t[i].ulValueLen < len) {
        t[i].ulValueLen = CK_UNAVAILABLE_INFORMATION;
        rv = CKR_BUFFER_TOO_SMALL;
        continue;
      }
      memcpy(t[i].pValue, value, len);
    }
    t[i].ulValueLen = len;
  }
  return rv;
}

// Covers the three ways run_session calls C_Sign: a null buffer returns the length 128, a 64-byte
// buffer is refused with 128 as the needed size, and a 256-byte buffer receives 128 bytes with the
// length lowered from 256 to 128.
CK_RV answer_sign(CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR sig, CK_ULONG_PTR len) {
  if (sig == nullptr) {
    *len = kSignatureLen;
    return CKR_OK;
  }
  if (*len < kSignatureLen) {
    *len = kSignatureLen;  // the needed size, which the log must not show
    return CKR_BUFFER_TOO_SMALL;
  }
  for (size_t i = 0; i < kSignatureLen; ++i) sig[i] = signature_byte(i);
  *len = kSignatureLen;
  return CKR_OK;
}

// Installs the answers that run_session relies on, so it has to run before the first call through
// the proxy. Functions with no hook here, such as C_Login and C_SignInit, are expected by the
// session to return CKR_OK. The lambdas capture nothing and use only their arguments and the
// constants above.
void script_target(MockControl *m) {
  MOCK_HOOK(m, C_GetInfo, [](CK_INFO_PTR p) -> CK_RV {
    p->cryptokiVersion = {2, 10};
    put_padded(p->manufacturerID, "Mock Devices");
    p->flags = 0;
    put_padded(p->libraryDescription, "Mock PKCS #11 module");
    p->libraryVersion = {1, 5};
    return CKR_OK;
  });
  MOCK_HOOK(m, C_GetSlotList, [](CK_BBOOL, CK_SLOT_ID_PTR list, CK_ULONG_PTR n) -> CK_RV {
    const CK_ULONG count = sizeof kSlots / sizeof kSlots[0];
    if (list != nullptr) {
      // A list that is too short is refused with *n left as it was, unlike answer_sign, which
      // reports the needed size. The session passes the 2 it got from its size query, so the
      // refusal is not reached.
      if (*n < count) return CKR_BUFFER_TOO_SMALL;
      memcpy(list, kSlots, sizeof kSlots);
    }
    *n = count;
    return CKR_OK;
  });
  MOCK_HOOK(m, C_GetTokenInfo, [](CK_SLOT_ID, CK_TOKEN_INFO_PTR p) -> CK_RV {
    put_padded(p->label, "ombrel test token");
    put_padded(p->manufacturerID, "Mock Devices");
    put_padded(p->model, "MockHSM v2");
    // Sixteen characters fill the whole field, so here nothing is left to pad, in contrast to the
    // label and the model.
    put_padded(p->serialNumber, "0123456789abcdef");
    p->flags = CKF_RNG | CKF_LOGIN_REQUIRED | CKF_USER_PIN_INITIALIZED | CKF_CLOCK_ON_TOKEN |
               CKF_TOKEN_INITIALIZED;
    // The counts and memory sizes mix the two special values, effectively infinite and
    // unavailable, with plain numbers including 0, so the golden log holds the text for each kind.
    p->ulMaxSessionCount = CK_EFFECTIVELY_INFINITE;
    p->ulSessionCount = CK_UNAVAILABLE_INFORMATION;
    p->ulMaxRwSessionCount = 16;
    p->ulRwSessionCount = 0;
    p->ulMaxPinLen = 255;
    p->ulMinPinLen = 4;
    p->ulTotalPublicMemory = CK_UNAVAILABLE_INFORMATION;
    p->ulFreePublicMemory = CK_UNAVAILABLE_INFORMATION;
    p->ulTotalPrivateMemory = 65536;
    p->ulFreePrivateMemory = 32768;
    p->hardwareVersion = {1, 0};
    p->firmwareVersion = {2, 11};
    // The field holds 16 digits and no terminator, so sizeof the field bounds the copy and the
    // literal's own end is left out. The clock flag above goes with this value; script_today sets
    // neither.
    memcpy(p->utcTime, "2024061512000000", sizeof p->utcTime);
    return CKR_OK;
  });
  MOCK_HOOK(m, C_GetMechanismList,
            [](CK_SLOT_ID, CK_MECHANISM_TYPE_PTR list, CK_ULONG_PTR n) -> CK_RV {
              const CK_ULONG count = sizeof kMechanisms / sizeof kMechanisms[0];
              if (list != nullptr) {
                if (*n < count) return CKR_BUFFER_TOO_SMALL;
                memcpy(list, kMechanisms, sizeof kMechanisms);
              }
              *n = count;
              return CKR_OK;
            });
  MOCK_HOOK(m, C_GetMechanismInfo,
            [](CK_SLOT_ID, CK_MECHANISM_TYPE, CK_MECHANISM_INFO_PTR p) -> CK_RV {
              p->ulMinKeySize = 512;
              p->ulMaxKeySize = 4096;
              p->flags = CKF_HW | CKF_SIGN | CKF_VERIFY;
              return CKR_OK;
            });
  MOCK_HOOK(m, C_OpenSession,
            [](CK_SLOT_ID, CK_FLAGS, CK_VOID_PTR, CK_NOTIFY, CK_SESSION_HANDLE_PTR p) -> CK_RV {
              *p = kSession;
              return CKR_OK;
            });
  // Every call with room for a handle finds the same key again, so the count never drops to 0. A
  // session written against this hook has to make a single call, as run_session does, rather than
  // loop until nothing is found.
  MOCK_HOOK(m, C_FindObjects,
            [](CK_SESSION_HANDLE, CK_OBJECT_HANDLE_PTR ph, CK_ULONG max, CK_ULONG_PTR pc) -> CK_RV {
              *pc = max > 0 ? 1 : 0;
              if (max > 0) ph[0] = kKey;
              return CKR_OK;
            });
  MOCK_HOOK(m, C_GetAttributeValue, answer_attributes);
  MOCK_HOOK(m, C_Sign, answer_sign);
  MOCK_HOOK(m, C_GenerateRandom, [](CK_SESSION_HANDLE, CK_BYTE_PTR p, CK_ULONG n) -> CK_RV {
    // The modulo repeats the 16 fixed bytes for a longer request: 20 bytes would end with 3c 1f e2
    // 07 again. The session asks for 16 and gets the table once.
    for (CK_ULONG i = 0; i < n; ++i) p[i] = kRandom[i % sizeof kRandom];
    return CKR_OK;
  });
  // Needs no hook, as only the return value differs. run_session expects exactly this value back
  // from C_Logout, which shows both that the proxy passes on a code it cannot name and how the log
  // renders it.
  m->word[MOCK_C_Logout].rv = kUnknownRv;
}

// ---- The session, in the child. Each call's return value must be the target's; a mismatch is
// printed and fails the case through the child's standard output.

bool g_all_as_expected = true;

// Reports a mismatch and lets the session go on, so one run shows all of them. The values are
// widened to unsigned long long because CK_RV is 32 or 64 bits wide depending on the build, and
// one format has to fit both.
void expect_rv(const char *what, CK_RV got, CK_RV want) {
  if (got == want) return;
  printf("%s returned 0x%llx, the target answered 0x%llx\n", what,
         static_cast<unsigned long long>(got), static_cast<unsigned long long>(want));
  g_all_as_expected = false;
}

// Plays the application in the child. The returned status tells the test how far it came: 70 when
// the mock's control block did not open, 71 when there is no function list to call through, 72
// when some return value differed, and 0 otherwise. All calls after the first go through the
// function list, as a real application's would.
int run_session(Proxy &p) {
  MockControl *m = mock_open(OMBREL_MOCK);
  if (m == nullptr) return 70;
  script_target(m);

  expect_rv("C_GetFunctionList", p.C_GetFunctionList(&app.list), CKR_OK);
  if (app.list == nullptr) return 71;
  CK_FUNCTION_LIST_PTR f = app.list;
  expect_rv("C_Initialize", f->C_Initialize(nullptr), CKR_OK);
  expect_rv("C_GetInfo", f->C_GetInfo(&app.info), CKR_OK);

  app.slot_count = 0;
  // The count this call stores, 2, is passed on unchanged as the capacity of the next call, so the
  // order of the two matters.
  expect_rv("C_GetSlotList (size)", f->C_GetSlotList(CK_TRUE, nullptr, &app.slot_count), CKR_OK);
  expect_rv("C_GetSlotList", f->C_GetSlotList(CK_TRUE, app.slots, &app.slot_count), CKR_OK);
  const CK_SLOT_ID slot = app.slots[0];
  expect_rv("C_GetTokenInfo", f->C_GetTokenInfo(slot, &app.token_info), CKR_OK);
  app.mechanism_count = sizeof app.mechanisms / sizeof app.mechanisms[0];
  expect_rv("C_GetMechanismList", f->C_GetMechanismList(slot, app.mechanisms, &app.mechanism_count),
            CKR_OK);
  expect_rv("C_GetMechanismInfo",
            f->C_GetMechanismInfo(slot, CKM_SHA1_RSA_PKCS, &app.mechanism_info), CKR_OK);

  expect_rv(
      "C_OpenSession",
      f->C_OpenSession(slot, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &app.session),
      CKR_OK);
  const CK_SESSION_HANDLE s = app.session;
  // Copies the six digits and the terminator, but C_Login is told 6: the length of a PIN does not
  // include the terminator.
  memcpy(app.pin, "123456", 7);
  expect_rv("C_Login", f->C_Login(s, CKU_USER, app.pin, 6), CKR_OK);

  app.key_class = CKO_PRIVATE_KEY;
  memcpy(app.key_label, kKeyLabel, sizeof kKeyLabel);
  // The templates point into app rather than at locals, so that the addresses shown in the log
  // have placeholders. The label's length leaves out its terminator: 12 - 1 = 11.
  app.find_template[0] = {CKA_CLASS, &app.key_class, sizeof app.key_class};
  app.find_template[1] = {CKA_LABEL, app.key_label, sizeof kKeyLabel - 1};
  expect_rv("C_FindObjectsInit", f->C_FindObjectsInit(s, app.find_template, 2), CKR_OK);
  expect_rv("C_FindObjects", f->C_FindObjects(s, app.found, 4, &app.found_count), CKR_OK);
  expect_rv("C_FindObjectsFinal", f->C_FindObjectsFinal(s), CKR_OK);
  const CK_OBJECT_HANDLE key = app.found[0];

  // The usual two steps: ask for the lengths, then read into buffers of those lengths.
  const CK_ATTRIBUTE_TYPE wanted[4] = {CKA_LABEL, CKA_MODULUS_BITS, CKA_ID, CKA_PRIVATE_EXPONENT};
  // Must stay in the order of wanted, since the two arrays are matched by index alone.
  void *const buffers[4] = {app.label_value, &app.modulus_bits_value, app.id_value,
                            app.exponent_value};
  for (int i = 0; i < 4; ++i) app.attributes[i] = {wanted[i], nullptr, 0};
  expect_rv("C_GetAttributeValue (lengths)", f->C_GetAttributeValue(s, key, app.attributes, 4),
            CKR_OK);
  // Only the pointers change here. The lengths left by the first call (11, the size of a CK_ULONG,
  // 20 and 128) become the capacities of the second, and they fit exactly, so answer_attributes
  // accepts them.
  for (int i = 0; i < 4; ++i) app.attributes[i].pValue = buffers[i];
  expect_rv("C_GetAttributeValue", f->C_GetAttributeValue(s, key, app.attributes, 4), CKR_OK);

  app.mechanism = {CKM_SHA1_RSA_PKCS, nullptr, 0};
  expect_rv("C_SignInit", f->C_SignInit(s, &app.mechanism, key), CKR_OK);
  // The text is exactly 20 characters, so data holds it without a terminator and the length is
  // passed as 20.
  memcpy(app.data, "message to be signed", sizeof app.data);
  // Three calls on one C_SignInit: neither a size query nor a buffer that is too small ends the
  // signing operation. The length is set again before each call because the previous one leaves
  // 128 in it; without setting 64 the second call would offer enough room and succeed.
  app.signature_len = 0;
  expect_rv("C_Sign (size)", f->C_Sign(s, app.data, 20, nullptr, &app.signature_len), CKR_OK);
  app.signature_len = 64;
  expect_rv("C_Sign (short buffer)", f->C_Sign(s, app.data, 20, app.signature, &app.signature_len),
            CKR_BUFFER_TOO_SMALL);
  app.signature_len = sizeof app.signature;
  expect_rv("C_Sign", f->C_Sign(s, app.data, 20, app.signature, &app.signature_len), CKR_OK);

  expect_rv("C_GenerateRandom", f->C_GenerateRandom(s, app.random, sizeof app.random), CKR_OK);
  // The one call whose expected result is an error code that the log has no name for. The session
  // then closes as usual.
  expect_rv("C_Logout", f->C_Logout(s), kUnknownRv);
  expect_rv("C_CloseSession", f->C_CloseSession(s), CKR_OK);
  expect_rv("C_Finalize", f->C_Finalize(nullptr), CKR_OK);
  return g_all_as_expected ? 0 : 72;
}

// ---- Placeholders and the compare.

std::string replace_all(std::string text, const std::string &from, const std::string &to) {
  // The search resumes after the inserted text, so a replacement that contains the searched text
  // is not replaced again. The searched text must not be empty: it would match at every position
  // and the loop would not end.
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// The length of a CK_ULONG attribute value is the one text that depends on the build's width.
// Only its exact expected value is replaced, and only in the rows of those attributes, so a
// wrong length still shows.
std::string name_ulong_lengths(const std::string &log) {
  // With an 8-byte CK_ULONG this is ", ulValueLen=8", and with a 4-byte one ", ulValueLen=4".
  const std::string width = ", ulValueLen=" + std::to_string(sizeof(CK_ULONG));
  std::string out;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (line.find("type=CKA_CLASS, ") != std::string::npos ||
        line.find("type=CKA_MODULUS_BITS, ") != std::string::npos) {
      const size_t at = line.find(width);
      // When the text is not found this sum wraps around, which does no harm because at is checked
      // before end is used. The test on the next character keeps longer numbers whole: ",
      // ulValueLen=80" also contains ", ulValueLen=8", but a '0' follows, so it is left alone.
      const size_t end = at + width.size();
      if (at != std::string::npos && (end == line.size() || line[end] == ' '))
        line.replace(at, width.size(), ", ulValueLen=<ulong-size>");
    }
    out += line + "\n";
  }
  // getline drops the line end of a last line that has none: keep the text as it was.
  if (!log.empty() && log.back() != '\n') out.pop_back();
  return out;
}

// Turns a raw log into the text that is stored and compared: the general normalizing first, then
// the target's path, the pointers and the CK_ULONG lengths. The golden file is written from this
// same result, so a change to a step here also changes what the file must contain.
std::string with_placeholders(const std::string &log) {
  std::string text = replace_all(normalize(log), OMBREL_MOCK, "<mock>");
  for (const auto &named : pointer_names()) text = name_pointer(text, named.first, named.second);
  return name_ulong_lengths(text);
}

// Splits the text so that each line keeps its own line end, and joining the lines gives the text
// back. Thus "a\nb" gives "a\n" and "b", a last line with and without its line end compare as
// different, and an empty text gives no lines.
std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t nl = text.find('\n', pos);
    const size_t end = nl == std::string::npos ? text.size() : nl + 1;
    lines.push_back(text.substr(pos, end - pos));
    pos = end;
  }
  return lines;
}

// A unified diff of the two texts (longest common subsequence of their lines, three lines of
// context). A line without its line end shows "\ No newline at end of file" after it.
std::string unified_diff(const std::string &want, const std::string &got) {
  const std::vector<std::string> a = lines_of(want), b = lines_of(got);
  const size_t n = a.size(), m = b.size();
  // lcs[i][j] is the length of the longest common subsequence of a from line i on and b from line
  // j on. The extra row and column stay 0 and stand for an exhausted text. Time and memory grow
  // with the product of the two line counts.
  std::vector<std::vector<unsigned>> lcs(n + 1, std::vector<unsigned>(m + 1, 0));
  // Filled from the end backwards, since each cell needs its right and lower neighbours. That lets
  // the walk below go forwards. Testing before the decrement makes the countdown stop correctly
  // with an unsigned index.
  for (size_t i = n; i-- > 0;)
    for (size_t j = m; j-- > 0;)
      lcs[i][j] = a[i] == b[j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
  // One step of the edit script. Both positions are kept for every kind, also the one a removal or
  // an addition does not use, because the hunk header takes both start lines from whichever step
  // comes first.
  struct Op {
    char kind;  // ' ', '-', '+'
    size_t i, j;
  };
  std::vector<Op> ops;
  size_t i = 0, j = 0;
  // Follows the table from the start: equal lines are kept, otherwise the step that preserves the
  // longer common rest is taken. On a tie the removal goes first, so a changed line shows as '-'
  // and then '+'. The checks against n and m come before the table is read, which keeps the
  // indices inside it.
  while (i < n || j < m) {
    if (i < n && j < m && a[i] == b[j]) {
      ops.push_back({' ', i++, j++});
    } else if (i < n && (j == m || lcs[i + 1][j] >= lcs[i][j + 1])) {
      ops.push_back({'-', i++, j});
    } else {
      ops.push_back({'+', i, j++});
    }
  }
  constexpr size_t kContext = 3;
  std::string out = "--- " OMBREL_GOLDEN_FILE "\n+++ the log of this run\n";
  for (size_t k = 0; k < ops.size();) {
    if (ops[k].kind == ' ') {
      ++k;
      continue;
    }
    // A hunk: changes closer together than twice the context stay in one.
    size_t first = k >= kContext ? k - kContext : 0, last = k;
    // Looks for the last change that belongs to this hunk. Up to six unchanged lines between two
    // changes keep them together. Changes at steps 10 and 17 share a hunk; with 10 and 18 the
    // distance reaches 7 at step 17 and the search stops. The first hunk then ends before step 14
    // and the next begins at 15, so hunks do not overlap.
    for (size_t q = k; q < ops.size(); ++q) {
      if (ops[q].kind != ' ')
        last = q;
      else if (q - last > 2 * kContext)
        break;
    }
    const size_t stop = std::min(ops.size(), last + kContext + 1);
    size_t na = 0, nb = 0;
    // Counts the lines the hunk covers on each side: unchanged lines count for both, removals only
    // for the old text and additions only for the new. Each comparison adds 0 or 1.
    for (size_t q = first; q < stop; ++q) {
      na += ops[q].kind != '+';
      nb += ops[q].kind != '-';
    }
    char at[80];
    // The positions count from 0 and the header's line numbers from 1, hence the + 1.
    snprintf(at, sizeof at, "@@ -%zu,%zu +%zu,%zu @@\n", ops[first].i + 1, na, ops[first].j + 1,
             nb);
    out += at;
    for (size_t q = first; q < stop; ++q) {
      // Only an added line has to come from b. Removed lines exist in a alone, and unchanged ones
      // are equal in both.
      const std::string &line = ops[q].kind == '+' ? b[ops[q].j] : a[ops[q].i];
      out += ops[q].kind + line;
      if (line.empty() || line.back() != '\n') out += "\n\\ No newline at end of file\n";
    }
    // Continues after the trailing context; everything up to there has been printed.
    k = stop;
  }
  return out;
}

// Tells a missing file from an empty one through found, since both give an empty string. Binary
// mode keeps the line ends as stored, so the compare is byte for byte.
std::string read_golden(bool *found) {
  std::ifstream in(OMBREL_GOLDEN_FILE, std::ios::binary);
  *found = static_cast<bool>(in);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(Golden, ApplicationSessionLogsExactlyTheReviewedText) {
  Env env;
  env.ombrel = std::string(OMBREL_MOCK) + ", ombrel.txt, 16";
  env.exit_normally = true;  // LeakSanitizer looks at the whole session in a sanitizer build
  // Runs the session in the child and collects its status, its standard output and the log. The
  // status is checked first and shown together with the output, where expect_rv has listed the
  // mismatches.
  const Outcome r = run_fresh(env, run_session);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "");
  ASSERT_TRUE(r.logged);
  const std::string got = with_placeholders(r.log);

  const char *write = getenv("OMBREL_GOLDEN_WRITE");
  // Reached only after the checks above, so a session that failed or left no log cannot overwrite
  // the golden file. Values other than "1" compare as usual. The unnamed stream is closed at the
  // end of its statement, so the file is complete before the test is skipped.
  if (write != nullptr && strcmp(write, "1") == 0) {
    std::ofstream(OMBREL_GOLDEN_FILE, std::ios::binary) << got;
    GTEST_SKIP() << "wrote " OMBREL_GOLDEN_FILE "; review the change before committing it";
  }
  bool found = false;
  const std::string want = read_golden(&found);
  ASSERT_TRUE(found) << "cannot read " OMBREL_GOLDEN_FILE;
  if (got != want)
    ADD_FAILURE() << "the log differs from the golden log:\n" << unified_diff(want, got);
}

}  // namespace
