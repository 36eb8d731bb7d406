// Targets that misbehave the way faulty modules do, each case in a fresh process against the
// mock target: output lengths and attribute lengths above the room the caller gave, lengths
// that say there is no value, null words in the list, control bytes in the token's texts.
// Every buffer the target writes into ends right where a page that cannot be read begins, so
// a read one byte past the caller's room ends the case with a signal.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cryptoki_consts.h"
#include "driver/record_case.h"
#include "support/guard.h"
#include "support/output_rows.h"

namespace {

// The bytes a0 a1 a2 ... as the default format shows them: at most maxdatasize of n, "..."
// when some were left out of the dump.
std::string dump_text(size_t n, size_t cut_at, bool cut) {
  std::string s;
  char byte[4];
  for (size_t i = 0; i < n && i < cut_at; ++i) {
    snprintf(byte, sizeof byte, "%02x ", static_cast<unsigned>(0xa0 + i));
    s += byte;
  }
  return cut ? s + "..." : s;
}

size_t shown_most(const char *maxdatasize) {
  return strcmp(maxdatasize, "-1") == 0 ? ~size_t{0} : 8;
}

// ---------------------------------------------------------------------------------------------
// Output buffers: the target fills the room it was given, then reports a larger length.

CK_ULONG g_len;       // the caller's length variable
CK_ULONG g_reported;  // what the target reports there
CK_MECHANISM g_wrap = {CKM_RSA_PKCS, nullptr, 0};

CK_RV overreport(CK_BYTE_PTR out, CK_ULONG_PTR pul) {
  for (CK_ULONG i = 0; i < *pul; ++i) out[i] = static_cast<CK_BYTE>(0xa0 + i);
  *pul = g_reported;
  return CKR_OK;
}
CK_RV overreport_in_out(CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR out,
                        CK_ULONG_PTR pul) {
  return overreport(out, pul);
}
CK_RV overreport_final(CK_SESSION_HANDLE, CK_BYTE_PTR out, CK_ULONG_PTR pul) {
  return overreport(out, pul);
}
CK_RV overreport_wrap(CK_SESSION_HANDLE, CK_MECHANISM_PTR, CK_OBJECT_HANDLE, CK_OBJECT_HANDLE,
                      CK_BYTE_PTR out, CK_ULONG_PTR pul) {
  return overreport(out, pul);
}

// The room the caller offers, how many times that the target reports, and the dump limit.
struct Overreport {
  CK_ULONG room;
  CK_ULONG times;
  const char *maxdatasize;
};
constexpr Overreport kOverreports[] = {
    {4, 16, "8"}, {4, 1UL << 20, "-1"}, {12, 16, "-1"}, {12, 1UL << 20, "8"}};

RecordCase overreport_case(const OutRow &row, const Overreport &o) {
  static const CK_BYTE kIn[3] = {1, 2, 3};
  unsigned char *in = before_guard(sizeof kIn);
  memcpy(in, kIn, sizeof kIn);
  unsigned char *out = before_guard(o.room);
  const CK_ULONG reported = o.room * o.times;
  std::string lines = "hSession = 1\n";
  std::vector<uintptr_t> sent = {1};
  void (*hook)() = reinterpret_cast<void (*)()>(&overreport_final);
  if (row.word == MOCK_C_WrapKey) {
    lines += line("pMechanism = ", ptr(&g_wrap)) +
             "mechanism=CKM_RSA_PKCS, pParameter=0x0, ulParameterLen=0  ()\n"
             "hWrappingKey = 5\nhKey = 6\n";
    sent.insert(sent.end(), {raw(&g_wrap), 5, 6});
    hook = reinterpret_cast<void (*)()>(&overreport_wrap);
  } else if (row.in_p != nullptr) {
    lines += line(row.in_p, ptr(in)) + line(row.in_len, "3") + line(row.in_dump, "01 02 03 ");
    sent.insert(sent.end(), {raw(in), 3});
    hook = reinterpret_cast<void (*)()>(&overreport_in_out);
  }
  sent.insert(sent.end(), {raw(out), raw(&g_len)});
  const size_t most = shown_most(o.maxdatasize);
  lines += line(row.out_p, ptr(out)) + line(row.out_len, std::to_string(o.room)) +
           rv_lines("CKR_OK") + line(row.out_len, std::to_string(reported)) +
           line(row.out_dump, dump_text(o.room, most, o.room > most));
  RecordCase c = {"room " + std::to_string(o.room) + ", " + std::to_string(o.times) +
                      " times that reported, maxdatasize " + o.maxdatasize,
                  row.word,
                  [=](MockControl *m) {
                    g_len = o.room;
                    g_reported = reported;
                    m->word[row.word].hook = hook;
                  },
                  nullptr,
                  CKR_OK,
                  lines,
                  sent};
  c.maxdatasize = o.maxdatasize;
  return c;
}

TEST(HostileTarget, OutputLengthAboveTheRoomIsShownButNeverReadPast) {
  std::vector<OutRow> rows(std::begin(kOutRows), std::end(kOutRows));
  rows.push_back({MOCK_C_GetOperationState, nullptr, nullptr, nullptr,
                  "pOperationState = ", "*pulOperationStateLen = ", "*pOperationState = "});
  rows.push_back({MOCK_C_WrapKey, nullptr, nullptr, nullptr,
                  "pWrappedKey = ", "*pulWrappedKeyLen = ", "*pWrappedKey = "});
  for (const OutRow &row : rows)
    for (const Overreport &o : kOverreports) expect_record(overreport_case(row, o));
}

// ---------------------------------------------------------------------------------------------
// Attribute values: the target fills the room each value was given, then reports a length.

// One attribute of the template: its type, the room the caller gives it, the length the target
// reports, and the value text after the call for maxdatasize 8 and -1.
struct AttributeCase {
  CK_ATTRIBUTE_TYPE type;
  const char *type_name;
  CK_ULONG room;
  CK_ULONG reported;
  const char *value_8, *value_all;
};

constexpr CK_ULONG kWord = sizeof(CK_ULONG);
const AttributeCase kAttributes[] = {
    {CKA_LABEL, "CKA_LABEL", 4, 64, "abcd", "abcd"},
    {CKA_LABEL, "CKA_LABEL", 4, 4UL << 20, "abcd", "abcd"},
    {CKA_ID, "CKA_ID", 4, 64, "a0 a1 a2 a3 ...", "a0 a1 a2 a3 ..."},
    {CKA_ID, "CKA_ID", 12, 12UL << 20, "a0 a1 a2 a3 a4 a5 a6 a7 ...",
     "a0 a1 a2 a3 a4 a5 a6 a7 a8 a9 aa ab ..."},
    {CKA_LABEL, "CKA_LABEL", 6, CK_UNAVAILABLE_INFORMATION, "???", "???"},
    {CKA_ID, "CKA_ID", 6, CK_UNAVAILABLE_INFORMATION, "???", "???"},
    {CKA_MODULUS_BITS, "CKA_MODULUS_BITS", kWord - 1, kWord, "???", "???"},
    {CKA_TOKEN, "CKA_TOKEN", 0, 1, "???", "???"},
    {CKA_VALUE, "CKA_VALUE", 4, 64, "***", "***"},
};

std::vector<CK_ULONG> g_value_lens;

CK_RV fill_attributes(CK_SESSION_HANDLE, CK_OBJECT_HANDLE, CK_ATTRIBUTE_PTR t, CK_ULONG n) {
  for (CK_ULONG i = 0; i < n; ++i) {
    unsigned char *v = static_cast<unsigned char *>(t[i].pValue);
    const bool text = t[i].type == CKA_LABEL;
    for (CK_ULONG k = 0; k < t[i].ulValueLen; ++k)
      v[k] = static_cast<unsigned char>(text ? 'a' + k : 0xa0 + k);
    t[i].ulValueLen = g_value_lens[i];
  }
  return CKR_OK;
}

// The template rows: each attribute's own line, before the call with the room, after it with
// the reported length and the value text.
struct AttributeRow {
  const char *type_name;
  unsigned char *value;
  CK_ULONG length;
  std::string text;  // empty: no value part
};
std::string attribute_lines(const std::vector<AttributeRow> &rows, bool values) {
  std::string s;
  char head[40];
  for (size_t i = 0; i < rows.size(); ++i) {
    snprintf(head, sizeof head, "%2zu:  type=", i);
    s += std::string(head) + rows[i].type_name + ", pValue=" + ptr(rows[i].value) +
         ", ulValueLen=" + num(rows[i].length);
    s += values ? " (" + rows[i].text + ")\n" : "\n";
  }
  return s;
}

// A C_GetAttributeValue of these attributes, each value right before a guard page.
RecordCase attribute_case(const std::string &what, const std::vector<AttributeCase> &attrs,
                          const char *maxdatasize) {
  std::vector<CK_ATTRIBUTE> t;
  std::vector<CK_ULONG> lens;
  std::vector<AttributeRow> before, after;
  const bool all = strcmp(maxdatasize, "-1") == 0;
  for (const AttributeCase &a : attrs) {
    unsigned char *v = before_guard(a.room);
    t.push_back({a.type, v, a.room});
    lens.push_back(a.reported);
    before.push_back({a.type_name, v, a.room, ""});
    after.push_back({a.type_name, v, a.reported, all ? a.value_all : a.value_8});
  }
  CK_ATTRIBUTE *array =
      reinterpret_cast<CK_ATTRIBUTE *>(before_guard(t.size() * sizeof(CK_ATTRIBUTE)));
  const std::string lines = "hSession = 1\nhObject = 2\n" + line("pTemplate = ", ptr(array)) +
                            line("ulCount = ", std::to_string(t.size())) +
                            attribute_lines(before, false) + rv_lines("CKR_OK") +
                            attribute_lines(after, true);
  RecordCase c = {what,
                  MOCK_C_GetAttributeValue,
                  [=](MockControl *m) {
                    memcpy(array, t.data(), t.size() * sizeof(CK_ATTRIBUTE));
                    g_value_lens = lens;
                    MOCK_HOOK(m, C_GetAttributeValue, fill_attributes);
                  },
                  nullptr,
                  CKR_OK,
                  lines,
                  {1, 2, raw(array), t.size()}};
  c.maxdatasize = maxdatasize;
  return c;
}

TEST(HostileTarget, AttributeLengthAboveTheRoomOrUnavailableIsNeverReadPast) {
  const std::vector<AttributeCase> each(std::begin(kAttributes), std::end(kAttributes));
  expect_record(attribute_case("every kind, maxdatasize 8", each, "8"));
  expect_record(attribute_case("every kind, no bound on dumps", each, "-1"));
  // A template longer than the lengths the proxy keeps at hand: the last value over-reports.
  std::vector<AttributeCase> many(40, {CKA_ID, "CKA_ID", 1, 1, "a0 ", "a0 "});
  many.back() = kAttributes[1];
  expect_record(attribute_case("forty attributes", many, "8"));
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------------------------
// A list with null words: the mock's own list, the one its C_GetFunctionList hands out, loses
// words before the proxy binds it.

void clear_word(MockControl *m, int word) {
  auto *list = const_cast<CK_FUNCTION_LIST *>(m->list);
  reinterpret_cast<void (**)()>(&list->C_Initialize)[word - 1] = nullptr;
}

CK_BYTE g_data[3] = {1, 2, 3};
CK_BYTE g_sig[4];
CK_SESSION_INFO g_session;

TEST(HostileTarget, NullWordAnswersNotSupportedAndTheOtherWordsWork) {
  expect_record({"C_Sign missing, then a word that is there",
                 MOCK_C_Sign,
                 [](MockControl *m) { clear_word(m, MOCK_C_Sign); },
                 [](Proxy &p) {
                   g_len = sizeof g_sig;
                   p.C_Sign(1, g_data, sizeof g_data, g_sig, &g_len);  // its value is in its record
                   return p.C_GetSessionInfo(1, &g_session);
                 },
                 CKR_OK,
                 "hSession = 1\n" + line("pData = ", ptr(g_data)) + "ulDataLen = 3\n" +
                     "*pData = 01 02 03 \n" + line("pSignature = ", ptr(g_sig)) +
                     "*pulSignatureLen = 4\n" + rv_lines("CKR_FUNCTION_NOT_SUPPORTED") +
                     record_head(2, "C_GetSessionInfo") + "hSession = 1\n" +
                     line("pInfo = ", ptr(&g_session)) + rv_lines("CKR_OK") +
                     "CK_SESSION_INFO:\nslotID = 0\nstate = CKS_RO_PUBLIC_SESSION\nflags = 0x0\n"
                     "ulDeviceError = 0\n",
                 {},
                 0});
}

TEST(HostileTarget, ListOfNullWordsGivesEveryCallItsRecordAndNotSupported) {
  Env env;
  env.ombrel = OMBREL_MOCK;
  const Outcome r = run_fresh(env, [](Proxy &p) {
    MockControl *m = mock_open(OMBREL_MOCK);
    if (m == nullptr) return 2;
    for (int w = 1; w <= CK_FUNCTION_COUNT; ++w) clear_word(m, w);
    int unsupported = 0;
    for (const WordCall &w : kWords) {
      if (w.word == MOCK_C_GetFunctionList) continue;  // the proxy's own answer
      uintptr_t sent[8];
      int n = 0;
      unsupported += w.probe(w.in_list(&p), false, sent, &n) == CKR_FUNCTION_NOT_SUPPORTED;
    }
    unsigned long called = 0;
    for (int w = 1; w <= CK_FUNCTION_COUNT; ++w) called += m->word[w].calls;
    printf("unsupported=%d called=%lu\n", unsupported, called);
    return 0;
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "unsupported=67 called=1\n");  // the binding's C_GetFunctionList alone
  const std::vector<std::string> parts = split_records(normalize(r.log));
  ASSERT_EQ(parts.size(), 1 + 67 + 1u) << r.log;
  const std::string end = rv_lines("CKR_FUNCTION_NOT_SUPPORTED");
  for (size_t i = 1; i <= 67; ++i) {
    const std::string &rec = parts[i];
    EXPECT_EQ(rec.compare(rec.size() - end.size(), end.size(), end), 0) << rec;
  }
}

// ---------------------------------------------------------------------------------------------
// Text from the token with terminal controls and line ends, then a call whose record must
// stand as ever.

CK_INFO g_info;
CK_SLOT_INFO g_slot;
CK_TOKEN_INFO g_token;
unsigned char g_label[10];
CK_ATTRIBUTE g_label_attr[1];
CK_UTF8CHAR g_init_label[32];

template <size_t N>
void fill(CK_UTF8CHAR (&field)[N], const std::string &text) {
  memset(field, ' ', N);
  memcpy(field, text.data(), text.size() < N ? text.size() : N);
}

// A field's text as the log shows it: the escaped text, then the blanks up to its width.
std::string field(const std::string &shown, size_t blanks) {
  return "'" + shown + std::string(blanks, ' ') + "'\n";
}

RecordCase with_next_record(RecordCase c, CK_RV (*first)(Proxy &)) {
  c.call = [first](Proxy &p) {
    first(p);
    return p.C_CloseSession(9);
  };
  c.lines += record_head(2, "C_CloseSession") + "hSession = 9\n" + rv_lines("CKR_OK");
  return c;
}

TEST(HostileTarget, ControlBytesFromTheTokenAreEscapedAndForgeNoRecord) {
  const std::string forged = "x\r\n  9: CALL C_Login():";
  std::string escapes64;
  for (int i = 0; i < 64; ++i) escapes64 += "\\x1b";
  const std::vector<RecordCase> cases = {
      with_next_record({"library information", MOCK_C_GetInfo,
                        [=](MockControl *m) {
                          g_info.cryptokiVersion = {2, 11};
                          fill(g_info.manufacturerID, "\x1b]0;owned\x07");
                          fill(g_info.libraryDescription, forged);
                          MOCK_HOOK(m, C_GetInfo, [](CK_INFO_PTR p) {
                            *p = g_info;
                            return CKR_OK;
                          });
                        },
                        nullptr, CKR_OK,
                        line("pInfo = ", ptr(&g_info)) + rv_lines("CKR_OK") +
                            "CK_INFO:\ncryptokiVersion = 2.11\nmanufacturerID = " +
                            field("\\x1b]0;owned\\x07", 22) + "flags = 0x0\nlibraryDescription = " +
                            field("x\\r\\n  9: CALL C_Login():", 9) + "libraryVersion = 0.0\n"},
                       [](Proxy &p) { return p.C_GetInfo(&g_info); }),
      with_next_record({"slot information, a description of controls only", MOCK_C_GetSlotInfo,
                        [](MockControl *m) {
                          memset(g_slot.slotDescription, 0x1b, sizeof g_slot.slotDescription);
                          fill(g_slot.manufacturerID, "caf\xc3\xa9 \x7f\x01\x1f\t");
                          MOCK_HOOK(m, C_GetSlotInfo, [](CK_SLOT_ID, CK_SLOT_INFO_PTR p) {
                            *p = g_slot;
                            return CKR_OK;
                          });
                        },
                        nullptr, CKR_OK,
                        "slotID = 1\n" + line("pInfo = ", ptr(&g_slot)) + rv_lines("CKR_OK") +
                            "CK_SLOT_INFO:\nslotDescription = " + field(escapes64, 0) +
                            "manufacturerID = " + field("caf\xc3\xa9 \\x7f\\x01\\x1f\\t", 22) +
                            "flags = 0x0\nhardwareVersion = 0.0\nfirmwareVersion = 0.0\n"},
                       [](Proxy &p) { return p.C_GetSlotInfo(1, &g_slot); }),
      with_next_record(
          {"token information", MOCK_C_GetTokenInfo,
           [=](MockControl *m) {
             memset(&g_token, 0, sizeof g_token);
             fill(g_token.label, "\x1b[2J\x1b[Hnew\r\n");
             fill(g_token.manufacturerID, std::string("Maker\0\x1b[2J", 10));
             fill(g_token.model, "\x1b]8;;x\x1b\\");
             fill(g_token.serialNumber, "\x01\x02");
             g_token.flags = CKF_CLOCK_ON_TOKEN;
             fill(g_token.utcTime, "2026\n");
             MOCK_HOOK(m, C_GetTokenInfo, [](CK_SLOT_ID, CK_TOKEN_INFO_PTR p) {
               *p = g_token;
               return CKR_OK;
             });
           },
           nullptr, CKR_OK,
           "slotID = 1\n" + line("pInfo = ", ptr(&g_token)) + rv_lines("CKR_OK") +
               "CK_TOKEN_INFO:\nlabel = " + field("\\x1b[2J\\x1b[Hnew\\r\\n", 20) +
               "manufacturerID = 'Maker'\nmodel = " + field("\\x1b]8;;x\\x1b\\", 8) +
               "serialNumber = " + field("\\x01\\x02", 14) +
               "flags = 0x40   ( CKF_CLOCK_ON_TOKEN )\n"
               "ulMaxSessionCount = CK_EFFECTIVELY_INFINITE\nulSessionCount = 0\n"
               "ulMaxRwSessionCount = CK_EFFECTIVELY_INFINITE\nulRwSessionCount = 0\n"
               "ulMaxPinLen = 0\nulMinPinLen = 0\nulTotalPublicMemory = 0\n"
               "ulFreePublicMemory = 0\nulTotalPrivateMemory = 0\nulFreePrivateMemory = 0\n"
               "hardwareVersion = 0.0\nfirmwareVersion = 0.0\nutcTime = " +
               field("2026\\n", 11)},
          [](Proxy &p) { return p.C_GetTokenInfo(1, &g_token); }),
      with_next_record(
          {"a label attribute: its controls show as dots", MOCK_C_GetAttributeValue,
           [](MockControl *m) {
             g_label_attr[0] = {CKA_LABEL, g_label, sizeof g_label};
             MOCK_HOOK(m, C_GetAttributeValue,
                       [](CK_SESSION_HANDLE, CK_OBJECT_HANDLE, CK_ATTRIBUTE_PTR t, CK_ULONG) {
                         memcpy(t[0].pValue, "\x1b[31mred\r\n", 10);
                         return CKR_OK;
                       });
           },
           nullptr, CKR_OK,
           "hSession = 1\nhObject = 2\n" + line("pTemplate = ", ptr(g_label_attr)) +
               "ulCount = 1\n 0:  type=CKA_LABEL, pValue=" + ptr(g_label) + ", ulValueLen=10\n" +
               rv_lines("CKR_OK") + " 0:  type=CKA_LABEL, pValue=" + ptr(g_label) +
               ", ulValueLen=10 (.[31mred..)\n"},
          [](Proxy &p) { return p.C_GetAttributeValue(1, 2, g_label_attr, 1); }),
      with_next_record(
          {"the label an application gives a new token", MOCK_C_InitToken,
           [](MockControl *) { fill(g_init_label, "\x1b]0;x\x07\r\nnew"); }, nullptr, CKR_OK,
           "slotID = 1\npPin = 0x0, ulPinLen = 0, *pPin = ''\n*pLabel = " +
               field("\\x1b]0;x\\x07\\r\\nnew", 21) + rv_lines("CKR_OK")},
          [](Proxy &p) { return p.C_InitToken(1, nullptr, 0, g_init_label); }),
  };
  for (const RecordCase &c : cases) {
    expect_record(c);
    // Whatever the expected texts say: the log holds no raw control byte but the line ends.
    const std::string log = run_case(c).log;
    const auto raw_control = std::find_if(log.begin(), log.end(), [](char ch) {
      return (ch > 0 && ch < 0x20 && ch != '\n') || ch == 0x7f;
    });
    EXPECT_EQ(raw_control, log.end())
        << c.what << ": a raw byte " << static_cast<int>(*raw_control);
  }
}

}  // namespace
