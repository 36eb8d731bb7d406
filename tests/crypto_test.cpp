// Records of the encryption, digest, signature, key and random-number wrappers, each the only
// call of a fresh process that loads libombrel.so and binds the mock target. Every case checks
// the whole log, the value the caller got back, and that the target saw the caller's
// arguments unchanged.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "driver/driver.h"
#include "mock/mock.h"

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
  CK_RV rv;
  CK_ULONG written;  // bytes the target puts into a non-null output buffer
  CK_ULONG len;      // what it stores through a non-null length pointer
  CK_OBJECT_HANDLE handle_a, handle_b;
} script;

CK_RV produce(CK_BYTE_PTR p, CK_ULONG_PTR pul) {
  if (p != nullptr) memcpy(p, produced, script.written);
  if (pul != nullptr) *pul = script.len;
  return script.rv;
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
  return script.rv;
}
CK_RV store(CK_OBJECT_HANDLE_PTR a, CK_OBJECT_HANDLE_PTR b) {
  if (a != nullptr) *a = script.handle_a;
  if (b != nullptr) *b = script.handle_b;
  return script.rv;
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

// In the child, after the call: the caller must have got the target's value, and the target
// exactly the caller's arguments, once. The exit status says which check failed.
template <typename... A>
int forwarded(MockControl *m, int word, CK_RV got, A... a) {
  const uintptr_t sent[] = {probe_raw(a)...};
  const MockWord &w = m->word[word];
  if (w.calls != 1) return 10;
  for (size_t i = 0; i < sizeof...(A); ++i)
    if (w.args[i] != sent[i]) return 20 + static_cast<int>(i);
  printf("rv=0x%lx\n", static_cast<unsigned long>(got));
  return 0;
}

MockControl *mock() { return mock_open(OMBREL_MOCK); }
template <typename F>
void set_hook(MockControl *m, int word, F *fn) {
  m->word[word].hook = reinterpret_cast<void (*)()>(fn);
}

std::string ptr(const void *p) {
  char b[32];
  snprintf(b, sizeof b, "0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
  return b;
}
std::string rv_lines(const char *name) { return std::string("\nRETURN VALUE: ") + name + "\n\n"; }

// Runs body as the one call of a fresh process and checks the whole log: the header, record 1
// of function name with exactly the given lines, and the footer.
void expect_record(const char *name, const std::string &maxdatasize, CK_RV rv,
                   const std::string &lines, const std::function<int(Proxy &)> &body) {
  Env env;
  env.ombrel = std::string(OMBREL_MOCK) + ",ombrel.txt," + maxdatasize;
  const Outcome r = run_fresh(env, body);
  char rvline[32];
  snprintf(rvline, sizeof rvline, "rv=0x%lx\n", static_cast<unsigned long>(rv));
  EXPECT_EQ(r.status, 0)
      << "the target did not get the caller's arguments, or the caller its value";
  EXPECT_EQ(r.out, rvline);
  EXPECT_EQ(normalize(r.log),
            header(OMBREL_MOCK, maxdatasize) + record_head(1, name) + lines + kFooter);
}

// ---------------------------------------------------------------------------------------------
// Data in, data out; and final calls, which are the output half alone.

struct OutRow {
  const char *name;
  int word;
  CK_C_Encrypt CK_FUNCTION_LIST::*in_out;      // set for data in, data out
  CK_C_EncryptFinal CK_FUNCTION_LIST::*final;  // set for a final call
  const char *in_p, *in_len, *in_dump;         // the input's lines (data in, data out only)
  const char *out_p, *out_len, *out_dump;      // the output's lines
};

// clang-format off
const OutRow kOutRows[] = {
    {"C_Encrypt", MOCK_C_Encrypt, &CK_FUNCTION_LIST::C_Encrypt, nullptr,
     "pData = ", "ulDataLen = ", "*pData = ",
     "pEncryptedData = ", "*pulEncryptedDataLen = ", "*pEncryptedData = "},
    {"C_EncryptUpdate", MOCK_C_EncryptUpdate, &CK_FUNCTION_LIST::C_EncryptUpdate, nullptr,
     "pPart = ", "ulPartLen = ", "*pPart = ",
     "pEncryptedPart = ", "*pulEncryptedPartLen = ", "*pEncryptedPart = "},
    {"C_EncryptFinal", MOCK_C_EncryptFinal, nullptr, &CK_FUNCTION_LIST::C_EncryptFinal,
     nullptr, nullptr, nullptr,
     "pLastEncryptedPart = ", "*pulLastEncryptedPartLen = ", "*pLastEncryptedPart = "},
    {"C_Decrypt", MOCK_C_Decrypt, &CK_FUNCTION_LIST::C_Decrypt, nullptr,
     "pEncryptedData = ", "ulEncryptedDataLen = ", "*pEncryptedData = ",
     "pData = ", "*pulDataLen = ", "*pData = "},
    {"C_DecryptUpdate", MOCK_C_DecryptUpdate, &CK_FUNCTION_LIST::C_DecryptUpdate, nullptr,
     "pEncryptedPart = ", "ulEncryptedPartLen = ", "*pEncryptedPart = ",
     "pPart = ", "*pulPartLen = ", "*pPart = "},
    {"C_DecryptFinal", MOCK_C_DecryptFinal, nullptr, &CK_FUNCTION_LIST::C_DecryptFinal,
     nullptr, nullptr, nullptr,
     "pLastPart = ", "*pulLastPartLen = ", "*pLastPart = "},
    {"C_Digest", MOCK_C_Digest, &CK_FUNCTION_LIST::C_Digest, nullptr,
     "pData = ", "ulDataLen = ", "*pData = ",
     "pDigest = ", "*pulDigestLen = ", "*pDigest = "},
    {"C_DigestFinal", MOCK_C_DigestFinal, nullptr, &CK_FUNCTION_LIST::C_DigestFinal,
     nullptr, nullptr, nullptr,
     "pDigest = ", "*pulDigestLen = ", "*pDigest = "},
    {"C_Sign", MOCK_C_Sign, &CK_FUNCTION_LIST::C_Sign, nullptr,
     "pData = ", "ulDataLen = ", "*pData = ",
     "pSignature = ", "*pulSignatureLen = ", "*pSignature = "},
    {"C_SignFinal", MOCK_C_SignFinal, nullptr, &CK_FUNCTION_LIST::C_SignFinal,
     nullptr, nullptr, nullptr,
     "pSignature = ", "*pulSignatureLen = ", "*pSignature = "},
    {"C_SignRecover", MOCK_C_SignRecover, &CK_FUNCTION_LIST::C_SignRecover, nullptr,
     "pData = ", "ulDataLen = ", "*pData = ",
     "pSignature = ", "*pulSignatureLen = ", "*pSignature = "},
    {"C_VerifyRecover", MOCK_C_VerifyRecover, &CK_FUNCTION_LIST::C_VerifyRecover, nullptr,
     "pSignature = ", "ulSignatureLen = ", "*pSignature = ",
     "pData = ", "*pulDataLen = ", "*pData = "},
    {"C_DigestEncryptUpdate", MOCK_C_DigestEncryptUpdate,
     &CK_FUNCTION_LIST::C_DigestEncryptUpdate, nullptr,
     "pPart = ", "ulPartLen = ", "*pPart = ",
     "pEncryptedPart = ", "*pulEncryptedPartLen = ", "*pEncryptedPart = "},
    {"C_DecryptDigestUpdate", MOCK_C_DecryptDigestUpdate,
     &CK_FUNCTION_LIST::C_DecryptDigestUpdate, nullptr,
     "pEncryptedPart = ", "ulEncryptedPartLen = ", "*pEncryptedPart = ",
     "pPart = ", "*pulPartLen = ", "*pPart = "},
    {"C_SignEncryptUpdate", MOCK_C_SignEncryptUpdate,
     &CK_FUNCTION_LIST::C_SignEncryptUpdate, nullptr,
     "pPart = ", "ulPartLen = ", "*pPart = ",
     "pEncryptedPart = ", "*pulEncryptedPartLen = ", "*pEncryptedPart = "},
    {"C_DecryptVerifyUpdate", MOCK_C_DecryptVerifyUpdate,
     &CK_FUNCTION_LIST::C_DecryptVerifyUpdate, nullptr,
     "pEncryptedPart = ", "ulEncryptedPartLen = ", "*pEncryptedPart = ",
     "pPart = ", "*pulPartLen = ", "*pPart = "},
};
// clang-format on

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

std::string line(const char *title, const std::string &value) {
  return std::string(title) + value + "\n";
}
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
  if (row.in_out != nullptr)
    s += line(row.in_p, ptr(c.in)) + line(row.in_len, c.in_len_text) +
         dump(row.in_dump, c.in_dump_text);
  return s + output_lines(row.out_p, row.out_len, row.out_dump, c);
}

// Makes the call of row with case c in the child.
int call_out(Proxy &p, const OutRow &row, const OutCase &c) {
  MockControl *m = mock();
  CK_ULONG_PTR pul = c.null_len ? nullptr : &out_len;
  out_len = c.caller_len;
  if (row.in_out != nullptr) {
    set_hook(m, row.word, &hook_in_out);
    return forwarded(m, row.word, (p.*row.in_out)(c.session, c.in, c.in_len, c.out, pul), c.session,
                     c.in, c.in_len, c.out, pul);
  }
  set_hook(m, row.word, &hook_final);
  return forwarded(m, row.word, (p.*row.final)(c.session, c.out, pul), c.session, c.out, pul);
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
      if (row.in_out == nullptr && c.in != in_buf) continue;  // cases about the input
      SCOPED_TRACE(std::string(row.name) + ": " + c.label);
      script = c.target;
      expect_record(row.name, c.maxdatasize, c.target.rv, expected_out(row, c),
                    [&](Proxy &p) { return call_out(p, row, c); });
    }
}

// The dual-function updates write the record of their single-function twin, header aside.
TEST_F(CryptoRecords, DualFunctionUpdateDiffersFromItsTwinOnlyInTheHeader) {
  const char *pairs[][2] = {{"C_DigestEncryptUpdate", "C_EncryptUpdate"},
                            {"C_SignEncryptUpdate", "C_EncryptUpdate"},
                            {"C_DecryptDigestUpdate", "C_DecryptUpdate"},
                            {"C_DecryptVerifyUpdate", "C_DecryptUpdate"}};
  auto row_of = [](const char *name) -> const OutRow & {
    for (const OutRow &row : kOutRows)
      if (strcmp(row.name, name) == 0) return row;
    abort();
  };
  // The record from its third line on: the header line and underline carry the name.
  auto body_of = [](const OutRow &row, const OutCase &c) {
    Env env;
    env.ombrel = std::string(OMBREL_MOCK) + ",ombrel.txt," + c.maxdatasize;
    const std::vector<std::string> records =
        split_records(run_fresh(env, [&](Proxy &p) { return call_out(p, row, c); }).log);
    if (records.size() != 3) return std::string("records: ") + std::to_string(records.size());
    const std::string &r = records[1];
    return r.substr(r.find('\n', r.find('\n') + 1) + 1);
  };
  for (const auto &pair : pairs)
    for (const OutCase &c : {kOutCases[0], kOutCases[3]}) {
      SCOPED_TRACE(std::string(pair[0]) + ": " + c.label);
      script = c.target;
      const std::string dual = body_of(row_of(pair[0]), c);
      EXPECT_EQ(dual, body_of(row_of(pair[1]), c));
      EXPECT_NE(dual.find("RETURN VALUE: "), std::string::npos);
    }
}

// ---------------------------------------------------------------------------------------------
// Init calls: a mechanism, and a key except for C_DigestInit.

CK_BYTE des_iv[8] = {1, 2, 3, 4, 5, 6, 7, 8};
CK_MECHANISM des_cbc = {CKM_DES_CBC, des_iv, sizeof des_iv};

struct InitRow {
  const char *name;
  int word;
  CK_C_EncryptInit CK_FUNCTION_LIST::*with_key;
};
const InitRow kInitRows[] = {
    {"C_EncryptInit", MOCK_C_EncryptInit, &CK_FUNCTION_LIST::C_EncryptInit},
    {"C_DecryptInit", MOCK_C_DecryptInit, &CK_FUNCTION_LIST::C_DecryptInit},
    {"C_DigestInit", MOCK_C_DigestInit, nullptr},
    {"C_SignInit", MOCK_C_SignInit, &CK_FUNCTION_LIST::C_SignInit},
    {"C_SignRecoverInit", MOCK_C_SignRecoverInit, &CK_FUNCTION_LIST::C_SignRecoverInit},
    {"C_VerifyInit", MOCK_C_VerifyInit, &CK_FUNCTION_LIST::C_VerifyInit},
    {"C_VerifyRecoverInit", MOCK_C_VerifyRecoverInit, &CK_FUNCTION_LIST::C_VerifyRecoverInit},
};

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
  for (const InitRow &row : kInitRows)
    for (const auto &c : cases) {
      SCOPED_TRACE(std::string(row.name) + ": " + c.label);
      std::string lines = "hSession = 7\n" + line("pMechanism = ", ptr(c.mech)) + c.mech_line;
      if (row.with_key != nullptr) lines += line("hKey = ", c.key_text);
      expect_record(row.name, "8", c.rv, lines + rv_lines(c.rv_name), [&](Proxy &p) {
        MockControl *m = mock();
        m->word[row.word].rv = c.rv;
        if (row.with_key != nullptr)
          return forwarded(m, row.word, (p.*row.with_key)(7, c.mech, c.key), 7UL, c.mech, c.key);
        return forwarded(m, row.word, p.C_DigestInit(7, c.mech), 7UL, c.mech);
      });
    }
}

// ---------------------------------------------------------------------------------------------
// Input only, and key only: nothing after the return value, whatever it is.

struct InRow {
  const char *name;
  int word;
  CK_C_DigestUpdate CK_FUNCTION_LIST::*fn;
  const char *p, *len, *dump;
};
const InRow kInRows[] = {
    {"C_DigestUpdate", MOCK_C_DigestUpdate, &CK_FUNCTION_LIST::C_DigestUpdate,
     "pPart = ", "ulPartLen = ", "*pPart = "},
    {"C_SignUpdate", MOCK_C_SignUpdate, &CK_FUNCTION_LIST::C_SignUpdate,
     "pPart = ", "ulPartLen = ", "*pPart = "},
    {"C_VerifyUpdate", MOCK_C_VerifyUpdate, &CK_FUNCTION_LIST::C_VerifyUpdate,
     "pPart = ", "ulPartLen = ", "*pPart = "},
    {"C_VerifyFinal", MOCK_C_VerifyFinal, &CK_FUNCTION_LIST::C_VerifyFinal,
     "pSignature = ", "ulSignatureLen = ", "*pSignature = "},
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
      SCOPED_TRACE(std::string(row.name) + ": " + c.label);
      const std::string lines = "hSession = 7\n" + line(row.p, ptr(c.in)) +
                                line(row.len, c.len_text) + dump(row.dump, c.dump_text) +
                                rv_lines(c.rv_name);
      expect_record(row.name, "8", c.rv, lines, [&](Proxy &p) {
        MockControl *m = mock();
        m->word[row.word].rv = c.rv;
        return forwarded(m, row.word, (p.*row.fn)(7, c.in, c.len), 7UL, c.in, c.len);
      });
    }
}

TEST_F(CryptoRecords, VerifyShowsDataAndSignatureAndOnlyItsReturnValueDiffers) {
  for (const auto &c : {std::make_pair(CKR_OK, "CKR_OK"),
                        std::make_pair(CKR_SIGNATURE_INVALID, "CKR_SIGNATURE_INVALID")}) {
    SCOPED_TRACE(c.second);
    const std::string lines = "hSession = 7\n" + line("pData = ", ptr(in_buf)) + "ulDataLen = 3\n" +
                              "*pData = de ad 01 \n" + line("pSignature = ", ptr(sig_buf)) +
                              "ulSignatureLen = 4\n" + "*pSignature = 5a 00 ff 7e \n" +
                              rv_lines(c.second);
    expect_record("C_Verify", "8", c.first, lines, [&](Proxy &p) {
      MockControl *m = mock();
      m->word[MOCK_C_Verify].rv = c.first;
      return forwarded(m, MOCK_C_Verify, p.C_Verify(7, in_buf, 3, sig_buf, 4), 7UL, in_buf, 3UL,
                       sig_buf, 4UL);
    });
  }
}

TEST_F(CryptoRecords, DigestKeyShowsTheHandleOnly) {
  for (const auto &c : {std::make_pair(CKR_OK, "CKR_OK"),
                        std::make_pair(CKR_KEY_HANDLE_INVALID, "CKR_KEY_HANDLE_INVALID")}) {
    SCOPED_TRACE(c.second);
    expect_record("C_DigestKey", "8", c.first,
                  std::string("hSession = 7\nhKey = -1\n") + rv_lines(c.second), [&](Proxy &p) {
                    MockControl *m = mock();
                    m->word[MOCK_C_DigestKey].rv = c.first;
                    return forwarded(m, MOCK_C_DigestKey, p.C_DigestKey(7, 0xFFFFFFFFUL), 7UL,
                                     0xFFFFFFFFUL);
                  });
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
    SCOPED_TRACE(c.label);
    script = c.target;
    CK_OBJECT_HANDLE_PTR ph = c.null_handle ? nullptr : &handle_a;
    const std::string handle_lines =
        line("phKey = ", ptr(ph)) + rv_lines(c.rv_name) +
        (c.handle_text != nullptr ? line("*phKey = ", c.handle_text) : "");
    {
      SCOPED_TRACE("C_GenerateKey");
      expect_record("C_GenerateKey", "8", c.target.rv,
                    "hSession = 7\n" + mech_lines() +
                        template_group("pTemplate = ", "ulCount = ", c) + handle_lines,
                    [&](Proxy &p) {
                      MockControl *m = mock();
                      MOCK_HOOK(m, C_GenerateKey, &hook_generate);
                      return forwarded(m, MOCK_C_GenerateKey,
                                       p.C_GenerateKey(7, &plain_mech, c.t, c.count, ph), 7UL,
                                       &plain_mech, c.t, c.count, ph);
                    });
    }
    {
      SCOPED_TRACE("C_UnwrapKey");
      expect_record("C_UnwrapKey", "8", c.target.rv,
                    "hSession = 7\n" + mech_lines() + "hUnwrappingKey = 5\n" +
                        line("pWrappedKey = ", ptr(wrapped)) +
                        "ulWrappedKeyLen = 3\n*pWrappedKey = de ad 01 \n" +
                        template_group("pTemplate = ", "ulAttributeCount = ", c) + handle_lines,
                    [&](Proxy &p) {
                      MockControl *m = mock();
                      MOCK_HOOK(m, C_UnwrapKey, &hook_unwrap);
                      return forwarded(
                          m, MOCK_C_UnwrapKey,
                          p.C_UnwrapKey(7, &plain_mech, 5, wrapped, 3, c.t, c.count, ph), 7UL,
                          &plain_mech, 5UL, wrapped, 3UL, c.t, c.count, ph);
                    });
    }
    {
      SCOPED_TRACE("C_DeriveKey");
      expect_record("C_DeriveKey", "8", c.target.rv,
                    "hSession = 7\n" + mech_lines() + "hBaseKey = 5\n" +
                        template_group("pTemplate = ", "ulAttributeCount = ", c) + handle_lines,
                    [&](Proxy &p) {
                      MockControl *m = mock();
                      MOCK_HOOK(m, C_DeriveKey, &hook_derive);
                      return forwarded(m, MOCK_C_DeriveKey,
                                       p.C_DeriveKey(7, &plain_mech, 5, c.t, c.count, ph), 7UL,
                                       &plain_mech, 5UL, c.t, c.count, ph);
                    });
    }
  }
}

TEST_F(CryptoRecords, KeyPairShowsBothTemplatesThenBothHandles) {
  for (const KeyCase &c : kKeyCases) {
    SCOPED_TRACE(c.label);
    script = c.target;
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
    expect_record("C_GenerateKeyPair", "8", c.target.rv, lines, [&](Proxy &p) {
      MockControl *m = mock();
      MOCK_HOOK(m, C_GenerateKeyPair, &hook_pair);
      return forwarded(
          m, MOCK_C_GenerateKeyPair,
          p.C_GenerateKeyPair(7, &plain_mech, pub_tmpl, 1, c.t, c.count, &handle_a, ph_priv), 7UL,
          &plain_mech, pub_tmpl, 1UL, c.t, c.count, &handle_a, ph_priv);
    });
  }
}

TEST_F(CryptoRecords, WrapKeyShowsTheWrappedKeyAfterSuccessOnly) {
  for (const OutCase &c : kOutCases) {
    if (c.in != in_buf) continue;  // cases about the input
    SCOPED_TRACE(c.label);
    script = c.target;
    const std::string lines =
        line("hSession = ", c.session_text) + mech_lines() + "hWrappingKey = 5\nhKey = 6\n" +
        output_lines("pWrappedKey = ", "*pulWrappedKeyLen = ", "*pWrappedKey = ", c);
    expect_record("C_WrapKey", c.maxdatasize, c.target.rv, lines, [&](Proxy &p) {
      MockControl *m = mock();
      MOCK_HOOK(m, C_WrapKey, &hook_wrap);
      CK_ULONG_PTR pul = c.null_len ? nullptr : &out_len;
      out_len = c.caller_len;
      return forwarded(m, MOCK_C_WrapKey, p.C_WrapKey(c.session, &plain_mech, 5, 6, c.out, pul),
                       c.session, &plain_mech, 5UL, 6UL, c.out, pul);
    });
  }
}

// ---------------------------------------------------------------------------------------------
// Random numbers.

TEST_F(CryptoRecords, SeedRandomShowsTheSeedBeforeTheCall) {
  for (const auto &c :
       {std::make_pair(CKR_OK, "CKR_OK"),
        std::make_pair(CKR_RANDOM_SEED_NOT_SUPPORTED, "CKR_RANDOM_SEED_NOT_SUPPORTED")}) {
    SCOPED_TRACE(c.second);
    const std::string lines = "hSession = 7\n" + line("pSeed = ", ptr(in_buf)) +
                              "ulLen = 3\n*pSeed = de ad 01 \n" + rv_lines(c.second);
    expect_record("C_SeedRandom", "8", c.first, lines, [&](Proxy &p) {
      MockControl *m = mock();
      m->word[MOCK_C_SeedRandom].rv = c.first;
      return forwarded(m, MOCK_C_SeedRandom, p.C_SeedRandom(7, in_buf, 3), 7UL, in_buf, 3UL);
    });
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
    SCOPED_TRACE(c.label);
    script = {c.rv, 0, 0, 0, 0};
    const std::string lines = "hSession = 7\n" + line("RandomData = ", ptr(c.buf)) +
                              line("ulRandomLen = ", c.len_text) + rv_lines(c.rv_name) +
                              dump("*RandomData = ", c.dump_text);
    expect_record("C_GenerateRandom", "8", c.rv, lines, [&](Proxy &p) {
      MockControl *m = mock();
      MOCK_HOOK(m, C_GenerateRandom, &hook_random);
      return forwarded(m, MOCK_C_GenerateRandom, p.C_GenerateRandom(7, c.buf, c.len), 7UL, c.buf,
                       c.len);
    });
  }
}

}  // namespace
