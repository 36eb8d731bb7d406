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

#include "cryptoki32.h"
#include "cryptoki_consts_31.h"
#include "cryptoki_consts_32.h"
#include "cryptoki_params.h"
#include "driver/driver.h"
#include "logtool/udiff.h"
#include "mock/mock.h"
#include "support/guard.h"
#include "support/hex.h"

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
  char key_label[12];
  CK_ATTRIBUTE find_template[2];
  CK_OBJECT_HANDLE found[4];
  CK_ULONG found_count;
  CK_ATTRIBUTE attributes[4];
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
App app;

// What a hook keeps from one call for the next (the mechanism of the last Init).
CK_MECHANISM_TYPE mock_control_state = 0;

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
constexpr CK_ULONG kSignatureLen = 128;
constexpr CK_BYTE kRandom[16] = {0x3c, 0x1f, 0xe2, 0x07, 0x9a, 0x55, 0xd0, 0x41,
                                 0x8b, 0x26, 0xf4, 0x6e, 0x13, 0xc7, 0x00, 0xb9};
// Not one of the names the log knows.
constexpr CK_RV kUnknownRv = 0x1B0;

CK_BYTE key_id(size_t i) { return static_cast<CK_BYTE>(0xa0 + i); }
CK_BYTE exponent_byte(size_t i) { return static_cast<CK_BYTE>(0x5a ^ i); }
CK_BYTE signature_byte(size_t i) { return static_cast<CK_BYTE>(0x80 + i); }

CK_RV answer_attributes(CK_SESSION_HANDLE, CK_OBJECT_HANDLE, CK_ATTRIBUTE_PTR t, CK_ULONG n) {
  CK_RV rv = CKR_OK;
  for (CK_ULONG i = 0; i < n; ++i) {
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
        continue;
    }
    if (t[i].pValue != nullptr) {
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
    put_padded(p->serialNumber, "0123456789abcdef");
    p->flags = CKF_RNG | CKF_LOGIN_REQUIRED | CKF_USER_PIN_INITIALIZED | CKF_CLOCK_ON_TOKEN |
               CKF_TOKEN_INITIALIZED;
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
  MOCK_HOOK(m, C_FindObjects,
            [](CK_SESSION_HANDLE, CK_OBJECT_HANDLE_PTR ph, CK_ULONG max, CK_ULONG_PTR pc) -> CK_RV {
              *pc = max > 0 ? 1 : 0;
              if (max > 0) ph[0] = kKey;
              return CKR_OK;
            });
  MOCK_HOOK(m, C_GetAttributeValue, answer_attributes);
  MOCK_HOOK(m, C_Sign, answer_sign);
  MOCK_HOOK(m, C_GenerateRandom, [](CK_SESSION_HANDLE, CK_BYTE_PTR p, CK_ULONG n) -> CK_RV {
    for (CK_ULONG i = 0; i < n; ++i) p[i] = kRandom[i % sizeof kRandom];
    return CKR_OK;
  });
  m->word[MOCK_C_Logout].rv = kUnknownRv;
}

// ---- The session, in the child. Each call's return value must be the target's; a mismatch is
// printed and fails the case through the child's standard output.

bool g_all_as_expected = true;

void expect_rv(const char *what, CK_RV got, CK_RV want) {
  if (got == want) return;
  printf("%s returned 0x%llx, the target answered 0x%llx\n", what,
         static_cast<unsigned long long>(got), static_cast<unsigned long long>(want));
  g_all_as_expected = false;
}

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
  memcpy(app.pin, "123456", 7);
  expect_rv("C_Login", f->C_Login(s, CKU_USER, app.pin, 6), CKR_OK);

  app.key_class = CKO_PRIVATE_KEY;
  memcpy(app.key_label, kKeyLabel, sizeof kKeyLabel);
  app.find_template[0] = {CKA_CLASS, &app.key_class, sizeof app.key_class};
  app.find_template[1] = {CKA_LABEL, app.key_label, sizeof kKeyLabel - 1};
  expect_rv("C_FindObjectsInit", f->C_FindObjectsInit(s, app.find_template, 2), CKR_OK);
  expect_rv("C_FindObjects", f->C_FindObjects(s, app.found, 4, &app.found_count), CKR_OK);
  expect_rv("C_FindObjectsFinal", f->C_FindObjectsFinal(s), CKR_OK);
  const CK_OBJECT_HANDLE key = app.found[0];

  // The usual two steps: ask for the lengths, then read into buffers of those lengths.
  const CK_ATTRIBUTE_TYPE wanted[4] = {CKA_LABEL, CKA_MODULUS_BITS, CKA_ID, CKA_PRIVATE_EXPONENT};
  void *const buffers[4] = {app.label_value, &app.modulus_bits_value, app.id_value,
                            app.exponent_value};
  for (int i = 0; i < 4; ++i) app.attributes[i] = {wanted[i], nullptr, 0};
  expect_rv("C_GetAttributeValue (lengths)", f->C_GetAttributeValue(s, key, app.attributes, 4),
            CKR_OK);
  for (int i = 0; i < 4; ++i) app.attributes[i].pValue = buffers[i];
  expect_rv("C_GetAttributeValue", f->C_GetAttributeValue(s, key, app.attributes, 4), CKR_OK);

  app.mechanism = {CKM_SHA1_RSA_PKCS, nullptr, 0};
  expect_rv("C_SignInit", f->C_SignInit(s, &app.mechanism, key), CKR_OK);
  memcpy(app.data, "message to be signed", sizeof app.data);
  app.signature_len = 0;
  expect_rv("C_Sign (size)", f->C_Sign(s, app.data, 20, nullptr, &app.signature_len), CKR_OK);
  app.signature_len = 64;
  expect_rv("C_Sign (short buffer)", f->C_Sign(s, app.data, 20, app.signature, &app.signature_len),
            CKR_BUFFER_TOO_SMALL);
  app.signature_len = sizeof app.signature;
  expect_rv("C_Sign", f->C_Sign(s, app.data, 20, app.signature, &app.signature_len), CKR_OK);

  expect_rv("C_GenerateRandom", f->C_GenerateRandom(s, app.random, sizeof app.random), CKR_OK);
  expect_rv("C_Logout", f->C_Logout(s), kUnknownRv);
  expect_rv("C_CloseSession", f->C_CloseSession(s), CKR_OK);
  expect_rv("C_Finalize", f->C_Finalize(nullptr), CKR_OK);
  return g_all_as_expected ? 0 : 72;
}

// ---- Placeholders and the compare.

std::string replace_all(std::string text, const std::string &from, const std::string &to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// The length of a CK_ULONG attribute value is the one text that depends on the build's width.
// Only its exact expected value is replaced, and only in the rows of those attributes, so a
// wrong length still shows.
std::string name_ulong_lengths(const std::string &log) {
  const std::string width = ", ulValueLen=" + std::to_string(sizeof(CK_ULONG));
  std::string out;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (line.find("type=CKA_CLASS, ") != std::string::npos ||
        line.find("type=CKA_MODULUS_BITS, ") != std::string::npos) {
      const size_t at = line.find(width);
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

std::string with_placeholders(const std::string &log) {
  std::string text = replace_all(normalize(log), OMBREL_MOCK, "<mock>");
  for (const auto &named : pointer_names()) text = name_pointer(text, named.first, named.second);
  return name_ulong_lengths(text);
}

// A unified diff of the golden text and this run's, three lines of context.
std::string unified_diff(const std::string &want, const std::string &got) {
  return udiff::diff(OMBREL_GOLDEN_FILE, "the log of this run", want, got);
}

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
  const Outcome r = run_fresh(env, run_session);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "");
  ASSERT_TRUE(r.logged);
  const std::string got = with_placeholders(r.log);

  const char *write = getenv("OMBREL_GOLDEN_WRITE");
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

// ---- A session of today's clients: EC and Ed25519 keys, SHA-256 RSA and ECDSA signatures,
// PSS, AES-GCM and CBC with their IVs, OAEP, an ECDH derivation and a key wrapped under a key
// with a wrap template. Its log is compared with the word `current` and without it; the one
// without shows exactly the text of the v2.10 vocabulary. The lengths of these records differ
// between the 64-bit and the 32-bit ABI, so each width has its own pair of reviewed logs.

struct Today {
  CK_FUNCTION_LIST_PTR list;
  CK_C_INITIALIZE_ARGS init_args;
  CK_INFO info;
  CK_ULONG slot_count;
  CK_SLOT_ID slots[2];
  CK_TOKEN_INFO token_info;
  CK_ULONG mechanism_count;
  CK_MECHANISM_TYPE mechanisms[16];
  CK_MECHANISM_INFO mechanism_info;
  CK_SESSION_HANDLE session;
  CK_UTF8CHAR pin[7];
  CK_BBOOL yes;
  CK_BBOOL no;
  CK_MECHANISM ec_gen;
  CK_BYTE p256[10];
  CK_MECHANISM_TYPE allowed[2];
  CK_ATTRIBUTE ec_public[3];
  CK_ATTRIBUTE ec_private[4];
  CK_OBJECT_HANDLE ec_pub, ec_priv;
  CK_MECHANISM ed_gen;
  CK_BYTE ed25519[5];
  CK_ATTRIBUTE ed_public[2];
  CK_ATTRIBUTE ed_private[2];
  CK_OBJECT_HANDLE ed_pub, ed_priv;
  CK_ATTRIBUTE read[5];
  CK_BYTE point[67];
  CK_KEY_TYPE key_type;
  CK_MECHANISM_TYPE gen_mechanism;
  CK_BBOOL local;
  CK_BYTE params_back[10];
  CK_MECHANISM sign_mechanism;
  CK_RSA_PKCS_PSS_PARAMS pss;
  CK_BYTE message[32];
  CK_ULONG signature_len;
  CK_BYTE signature[256];
  CK_MECHANISM aes_gen;
  CK_OBJECT_CLASS secret_class;
  CK_KEY_TYPE aes_type;
  CK_ULONG value_len;
  CK_ATTRIBUTE wrap_template[2];
  CK_ATTRIBUTE aes_template[5];
  CK_OBJECT_HANDLE aes_key;
  CK_MECHANISM crypt_mechanism;
  CK_GCM_PARAMS gcm;
  CK_BYTE iv[12];
  CK_BYTE aad[20];
  CK_BYTE cbc_iv[16];
  CK_RSA_PKCS_OAEP_PARAMS oaep;
  CK_BYTE plain[32];
  CK_ULONG cipher_len;
  CK_BYTE cipher[256];
  CK_MECHANISM derive_mechanism;
  CK_ECDH1_DERIVE_PARAMS ecdh;
  CK_BYTE peer_point[65];
  CK_ATTRIBUTE derived_template[4];
  CK_OBJECT_HANDLE derived;
  CK_MECHANISM wrap_mechanism;
  CK_ULONG wrapped_len;
  CK_BYTE wrapped[48];
};
Today today;

const std::vector<std::pair<const void *, const char *>> &today_pointers() {
#define NAMED(field) \
  { &today.field, "<" #field ">" }
  static const std::vector<std::pair<const void *, const char *>> names = {
      NAMED(init_args),
      NAMED(info),
      NAMED(slots),
      NAMED(slot_count),
      NAMED(token_info),
      NAMED(mechanisms),
      NAMED(mechanism_count),
      NAMED(mechanism_info),
      NAMED(session),
      NAMED(pin),
      NAMED(yes),
      NAMED(no),
      NAMED(ec_gen),
      NAMED(p256),
      NAMED(allowed),
      NAMED(ec_public),
      NAMED(ec_private),
      NAMED(ec_pub),
      NAMED(ec_priv),
      NAMED(ed_gen),
      NAMED(ed25519),
      NAMED(ed_public),
      NAMED(ed_private),
      NAMED(ed_pub),
      NAMED(ed_priv),
      NAMED(read),
      NAMED(point),
      NAMED(key_type),
      NAMED(gen_mechanism),
      NAMED(local),
      NAMED(params_back),
      NAMED(sign_mechanism),
      NAMED(pss),
      NAMED(message),
      NAMED(signature_len),
      NAMED(signature),
      NAMED(aes_gen),
      NAMED(secret_class),
      NAMED(aes_type),
      NAMED(value_len),
      NAMED(wrap_template),
      NAMED(aes_template),
      NAMED(aes_key),
      NAMED(crypt_mechanism),
      NAMED(gcm),
      NAMED(iv),
      NAMED(aad),
      NAMED(cbc_iv),
      NAMED(oaep),
      NAMED(plain),
      NAMED(cipher_len),
      NAMED(cipher),
      NAMED(derive_mechanism),
      NAMED(ecdh),
      NAMED(peer_point),
      NAMED(derived_template),
      NAMED(derived),
      NAMED(wrap_mechanism),
      NAMED(wrapped_len),
      NAMED(wrapped),
  };
#undef NAMED
  return names;
}

// The dump of a pointer's own bytes (the first field of a parameter record shows in the
// mechanism line) gets the pointer's name too.
std::string name_pointer_bytes(const std::string &text, const void *p, const std::string &name) {
  const uintptr_t v = reinterpret_cast<uintptr_t>(p);
  std::string dump;
  for (size_t i = 0; i < sizeof v; ++i) {
    char b[4];
    snprintf(b, sizeof b, "%02x ", static_cast<unsigned>((v >> (8 * i)) & 0xFF));
    dump += b;
  }
  return replace_all(text, dump, name.substr(0, name.size() - 1) + " bytes> ");
}

std::string today_placeholders(const std::string &log) {
  std::string text = replace_all(normalize(log), OMBREL_MOCK, "<mock>");
  for (const auto &named : today_pointers()) {
    text = name_pointer(text, named.first, named.second);
    text = name_pointer_bytes(text, named.first, named.second);
  }
  return text;
}

constexpr CK_MECHANISM_TYPE kTodayMechanisms[] = {
    CKM_EC_KEY_PAIR_GEN, CKM_ECDSA,        CKM_ECDSA_SHA256,    CKM_EC_EDWARDS_KEY_PAIR_GEN,
    CKM_EDDSA,           CKM_ECDH1_DERIVE, CKM_SHA256_RSA_PKCS, CKM_SHA256_RSA_PKCS_PSS,
    CKM_RSA_PKCS_OAEP,   CKM_AES_KEY_GEN,  CKM_AES_GCM,         CKM_AES_CBC_PAD,
    CKM_AES_KEY_WRAP_KWP};
constexpr CK_OBJECT_HANDLE kRsaKey = 5;
constexpr CK_OBJECT_HANDLE kRsaPublicKey = 6;

CK_BYTE today_byte(size_t i, unsigned salt) { return static_cast<CK_BYTE>((i * 37 + salt) & 0xFF); }

// An operation's init: the mechanism, for its signature's or cipher text's length.
CK_RV remember_mechanism(CK_SESSION_HANDLE, CK_MECHANISM_PTR p, CK_OBJECT_HANDLE) {
  mock_control_state = p->mechanism;
  return CKR_OK;
}

void script_today(MockControl *m) {
  MOCK_HOOK(m, C_GetInfo, [](CK_INFO_PTR p) -> CK_RV {
    p->cryptokiVersion = {3, 1};
    put_padded(p->manufacturerID, "Mock Devices");
    p->flags = 0;
    put_padded(p->libraryDescription, "Mock PKCS #11 module");
    p->libraryVersion = {2, 40};
    return CKR_OK;
  });
  MOCK_HOOK(m, C_GetSlotList, [](CK_BBOOL, CK_SLOT_ID_PTR list, CK_ULONG_PTR n) -> CK_RV {
    if (list != nullptr) list[0] = 0;
    *n = 1;
    return CKR_OK;
  });
  MOCK_HOOK(m, C_GetTokenInfo, [](CK_SLOT_ID, CK_TOKEN_INFO_PTR p) -> CK_RV {
    put_padded(p->label, "today");
    put_padded(p->manufacturerID, "Mock Devices");
    put_padded(p->model, "MockHSM v3");
    put_padded(p->serialNumber, "fedcba9876543210");
    p->flags = CKF_RNG | CKF_LOGIN_REQUIRED | CKF_USER_PIN_INITIALIZED | CKF_TOKEN_INITIALIZED |
               CKF_ERROR_STATE;
    p->ulMaxSessionCount = CK_EFFECTIVELY_INFINITE;
    p->ulSessionCount = 0;
    p->ulMaxRwSessionCount = CK_EFFECTIVELY_INFINITE;
    p->ulRwSessionCount = 0;
    p->ulMaxPinLen = 255;
    p->ulMinPinLen = 4;
    p->ulTotalPublicMemory = CK_UNAVAILABLE_INFORMATION;
    p->ulFreePublicMemory = CK_UNAVAILABLE_INFORMATION;
    p->ulTotalPrivateMemory = CK_UNAVAILABLE_INFORMATION;
    p->ulFreePrivateMemory = CK_UNAVAILABLE_INFORMATION;
    p->hardwareVersion = {3, 0};
    p->firmwareVersion = {3, 1};
    return CKR_OK;
  });
  MOCK_HOOK(m, C_GetMechanismList,
            [](CK_SLOT_ID, CK_MECHANISM_TYPE_PTR list, CK_ULONG_PTR n) -> CK_RV {
              const CK_ULONG count = sizeof kTodayMechanisms / sizeof kTodayMechanisms[0];
              if (list != nullptr) memcpy(list, kTodayMechanisms, sizeof kTodayMechanisms);
              *n = count;
              return CKR_OK;
            });
  MOCK_HOOK(m, C_GetMechanismInfo,
            [](CK_SLOT_ID, CK_MECHANISM_TYPE, CK_MECHANISM_INFO_PTR p) -> CK_RV {
              p->ulMinKeySize = 256;
              p->ulMaxKeySize = 521;
              p->flags = CKF_SIGN | CKF_VERIFY | CKF_EC_F_P | CKF_EC_OID | CKF_EC_UNCOMPRESS;
              return CKR_OK;
            });
  MOCK_HOOK(m, C_OpenSession,
            [](CK_SLOT_ID, CK_FLAGS, CK_VOID_PTR, CK_NOTIFY, CK_SESSION_HANDLE_PTR p) -> CK_RV {
              *p = 7;
              return CKR_OK;
            });
  MOCK_HOOK(
      m, C_GenerateKeyPair,
      [](CK_SESSION_HANDLE, CK_MECHANISM_PTR mechanism, CK_ATTRIBUTE_PTR, CK_ULONG,
         CK_ATTRIBUTE_PTR, CK_ULONG, CK_OBJECT_HANDLE_PTR pub, CK_OBJECT_HANDLE_PTR priv) -> CK_RV {
        const bool edwards = mechanism->mechanism == CKM_EC_EDWARDS_KEY_PAIR_GEN;
        *pub = edwards ? 12 : 10;
        *priv = edwards ? 13 : 11;
        return CKR_OK;
      });
  MOCK_HOOK(m, C_GetAttributeValue,
            [](CK_SESSION_HANDLE, CK_OBJECT_HANDLE, CK_ATTRIBUTE_PTR t, CK_ULONG n) -> CK_RV {
              for (CK_ULONG i = 0; i < n; ++i) {
                CK_BYTE value[80];
                CK_ULONG len = 0;
                switch (t[i].type) {
                  case CKA_EC_POINT:
                    value[0] = 0x04;
                    value[1] = 0x41;
                    value[2] = 0x04;
                    for (size_t b = 3; b < 67; ++b) value[b] = today_byte(b, 0x11);
                    len = 67;
                    break;
                  case CKA_KEY_TYPE: {
                    const CK_KEY_TYPE ec = CKK_EC;
                    memcpy(value, &ec, len = sizeof ec);
                    break;
                  }
                  case CKA_KEY_GEN_MECHANISM: {
                    const CK_MECHANISM_TYPE gen = CKM_EC_KEY_PAIR_GEN;
                    memcpy(value, &gen, len = sizeof gen);
                    break;
                  }
                  case CKA_LOCAL:
                    value[0] = CK_TRUE;
                    len = 1;
                    break;
                  case CKA_EC_PARAMS:
                    memcpy(value, today.p256, len = sizeof today.p256);
                    break;
                  default:
                    t[i].ulValueLen = CK_UNAVAILABLE_INFORMATION;
                    continue;
                }
                if (t[i].pValue != nullptr) memcpy(t[i].pValue, value, len);
                t[i].ulValueLen = len;
              }
              return CKR_OK;
            });
  MOCK_HOOK(m, C_SignInit, remember_mechanism);
  MOCK_HOOK(
      m, C_Sign,
      [](CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR sig, CK_ULONG_PTR len) -> CK_RV {
        const CK_ULONG size = mock_control_state == CKM_ECDSA_SHA256 ? 64 : 256;
        for (CK_ULONG i = 0; i < size; ++i) sig[i] = today_byte(i, 0x55);
        *len = size;
        return CKR_OK;
      });
  MOCK_HOOK(m, C_GenerateKey,
            [](CK_SESSION_HANDLE, CK_MECHANISM_PTR, CK_ATTRIBUTE_PTR, CK_ULONG,
               CK_OBJECT_HANDLE_PTR p) -> CK_RV {
              *p = 20;
              return CKR_OK;
            });
  MOCK_HOOK(m, C_EncryptInit, remember_mechanism);
  MOCK_HOOK(
      m, C_Encrypt,
      [](CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG in, CK_BYTE_PTR out, CK_ULONG_PTR len) -> CK_RV {
        const CK_ULONG size = mock_control_state == CKM_RSA_PKCS_OAEP ? 256
                              : mock_control_state == CKM_AES_GCM     ? in + 16
                                                                      : (in / 16 + 1) * 16;
        for (CK_ULONG i = 0; i < size; ++i) out[i] = today_byte(i, 0x99);
        *len = size;
        return CKR_OK;
      });
  MOCK_HOOK(m, C_DeriveKey,
            [](CK_SESSION_HANDLE, CK_MECHANISM_PTR, CK_OBJECT_HANDLE, CK_ATTRIBUTE_PTR, CK_ULONG,
               CK_OBJECT_HANDLE_PTR p) -> CK_RV {
              *p = 21;
              return CKR_OK;
            });
  MOCK_HOOK(m, C_WrapKey,
            [](CK_SESSION_HANDLE, CK_MECHANISM_PTR, CK_OBJECT_HANDLE, CK_OBJECT_HANDLE,
               CK_BYTE_PTR out, CK_ULONG_PTR len) -> CK_RV {
              for (CK_ULONG i = 0; i < 40; ++i) out[i] = today_byte(i, 0xc3);
              *len = 40;
              return CKR_OK;
            });
  m->word[MOCK_C_Logout].rv = kUnknownRv;
}

int run_today(Proxy &p) {
  MockControl *m = mock_open(OMBREL_MOCK);
  if (m == nullptr) return 70;
  script_today(m);
  Today &t = today;

  expect_rv("C_GetFunctionList", p.C_GetFunctionList(&t.list), CKR_OK);
  if (t.list == nullptr) return 71;
  CK_FUNCTION_LIST_PTR f = t.list;
  t.init_args.flags = CKF_OS_LOCKING_OK;
  expect_rv("C_Initialize", f->C_Initialize(&t.init_args), CKR_OK);
  expect_rv("C_GetInfo", f->C_GetInfo(&t.info), CKR_OK);
  t.slot_count = 2;
  expect_rv("C_GetSlotList", f->C_GetSlotList(CK_TRUE, t.slots, &t.slot_count), CKR_OK);
  expect_rv("C_GetTokenInfo", f->C_GetTokenInfo(0, &t.token_info), CKR_OK);
  t.mechanism_count = sizeof t.mechanisms / sizeof t.mechanisms[0];
  expect_rv("C_GetMechanismList", f->C_GetMechanismList(0, t.mechanisms, &t.mechanism_count),
            CKR_OK);
  expect_rv("C_GetMechanismInfo", f->C_GetMechanismInfo(0, CKM_ECDSA, &t.mechanism_info), CKR_OK);
  expect_rv("C_OpenSession",
            f->C_OpenSession(0, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &t.session),
            CKR_OK);
  const CK_SESSION_HANDLE s = t.session;
  memcpy(t.pin, "246810", 7);
  expect_rv("C_Login", f->C_Login(s, CKU_USER, t.pin, 6), CKR_OK);

  // An EC key pair on P-256, the private key for ECDSA only.
  t.yes = CK_TRUE;
  t.no = CK_FALSE;
  const CK_BYTE p256[10] = {0x06, 0x08, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x03, 0x01, 0x07};
  memcpy(t.p256, p256, sizeof p256);
  t.allowed[0] = CKM_ECDSA;
  t.allowed[1] = CKM_ECDSA_SHA256;
  t.ec_gen = {CKM_EC_KEY_PAIR_GEN, nullptr, 0};
  t.ec_public[0] = {CKA_EC_PARAMS, t.p256, sizeof t.p256};
  t.ec_public[1] = {CKA_VERIFY, &t.yes, 1};
  t.ec_public[2] = {CKA_TOKEN, &t.yes, 1};
  t.ec_private[0] = {CKA_SIGN, &t.yes, 1};
  t.ec_private[1] = {CKA_SENSITIVE, &t.yes, 1};
  t.ec_private[2] = {CKA_ALLOWED_MECHANISMS, t.allowed, sizeof t.allowed};
  t.ec_private[3] = {CKA_ALWAYS_AUTHENTICATE, &t.no, 1};
  expect_rv(
      "C_GenerateKeyPair (EC)",
      f->C_GenerateKeyPair(s, &t.ec_gen, t.ec_public, 3, t.ec_private, 4, &t.ec_pub, &t.ec_priv),
      CKR_OK);
  // An Ed25519 key pair.
  const CK_BYTE ed25519[5] = {0x06, 0x03, 0x2b, 0x65, 0x70};
  memcpy(t.ed25519, ed25519, sizeof ed25519);
  t.ed_gen = {CKM_EC_EDWARDS_KEY_PAIR_GEN, nullptr, 0};
  t.ed_public[0] = {CKA_EC_PARAMS, t.ed25519, sizeof t.ed25519};
  t.ed_public[1] = {CKA_VERIFY, &t.yes, 1};
  t.ed_private[0] = {CKA_SIGN, &t.yes, 1};
  t.ed_private[1] = {CKA_EXTRACTABLE, &t.no, 1};
  expect_rv(
      "C_GenerateKeyPair (Ed25519)",
      f->C_GenerateKeyPair(s, &t.ed_gen, t.ed_public, 2, t.ed_private, 2, &t.ed_pub, &t.ed_priv),
      CKR_OK);
  // The public key read back.
  t.read[0] = {CKA_EC_POINT, t.point, sizeof t.point};
  t.read[1] = {CKA_KEY_TYPE, &t.key_type, sizeof t.key_type};
  t.read[2] = {CKA_KEY_GEN_MECHANISM, &t.gen_mechanism, sizeof t.gen_mechanism};
  t.read[3] = {CKA_LOCAL, &t.local, 1};
  t.read[4] = {CKA_EC_PARAMS, t.params_back, sizeof t.params_back};
  expect_rv("C_GetAttributeValue", f->C_GetAttributeValue(s, t.ec_pub, t.read, 5), CKR_OK);

  // Signatures: SHA-256 RSA, ECDSA with SHA-256, and PSS.
  memcpy(t.message, "a message of the present day....", sizeof t.message);
  t.sign_mechanism = {CKM_SHA256_RSA_PKCS, nullptr, 0};
  expect_rv("C_SignInit (RSA)", f->C_SignInit(s, &t.sign_mechanism, kRsaKey), CKR_OK);
  t.signature_len = sizeof t.signature;
  expect_rv("C_Sign (RSA)", f->C_Sign(s, t.message, 32, t.signature, &t.signature_len), CKR_OK);
  t.sign_mechanism = {CKM_ECDSA_SHA256, nullptr, 0};
  expect_rv("C_SignInit (ECDSA)", f->C_SignInit(s, &t.sign_mechanism, t.ec_priv), CKR_OK);
  t.signature_len = sizeof t.signature;
  expect_rv("C_Sign (ECDSA)", f->C_Sign(s, t.message, 32, t.signature, &t.signature_len), CKR_OK);
  t.pss = {CKM_SHA256, CKG_MGF1_SHA256, 32};
  t.sign_mechanism = {CKM_SHA256_RSA_PKCS_PSS, &t.pss, sizeof t.pss};
  expect_rv("C_SignInit (PSS)", f->C_SignInit(s, &t.sign_mechanism, kRsaKey), CKR_OK);
  t.signature_len = sizeof t.signature;
  expect_rv("C_Sign (PSS)", f->C_Sign(s, t.message, 32, t.signature, &t.signature_len), CKR_OK);

  // An AES key that may wrap only extractable AES keys.
  t.secret_class = CKO_SECRET_KEY;
  t.aes_type = CKK_AES;
  t.value_len = 32;
  t.wrap_template[0] = {CKA_KEY_TYPE, &t.aes_type, sizeof t.aes_type};
  t.wrap_template[1] = {CKA_EXTRACTABLE, &t.yes, 1};
  t.aes_gen = {CKM_AES_KEY_GEN, nullptr, 0};
  t.aes_template[0] = {CKA_CLASS, &t.secret_class, sizeof t.secret_class};
  t.aes_template[1] = {CKA_VALUE_LEN, &t.value_len, sizeof t.value_len};
  t.aes_template[2] = {CKA_WRAP, &t.yes, 1};
  t.aes_template[3] = {CKA_WRAP_TEMPLATE, t.wrap_template, sizeof t.wrap_template};
  t.aes_template[4] = {CKA_COPYABLE, &t.no, 1};
  expect_rv("C_GenerateKey", f->C_GenerateKey(s, &t.aes_gen, t.aes_template, 5, &t.aes_key),
            CKR_OK);

  // AES-GCM, AES-CBC with padding, RSA-OAEP.
  for (size_t i = 0; i < sizeof t.iv; ++i) t.iv[i] = today_byte(i, 0x21);
  memcpy(t.aad, "header of the record", sizeof t.aad);
  memcpy(t.plain, "thirty-two bytes of plain text..", sizeof t.plain);
  t.gcm = {t.iv, sizeof t.iv, 96, t.aad, sizeof t.aad, 128};
  t.crypt_mechanism = {CKM_AES_GCM, &t.gcm, sizeof t.gcm};
  expect_rv("C_EncryptInit (GCM)", f->C_EncryptInit(s, &t.crypt_mechanism, t.aes_key), CKR_OK);
  t.cipher_len = sizeof t.cipher;
  expect_rv("C_Encrypt (GCM)", f->C_Encrypt(s, t.plain, 32, t.cipher, &t.cipher_len), CKR_OK);
  for (size_t i = 0; i < sizeof t.cbc_iv; ++i) t.cbc_iv[i] = today_byte(i, 0x47);
  t.crypt_mechanism = {CKM_AES_CBC_PAD, t.cbc_iv, sizeof t.cbc_iv};
  expect_rv("C_EncryptInit (CBC)", f->C_EncryptInit(s, &t.crypt_mechanism, t.aes_key), CKR_OK);
  t.cipher_len = sizeof t.cipher;
  expect_rv("C_Encrypt (CBC)", f->C_Encrypt(s, t.plain, 32, t.cipher, &t.cipher_len), CKR_OK);
  t.oaep = {CKM_SHA256, CKG_MGF1_SHA256, CKZ_DATA_SPECIFIED, nullptr, 0};
  t.crypt_mechanism = {CKM_RSA_PKCS_OAEP, &t.oaep, sizeof t.oaep};
  expect_rv("C_EncryptInit (OAEP)", f->C_EncryptInit(s, &t.crypt_mechanism, kRsaPublicKey), CKR_OK);
  t.cipher_len = sizeof t.cipher;
  expect_rv("C_Encrypt (OAEP)", f->C_Encrypt(s, t.plain, 32, t.cipher, &t.cipher_len), CKR_OK);

  // ECDH with a peer's point, into an extractable AES key, which is then wrapped.
  t.peer_point[0] = 0x04;
  for (size_t i = 1; i < sizeof t.peer_point; ++i) t.peer_point[i] = today_byte(i, 0x6b);
  t.ecdh = {CKD_NULL, 0, nullptr, sizeof t.peer_point, t.peer_point};
  t.derive_mechanism = {CKM_ECDH1_DERIVE, &t.ecdh, sizeof t.ecdh};
  t.derived_template[0] = {CKA_CLASS, &t.secret_class, sizeof t.secret_class};
  t.derived_template[1] = {CKA_KEY_TYPE, &t.aes_type, sizeof t.aes_type};
  t.derived_template[2] = {CKA_VALUE_LEN, &t.value_len, sizeof t.value_len};
  t.derived_template[3] = {CKA_EXTRACTABLE, &t.yes, 1};
  expect_rv("C_DeriveKey",
            f->C_DeriveKey(s, &t.derive_mechanism, t.ec_priv, t.derived_template, 4, &t.derived),
            CKR_OK);
  t.wrap_mechanism = {CKM_AES_KEY_WRAP_KWP, nullptr, 0};
  t.wrapped_len = sizeof t.wrapped;
  expect_rv("C_WrapKey",
            f->C_WrapKey(s, &t.wrap_mechanism, t.aes_key, t.derived, t.wrapped, &t.wrapped_len),
            CKR_OK);

  expect_rv("C_Logout", f->C_Logout(s), kUnknownRv);
  expect_rv("C_CloseSession", f->C_CloseSession(s), CKR_OK);
  expect_rv("C_Finalize", f->C_Finalize(nullptr), CKR_OK);
  return g_all_as_expected ? 0 : 72;
}

// Compares a log with its reviewed file, or writes it there under OMBREL_GOLDEN_WRITE=1.
void compare_with_golden(const std::string &got, const std::string &path) {
  const char *write = getenv("OMBREL_GOLDEN_WRITE");
  if (write != nullptr && strcmp(write, "1") == 0) {
    std::ofstream(path, std::ios::binary) << got;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(static_cast<bool>(in)) << "cannot read " << path;
  std::stringstream ss;
  ss << in.rdbuf();
  if (got != ss.str())
    ADD_FAILURE() << "the log differs from " << path << ":\n" << unified_diff(ss.str(), got);
}

TEST(Golden, TodaysSessionWithAndWithoutTheWordCurrent) {
  const std::string width = sizeof(void *) == 8 ? "lp64" : "ilp32";
  const struct {
    const char *options;
    std::string file;
  } runs[] = {
      {"current", std::string(OMBREL_GOLDEN_DIR) + "/today-" + width + ".log"},
      {nullptr, std::string(OMBREL_GOLDEN_DIR) + "/today-" + width + "-default.log"},
  };
  for (const auto &run : runs) {
    SCOPED_TRACE(run.file);
    Env env;
    env.ombrel = std::string(OMBREL_MOCK) + ", ombrel.txt, 16";
    env.options = run.options;
    env.exit_normally = true;
    const Outcome r = run_fresh(env, run_today);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "");
    ASSERT_TRUE(r.logged);
    compare_with_golden(today_placeholders(r.log), run.file);
  }
}

// ---- A post-quantum session through a 3.2 target: ML-KEM keys, encapsulation and
// decapsulation; ML-DSA keys and signatures without a context, with one and hedged, the
// pre-hashed form; an SLH-DSA signature; a private key read back with its parameter set and
// seed; a validation object and a trust object; the session's validation flags. Compared with
// the word current and without it, in each width.

struct PostQuantum {
  CK_UTF8CHAR interface_name[8];
  CK_VERSION version;
  CK_INTERFACE_PTR interface;
  CK_SESSION_HANDLE session;
  CK_UTF8CHAR pin[5];
  CK_BBOOL yes, no;
  CK_OBJECT_CLASS secret_class, validation_class;
  CK_KEY_TYPE ml_kem, ml_dsa, slh_dsa, generic;
  CK_ULONG kem_set, dsa_set, slh_set, secret_len;
  CK_MECHANISM kem_gen, kem, dsa_gen, slh_gen, sign_mechanism;
  CK_ATTRIBUTE kem_public[4], kem_private[3], dsa_public[3], dsa_private[2];
  CK_ATTRIBUTE slh_public[3], slh_private[1], secret[3];
  CK_OBJECT_HANDLE kem_pub, kem_priv, dsa_pub, dsa_priv, slh_pub, slh_priv, sent, received;
  CK_ULONG ciphertext_len;
  CK_BYTE ciphertext[1088];
  CK_BYTE context[9];
  CK_SIGN_ADDITIONAL_CONTEXT hedged, deterministic;
  CK_HASH_SIGN_ADDITIONAL_CONTEXT prehashed;
  CK_BYTE message[32], digest[32];
  CK_ULONG signature_len;
  CK_BYTE signature[7856];
  CK_ATTRIBUTE read_back[5];
  CK_KEY_TYPE key_type;
  CK_ULONG parameter_set;
  CK_BYTE seed[32];
  CK_BYTE crc64[8];
  CK_ATTRIBUTE find[1];
  CK_OBJECT_HANDLE found;
  CK_ULONG found_count;
  CK_ATTRIBUTE validation[8];
  CK_ULONG validation_type, authority, level, flag;
  CK_VERSION validation_version;
  CK_UTF8CHAR module_id[16], country[2], profile[13];
  CK_ATTRIBUTE trust[5];
  CK_OBJECT_CLASS trust_class;
  CK_ULONG server_auth, code_signing;
  CK_MECHANISM_TYPE hash_algorithm;
  CK_BYTE certificate_hash[32];
  CK_FLAGS session_flags;
};
PostQuantum pq;

const std::vector<std::pair<const void *, const char *>> &pq_pointers() {
#define NAMED(field) \
  { &pq.field, "<" #field ">" }
  static const std::vector<std::pair<const void *, const char *>> names = {
      NAMED(interface_name),
      NAMED(version),
      NAMED(interface),
      NAMED(session),
      NAMED(pin),
      NAMED(yes),
      NAMED(no),
      NAMED(secret_class),
      NAMED(validation_class),
      NAMED(ml_kem),
      NAMED(ml_dsa),
      NAMED(slh_dsa),
      NAMED(generic),
      NAMED(kem_set),
      NAMED(dsa_set),
      NAMED(slh_set),
      NAMED(secret_len),
      NAMED(kem_gen),
      NAMED(kem),
      NAMED(dsa_gen),
      NAMED(slh_gen),
      NAMED(sign_mechanism),
      NAMED(kem_public),
      NAMED(kem_private),
      NAMED(dsa_public),
      NAMED(dsa_private),
      NAMED(slh_public),
      NAMED(slh_private),
      NAMED(secret),
      NAMED(kem_pub),
      NAMED(kem_priv),
      NAMED(dsa_pub),
      NAMED(dsa_priv),
      NAMED(slh_pub),
      NAMED(slh_priv),
      NAMED(sent),
      NAMED(received),
      NAMED(ciphertext_len),
      NAMED(ciphertext),
      NAMED(context),
      NAMED(hedged),
      NAMED(deterministic),
      NAMED(prehashed),
      NAMED(message),
      NAMED(digest),
      NAMED(signature_len),
      NAMED(signature),
      NAMED(read_back),
      NAMED(key_type),
      NAMED(parameter_set),
      NAMED(seed),
      NAMED(crc64),
      NAMED(find),
      NAMED(found),
      NAMED(found_count),
      NAMED(validation),
      NAMED(validation_type),
      NAMED(authority),
      NAMED(level),
      NAMED(flag),
      NAMED(validation_version),
      NAMED(module_id),
      NAMED(country),
      NAMED(profile),
      NAMED(trust),
      NAMED(trust_class),
      NAMED(server_auth),
      NAMED(code_signing),
      NAMED(hash_algorithm),
      NAMED(certificate_hash),
      NAMED(session_flags),
  };
#undef NAMED
  return names;
}

constexpr CK_OBJECT_HANDLE kValidationObject = 30;
constexpr CK_OBJECT_HANDLE kTrustObject = 31;
// The seed the target hands back: it must reach the log in no encoding.
constexpr CK_BYTE kSeed[32] = {0x5e, 0xed, 0x01, 0x9c, 0x27, 0xb4, 0x6a, 0xf3, 0x0d, 0x88, 0x41,
                               0xce, 0x72, 0x15, 0xa9, 0x3b, 0xe6, 0x54, 0x90, 0x2f, 0xc1, 0x7d,
                               0x08, 0xb3, 0x66, 0xda, 0x1e, 0x45, 0xf9, 0x83, 0x2c, 0x97};
// Where the first read-back of the seed points: a page that may not be read.
unsigned char *g_unreadable_seed = nullptr;

template <typename T>
void put_value(CK_ATTRIBUTE &a, const T &value) {
  if (a.pValue != nullptr) memcpy(a.pValue, &value, sizeof value);
  a.ulValueLen = sizeof value;
}
void put_bytes(CK_ATTRIBUTE &a, const void *bytes, CK_ULONG len) {
  if (a.pValue != nullptr) memcpy(a.pValue, bytes, len);
  a.ulValueLen = len;
}

CK_RV pq_attributes(CK_SESSION_HANDLE, CK_OBJECT_HANDLE h, CK_ATTRIBUTE_PTR t, CK_ULONG n) {
  for (CK_ULONG i = 0; i < n; ++i) {
    CK_ATTRIBUTE &a = t[i];
    switch (a.type) {
      case CKA_CLASS:
        put_value(a, h == kTrustObject ? CKO_TRUST : CKO_VALIDATION);
        break;
      case CKA_KEY_TYPE:
        put_value(a, CKK_ML_DSA);
        break;
      case CKA_PARAMETER_SET:
        put_value(a, CKP_ML_DSA_65);
        break;
      case CKA_SEED:
        // A seed the token shows (it is not sensitive): into the caller's room, or, for the
        // read whose room is unreadable, its length alone.
        if (a.pValue == g_unreadable_seed)
          a.ulValueLen = sizeof kSeed;
        else
          put_bytes(a, kSeed, sizeof kSeed);
        break;
      case CKA_VALUE:
        a.ulValueLen = CK_UNAVAILABLE_INFORMATION;
        return CKR_ATTRIBUTE_SENSITIVE;
      case CKA_PUBLIC_CRC64_VALUE: {
        const CK_BYTE crc[8] = {0x9a, 0x6c, 0x92, 0x69, 0xcb, 0xf7, 0x00, 0x31};
        put_bytes(a, crc, sizeof crc);
        break;
      }
      case CKA_VALIDATION_TYPE:
        put_value(a, CKV_TYPE_SOFTWARE);
        break;
      case CKA_VALIDATION_VERSION:
        put_value(a, CK_VERSION{3, 0});
        break;
      case CKA_VALIDATION_LEVEL:
        put_value(a, CK_ULONG{1});
        break;
      case CKA_VALIDATION_MODULE_ID:
        put_bytes(a, "mock-crypto\tv3", 14);
        break;
      case CKA_VALIDATION_FLAG:
        put_value(a, CK_ULONG{0x4});
        break;
      case CKA_VALIDATION_AUTHORITY_TYPE:
        put_value(a, CKV_AUTHORITY_TYPE_NIST_CMVP);
        break;
      case CKA_VALIDATION_COUNTRY:
        put_bytes(a, "US", 2);
        break;
      case CKA_VALIDATION_PROFILE:
        put_bytes(a, "pkcs11-3.2-\xc3\xa9", 13);
        break;
      case CKA_TRUST_SERVER_AUTH:
        put_value(a, CKT_TRUSTED);
        break;
      case CKA_TRUST_CODE_SIGNING:
        put_value(a, CKT_NOT_TRUSTED);
        break;
      case CKA_NAME_HASH_ALGORITHM:
        put_value(a, CKM_SHA256);
        break;
      case CKA_HASH_OF_CERTIFICATE: {
        CK_BYTE hash[32];
        for (size_t b = 0; b < sizeof hash; ++b) hash[b] = today_byte(b, 0x3d);
        put_bytes(a, hash, sizeof hash);
        break;
      }
      default:
        a.ulValueLen = CK_UNAVAILABLE_INFORMATION;
        break;
    }
  }
  return CKR_OK;
}

void script_pq(MockControl *m) {
  MOCK_HOOK(m, C_OpenSession,
            [](CK_SLOT_ID, CK_FLAGS, CK_VOID_PTR, CK_NOTIFY, CK_SESSION_HANDLE_PTR p) -> CK_RV {
              *p = 7;
              return CKR_OK;
            });
  MOCK_HOOK(
      m, C_GenerateKeyPair,
      [](CK_SESSION_HANDLE, CK_MECHANISM_PTR mechanism, CK_ATTRIBUTE_PTR, CK_ULONG,
         CK_ATTRIBUTE_PTR, CK_ULONG, CK_OBJECT_HANDLE_PTR pub, CK_OBJECT_HANDLE_PTR priv) -> CK_RV {
        const CK_OBJECT_HANDLE base = mechanism->mechanism == CKM_ML_KEM_KEY_PAIR_GEN   ? 10
                                      : mechanism->mechanism == CKM_ML_DSA_KEY_PAIR_GEN ? 12
                                                                                        : 14;
        *pub = base;
        *priv = base + 1;
        return CKR_OK;
      });
  MOCK_HOOK(m, C_EncapsulateKey,
            [](CK_SESSION_HANDLE, CK_MECHANISM_PTR, CK_OBJECT_HANDLE, CK_ATTRIBUTE_PTR, CK_ULONG,
               CK_BYTE_PTR out, CK_ULONG_PTR len, CK_OBJECT_HANDLE_PTR key) -> CK_RV {
              // ML-KEM-768's ciphertext; a size query first.
              if (out != nullptr)
                for (CK_ULONG i = 0; i < 1088; ++i) out[i] = today_byte(i, 0x2b);
              *len = 1088;
              if (out != nullptr) *key = 20;
              return CKR_OK;
            });
  MOCK_HOOK(m, C_DecapsulateKey,
            [](CK_SESSION_HANDLE, CK_MECHANISM_PTR, CK_OBJECT_HANDLE, CK_ATTRIBUTE_PTR, CK_ULONG,
               CK_BYTE_PTR, CK_ULONG, CK_OBJECT_HANDLE_PTR key) -> CK_RV {
              *key = 21;
              return CKR_OK;
            });
  MOCK_HOOK(m, C_SignInit, remember_mechanism);
  MOCK_HOOK(
      m, C_Sign,
      [](CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR sig, CK_ULONG_PTR len) -> CK_RV {
        // ML-DSA-65 signatures, SLH-DSA-SHA2-128s ones.
        const CK_ULONG size = mock_control_state == CKM_SLH_DSA ? 7856 : 3309;
        for (CK_ULONG i = 0; i < size; ++i) sig[i] = today_byte(i, 0x71);
        *len = size;
        return CKR_OK;
      });
  MOCK_HOOK(m, C_GetAttributeValue, pq_attributes);
  MOCK_HOOK(m, C_FindObjects,
            [](CK_SESSION_HANDLE, CK_OBJECT_HANDLE_PTR p, CK_ULONG, CK_ULONG_PTR n) -> CK_RV {
              *p = kValidationObject;
              *n = 1;
              return CKR_OK;
            });
  MOCK_HOOK(m, C_GetSessionValidationFlags,
            [](CK_SESSION_HANDLE, CK_SESSION_VALIDATION_FLAGS_TYPE, CK_FLAGS_PTR p) -> CK_RV {
              *p = 0x4;
              return CKR_OK;
            });
}

int run_pq(Proxy &p) {
  MockControl *m = mock_open(OMBREL_MOCK_V32I);
  if (m == nullptr) return 70;
  script_pq(m);
  PostQuantum &t = pq;
  memcpy(t.interface_name, "PKCS 11", 8);
  t.version = {3, 2};
  if (p.C_GetInterface == nullptr) return 71;
  expect_rv("C_GetInterface", p.C_GetInterface(t.interface_name, &t.version, &t.interface, 0),
            CKR_OK);
  if (t.interface == nullptr) return 71;
  const auto *f = static_cast<const CK_FUNCTION_LIST_3_2 *>(t.interface->pFunctionList);
  expect_rv("C_Initialize", f->C_Initialize(nullptr), CKR_OK);
  expect_rv("C_OpenSession",
            f->C_OpenSession(0, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &t.session),
            CKR_OK);
  const CK_SESSION_HANDLE s = t.session;
  memcpy(t.pin, "1357", 5);
  expect_rv("C_Login", f->C_Login(s, CKU_USER, t.pin, 4), CKR_OK);
  t.yes = CK_TRUE;
  t.no = CK_FALSE;

  // An ML-KEM-768 key pair; a shared secret encapsulated to it and decapsulated again.
  t.ml_kem = CKK_ML_KEM;
  t.kem_set = CKP_ML_KEM_768;
  t.kem_gen = {CKM_ML_KEM_KEY_PAIR_GEN, nullptr, 0};
  t.kem_public[0] = {CKA_KEY_TYPE, &t.ml_kem, sizeof t.ml_kem};
  t.kem_public[1] = {CKA_PARAMETER_SET, &t.kem_set, sizeof t.kem_set};
  t.kem_public[2] = {CKA_ENCAPSULATE, &t.yes, 1};
  t.kem_public[3] = {CKA_TOKEN, &t.yes, 1};
  t.kem_private[0] = {CKA_DECAPSULATE, &t.yes, 1};
  t.kem_private[1] = {CKA_SENSITIVE, &t.yes, 1};
  t.kem_private[2] = {CKA_EXTRACTABLE, &t.no, 1};
  expect_rv("C_GenerateKeyPair (ML-KEM)",
            f->C_GenerateKeyPair(s, &t.kem_gen, t.kem_public, 4, t.kem_private, 3, &t.kem_pub,
                                 &t.kem_priv),
            CKR_OK);
  t.secret_class = CKO_SECRET_KEY;
  t.generic = CKK_GENERIC_SECRET;
  t.secret_len = 32;
  t.secret[0] = {CKA_CLASS, &t.secret_class, sizeof t.secret_class};
  t.secret[1] = {CKA_KEY_TYPE, &t.generic, sizeof t.generic};
  t.secret[2] = {CKA_VALUE_LEN, &t.secret_len, sizeof t.secret_len};
  t.kem = {CKM_ML_KEM, nullptr, 0};
  t.ciphertext_len = 0;
  expect_rv(
      "C_EncapsulateKey (size)",
      f->C_EncapsulateKey(s, &t.kem, t.kem_pub, t.secret, 3, nullptr, &t.ciphertext_len, &t.sent),
      CKR_OK);
  expect_rv("C_EncapsulateKey",
            f->C_EncapsulateKey(s, &t.kem, t.kem_pub, t.secret, 3, t.ciphertext, &t.ciphertext_len,
                                &t.sent),
            CKR_OK);
  expect_rv("C_DecapsulateKey",
            f->C_DecapsulateKey(s, &t.kem, t.kem_priv, t.secret, 3, t.ciphertext, t.ciphertext_len,
                                &t.received),
            CKR_OK);

  // An ML-DSA-65 key pair; signatures without a context, with one and hedged, verified
  // deterministic, and of a hash.
  t.ml_dsa = CKK_ML_DSA;
  t.dsa_set = CKP_ML_DSA_65;
  t.dsa_gen = {CKM_ML_DSA_KEY_PAIR_GEN, nullptr, 0};
  t.dsa_public[0] = {CKA_PARAMETER_SET, &t.dsa_set, sizeof t.dsa_set};
  t.dsa_public[1] = {CKA_KEY_TYPE, &t.ml_dsa, sizeof t.ml_dsa};
  t.dsa_public[2] = {CKA_VERIFY, &t.yes, 1};
  t.dsa_private[0] = {CKA_SIGN, &t.yes, 1};
  t.dsa_private[1] = {CKA_SENSITIVE, &t.yes, 1};
  expect_rv("C_GenerateKeyPair (ML-DSA)",
            f->C_GenerateKeyPair(s, &t.dsa_gen, t.dsa_public, 3, t.dsa_private, 2, &t.dsa_pub,
                                 &t.dsa_priv),
            CKR_OK);
  memcpy(t.message, "a message signed after quantum..", sizeof t.message);
  memcpy(t.context, "a context", sizeof t.context);
  // A signature: its C_SignInit with the mechanism and parameter, then its C_Sign of 32 bytes.
  auto sign = [&](CK_MECHANISM_TYPE mechanism, void *parameter, CK_ULONG len, CK_OBJECT_HANDLE key,
                  CK_BYTE *data) {
    t.sign_mechanism = {mechanism, parameter, len};
    expect_rv("C_SignInit", f->C_SignInit(s, &t.sign_mechanism, key), CKR_OK);
    t.signature_len = sizeof t.signature;
    expect_rv("C_Sign", f->C_Sign(s, data, 32, t.signature, &t.signature_len), CKR_OK);
  };
  sign(CKM_ML_DSA, nullptr, 0, t.dsa_priv, t.message);
  t.hedged = {CKH_HEDGE_REQUIRED, t.context, sizeof t.context};
  sign(CKM_ML_DSA, &t.hedged, sizeof t.hedged, t.dsa_priv, t.message);
  t.deterministic = {CKH_DETERMINISTIC_REQUIRED, t.context, sizeof t.context};
  t.sign_mechanism = {CKM_ML_DSA, &t.deterministic, sizeof t.deterministic};
  expect_rv("C_VerifyInit (ML-DSA)", f->C_VerifyInit(s, &t.sign_mechanism, t.dsa_pub), CKR_OK);
  expect_rv("C_Verify (ML-DSA)", f->C_Verify(s, t.message, 32, t.signature, t.signature_len),
            CKR_OK);
  for (size_t i = 0; i < sizeof t.digest; ++i) t.digest[i] = today_byte(i, 0x0f);
  t.prehashed = {CKH_HEDGE_PREFERRED, nullptr, 0, CKM_SHA256};
  sign(CKM_HASH_ML_DSA, &t.prehashed, sizeof t.prehashed, t.dsa_priv, t.digest);

  // An SLH-DSA key pair and a signature of the message.
  t.slh_dsa = CKK_SLH_DSA;
  t.slh_set = CKP_SLH_DSA_SHA2_128S;
  t.slh_gen = {CKM_SLH_DSA_KEY_PAIR_GEN, nullptr, 0};
  t.slh_public[0] = {CKA_KEY_TYPE, &t.slh_dsa, sizeof t.slh_dsa};
  t.slh_public[1] = {CKA_PARAMETER_SET, &t.slh_set, sizeof t.slh_set};
  t.slh_public[2] = {CKA_VERIFY, &t.yes, 1};
  t.slh_private[0] = {CKA_SIGN, &t.yes, 1};
  expect_rv("C_GenerateKeyPair (SLH-DSA)",
            f->C_GenerateKeyPair(s, &t.slh_gen, t.slh_public, 3, t.slh_private, 1, &t.slh_pub,
                                 &t.slh_priv),
            CKR_OK);
  sign(CKM_SLH_DSA, nullptr, 0, t.slh_priv, t.message);

  // The ML-DSA private key read back: its seed first into a page that may not be read, then
  // into a buffer of the caller's.
  g_unreadable_seed = no_access_page();
  printf("unreadable %p interface %p list %p\n", static_cast<void *>(g_unreadable_seed),
         static_cast<void *>(t.interface), t.interface->pFunctionList);
  t.read_back[0] = {CKA_KEY_TYPE, &t.key_type, sizeof t.key_type};
  t.read_back[1] = {CKA_PARAMETER_SET, &t.parameter_set, sizeof t.parameter_set};
  t.read_back[2] = {CKA_SEED, g_unreadable_seed, sizeof t.seed};
  t.read_back[3] = {CKA_PUBLIC_CRC64_VALUE, t.crc64, sizeof t.crc64};
  expect_rv("C_GetAttributeValue (unreadable seed)",
            f->C_GetAttributeValue(s, t.dsa_priv, t.read_back, 4), CKR_OK);
  t.read_back[2] = {CKA_SEED, t.seed, sizeof t.seed};
  t.read_back[3] = {CKA_VALUE, nullptr, 0};
  expect_rv("C_GetAttributeValue (seed)", f->C_GetAttributeValue(s, t.dsa_priv, t.read_back, 4),
            CKR_ATTRIBUTE_SENSITIVE);
  expect_rv("C_GetAttributeValue (seed again)",
            f->C_GetAttributeValue(s, t.dsa_priv, t.read_back, 3), CKR_OK);

  // The token's validation object, and a trust object.
  t.validation_class = CKO_VALIDATION;
  t.find[0] = {CKA_CLASS, &t.validation_class, sizeof t.validation_class};
  expect_rv("C_FindObjectsInit", f->C_FindObjectsInit(s, t.find, 1), CKR_OK);
  expect_rv("C_FindObjects", f->C_FindObjects(s, &t.found, 1, &t.found_count), CKR_OK);
  expect_rv("C_FindObjectsFinal", f->C_FindObjectsFinal(s), CKR_OK);
  t.validation[0] = {CKA_VALIDATION_TYPE, &t.validation_type, sizeof t.validation_type};
  t.validation[1] = {CKA_VALIDATION_VERSION, &t.validation_version, sizeof t.validation_version};
  t.validation[2] = {CKA_VALIDATION_LEVEL, &t.level, sizeof t.level};
  t.validation[3] = {CKA_VALIDATION_MODULE_ID, t.module_id, sizeof t.module_id};
  t.validation[4] = {CKA_VALIDATION_FLAG, &t.flag, sizeof t.flag};
  t.validation[5] = {CKA_VALIDATION_AUTHORITY_TYPE, &t.authority, sizeof t.authority};
  t.validation[6] = {CKA_VALIDATION_COUNTRY, t.country, sizeof t.country};
  t.validation[7] = {CKA_VALIDATION_PROFILE, t.profile, sizeof t.profile};
  expect_rv("C_GetAttributeValue (validation)",
            f->C_GetAttributeValue(s, kValidationObject, t.validation, 8), CKR_OK);
  t.trust[0] = {CKA_CLASS, &t.trust_class, sizeof t.trust_class};
  t.trust[1] = {CKA_TRUST_SERVER_AUTH, &t.server_auth, sizeof t.server_auth};
  t.trust[2] = {CKA_TRUST_CODE_SIGNING, &t.code_signing, sizeof t.code_signing};
  t.trust[3] = {CKA_NAME_HASH_ALGORITHM, &t.hash_algorithm, sizeof t.hash_algorithm};
  t.trust[4] = {CKA_HASH_OF_CERTIFICATE, t.certificate_hash, sizeof t.certificate_hash};
  expect_rv("C_GetAttributeValue (trust)", f->C_GetAttributeValue(s, kTrustObject, t.trust, 5),
            CKR_OK);
  expect_rv("C_GetSessionValidationFlags",
            f->C_GetSessionValidationFlags(s, CKS_LAST_VALIDATION_OK, &t.session_flags), CKR_OK);

  expect_rv("C_Logout", f->C_Logout(s), CKR_OK);
  expect_rv("C_CloseSession", f->C_CloseSession(s), CKR_OK);
  expect_rv("C_Finalize", f->C_Finalize(nullptr), CKR_OK);
  return g_all_as_expected ? 0 : 72;
}

// The seed in each form a dump could give it: none may stand in the log.
void expect_no_seed(const std::string &log) {
  for (bool upper : {false, true})
    for (bool blanks : {false, true}) {
      const std::string text = hex(kSeed, sizeof kSeed, upper, blanks);
      for (size_t at = 0; at + 8 <= text.size(); at += 4)
        EXPECT_EQ(log.find(text.substr(at, 8)), std::string::npos) << text.substr(at, 8);
    }
  EXPECT_EQ(log.find(std::string(reinterpret_cast<const char *>(kSeed), 4)), std::string::npos);
}

TEST(Golden, PostQuantumSessionWithAndWithoutTheWordCurrent) {
  const std::string width = sizeof(void *) == 8 ? "lp64" : "ilp32";
  const struct {
    const char *options;
    std::string file;
  } runs[] = {
      {"current", std::string(OMBREL_GOLDEN_DIR) + "/pq-" + width + ".log"},
      {nullptr, std::string(OMBREL_GOLDEN_DIR) + "/pq-" + width + "-default.log"},
  };
  for (const auto &run : runs) {
    SCOPED_TRACE(run.file);
    Env env;
    env.library = OMBREL3_LIB;
    env.ombrel = std::string(OMBREL_MOCK_V32I) + ", ombrel.txt, 16";
    env.options = run.options;
    env.exit_normally = true;
    const Outcome r = run_fresh(env, run_pq);
    ASSERT_EQ(r.status, 0) << r.out;
    ASSERT_TRUE(r.logged);
    // The one line the child prints: the unreadable page and the proxy's interface and list,
    // which become placeholders.
    unsigned long long page = 0, interface = 0, list = 0;
    ASSERT_EQ(sscanf(r.out.c_str(), "unreadable %llx interface %llx list %llx\n", &page, &interface,
                     &list),
              3)
        << r.out;
    std::string text = replace_all(normalize(r.log), OMBREL_MOCK_V32I, "<mock>");
    text = name_pointer(text, reinterpret_cast<const void *>(page), "<unreadable page>");
    text = name_pointer(text, reinterpret_cast<const void *>(interface), "<proxy's interface>");
    text = name_pointer(text, reinterpret_cast<const void *>(list), "<proxy's list>");
    for (const auto &named : pq_pointers()) {
      text = name_pointer(text, named.first, named.second);
      text = name_pointer_bytes(text, named.first, named.second);
    }
    expect_no_seed(r.log);
    // With today's vocabulary the session reads with no value left unnamed or unread.
    if (run.options != nullptr) {
      EXPECT_EQ(text.find("UNKNOWN"), std::string::npos);
      EXPECT_EQ(text.find("???"), std::string::npos);
    }
    compare_with_golden(text, run.file);
  }
}

}  // namespace
