// Records of the 12 functions of the 3.2 list, through libombrel3.so in front of the mock 3.2
// target: each case fetches the 3.2 list (record 1) and makes one call, whose record is checked
// whole with the value the caller got back and the arguments the target received.
#include <gtest/gtest.h>
#include <stddef.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <new>
#include <string>
#include <vector>

#include "driver/record_case.h"
#include "support/guard.h"

namespace {

// The published offsets of the 12 words, on LP64 and ILP32.
TEST(Definitions, The3_2WordsAtTheirPublishedOffsets) {
  struct Row {
    const char *name;
    size_t offset, lp64, ilp32;
  };
#define V32_OFFSET_(name, lp64, ilp32) \
  { #name, offsetof(CK_FUNCTION_LIST_3_2, name), lp64, ilp32 }
  const Row rows[] = {
      V32_OFFSET_(C_EncapsulateKey, 744, 372),
      V32_OFFSET_(C_DecapsulateKey, 752, 376),
      V32_OFFSET_(C_VerifySignatureInit, 760, 380),
      V32_OFFSET_(C_VerifySignature, 768, 384),
      V32_OFFSET_(C_VerifySignatureUpdate, 776, 388),
      V32_OFFSET_(C_VerifySignatureFinal, 784, 392),
      V32_OFFSET_(C_GetSessionValidationFlags, 792, 396),
      V32_OFFSET_(C_AsyncComplete, 800, 400),
      V32_OFFSET_(C_AsyncGetID, 808, 404),
      V32_OFFSET_(C_AsyncJoin, 816, 408),
      V32_OFFSET_(C_WrapKeyAuthenticated, 824, 412),
      V32_OFFSET_(C_UnwrapKeyAuthenticated, 832, 416),
  };
#undef V32_OFFSET_
  const bool lp64 = sizeof(void *) == 8;
  for (const Row &r : rows) EXPECT_EQ(r.offset, lp64 ? r.lp64 : r.ilp32) << r.name;
  EXPECT_EQ(sizeof(CK_FUNCTION_LIST_3_2), lp64 ? 840u : 420u);
  EXPECT_EQ(sizeof(CK_ASYNC_DATA), lp64 ? 40u : 20u);
}

uintptr_t u(const void *p) { return reinterpret_cast<uintptr_t>(p); }

const char kPending[] = "PENDING: the module still writes the outputs, none is shown\n";

// The application's memory; fork() keeps the addresses for the expected lines.
CK_MECHANISM kem = {CKM_ML_KEM, nullptr, 0};
CK_BBOOL yes = CK_TRUE;
CK_ATTRIBUTE tmpl[1] = {{CKA_TOKEN, &yes, sizeof yes}};
CK_BYTE in_buf[10] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19};
CK_BYTE aad[3] = {0xaa, 0xbb, 0xcc};
CK_BYTE iv[12] = {0};                         // the wrap's parameter, written by the target
CK_MECHANISM aead = {0x1087, iv, sizeof iv};  // AES-GCM
CK_ULONG len;
CK_OBJECT_HANDLE key;
CK_FLAGS vflags;
CK_ULONG id;
CK_ASYNC_DATA result;
CK_UTF8CHAR sign_final[] = "C_SignFinal";
CK_BYTE *room4;            // an output of 4 bytes before an inaccessible page
CK_ULONG *no_handle;       // a handle that must not be read: on an inaccessible page
CK_UTF8CHAR *name_at_end;  // "C_Sign" whose NUL is the last byte before an inaccessible page

// What the target writes: 4 bytes a0..a3 and a length above the caller's room, a new handle.
CK_RV hook_encapsulate(CK_SESSION_HANDLE, CK_MECHANISM_PTR, CK_OBJECT_HANDLE, CK_ATTRIBUTE_PTR,
                       CK_ULONG, CK_BYTE_PTR p, CK_ULONG_PTR pul, CK_OBJECT_HANDLE_PTR ph) {
  static const CK_BYTE out[4] = {0xa0, 0xa1, 0xa2, 0xa3};
  if (p != nullptr) {
    memcpy(p, out, sizeof out);
    *ph = 33;
    *pul = 9;
  } else {
    *pul = 1088;
  }
  return g_case_rv;
}
CK_RV hook_decapsulate(CK_SESSION_HANDLE, CK_MECHANISM_PTR, CK_OBJECT_HANDLE, CK_ATTRIBUTE_PTR,
                       CK_ULONG, CK_BYTE_PTR, CK_ULONG, CK_OBJECT_HANDLE_PTR ph) {
  *ph = 34;
  return g_case_rv;
}
CK_RV hook_flags(CK_SESSION_HANDLE, CK_SESSION_VALIDATION_FLAGS_TYPE, CK_FLAGS_PTR p) {
  *p = 0x80000003;
  return g_case_rv;
}
CK_RV hook_complete(CK_SESSION_HANDLE, CK_UTF8CHAR_PTR, CK_ASYNC_DATA_PTR r) {
  *r = {1, room4, 4, 0, 0};
  return g_case_rv;
}
CK_RV hook_getid(CK_SESSION_HANDLE, CK_UTF8CHAR_PTR, CK_ULONG_PTR p) {
  *p = 77;
  return g_case_rv;
}
CK_RV hook_wrap(CK_SESSION_HANDLE, CK_MECHANISM_PTR m, CK_OBJECT_HANDLE, CK_OBJECT_HANDLE,
                CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR p, CK_ULONG_PTR pul) {
  if (p == nullptr) {
    *pul = 40;
    return g_case_rv;
  }
  CK_BYTE *param = static_cast<CK_BYTE *>(m->pParameter);
  for (CK_BYTE i = 0; i < 12; ++i) param[i] = static_cast<CK_BYTE>(0xc0 + i);  // the IV made
  memset(p, 0xee, 4);
  *pul = 40;
  return g_case_rv;
}
CK_RV hook_unwrap(CK_SESSION_HANDLE, CK_MECHANISM_PTR, CK_OBJECT_HANDLE, CK_BYTE_PTR, CK_ULONG,
                  CK_ATTRIBUTE_PTR, CK_ULONG, CK_BYTE_PTR, CK_ULONG, CK_OBJECT_HANDLE_PTR ph) {
  *ph = 35;
  return g_case_rv;
}

// A 3.2 list of the target's whose C_EncapsulateKey word is null.
CK_FUNCTION_LIST_3_2 holed;
CK_UTF8CHAR kStandard[] = "PKCS 11";
CK_INTERFACE holed_interface = {kStandard, &holed, 0};
CK_RV holed_getinterface(CK_UTF8CHAR_PTR, CK_VERSION_PTR, CK_INTERFACE_PTR_PTR pp, CK_FLAGS) {
  *pp = &holed_interface;
  return CKR_OK;
}

// In the child: the proxy's 3.2 list, asked for by name and version (record 1).
const CK_FUNCTION_LIST_3_2 *list32(Proxy &p) {
  static CK_VERSION v32 = {3, 2};
  CK_INTERFACE_PTR i = nullptr;
  if (p.C_GetInterface == nullptr || p.C_GetInterface(kStandard, &v32, &i, 0) != CKR_OK) abort();
  return static_cast<const CK_FUNCTION_LIST_3_2 *>(i->pFunctionList);
}

RecordCase v32(RecordCase c) {
  c.target = OMBREL_MOCK_V32I;
  c.library = OMBREL3_LIB;
  c.record = 2;
  return c;
}

std::string mech_lines(const std::string &title, const CK_MECHANISM *m, const std::string &line) {
  return title + ptr(m) + "\n" + line;
}

// The lines of the KEM mechanism, which has no parameter.
std::string kem_lines() {
  return mech_lines("pMechanism = ", &kem,
                    "mechanism=CKM_UNKNOWN (0x17), pParameter=0x0, ulParameterLen=0  ()\n");
}

TEST(Records3_2, EveryFunction) {
  room4 = before_guard(4);
  no_handle = reinterpret_cast<CK_ULONG *>(no_access_page());
  name_at_end = before_guard(7);
  memcpy(name_at_end, "C_Sign", 7);
  const std::string kem_line = kem_lines();
  const std::string tmpl_lines = "pTemplate = " + ptr(tmpl) + "\nulAttributeCount = 1\n" +
                                 " 0:  type=CKA_TOKEN, pValue=" + ptr(&yes) +
                                 ", ulValueLen=1 (TRUE)\n";
  const std::string aead_before = "mechanism=CKM_UNKNOWN (0x1087), pParameter=" + ptr(iv) +
                                  ", ulParameterLen=12  (00 00 00 00 00 00 00 00 ...)\n";
  const std::string aead_after = "mechanism=CKM_UNKNOWN (0x1087), pParameter=" + ptr(iv) +
                                 ", ulParameterLen=12  (c0 c1 c2 c3 c4 c5 c6 c7 ...)\n";
  std::vector<RecordCase> cases = {
      v32({"the ciphertext dumped within the caller's room, the new key",
           MOCK_C_EncapsulateKey,
           [](MockControl *m) { MOCK_HOOK(m, C_EncapsulateKey, hook_encapsulate); },
           [](Proxy &p) {
             len = 4;
             return list32(p)->C_EncapsulateKey(7, &kem, 9, tmpl, 1, room4, &len, &key);
           },
           CKR_OK,
           "hSession = 7\n" + kem_line + "hPublicKey = 9\n" + tmpl_lines +
               "pCiphertext = " + ptr(room4) + "\n*pulCiphertextLen = 4\nphKey = " + ptr(&key) +
               "\n\nRETURN VALUE: CKR_OK\n\n*pulCiphertextLen = 9\n*pCiphertext = a0 a1 a2 a3 "
               "\n*phKey = 33\n",
           {7, u(&kem), 9, u(tmpl), 1, u(room4), u(&len), u(&key)}}),
      v32({"a size query: the length alone, the handle not read",
           MOCK_C_EncapsulateKey,
           [](MockControl *m) { MOCK_HOOK(m, C_EncapsulateKey, hook_encapsulate); },
           [](Proxy &p) {
             len = 0;
             return list32(p)->C_EncapsulateKey(7, &kem, 9, tmpl, 1, nullptr, &len, no_handle);
           },
           CKR_OK,
           "hSession = 7\n" + kem_line + "hPublicKey = 9\n" + tmpl_lines +
               "pCiphertext = 0x0\n*pulCiphertextLen = 0\nphKey = " + ptr(no_handle) +
               "\n\nRETURN VALUE: CKR_OK\n\n*pulCiphertextLen = 1088\n",
           {7, u(&kem), 9, u(tmpl), 1, 0, u(&len), u(no_handle)}}),
      v32({"too small a buffer: no results", MOCK_C_EncapsulateKey, nullptr,
           [](Proxy &p) {
             len = 4;
             return list32(p)->C_EncapsulateKey(7, &kem, 9, nullptr, 0, room4, &len, no_handle);
           },
           CKR_BUFFER_TOO_SMALL,
           "hSession = 7\n" + kem_line + "hPublicKey = 9\npTemplate = 0x0\nulAttributeCount = 0\n" +
               "pCiphertext = " + ptr(room4) + "\n*pulCiphertextLen = 4\nphKey = " +
               ptr(no_handle) + "\n" + rv_lines("CKR_BUFFER_TOO_SMALL")}),
      v32({"the ciphertext in, the new key out",
           MOCK_C_DecapsulateKey,
           [](MockControl *m) { MOCK_HOOK(m, C_DecapsulateKey, hook_decapsulate); },
           [](Proxy &p) {
             return list32(p)->C_DecapsulateKey(7, &kem, 10, tmpl, 1, in_buf, sizeof in_buf, &key);
           },
           CKR_OK,
           "hSession = 7\n" + kem_line + "hPrivateKey = 10\n" + tmpl_lines +
               "pCiphertext = " + ptr(in_buf) +
               "\nulCiphertextLen = 10\n*pCiphertext = 10 11 12 13 14 15 16 17 ...\nphKey = " +
               ptr(&key) + "\n\nRETURN VALUE: CKR_OK\n\n*phKey = 34\n",
           {7, u(&kem), 10, u(tmpl), 1, u(in_buf), 10, u(&key)}}),
      v32({"the signature is an input of the first call",
           MOCK_C_VerifySignatureInit,
           nullptr,
           [](Proxy &p) { return list32(p)->C_VerifySignatureInit(7, &kem, 11, in_buf, 3); },
           CKR_OK,
           "hSession = 7\n" + kem_line + "hKey = 11\npSignature = " + ptr(in_buf) +
               "\nulSignatureLen = 3\n*pSignature = 10 11 12 \n" + rv_lines("CKR_OK"),
           {7, u(&kem), 11, u(in_buf), 3}}),
      v32({"the outcome is the return value",
           MOCK_C_VerifySignature,
           nullptr,
           [](Proxy &p) { return list32(p)->C_VerifySignature(7, in_buf, 2); },
           CKR_SIGNATURE_INVALID,
           "hSession = 7\npData = " + ptr(in_buf) + "\nulDataLen = 2\n*pData = 10 11 \n" +
               rv_lines("CKR_SIGNATURE_INVALID"),
           {7, u(in_buf), 2}}),
      v32({"a part",
           MOCK_C_VerifySignatureUpdate,
           nullptr,
           [](Proxy &p) { return list32(p)->C_VerifySignatureUpdate(7, in_buf, 1); },
           CKR_OK,
           "hSession = 7\npPart = " + ptr(in_buf) + "\nulPartLen = 1\n*pPart = 10 \n" +
               rv_lines("CKR_OK"),
           {7, u(in_buf), 1}}),
      v32({"the session alone",
           MOCK_C_VerifySignatureFinal,
           nullptr,
           [](Proxy &p) { return list32(p)->C_VerifySignatureFinal(7); },
           CKR_OK,
           "hSession = 7\n" + rv_lines("CKR_OK"),
           {7}}),
      v32({"the flags in hexadecimal",
           MOCK_C_GetSessionValidationFlags,
           [](MockControl *m) { MOCK_HOOK(m, C_GetSessionValidationFlags, hook_flags); },
           [](Proxy &p) {
             return list32(p)->C_GetSessionValidationFlags(7, CKS_LAST_VALIDATION_OK, &vflags);
           },
           CKR_OK,
           "hSession = 7\ntype = 1\npFlags = " + ptr(&vflags) +
               "\n\nRETURN VALUE: CKR_OK\n\n*pFlags = 0x80000003\n",
           {7, 1, u(&vflags)}}),
      v32({"the result of the completed operation",
           MOCK_C_AsyncComplete,
           [](MockControl *m) { MOCK_HOOK(m, C_AsyncComplete, hook_complete); },
           [](Proxy &p) { return list32(p)->C_AsyncComplete(7, sign_final, &result); },
           CKR_OK,
           "hSession = 7\npFunctionName = " + ptr(sign_final) +
               "\n*pFunctionName = \"C_SignFinal\"\npResult = " + ptr(&result) +
               "\n\nRETURN VALUE: CKR_OK\n\nCK_ASYNC_DATA:\nulVersion = 1\npValue = " + ptr(room4) +
               "\nulValue = 4\nhObject = 0\nhAdditionalObject = 0\n",
           {7, u(sign_final), u(&result)}}),
      v32({"the name read up to its NUL, which ends a page; still pending",
           MOCK_C_AsyncComplete,
           nullptr,
           [](Proxy &p) { return list32(p)->C_AsyncComplete(7, name_at_end, &result); },
           CKR_PENDING,
           "hSession = 7\npFunctionName = " + ptr(name_at_end) +
               "\n*pFunctionName = \"C_Sign\"\npResult = " + ptr(&result) + "\n" +
               rv_lines("CKR_UNKNOWN (0x204)") + kPending,
           {7, u(name_at_end), u(&result)}}),
      v32({"an operation's ID",
           MOCK_C_AsyncGetID,
           [](MockControl *m) { MOCK_HOOK(m, C_AsyncGetID, hook_getid); },
           [](Proxy &p) { return list32(p)->C_AsyncGetID(7, sign_final, &id); },
           CKR_OK,
           "hSession = 7\npFunctionName = " + ptr(sign_final) +
               "\n*pFunctionName = \"C_SignFinal\"\npulID = " + ptr(&id) +
               "\n\nRETURN VALUE: CKR_OK\n\n*pulID = 77\n",
           {7, u(sign_final), u(&id)}}),
      v32({"joined by ID, with a buffer",
           MOCK_C_AsyncJoin,
           nullptr,
           [](Proxy &p) { return list32(p)->C_AsyncJoin(7, nullptr, 77, room4, 4); },
           CKR_STATE_UNSAVEABLE,
           "hSession = 7\npFunctionName = 0x0\n*pFunctionName = NULL\nulID = 77\npData = " +
               ptr(room4) + "\nulData = 4\n" + rv_lines("CKR_STATE_UNSAVEABLE"),
           {7, 0, 77, u(room4), 4}}),
      v32({"the wrapped key within the room, the parameter the target wrote shown again",
           MOCK_C_WrapKeyAuthenticated,
           [](MockControl *m) { MOCK_HOOK(m, C_WrapKeyAuthenticated, hook_wrap); },
           [](Proxy &p) {
             memset(iv, 0, sizeof iv);
             len = 4;
             return list32(p)->C_WrapKeyAuthenticated(7, &aead, 12, 13, aad, 3, room4, &len);
           },
           CKR_OK,
           "hSession = 7\npMechanism = " + ptr(&aead) + "\n" + aead_before +
               "hWrappingKey = 12\nhKey = 13\npAssociatedData = " + ptr(aad) +
               "\nulAssociatedDataLen = 3\n*pAssociatedData = aa bb cc \npWrappedKey = " +
               ptr(room4) +
               "\n*pulWrappedKeyLen = 4\n\nRETURN VALUE: CKR_OK\n\n*pulWrappedKeyLen = 40\n"
               "*pWrappedKey = ee ee ee ee \n" +
               aead_after,
           {7, u(&aead), 12, 13, u(aad), 3, u(room4), u(&len)}}),
      v32({"a size query: the length alone",
           MOCK_C_WrapKeyAuthenticated,
           [](MockControl *m) { MOCK_HOOK(m, C_WrapKeyAuthenticated, hook_wrap); },
           [](Proxy &p) {
             memset(iv, 0, sizeof iv);
             len = 0;
             return list32(p)->C_WrapKeyAuthenticated(7, &aead, 12, 13, nullptr, 0, nullptr, &len);
           },
           CKR_OK,
           "hSession = 7\npMechanism = " + ptr(&aead) + "\n" + aead_before +
               "hWrappingKey = 12\nhKey = 13\npAssociatedData = 0x0\nulAssociatedDataLen = 0\n"
               "pWrappedKey = 0x0\n*pulWrappedKeyLen = 0\n\nRETURN VALUE: CKR_OK\n\n"
               "*pulWrappedKeyLen = 40\n",
           {7, u(&aead), 12, 13, 0, 0, 0, u(&len)}}),
      v32({"the wrapped key, template and data in, the new key out",
           MOCK_C_UnwrapKeyAuthenticated,
           [](MockControl *m) { MOCK_HOOK(m, C_UnwrapKeyAuthenticated, hook_unwrap); },
           [](Proxy &p) {
             memset(iv, 0, sizeof iv);
             return list32(p)->C_UnwrapKeyAuthenticated(7, &aead, 14, in_buf, 5, tmpl, 1, aad, 3,
                                                        &key);
           },
           CKR_OK,
           "hSession = 7\npMechanism = " + ptr(&aead) + "\n" + aead_before +
               "hUnwrappingKey = 14\npWrappedKey = " + ptr(in_buf) +
               "\nulWrappedKeyLen = 5\n*pWrappedKey = 10 11 12 13 14 \n" + tmpl_lines +
               "pAssociatedData = " + ptr(aad) +
               "\nulAssociatedDataLen = 3\n*pAssociatedData = aa bb cc \nphKey = " + ptr(&key) +
               "\n\nRETURN VALUE: CKR_OK\n\n*phKey = 35\n",
           {7, u(&aead), 14, u(in_buf), 5, u(tmpl), 1, u(aad), 3, u(&key)}}),
  };
  // A null word of the target: the function is not supported, the record says so.
  RecordCase holed_case = v32(
      {"a null word of the target", MOCK_C_EncapsulateKey,
       [](MockControl *m) {
         holed = *m->list32;
         holed.C_EncapsulateKey = nullptr;
         MOCK_HOOK(m, C_GetInterface, holed_getinterface);
       },
       [](Proxy &p) {
         return list32(p)->C_EncapsulateKey(7, nullptr, 9, nullptr, 0, nullptr, &len, no_handle);
       },
       CKR_FUNCTION_NOT_SUPPORTED,
       "hSession = 7\npMechanism = 0x0\nNULL\nhPublicKey = 9\npTemplate = 0x0\n"
       "ulAttributeCount = 0\npCiphertext = 0x0\n*pulCiphertextLen = 0\nphKey = " +
           ptr(no_handle) + "\n" + rv_lines("CKR_FUNCTION_NOT_SUPPORTED")});
  holed_case.calls = 0;
  cases.push_back(holed_case);
  expect_records(cases);
}

// ---------------------------------------------------------------------------------------------
// CKR_PENDING, in a session opened with CKF_ASYNC_SESSION: the module goes on writing the
// outputs after the call returns. The proxy reads none of them: in each case the outputs' page
// is made inaccessible while the call runs and stays so after it returns, until the application
// (the case's call) takes it back.

struct Pending {
  CK_BYTE buf[16];
  CK_ULONG len;
  CK_OBJECT_HANDLE handles[2];
  CK_ULONG count;
  CK_BYTE value[8];
  CK_ATTRIBUTE attr[1];
};
Pending *pending;  // a page of its own

void hide_outputs() { mprotect(pending, sizeof *pending, PROT_NONE); }
void show_outputs() { mprotect(pending, sizeof *pending, PROT_READ | PROT_WRITE); }

CK_RV pending_sign(CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR, CK_ULONG_PTR) {
  hide_outputs();
  return CKR_PENDING;
}
CK_RV pending_generate(CK_SESSION_HANDLE, CK_MECHANISM_PTR, CK_ATTRIBUTE_PTR, CK_ULONG,
                       CK_OBJECT_HANDLE_PTR) {
  hide_outputs();
  return CKR_PENDING;
}
CK_RV pending_find(CK_SESSION_HANDLE, CK_OBJECT_HANDLE_PTR, CK_ULONG, CK_ULONG_PTR) {
  hide_outputs();
  return CKR_PENDING;
}
CK_RV pending_attributes(CK_SESSION_HANDLE, CK_OBJECT_HANDLE, CK_ATTRIBUTE_PTR, CK_ULONG) {
  hide_outputs();
  return CKR_PENDING;
}
CK_RV pending_encapsulate(CK_SESSION_HANDLE, CK_MECHANISM_PTR, CK_OBJECT_HANDLE, CK_ATTRIBUTE_PTR,
                          CK_ULONG, CK_BYTE_PTR, CK_ULONG_PTR, CK_OBJECT_HANDLE_PTR) {
  hide_outputs();
  return CKR_PENDING;
}

// The call through the proxy, then the outputs back in the application's hands.
template <typename Call>
CK_RV then_shown(Call call) {
  const CK_RV rv = call();
  show_outputs();
  return rv;
}

TEST(Records3_2, PendingOutputsAreNeitherReadNorShown) {
  void *page = mmap(nullptr, static_cast<size_t>(sysconf(_SC_PAGESIZE)), PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(page, MAP_FAILED);
  pending = new (page) Pending{};
  pending->len = sizeof pending->buf;
  pending->attr[0] = {CKA_VALUE, pending->value, sizeof pending->value};
  Pending &o = *pending;
  const std::string kem_line = kem_lines();
  const std::string pending_rv = rv_lines("CKR_UNKNOWN (0x204)") + kPending;
  std::vector<RecordCase> cases = {
      v32({"a signature", MOCK_C_Sign, [](MockControl *m) { MOCK_HOOK(m, C_Sign, pending_sign); },
           [](Proxy &p) {
             return then_shown(
                 [&p] { return list32(p)->C_Sign(7, in_buf, 2, pending->buf, &pending->len); });
           },
           CKR_PENDING,
           "hSession = 7\npData = " + ptr(in_buf) + "\nulDataLen = 2\n*pData = 10 11 \n" +
               "pSignature = " + ptr(o.buf) + "\n*pulSignatureLen = 16\n" + pending_rv}),
      v32({"a new key's handle", MOCK_C_GenerateKey,
           [](MockControl *m) { MOCK_HOOK(m, C_GenerateKey, pending_generate); },
           [](Proxy &p) {
             return then_shown([&p] {
               return list32(p)->C_GenerateKey(7, &kem, nullptr, 0, &pending->handles[0]);
             });
           },
           CKR_PENDING,
           "hSession = 7\n" + kem_line +
               "pTemplate = 0x0\nulCount = 0\nphKey = " + ptr(&o.handles[0]) + "\n" + pending_rv}),
      v32({"the handles found and their count", MOCK_C_FindObjects,
           [](MockControl *m) { MOCK_HOOK(m, C_FindObjects, pending_find); },
           [](Proxy &p) {
             return then_shown([&p] {
               return list32(p)->C_FindObjects(7, pending->handles, 2, &pending->count);
             });
           },
           CKR_PENDING,
           "hSession = 7\nphObject = " + ptr(o.handles) +
               "\nulMaxObjectCount = 2\npulObjectCount = " + ptr(&o.count) + "\n" + pending_rv}),
      v32({"the values of a template", MOCK_C_GetAttributeValue,
           [](MockControl *m) { MOCK_HOOK(m, C_GetAttributeValue, pending_attributes); },
           [](Proxy &p) {
             return then_shown(
                 [&p] { return list32(p)->C_GetAttributeValue(7, 12, pending->attr, 1); });
           },
           CKR_PENDING, ""}),
      v32({"ciphertext, its length and the key of an encapsulation", MOCK_C_EncapsulateKey,
           [](MockControl *m) { MOCK_HOOK(m, C_EncapsulateKey, pending_encapsulate); },
           [](Proxy &p) {
             return then_shown([&p] {
               return list32(p)->C_EncapsulateKey(7, &kem, 9, nullptr, 0, pending->buf,
                                                  &pending->len, &pending->handles[0]);
             });
           },
           CKR_PENDING,
           "hSession = 7\n" + kem_line +
               "hPublicKey = 9\npTemplate = 0x0\nulAttributeCount = 0\npCiphertext = " +
               ptr(o.buf) + "\n*pulCiphertextLen = 16\nphKey = " + ptr(&o.handles[0]) + "\n" +
               pending_rv}),
  };
  // The template's lines before the call are the object suite's; only what follows is checked.
  const Outcome r = run_case(cases[3]);
  EXPECT_EQ(r.status, 0) << r.out;
  const std::string log = normalize(r.log), tail = pending_rv + kFooter;
  ASSERT_GE(log.size(), tail.size()) << log;
  EXPECT_EQ(log.substr(log.size() - tail.size()), tail);
  cases.erase(cases.begin() + 3);
  expect_records(cases);
  munmap(page, static_cast<size_t>(sysconf(_SC_PAGESIZE)));
}

}  // namespace
