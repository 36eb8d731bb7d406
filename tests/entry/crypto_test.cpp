// Records of the encryption, digest, signature, key and random-number wrappers, each the only
// call of a fresh process that loads libombrel.so and binds the mock target. Every case checks
// the whole log, the value the caller got back, and that the target saw the caller's
// arguments unchanged.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "driver/record_case.h"
#include "support/output_rows.h"

namespace {

// The application's memory. fork() keeps the addresses, so the parent writes the expected
// pointer lines from them and the child passes them to the proxy.
CK_BYTE in_buf[16] = {0xde, 0xad, 0x01, 0x04, 0x05, 0x06, 0x07, 0x08,
                      0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f, 0x10};
CK_BYTE sig_buf[4] = {0x5a, 0x00, 0xff, 0x7e};
CK_BYTE out_buf[64];
CK_ULONG out_len;
CK_OBJECT_HANDLE handle_a, handle_b;

// What the target produces: up to 64 bytes a0 a1 a2 ...
CK_BYTE produced[64];
struct Script {
  CK_RV rv;          // what the target answers, and so the case's return value
  CK_ULONG written;  // bytes the target puts into a non-null output buffer
  CK_ULONG len;      // what it stores through a non-null length pointer
  CK_OBJECT_HANDLE handle_a, handle_b;
} script;

CK_RV produce(CK_BYTE_PTR p, CK_ULONG_PTR pul) {
  if (p != nullptr) memcpy(p, produced, script.written);
  if (pul != nullptr) *pul = script.len;
  return g_case_rv;
}
CK_RV hook_in_out(CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR p, CK_ULONG_PTR pul) {
  return produce(p, pul);
}
CK_RV hook_final(CK_SESSION_HANDLE, CK_BYTE_PTR p, CK_ULONG_PTR pul) { return produce(p, pul); }
CK_RV hook_wrap(CK_SESSION_HANDLE, CK_MECHANISM_PTR, CK_OBJECT_HANDLE, CK_OBJECT_HANDLE,
                CK_BYTE_PTR p, CK_ULONG_PTR pul) {
  return produce(p, pul);
}
CK_RV hook_random(CK_SESSION_HANDLE, CK_BYTE_PTR p, CK_ULONG n) {
  if (p != nullptr) memcpy(p, produced, n < sizeof produced ? n : sizeof produced);
  return g_case_rv;
}
CK_RV store(CK_OBJECT_HANDLE_PTR a, CK_OBJECT_HANDLE_PTR b) {
  if (a != nullptr) *a = script.handle_a;
  if (b != nullptr) *b = script.handle_b;
  return g_case_rv;
}
CK_RV hook_generate(CK_SESSION_HANDLE, CK_MECHANISM_PTR, CK_ATTRIBUTE_PTR, CK_ULONG,
                    CK_OBJECT_HANDLE_PTR ph) {
  return store(ph, nullptr);
}
CK_RV hook_pair(CK_SESSION_HANDLE, CK_MECHANISM_PTR, CK_ATTRIBUTE_PTR, CK_ULONG, CK_ATTRIBUTE_PTR,
                CK_ULONG, CK_OBJECT_HANDLE_PTR a, CK_OBJECT_HANDLE_PTR b) {
  return store(a, b);
}
CK_RV hook_unwrap(CK_SESSION_HANDLE, CK_MECHANISM_PTR, CK_OBJECT_HANDLE, CK_BYTE_PTR, CK_ULONG,
                  CK_ATTRIBUTE_PTR, CK_ULONG, CK_OBJECT_HANDLE_PTR ph) {
  return store(ph, nullptr);
}
CK_RV hook_derive(CK_SESSION_HANDLE, CK_MECHANISM_PTR, CK_OBJECT_HANDLE, CK_ATTRIBUTE_PTR, CK_ULONG,
                  CK_OBJECT_HANDLE_PTR ph) {
  return store(ph, nullptr);
}

// A case's script: the hook of word, what it plays back, and the length the caller offers.
template <typename F>
std::function<void(MockControl *)> plays(int word, F *hook, const Script &target,
                                         CK_ULONG caller_len = 0) {
  return [=](MockControl *m) {
    script = target;
    out_len = caller_len;
    m->word[word].hook = reinterpret_cast<void (*)()>(hook);
  };
}

// ---------------------------------------------------------------------------------------------
// Data in, data out; and final calls, which are the output half alone (kOutRows).

// One call with an output buffer: what the caller passes, what the target does, and the texts
// the record must show (a null text: no such line).
struct OutCase {
  const char *label;
  const char *maxdatasize;
  CK_SESSION_HANDLE session;
  const char *session_text;
  CK_BYTE *in;
  CK_ULONG in_len;
  const char *in_len_text, *in_dump_text;
  CK_BYTE *out;
  bool null_len;
  CK_ULONG caller_len;
  const char *before_len_text;
  Script target;
  const char *rv_name;
  const char *after_len_text, *out_dump_text;
};

// clang-format off
const OutCase kOutCases[] = {
    {"output shorter than the buffer: the dump follows the length written", "32",
     7, "7", in_buf, 3, "3", "de ad 01 ", out_buf, false, 64, "64",
     {CKR_OK, 16, 16, 0, 0}, "CKR_OK",
     "16", "a0 a1 a2 a3 a4 a5 a6 a7 a8 a9 aa ab ac ad ae af "},
    {"size query: a null buffer gets the length and no dump", "8",
     7, "7", in_buf, 3, "3", "de ad 01 ", nullptr, false, 0, "0",
     {CKR_OK, 0, 48, 0, 0}, "CKR_OK",
     "48", nullptr},
    {"buffer too small: nothing after the return value", "8",
     7, "7", in_buf, 3, "3", "de ad 01 ", out_buf, false, 4, "4",
     {CKR_BUFFER_TOO_SMALL, 0, 48, 0, 0}, "CKR_BUFFER_TOO_SMALL",
     nullptr, nullptr},
    {"failure: the input dump stays, the output never shows", "8",
     7, "7", in_buf, 3, "3", "de ad 01 ", out_buf, false, 64, "64",
     {CKR_DEVICE_ERROR, 16, 16, 0, 0}, "CKR_DEVICE_ERROR",
     nullptr, nullptr},
    {"null length pointer: NULL before and after, no dump", "8",
     7, "7", in_buf, 3, "3", "de ad 01 ", out_buf, true, 0, "NULL",
     {CKR_OK, 16, 16, 0, 0}, "CKR_OK",
     "NULL", nullptr},
    {"bit 31 set: negative before and after", "8",
     0xFFFFFFFFUL, "-1", in_buf, 0xFFFFFFFFUL, "-1", "de ad 01 04 05 06 07 08 ...", out_buf, false,
     0xFFFFFFFFUL, "-1",
     {CKR_OK, 16, 0x80000000UL, 0, 0}, "CKR_OK",
     "-2147483648", "a0 a1 a2 a3 a4 a5 a6 a7 ..."},
    {"null input with a length: no input dump", "8",
     7, "7", nullptr, 5, "5", nullptr, out_buf, false, 64, "64",
     {CKR_OK, 16, 16, 0, 0}, "CKR_OK",
     "16", "a0 a1 a2 a3 a4 a5 a6 a7 ..."},
    {"no bytes produced: the dump is its title alone", "8",
     7, "7", in_buf, 0, "0", "", out_buf, false, 64, "64",
     {CKR_OK, 0, 0, 0, 0}, "CKR_OK",
     "0", ""},
};
// clang-format on

std::string dump(const char *title, const char *text) {
  return text == nullptr ? "" : std::string(title) + text + "\n";
}

// The output lines before the call, the return value and the output lines after it.
std::string output_lines(const char *p_title, const char *len_title, const char *dump_title,
                         const OutCase &c) {
  std::string s =
      line(p_title, ptr(c.out)) + line(len_title, c.before_len_text) + rv_lines(c.rv_name);
  if (c.after_len_text != nullptr)
    s += line(len_title, c.after_len_text) + dump(dump_title, c.out_dump_text);
  return s;
}

std::string expected_out(const OutRow &row, const OutCase &c) {
  std::string s = line("hSession = ", c.session_text);
  if (row.in_p != nullptr)
    s += line(row.in_p, ptr(c.in)) + line(row.in_len, c.in_len_text) +
         dump(row.in_dump, c.in_dump_text);
  return s + output_lines(row.out_p, row.out_len, row.out_dump, c);
}

// The call of row with case c.
RecordCase out_case(const OutRow &row, const OutCase &c) {
  CK_ULONG_PTR pul = c.null_len ? nullptr : &out_len;
  std::vector<uintptr_t> sent = {c.session};
  if (row.in_p != nullptr) sent.insert(sent.end(), {raw(c.in), c.in_len});
  sent.insert(sent.end(), {raw(c.out), raw(pul)});
  const auto target = row.in_p != nullptr ? plays(row.word, &hook_in_out, c.target, c.caller_len)
                                          : plays(row.word, &hook_final, c.target, c.caller_len);
  RecordCase rc = {c.label, row.word, target, nullptr, c.target.rv, expected_out(row, c), sent};
  rc.maxdatasize = c.maxdatasize;
  return rc;
}

class CryptoRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    for (size_t i = 0; i < sizeof produced; ++i) produced[i] = static_cast<CK_BYTE>(0xa0 + i);
  }
};

TEST_F(CryptoRecords, OutputCallsWriteTheirLinesOnEveryPath) {
  for (const OutRow &row : kOutRows)
    for (const OutCase &c : kOutCases) {
      if (row.in_p == nullptr && c.in != in_buf) continue;  // cases about the input
      expect_record(out_case(row, c));
    }
}

// The dual-function updates write the record of their single-function twin, header aside.
TEST_F(CryptoRecords, DualFunctionUpdateDiffersFromItsTwinOnlyInTheHeader) {
  const int pairs[][2] = {{MOCK_C_DigestEncryptUpdate, MOCK_C_EncryptUpdate},
                          {MOCK_C_SignEncryptUpdate, MOCK_C_EncryptUpdate},
                          {MOCK_C_DecryptDigestUpdate, MOCK_C_DecryptUpdate},
                          {MOCK_C_DecryptVerifyUpdate, MOCK_C_DecryptUpdate}};
  auto row_of = [](int word) -> const OutRow & {
    for (const OutRow &row : kOutRows)
      if (row.word == word) return row;
    abort();
  };
  // The record from its third line on: the header line and underline carry the name.
  auto body_of = [](const OutRow &row, const OutCase &c) {
    const std::vector<std::string> records = split_records(run_case(out_case(row, c)).log);
    if (records.size() != 3) return std::string("records: ") + std::to_string(records.size());
    const std::string &r = records[1];
    return r.substr(r.find('\n', r.find('\n') + 1) + 1);
  };
  for (const auto &pair : pairs)
    for (const OutCase &c : {kOutCases[0], kOutCases[3]}) {
      SCOPED_TRACE(std::string(kMockWordName[pair[0]]) + ": " + c.label);
      const std::string dual = body_of(row_of(pair[0]), c);
      EXPECT_EQ(dual, body_of(row_of(pair[1]), c));
      EXPECT_NE(dual.find("RETURN VALUE: "), std::string::npos);
    }
}

// ---------------------------------------------------------------------------------------------
// Init calls: a mechanism, and a key except for C_DigestInit.

CK_BYTE des_iv[8] = {1, 2, 3, 4, 5, 6, 7, 8};
CK_MECHANISM des_cbc = {CKM_DES_CBC, des_iv, sizeof des_iv};

const int kInitWords[] = {MOCK_C_EncryptInit,      MOCK_C_DecryptInit,     MOCK_C_DigestInit,
                          MOCK_C_SignInit,         MOCK_C_SignRecoverInit, MOCK_C_VerifyInit,
                          MOCK_C_VerifyRecoverInit};

TEST_F(CryptoRecords, InitCallsShowMechanismAndKey) {
  const std::string des_line = "mechanism=CKM_DES_CBC, pParameter=" + ptr(des_iv) +
                               ", ulParameterLen=8  (01 02 03 04 05 06 07 08 )\n";
  const struct {
    const char *label;
    CK_MECHANISM *mech;
    std::string mech_line;
    CK_OBJECT_HANDLE key;
    const char *key_text;
    CK_RV rv;
    const char *rv_name;
  } cases[] = {
      {"success", &des_cbc, des_line, 9, "9", CKR_OK, "CKR_OK"},
      {"failure, key with bit 31 set", &des_cbc, des_line, 0xFFFFFFFFUL, "-1",
       CKR_MECHANISM_INVALID, "CKR_MECHANISM_INVALID"},
      {"null mechanism: NULL in place of the mechanism line", nullptr, "NULL\n", 9, "9",
       CKR_ARGUMENTS_BAD, "CKR_ARGUMENTS_BAD"},
  };
  for (const int word : kInitWords)
    for (const auto &c : cases) {
      const bool with_key = word != MOCK_C_DigestInit;
      std::string lines = "hSession = 7\n" + line("pMechanism = ", ptr(c.mech)) + c.mech_line;
      std::vector<uintptr_t> sent = {7, raw(c.mech)};
      if (with_key) {
        lines += line("hKey = ", c.key_text);
        sent.push_back(c.key);
      }
      expect_record({c.label, word, nullptr, nullptr, c.rv, lines + rv_lines(c.rv_name), sent});
    }
}

// ---------------------------------------------------------------------------------------------
// Input only, and key only: nothing after the return value, whatever it is.

struct InRow {
  int word;
  const char *p, *len, *dump;
};
const InRow kInRows[] = {
    {MOCK_C_DigestUpdate, "pPart = ", "ulPartLen = ", "*pPart = "},
    {MOCK_C_SignUpdate, "pPart = ", "ulPartLen = ", "*pPart = "},
    {MOCK_C_VerifyUpdate, "pPart = ", "ulPartLen = ", "*pPart = "},
    {MOCK_C_VerifyFinal, "pSignature = ", "ulSignatureLen = ", "*pSignature = "},
};

TEST_F(CryptoRecords, InputOnlyCallsDumpTheirInputWhateverTheResult) {
  const struct {
    const char *label;
    CK_BYTE *in;
    CK_ULONG len;
    const char *len_text, *dump_text;
    CK_RV rv;
    const char *rv_name;
  } cases[] = {
      {"success", in_buf, 3, "3", "de ad 01 ", CKR_OK, "CKR_OK"},
      {"failure", in_buf, 10, "10", "de ad 01 04 05 06 07 08 ...", CKR_SIGNATURE_INVALID,
       "CKR_SIGNATURE_INVALID"},
      {"null input with a length", nullptr, 5, "5", nullptr, CKR_ARGUMENTS_BAD,
       "CKR_ARGUMENTS_BAD"},
  };
  for (const InRow &row : kInRows)
    for (const auto &c : cases) {
      const std::string lines = "hSession = 7\n" + line(row.p, ptr(c.in)) +
                                line(row.len, c.len_text) + dump(row.dump, c.dump_text) +
                                rv_lines(c.rv_name);
      expect_record({c.label, row.word, nullptr, nullptr, c.rv, lines, {7, raw(c.in), c.len}});
    }
}

TEST_F(CryptoRecords, VerifyShowsDataAndSignatureAndOnlyItsReturnValueDiffers) {
  for (const auto &c : {std::make_pair(CKR_OK, "CKR_OK"),
                        std::make_pair(CKR_SIGNATURE_INVALID, "CKR_SIGNATURE_INVALID")}) {
    const std::string lines = "hSession = 7\n" + line("pData = ", ptr(in_buf)) + "ulDataLen = 3\n" +
                              "*pData = de ad 01 \n" + line("pSignature = ", ptr(sig_buf)) +
                              "ulSignatureLen = 4\n" + "*pSignature = 5a 00 ff 7e \n" +
                              rv_lines(c.second);
    expect_record({c.second,
                   MOCK_C_Verify,
                   nullptr,
                   nullptr,
                   c.first,
                   lines,
                   {7, raw(in_buf), 3, raw(sig_buf), 4}});
  }
}

TEST_F(CryptoRecords, DigestKeyShowsTheHandleOnly) {
  for (const auto &c : {std::make_pair(CKR_OK, "CKR_OK"),
                        std::make_pair(CKR_KEY_HANDLE_INVALID, "CKR_KEY_HANDLE_INVALID")}) {
    expect_record({c.second,
                   MOCK_C_DigestKey,
                   nullptr,
                   nullptr,
                   c.first,
                   std::string("hSession = 7\nhKey = -1\n") + rv_lines(c.second),
                   {7, 0xFFFFFFFFUL}});
  }
}

// ---------------------------------------------------------------------------------------------
// Keys: templates before the call, new handles after CKR_OK.

CK_OBJECT_CLASS secret_class = CKO_SECRET_KEY;
CK_BBOOL yes = 1;
CK_BYTE key_value[16] = {0x11, 0x22};
CK_ATTRIBUTE tmpl[3] = {
    {CKA_CLASS, &secret_class, sizeof secret_class},
    {CKA_TOKEN, &yes, 1},
    {CKA_VALUE, key_value, sizeof key_value},
};
CK_ATTRIBUTE pub_tmpl[1] = {{CKA_TOKEN, &yes, 1}};
CK_MECHANISM plain_mech = {CKM_DES_KEY_GEN, nullptr, 0};

std::string mech_lines() {
  return line("pMechanism = ", ptr(&plain_mech)) +
         "mechanism=CKM_DES_KEY_GEN, pParameter=0x0, ulParameterLen=0  ()\n";
}
// The lines of tmpl (count 3) or pub_tmpl (count 1).
std::string template_lines(const CK_ATTRIBUTE *t, CK_ULONG n) {
  char b[512];
  if (t == pub_tmpl && n == 1) {
    snprintf(b, sizeof b, " 0:  type=CKA_TOKEN, pValue=%s, ulValueLen=1 (TRUE)\n",
             ptr(&yes).c_str());
    return b;
  }
  if (t == tmpl && n == 3) {
    snprintf(b, sizeof b,
             " 0:  type=CKA_CLASS, pValue=%s, ulValueLen=%zu (CKO_SECRET_KEY)\n"
             " 1:  type=CKA_TOKEN, pValue=%s, ulValueLen=1 (TRUE)\n"
             " 2:  type=CKA_VALUE, pValue=%s, ulValueLen=16 (***)\n",
             ptr(&secret_class).c_str(), sizeof(CK_ULONG), ptr(&yes).c_str(),
             ptr(key_value).c_str());
    return b;
  }
  return "";  // a null template, like an empty one, has no attribute lines
}

// A template and a handle variable, as the caller passes them, and what the target answers.
struct KeyCase {
  const char *label;
  CK_ATTRIBUTE *t;
  CK_ULONG count;
  const char *count_text;
  bool null_handle;
  Script target;
  const char *rv_name;
  const char *handle_text;  // after CKR_OK
};
const KeyCase kKeyCases[] = {
    {"success", tmpl, 3, "3", false, {CKR_OK, 0, 0, 42, 43}, "CKR_OK", "42"},
    {"failure: template stays, no handle",
     tmpl,
     3,
     "3",
     false,
     {CKR_TEMPLATE_INCONSISTENT, 0, 0, 42, 43},
     "CKR_TEMPLATE_INCONSISTENT",
     nullptr},
    {"new handle with bit 31 set",
     tmpl,
     3,
     "3",
     false,
     {CKR_OK, 0, 0, 0xFFFFFFFFUL, 0x80000000UL},
     "CKR_OK",
     "-1"},
    {"null handle pointer", tmpl, 3, "3", true, {CKR_OK, 0, 0, 42, 43}, "CKR_OK", "NULL"},
    {"null template with attributes",
     nullptr,
     2,
     "2",
     false,
     {CKR_ARGUMENTS_BAD, 0, 0, 0, 0},
     "CKR_ARGUMENTS_BAD",
     nullptr},
    {"empty template", tmpl, 0, "0", false, {CKR_OK, 0, 0, 42, 43}, "CKR_OK", "42"},
};

std::string template_group(const char *p, const char *count, const KeyCase &c) {
  return line(p, ptr(c.t)) + line(count, c.count_text) + template_lines(c.t, c.count);
}

TEST_F(CryptoRecords, NewKeyFromTemplate) {
  CK_BYTE *wrapped = in_buf;
  for (const KeyCase &c : kKeyCases) {
    CK_OBJECT_HANDLE_PTR ph = c.null_handle ? nullptr : &handle_a;
    const std::string handle_lines =
        line("phKey = ", ptr(ph)) + rv_lines(c.rv_name) +
        (c.handle_text != nullptr ? line("*phKey = ", c.handle_text) : "");
    expect_record({c.label,
                   MOCK_C_GenerateKey,
                   plays(MOCK_C_GenerateKey, &hook_generate, c.target),
                   nullptr,
                   c.target.rv,
                   "hSession = 7\n" + mech_lines() +
                       template_group("pTemplate = ", "ulCount = ", c) + handle_lines,
                   {7, raw(&plain_mech), raw(c.t), c.count, raw(ph)}});
    expect_record({c.label,
                   MOCK_C_UnwrapKey,
                   plays(MOCK_C_UnwrapKey, &hook_unwrap, c.target),
                   nullptr,
                   c.target.rv,
                   "hSession = 7\n" + mech_lines() + "hUnwrappingKey = 5\n" +
                       line("pWrappedKey = ", ptr(wrapped)) +
                       "ulWrappedKeyLen = 3\n*pWrappedKey = de ad 01 \n" +
                       template_group("pTemplate = ", "ulAttributeCount = ", c) + handle_lines,
                   {7, raw(&plain_mech), 5, raw(wrapped), 3, raw(c.t), c.count, raw(ph)}});
    expect_record({c.label,
                   MOCK_C_DeriveKey,
                   plays(MOCK_C_DeriveKey, &hook_derive, c.target),
                   nullptr,
                   c.target.rv,
                   "hSession = 7\n" + mech_lines() + "hBaseKey = 5\n" +
                       template_group("pTemplate = ", "ulAttributeCount = ", c) + handle_lines,
                   {7, raw(&plain_mech), 5, raw(c.t), c.count, raw(ph)}});
  }
}

TEST_F(CryptoRecords, KeyPairShowsBothTemplatesThenBothHandles) {
  for (const KeyCase &c : kKeyCases) {
    // The private key's handle pointer is the one left null.
    CK_OBJECT_HANDLE_PTR ph_priv = c.null_handle ? nullptr : &handle_b;
    const KeyCase pub = {"", pub_tmpl, 1, "1", false, {}, "", nullptr};
    std::string lines =
        "hSession = 7\n" + mech_lines() +
        template_group("pPublicKeyTemplate = ", "ulPublicKeyAttributeCount = ", pub) +
        template_group("pPrivateKeyTemplate = ", "ulPrivateKeyAttributeCount = ", c) +
        line("phPublicKey = ", ptr(&handle_a)) + line("phPrivateKey = ", ptr(ph_priv)) +
        rv_lines(c.rv_name);
    if (c.target.rv == CKR_OK) {
      char b[128];
      snprintf(b, sizeof b, "*phPublicKey = %d\n",
               static_cast<int>(static_cast<uint32_t>(c.target.handle_a)));
      lines += b;
      lines +=
          c.null_handle
              ? "*phPrivateKey = NULL\n"
              : "*phPrivateKey = " +
                    std::to_string(static_cast<int>(static_cast<uint32_t>(c.target.handle_b))) +
                    "\n";
    }
    expect_record(
        {c.label,
         MOCK_C_GenerateKeyPair,
         plays(MOCK_C_GenerateKeyPair, &hook_pair, c.target),
         nullptr,
         c.target.rv,
         lines,
         {7, raw(&plain_mech), raw(pub_tmpl), 1, raw(c.t), c.count, raw(&handle_a), raw(ph_priv)}});
  }
}

TEST_F(CryptoRecords, WrapKeyShowsTheWrappedKeyAfterSuccessOnly) {
  for (const OutCase &c : kOutCases) {
    if (c.in != in_buf) continue;  // cases about the input
    const std::string lines =
        line("hSession = ", c.session_text) + mech_lines() + "hWrappingKey = 5\nhKey = 6\n" +
        output_lines("pWrappedKey = ", "*pulWrappedKeyLen = ", "*pWrappedKey = ", c);
    CK_ULONG_PTR pul = c.null_len ? nullptr : &out_len;
    expect_record({c.label,
                   MOCK_C_WrapKey,
                   plays(MOCK_C_WrapKey, &hook_wrap, c.target, c.caller_len),
                   nullptr,
                   c.target.rv,
                   lines,
                   {c.session, raw(&plain_mech), 5, 6, raw(c.out), raw(pul)},
                   1,
                   OMBREL_MOCK,
                   c.maxdatasize});
  }
}

// ---------------------------------------------------------------------------------------------
// Random numbers.

TEST_F(CryptoRecords, SeedRandomShowsTheSeedBeforeTheCall) {
  for (const auto &c :
       {std::make_pair(CKR_OK, "CKR_OK"),
        std::make_pair(CKR_RANDOM_SEED_NOT_SUPPORTED, "CKR_RANDOM_SEED_NOT_SUPPORTED")}) {
    const std::string lines = "hSession = 7\n" + line("pSeed = ", ptr(in_buf)) +
                              "ulLen = 3\n*pSeed = de ad 01 \n" + rv_lines(c.second);
    expect_record(
        {c.second, MOCK_C_SeedRandom, nullptr, nullptr, c.first, lines, {7, raw(in_buf), 3}});
  }
}

TEST_F(CryptoRecords, GenerateRandomDumpsAfterSuccessOverTheRequestedLength) {
  const struct {
    const char *label;
    CK_BYTE *buf;
    CK_ULONG len;
    const char *len_text;
    CK_RV rv;
    const char *rv_name;
    const char *dump_text;
  } cases[] = {
      {"success, within maxdatasize", out_buf, 6, "6", CKR_OK, "CKR_OK", "a0 a1 a2 a3 a4 a5 "},
      {"success, beyond maxdatasize", out_buf, 20, "20", CKR_OK, "CKR_OK",
       "a0 a1 a2 a3 a4 a5 a6 a7 ..."},
      {"failure: no bytes, though the target wrote some", out_buf, 20, "20", CKR_DEVICE_ERROR,
       "CKR_DEVICE_ERROR", nullptr},
      {"null buffer", nullptr, 20, "20", CKR_OK, "CKR_OK", nullptr},
      {"length with bit 31 set", out_buf, 0x80000000UL, "-2147483648", CKR_RANDOM_NO_RNG,
       "CKR_RANDOM_NO_RNG", nullptr},
  };
  for (const auto &c : cases) {
    const std::string lines = "hSession = 7\n" + line("RandomData = ", ptr(c.buf)) +
                              line("ulRandomLen = ", c.len_text) + rv_lines(c.rv_name) +
                              dump("*RandomData = ", c.dump_text);
    expect_record({c.label,
                   MOCK_C_GenerateRandom,
                   plays(MOCK_C_GenerateRandom, &hook_random, {}),
                   nullptr,
                   c.rv,
                   lines,
                   {7, raw(c.buf), c.len}});
  }
}

}  // namespace
