// Decoded mechanism parameters and initialisation arguments with the word `current`: one case
// per record and the lengths, null pointers and inner lengths that must not be trusted. Inner
// buffers end where an inaccessible page begins, so that a read past what may be shown crashes
// the case.
#include "render/mechanism_params.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/log.h"
#include "cryptoki_consts_31.h"
#include "cryptoki_consts_32.h"
#include "cryptoki_params.h"
#include "dumps_text.h"
#include "render/bytes.h"
#include "support/capture.h"
#include "support/guard.h"
#include "support/hex.h"
#include "support/log_text.h"

namespace {

constexpr bool kWide = sizeof(CK_ULONG) > 4;

// n fresh bytes (a counting pattern) that end where an inaccessible page begins.
unsigned char *tail(size_t n) {
  unsigned char *at = before_guard(n);
  for (size_t i = 0; i < n; ++i) at[i] = static_cast<unsigned char>(0xa0 + i);
  return at;
}

// The unchanged mechanism line: the first 8 bytes of the parameter and "..." beyond.
std::string mechanism_line(const char *name, const CK_MECHANISM &m) {
  const size_t n = m.pParameter == nullptr ? 0 : m.ulParameterLen > 8 ? 8 : m.ulParameterLen;
  return std::string("mechanism=") + name + ", pParameter=" + ptr(m.pParameter) +
         ", ulParameterLen=" + num(m.ulParameterLen) + "  (" +
         dump_text(static_cast<const unsigned char *>(m.pParameter), n) +
         (m.ulParameterLen > 8 ? "..." : "") + ")\n";
}

struct ParamCase {
  std::string what;
  CK_MECHANISM mechanism;
  const char *name;
  std::string fields;  // the decoded lines
  const char *maxdatasize;
  MechanismUse use = MechanismUse::kOperation;
};

void check(const std::vector<ParamCase> &cases, const char *options = "current") {
  for (const ParamCase &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out =
        capture_log([&] { LOG_MECHANISM(&c.mechanism, c.use); }, c.maxdatasize, nullptr, options);
    EXPECT_TEXT(out, mechanism_line(c.name, c.mechanism) + c.fields);
  }
}

TEST(MechanismParameters, EachRecordFieldByField) {
  unsigned char *label = tail(5);
  memcpy(label, "label", 5);
  unsigned char *point = tail(65);
  unsigned char *iv = tail(12);
  unsigned char *aad = tail(20);
  unsigned char *nonce = tail(7);
  unsigned char *data = tail(16);

  const CK_RSA_PKCS_OAEP_PARAMS oaep = {CKM_SHA256, CKG_MGF1_SHA256, CKZ_DATA_SPECIFIED, label, 5};
  const CK_RSA_PKCS_PSS_PARAMS pss = {CKM_SHA384, CKG_MGF1_SHA384, 48};
  const CK_ECDH1_DERIVE_PARAMS ecdh = {CKD_NULL, 0, nullptr, 65, point};
  const CK_GCM_PARAMS gcm = {iv, 12, 96, aad, 20, 128};
  const CK_GCM_PARAMS_V240 gcm240 = {iv, 12, nullptr, 0, 96};
  const CK_CCM_PARAMS ccm = {64, nonce, 7, aad, 20, 16};
  CK_AES_CTR_PARAMS ctr = {128, {}};
  for (int i = 0; i < 16; ++i) ctr.cb[i] = static_cast<CK_BYTE>(0xf0 + i);
  const CK_KEY_DERIVATION_STRING_DATA string = {data, 16};
  CK_AES_CBC_ENCRYPT_DATA_PARAMS aes_cbc = {{}, data, 16};
  for (int i = 0; i < 16; ++i) aes_cbc.iv[i] = static_cast<CK_BYTE>(i);
  CK_DES_CBC_ENCRYPT_DATA_PARAMS des_cbc = {{1, 2, 3, 4, 5, 6, 7, 8}, data, 8};
  unsigned char *iv16 = tail(16);

  const std::vector<ParamCase> cases = {
      {"OAEP",
       {CKM_RSA_PKCS_OAEP, guarded_copy(oaep), sizeof oaep},
       "CKM_RSA_PKCS_OAEP",
       "  hashAlg = CKM_SHA256\n  mgf = CKG_MGF1_SHA256\n  source = CKZ_DATA_SPECIFIED\n"
       "  pSourceData = " +
           ptr(label) + " (6c 61 62 65 6c )\n  ulSourceDataLen = 5\n",
       "8"},
      {"PSS",
       {CKM_SHA384_RSA_PKCS_PSS, guarded_copy(pss), sizeof pss},
       "CKM_SHA384_RSA_PKCS_PSS",
       "  hashAlg = CKM_SHA384\n  mgf = CKG_MGF1_SHA384\n  sLen = 48\n",
       "8"},
      {"ECDH",
       {CKM_ECDH1_DERIVE, guarded_copy(ecdh), sizeof ecdh},
       "CKM_ECDH1_DERIVE",
       "  kdf = CKD_NULL\n  ulSharedDataLen = 0\n  pSharedData = 0x0 (NULL)\n"
       "  ulPublicDataLen = 65\n  pPublicData = " +
           ptr(point) + " (" + dump_text(point, 8) + "...)\n",
       "8"},
      {"GCM",
       {CKM_AES_GCM, guarded_copy(gcm), sizeof gcm},
       "CKM_AES_GCM",
       "  pIv = " + ptr(iv) + " (" + dump_text(iv, 12) +
           ")\n  ulIvLen = 12\n  ulIvBits = 96\n"
           "  pAAD = " +
           ptr(aad) + " (" + dump_text(aad, 16) +
           "...)\n  ulAADLen = 20\n"
           "  ulTagBits = 128\n",
       "16"},
      {"GCM without ulIvBits",
       {CKM_AES_GCM, guarded_copy(gcm240), sizeof gcm240},
       "CKM_AES_GCM",
       "  pIv = " + ptr(iv) + " (" + dump_text(iv, 8) +
           "...)\n  ulIvLen = 12\n"
           "  pAAD = 0x0 (NULL)\n  ulAADLen = 0\n  ulTagBits = 96\n",
       "8"},
      {"CCM",
       {CKM_AES_CCM, guarded_copy(ccm), sizeof ccm},
       "CKM_AES_CCM",
       "  ulDataLen = 64\n  pNonce = " + ptr(nonce) + " (" + dump_text(nonce, 7) +
           ")\n"
           "  ulNonceLen = 7\n  pAAD = " +
           ptr(aad) + " (" + dump_text(aad, 8) +
           "...)\n"
           "  ulAADLen = 20\n  ulMACLen = 16\n",
       "8"},
      {"counter",
       {CKM_AES_CTR, guarded_copy(ctr), sizeof ctr},
       "CKM_AES_CTR",
       "  ulCounterBits = 128\n  cb = " + dump_text(ctr.cb, 16) + "\n",
       "8"},
      {"derivation string",
       {CKM_XOR_BASE_AND_DATA, guarded_copy(string), sizeof string},
       "CKM_XOR_BASE_AND_DATA",
       "  pData = " + ptr(data) + " (" + dump_text(data, 8) + "...)\n  ulLen = 16\n",
       "8"},
      {"AES CBC encrypt data",
       {CKM_AES_CBC_ENCRYPT_DATA, guarded_copy(aes_cbc), sizeof aes_cbc},
       "CKM_AES_CBC_ENCRYPT_DATA",
       "  iv = " + dump_text(aes_cbc.iv, 16) + "\n  pData = " + ptr(data) + " (" +
           dump_text(data, 8) + "...)\n  length = 16\n",
       "8"},
      {"DES3 CBC encrypt data",
       {CKM_DES3_CBC_ENCRYPT_DATA, guarded_copy(des_cbc), sizeof des_cbc},
       "CKM_DES3_CBC_ENCRYPT_DATA",
       "  iv = 01 02 03 04 05 06 07 08 \n  pData = " + ptr(data) + " (" + dump_text(data, 8) +
           ")\n  length = 8\n",
       "8"},
      {"IV, whole whatever maxdatasize",
       {CKM_AES_CBC_PAD, iv16, 16},
       "CKM_AES_CBC_PAD",
       "  iv = " + dump_text(iv16, 16) + "\n",
       "0"},
      {"IV of DES3",
       {CKM_DES3_CBC, iv16 + 8, 8},
       "CKM_DES3_CBC",
       "  iv = " + dump_text(iv16 + 8, 8) + "\n",
       "8"},
  };
  check(cases);
}

// Lengths that are not the record's, null pointers and inner lengths far above the buffer:
// nothing is read that may not be, and what cannot be decoded keeps the plain line.
TEST(MechanismParameters, UntrustedLengthsAndPointers) {
  unsigned char *aad = tail(8);
  const CK_ULONG huge = kWide ? static_cast<CK_ULONG>(1ULL << 40) : 0xFFFFFFFFUL;
  const CK_GCM_PARAMS gcm = {nullptr, 12, 96, aad, huge, 128};
  const CK_ECDH1_DERIVE_PARAMS ecdh = {0x99, 0, nullptr, huge, nullptr};
  const CK_RSA_PKCS_OAEP_PARAMS oaep = {0x1e, 0, 0, nullptr, 0};
  const CK_RSA_PKCS_OAEP_PARAMS oaep_source = {CKM_SHA_1, CKG_MGF1_SHA1, 2, nullptr, 0};
  const CK_RSA_PKCS_PSS_PARAMS pss = {CKM_SHA256, CKG_MGF1_SHA256, 32};
  const std::vector<ParamCase> cases = {
      {"null inner pointer and an inner length far above the buffer",
       {CKM_AES_GCM, guarded_copy(gcm), sizeof gcm},
       "CKM_AES_GCM",
       "  pIv = 0x0 (NULL)\n  ulIvLen = 12\n  ulIvBits = 96\n  pAAD = " + ptr(aad) + " (" +
           dump_text(aad, 8) + "...)\n  ulAADLen = " + num(huge) + "\n  ulTagBits = 128\n",
       "8"},
      {"no inner byte shown",
       {CKM_AES_GCM, guarded_copy(gcm), sizeof gcm},
       "CKM_AES_GCM",
       "  pIv = 0x0 (NULL)\n  ulIvLen = 12\n  ulIvBits = 96\n  pAAD = " + ptr(aad) +
           " (...)\n  ulAADLen = " + num(huge) + "\n  ulTagBits = 128\n",
       "0"},
      {"null pointer with a length",
       {CKM_ECDH1_COFACTOR_DERIVE, guarded_copy(ecdh), sizeof ecdh},
       "CKM_ECDH1_COFACTOR_DERIVE",
       "  kdf = CKD_UNKNOWN (0x99)\n  ulSharedDataLen = 0\n  pSharedData = 0x0 (NULL)\n"
       "  ulPublicDataLen = " +
           num(huge) + "\n  pPublicData = 0x0 (NULL)\n",
       "-1"},
      {"names without a row",
       {CKM_RSA_PKCS_OAEP, guarded_copy(oaep), sizeof oaep},
       "CKM_RSA_PKCS_OAEP",
       "  hashAlg = CKM_UNKNOWN (0x1e)\n  mgf = CKG_UNKNOWN (0x0)\n  source = 0x0\n"
       "  pSourceData = 0x0 (NULL)\n  ulSourceDataLen = 0\n",
       "8"},
      {"a source without a name",
       {CKM_RSA_PKCS_OAEP, guarded_copy(oaep_source), sizeof oaep_source},
       "CKM_RSA_PKCS_OAEP",
       "  hashAlg = CKM_SHA_1\n  mgf = CKG_MGF1_SHA1\n  source = CKZ_UNKNOWN (0x2)\n"
       "  pSourceData = 0x0 (NULL)\n  ulSourceDataLen = 0\n",
       "8"},
      {"a length between the two GCM records",
       {CKM_AES_GCM, tail(sizeof(CK_GCM_PARAMS) - 1), sizeof(CK_GCM_PARAMS) - 1},
       "CKM_AES_GCM",
       "",
       "8"},
      {"a record longer than stated", {CKM_RSA_PKCS_PSS, tail(8), 8}, "CKM_RSA_PKCS_PSS", "", "8"},
      {"a record shorter than stated",
       {CKM_RSA_PKCS_PSS, tail(sizeof pss), sizeof pss + 1},
       "CKM_RSA_PKCS_PSS",
       "",
       "8"},
      {"null parameter with the record's length",
       {CKM_AES_GCM, nullptr, sizeof gcm},
       "CKM_AES_GCM",
       "",
       "8"},
      {"IV one byte short", {CKM_AES_CBC, tail(15), 15}, "CKM_AES_CBC", "", "8"},
      {"a mechanism without a record",
       {CKM_SHA256_RSA_PKCS, tail(16), 16},
       "CKM_SHA256_RSA_PKCS",
       "",
       "8"},
      {"a length above 32 bits",
       {CKM_AES_CBC, tail(16), kWide ? 16 + huge : 0xFFFFFFFFUL},
       "CKM_AES_CBC",
       "",
       "8"},
  };
  check(cases);
  // Without the word the same mechanisms keep the line of old, and their names too.
  const CK_MECHANISM plain = {CKM_AES_GCM, guarded_copy(gcm), sizeof gcm};
  EXPECT_TEXT(capture_log([&] { LOG_MECHANISM(&plain); }),
              mechanism_line("CKM_UNKNOWN (0x1087)", plain));
}

// The records of 3.2 and the message and wrap records, each at its exact size: every inner
// buffer ends where an inaccessible page begins, and a context one short or one long of the
// record is not read as it.
TEST(MechanismParameters, RecordsOf3_2AndOfTheMessageAndWrapFunctions) {
  unsigned char *context = tail(5);
  unsigned char *hash = tail(32);
  unsigned char *iv = tail(12);
  unsigned char *aad = tail(20);
  unsigned char *nonce = tail(7);
  unsigned char *shared = tail(3);
  CK_BYTE *tag = no_access_page();  // written by the target: never read before the call
  const CK_SIGN_ADDITIONAL_CONTEXT sign = {CKH_HEDGE_REQUIRED, context, 5};
  const CK_SIGN_ADDITIONAL_CONTEXT deterministic = {CKH_DETERMINISTIC_REQUIRED, nullptr, 0};
  const CK_SIGN_ADDITIONAL_CONTEXT null_context = {CKH_HEDGE_PREFERRED, nullptr, 255};
  const CK_HASH_SIGN_ADDITIONAL_CONTEXT hashed = {CKH_HEDGE_PREFERRED, context, 5, CKM_SHA256};
  const CK_TLS12_EXTENDED_MASTER_KEY_DERIVE_PARAMS ems = {CKM_SHA384, hash, 32,
                                                          reinterpret_cast<CK_VERSION *>(tag)};
  const CK_ECDH_AES_KEY_WRAP_PARAMS ecdh_wrap = {256, CKD_SHA256_KDF, 3, shared};
  const CK_GCM_MESSAGE_PARAMS gcm_message = {iv, 12, 0, CKG_NO_GENERATE, tag, 128};
  const CK_GCM_MESSAGE_PARAMS gcm_generated = {tag, 12, 32, CKG_GENERATE_COUNTER, tag, 96};
  const CK_CCM_MESSAGE_PARAMS ccm_message = {64, nonce, 7, 0, CKG_NO_GENERATE, tag, 16};
  unsigned char *filled_tag = tail(12);
  const CK_GCM_MESSAGE_PARAMS gcm_filled = {iv, 12, 32, CKG_GENERATE_COUNTER, filled_tag, 96};
  const CK_GCM_WRAP_PARAMS gcm_wrap = {tag, 12, 0, CKG_GENERATE_RANDOM, aad, 20, 128};
  const CK_CCM_WRAP_PARAMS ccm_wrap = {0, nonce, 7, 0, CKG_NO_GENERATE, aad, 20, 8};
  const CK_GCM_PARAMS gcm = {iv, 12, 96, aad, 20, 128};
  CK_UTF8CHAR *password = no_access_page();
  const CK_PKCS5_PBKD2_PARAMS2 pbkdf2 = {
      CKZ_SALT_SPECIFIED, nonce, 7, 10000, CKP_PKCS5_PBKD2_HMAC_SHA256, nullptr, 0, password, 8};
  const std::string context_lines =
      "  pContext = " + ptr(context) + " (" + dump_text(context, 5) + ")\n  ulContextLen = 5\n";
  const std::vector<ParamCase> cases = {
      {"ML-DSA with a context, hedged",
       {CKM_ML_DSA, guarded_copy(sign), sizeof sign},
       "CKM_ML_DSA",
       "  hedgeVariant = CKH_HEDGE_REQUIRED\n" + context_lines,
       "8"},
      {"SLH-DSA, deterministic, no context",
       {CKM_SLH_DSA, guarded_copy(deterministic), sizeof deterministic},
       "CKM_SLH_DSA",
       "  hedgeVariant = CKH_DETERMINISTIC_REQUIRED\n  pContext = 0x0 (NULL)\n"
       "  ulContextLen = 0\n",
       "8"},
      {"a null context with a length",
       {CKM_HASH_ML_DSA_SHA512, guarded_copy(null_context), sizeof null_context},
       "CKM_HASH_ML_DSA_SHA512",
       "  hedgeVariant = CKH_HEDGE_PREFERRED\n  pContext = 0x0 (NULL)\n  ulContextLen = 255\n",
       "8"},
      {"no parameter: nothing to decode", {CKM_ML_DSA, nullptr, 0}, "CKM_ML_DSA", "", "8"},
      {"a context one short",
       {CKM_ML_DSA, tail(sizeof sign - 1), sizeof sign - 1},
       "CKM_ML_DSA",
       "",
       "8"},
      {"a context one long",
       {CKM_SLH_DSA, tail(sizeof sign + 1), sizeof sign + 1},
       "CKM_SLH_DSA",
       "",
       "8"},
      {"pre-hashed ML-DSA names its hash",
       {CKM_HASH_ML_DSA, guarded_copy(hashed), sizeof hashed},
       "CKM_HASH_ML_DSA",
       "  hedgeVariant = CKH_HEDGE_PREFERRED\n" + context_lines + "  hash = CKM_SHA256\n",
       "8"},
      {"pre-hashed SLH-DSA with the short record",
       {CKM_HASH_SLH_DSA, guarded_copy(sign), sizeof sign},
       "CKM_HASH_SLH_DSA",
       "",
       "8"},
      {"TLS 1.2 extended master secret: the version is the target's to write",
       {CKM_TLS12_EXTENDED_MASTER_KEY_DERIVE, guarded_copy(ems), sizeof ems},
       "CKM_TLS12_EXTENDED_MASTER_KEY_DERIVE",
       "  prfHashMechanism = CKM_SHA384\n  pSessionHash = " + ptr(hash) + " (" +
           dump_text(hash, 8) + "...)\n  ulSessionHashLen = 32\n  pVersion = " + ptr(tag) + "\n",
       "8"},
      {"ECDH with AES key wrap",
       {CKM_ECDH_COF_AES_KEY_WRAP, guarded_copy(ecdh_wrap), sizeof ecdh_wrap},
       "CKM_ECDH_COF_AES_KEY_WRAP",
       "  ulAESKeyBits = 256\n  kdf = CKD_SHA256_KDF\n  ulSharedDataLen = 3\n  pSharedData = " +
           ptr(shared) + " (" + dump_text(shared, 3) + ")\n",
       "8"},
      {"GCM in a message function: the tag is not read",
       {CKM_AES_GCM, guarded_copy(gcm_message), sizeof gcm_message},
       "CKM_AES_GCM",
       "  pIv = " + ptr(iv) + " (" + dump_text(iv, 8) +
           "...)\n  ulIvLen = 12\n  ulIvFixedBits = 0\n  ivGenerator = CKG_NO_GENERATE\n"
           "  pTag = " +
           ptr(tag) + "\n  ulTagBits = 128\n",
       "8",
       MechanismUse::kMessage},
      {"GCM in a message function: an IV the target makes is not read",
       {CKM_AES_GCM, guarded_copy(gcm_generated), sizeof gcm_generated},
       "CKM_AES_GCM",
       "  pIv = " + ptr(tag) +
           "\n  ulIvLen = 12\n  ulIvFixedBits = 32\n  ivGenerator = CKG_GENERATE_COUNTER\n"
           "  pTag = " +
           ptr(tag) + "\n  ulTagBits = 96\n",
       "8",
       MechanismUse::kMessage},
      {"GCM once its IV and tag hold data: both shown",
       {CKM_AES_GCM, guarded_copy(gcm_filled), sizeof gcm_filled},
       "CKM_AES_GCM",
       "  pIv = " + ptr(iv) + " (" + dump_text(iv, 8) +
           "...)\n  ulIvLen = 12\n  ulIvFixedBits = 32\n  ivGenerator = CKG_GENERATE_COUNTER\n"
           "  pTag = " +
           ptr(filled_tag) + " (" + dump_text(filled_tag, 8) + "...)\n  ulTagBits = 96\n",
       "8",
       MechanismUse::kMessageFilled},
      {"CCM in a message function",
       {CKM_AES_CCM, guarded_copy(ccm_message), sizeof ccm_message},
       "CKM_AES_CCM",
       "  ulDataLen = 64\n  pNonce = " + ptr(nonce) + " (" + dump_text(nonce, 7) +
           ")\n  ulNonceLen = 7\n  ulNonceFixedBits = 0\n  nonceGenerator = CKG_NO_GENERATE\n"
           "  pMAC = " +
           ptr(tag) + "\n  ulMACLen = 16\n",
       "8",
       MechanismUse::kMessage},
      {"GCM in a wrap",
       {CKM_AES_GCM, guarded_copy(gcm_wrap), sizeof gcm_wrap},
       "CKM_AES_GCM",
       "  pIv = " + ptr(tag) +
           "\n  ulIvLen = 12\n  ulIvFixedBits = 0\n  ivGenerator = CKG_GENERATE_RANDOM\n"
           "  pAAD = " +
           ptr(aad) + " (" + dump_text(aad, 8) + "...)\n  ulAADLen = 20\n  ulTagBits = 128\n",
       "8",
       MechanismUse::kWrap},
      {"CCM in a wrap",
       {CKM_AES_CCM, guarded_copy(ccm_wrap), sizeof ccm_wrap},
       "CKM_AES_CCM",
       "  ulDataLen = 0\n  pNonce = " + ptr(nonce) + " (" + dump_text(nonce, 7) +
           ")\n  ulNonceLen = 7\n  ulNonceFixedBits = 0\n  nonceGenerator = CKG_NO_GENERATE\n"
           "  pAAD = " +
           ptr(aad) + " (" + dump_text(aad, 8) + "...)\n  ulAADLen = 20\n  ulMACLen = 8\n",
       "8",
       MechanismUse::kWrap},
      {"PBKDF2: its PRF named, the password masked and never read",
       {CKM_PKCS5_PBKD2, guarded_copy(pbkdf2), sizeof pbkdf2},
       "CKM_PKCS5_PBKD2",
       "  saltSource = CKZ_SALT_SPECIFIED\n  pSaltSourceData = " + ptr(nonce) + " (" +
           dump_text(nonce, 7) +
           ")\n  ulSaltSourceDataLen = 7\n  iterations = 10000\n"
           "  prf = CKP_PKCS5_PBKD2_HMAC_SHA256\n  pPrfData = 0x0 (NULL)\n  ulPrfDataLen = 0\n"
           "  pPassword = " +
           ptr(password) + " (***)\n",
       "8"},
      {"GCM in a wrap with the record of encryption, as before 3.2",
       {CKM_AES_GCM, guarded_copy(gcm), sizeof gcm},
       "CKM_AES_GCM",
       "  pIv = " + ptr(iv) + " (" + dump_text(iv, 8) +
           "...)\n  ulIvLen = 12\n  ulIvBits = 96\n  pAAD = " + ptr(aad) + " (" +
           dump_text(aad, 8) + "...)\n  ulAADLen = 20\n  ulTagBits = 128\n",
       "8",
       MechanismUse::kWrap},
  };
  check(cases);
}

// CK_GCM_PARAMS and CK_GCM_MESSAGE_PARAMS have one size: the same bytes read as the record of
// the function that was called, never as the other one.
TEST(MechanismParameters, OneGcmParameterReadByTheCallingFunction) {
  static_assert(sizeof(CK_GCM_PARAMS) == sizeof(CK_GCM_MESSAGE_PARAMS), "one size");
  unsigned char *iv = tail(12);
  unsigned char *second = tail(16);
  // As CK_GCM_PARAMS: pIv, ulIvLen 12, ulIvBits 96, pAAD, ulAADLen 16, ulTagBits 128. As the
  // message record: pIv, ulIvLen 12, ulIvFixedBits 96, ivGenerator 0x..., pTag, ulTagBits 128.
  const CK_GCM_PARAMS gcm = {iv, 12, 96, second, 16, 128};
  const CK_MECHANISM m = {CKM_AES_GCM, guarded_copy(gcm), sizeof gcm};
  const std::string encrypt = capture_log([&] { LOG_MECHANISM(&m); }, "8", nullptr, "current");
  const std::string message =
      capture_log([&] { LOG_MECHANISM(&m, MechanismUse::kMessage); }, "8", nullptr, "current");
  EXPECT_NE(encrypt.find("  ulIvBits = 96\n  pAAD = " + ptr(second) + " ("), std::string::npos)
      << encrypt;
  EXPECT_EQ(encrypt.find("ivGenerator"), std::string::npos) << encrypt;
  EXPECT_NE(message.find("  ulIvFixedBits = 96\n  ivGenerator = "), std::string::npos) << message;
  EXPECT_NE(message.find("  pTag = 0x10\n  ulTagBits = 128\n"), std::string::npos) << message;
  EXPECT_EQ(message.find("pAAD"), std::string::npos) << message;
}

// The 3.2 records that no installed header has yet, at the sizes its published header gives
// them in both widths.
TEST(MechanismParameters, RecordsOf3_2HaveThePublishedSizes) {
  const size_t u = sizeof(CK_ULONG);
  EXPECT_EQ(sizeof(CK_SIGN_ADDITIONAL_CONTEXT), 3 * u);
  EXPECT_EQ(sizeof(CK_HASH_SIGN_ADDITIONAL_CONTEXT), 4 * u);
  EXPECT_EQ(sizeof(CK_GCM_WRAP_PARAMS), 7 * u);
  EXPECT_EQ(sizeof(CK_CCM_WRAP_PARAMS), 8 * u);
  EXPECT_EQ(sizeof(CK_TLS12_EXTENDED_MASTER_KEY_DERIVE_PARAMS), 4 * u);
  EXPECT_EQ(sizeof(CK_GCM_WRAP_PARAMS), kWide ? 56u : 28u);
}

TEST(MechanismParameters, InnerBuffersTakeTheByteFormat) {
  unsigned char *iv = tail(3);
  const CK_KEY_DERIVATION_STRING_DATA r = {iv, 3};
  const CK_MECHANISM m = {CKM_CONCATENATE_BASE_AND_DATA, guarded_copy(r), sizeof r};
  char expected[64];
  snprintf(expected, sizeof expected, "  pData = %s (%3d%3d%3d)\n  ulLen = 3\n", ptr(iv).c_str(),
           iv[0], iv[1], iv[2]);
  EXPECT_TEXT(capture_log([&] { LOG_MECHANISM(&m); }, "8", "%3d", "current"),
              mechanism_line("CKM_CONCATENATE_BASE_AND_DATA", m) + expected);
}

TEST(InitializeArgs, CallbacksFlagsAndReserved) {
  CK_C_INITIALIZE_ARGS a = {};
  a.flags = CKF_OS_LOCKING_OK | CKF_LIBRARY_CANT_CREATE_OS_THREADS | 0x100;
  a.LockMutex = reinterpret_cast<CK_LOCKMUTEX>(0x1234);
  a.pReserved = reinterpret_cast<void *>(0x10);
  EXPECT_TEXT(capture_log([&] { LOG_INITIALIZE_ARGS(&a); }, "8", nullptr, "current"),
              "  CreateMutex = 0x0\n  DestroyMutex = 0x0\n  LockMutex = 0x1234\n"
              "  UnlockMutex = 0x0\n"
              "  flags = 0x103   ( CKF_LIBRARY_CANT_CREATE_OS_THREADS CKF_OS_LOCKING_OK )\n"
              "  pReserved = 0x10\n");
  EXPECT_TEXT(capture_log([] { LOG_INITIALIZE_ARGS(nullptr); }, "8", nullptr, "current"), "");
}

}  // namespace

#ifdef OMBREL_NSS_PROBE
#include "support/params_abi_probe.h"

namespace {

#define AT(type, field) offsetof(type, field)

// Our records have the layout of NSS's, field by field, in this build's width.
TEST(MechanismParameters, RecordsHaveTheLayoutOfThePublishedHeaders) {
  const AbiRecord ours[] = {
      {"OAEP",
       sizeof(CK_RSA_PKCS_OAEP_PARAMS),
       {AT(CK_RSA_PKCS_OAEP_PARAMS, hashAlg), AT(CK_RSA_PKCS_OAEP_PARAMS, mgf),
        AT(CK_RSA_PKCS_OAEP_PARAMS, source), AT(CK_RSA_PKCS_OAEP_PARAMS, pSourceData),
        AT(CK_RSA_PKCS_OAEP_PARAMS, ulSourceDataLen)}},
      {"PSS",
       sizeof(CK_RSA_PKCS_PSS_PARAMS),
       {AT(CK_RSA_PKCS_PSS_PARAMS, hashAlg), AT(CK_RSA_PKCS_PSS_PARAMS, mgf),
        AT(CK_RSA_PKCS_PSS_PARAMS, sLen)}},
      {"ECDH1",
       sizeof(CK_ECDH1_DERIVE_PARAMS),
       {AT(CK_ECDH1_DERIVE_PARAMS, kdf), AT(CK_ECDH1_DERIVE_PARAMS, ulSharedDataLen),
        AT(CK_ECDH1_DERIVE_PARAMS, pSharedData), AT(CK_ECDH1_DERIVE_PARAMS, ulPublicDataLen),
        AT(CK_ECDH1_DERIVE_PARAMS, pPublicData)}},
      {"GCM",
       sizeof(CK_GCM_PARAMS),
       {AT(CK_GCM_PARAMS, pIv), AT(CK_GCM_PARAMS, ulIvLen), AT(CK_GCM_PARAMS, ulIvBits),
        AT(CK_GCM_PARAMS, pAAD), AT(CK_GCM_PARAMS, ulAADLen), AT(CK_GCM_PARAMS, ulTagBits)}},
      {"GCM 2.40",
       sizeof(CK_GCM_PARAMS_V240),
       {AT(CK_GCM_PARAMS_V240, pIv), AT(CK_GCM_PARAMS_V240, ulIvLen), AT(CK_GCM_PARAMS_V240, pAAD),
        AT(CK_GCM_PARAMS_V240, ulAADLen), AT(CK_GCM_PARAMS_V240, ulTagBits)}},
      {"CCM",
       sizeof(CK_CCM_PARAMS),
       {AT(CK_CCM_PARAMS, ulDataLen), AT(CK_CCM_PARAMS, pNonce), AT(CK_CCM_PARAMS, ulNonceLen),
        AT(CK_CCM_PARAMS, pAAD), AT(CK_CCM_PARAMS, ulAADLen), AT(CK_CCM_PARAMS, ulMACLen)}},
      {"CTR",
       sizeof(CK_AES_CTR_PARAMS),
       {AT(CK_AES_CTR_PARAMS, ulCounterBits), AT(CK_AES_CTR_PARAMS, cb)}},
      {"derivation string",
       sizeof(CK_KEY_DERIVATION_STRING_DATA),
       {AT(CK_KEY_DERIVATION_STRING_DATA, pData), AT(CK_KEY_DERIVATION_STRING_DATA, ulLen)}},
      {"DES CBC encrypt data",
       sizeof(CK_DES_CBC_ENCRYPT_DATA_PARAMS),
       {AT(CK_DES_CBC_ENCRYPT_DATA_PARAMS, iv), AT(CK_DES_CBC_ENCRYPT_DATA_PARAMS, pData),
        AT(CK_DES_CBC_ENCRYPT_DATA_PARAMS, length)}},
      {"AES CBC encrypt data",
       sizeof(CK_AES_CBC_ENCRYPT_DATA_PARAMS),
       {AT(CK_AES_CBC_ENCRYPT_DATA_PARAMS, iv), AT(CK_AES_CBC_ENCRYPT_DATA_PARAMS, pData),
        AT(CK_AES_CBC_ENCRYPT_DATA_PARAMS, length)}},
      {"GCM message",
       sizeof(CK_GCM_MESSAGE_PARAMS),
       {AT(CK_GCM_MESSAGE_PARAMS, pIv), AT(CK_GCM_MESSAGE_PARAMS, ulIvLen),
        AT(CK_GCM_MESSAGE_PARAMS, ulIvFixedBits), AT(CK_GCM_MESSAGE_PARAMS, ivGenerator),
        AT(CK_GCM_MESSAGE_PARAMS, pTag), AT(CK_GCM_MESSAGE_PARAMS, ulTagBits)}},
      {"CCM message",
       sizeof(CK_CCM_MESSAGE_PARAMS),
       {AT(CK_CCM_MESSAGE_PARAMS, ulDataLen), AT(CK_CCM_MESSAGE_PARAMS, pNonce),
        AT(CK_CCM_MESSAGE_PARAMS, ulNonceLen), AT(CK_CCM_MESSAGE_PARAMS, ulNonceFixedBits),
        AT(CK_CCM_MESSAGE_PARAMS, nonceGenerator), AT(CK_CCM_MESSAGE_PARAMS, pMAC)}},
      {"ECDH AES key wrap",
       sizeof(CK_ECDH_AES_KEY_WRAP_PARAMS),
       {AT(CK_ECDH_AES_KEY_WRAP_PARAMS, ulAESKeyBits), AT(CK_ECDH_AES_KEY_WRAP_PARAMS, kdf),
        AT(CK_ECDH_AES_KEY_WRAP_PARAMS, ulSharedDataLen),
        AT(CK_ECDH_AES_KEY_WRAP_PARAMS, pSharedData)}},
  };
  const AbiRecord initialize_args = {
      "initialize args",
      sizeof(CK_C_INITIALIZE_ARGS),
      {AT(CK_C_INITIALIZE_ARGS, CreateMutex), AT(CK_C_INITIALIZE_ARGS, DestroyMutex),
       AT(CK_C_INITIALIZE_ARGS, LockMutex), AT(CK_C_INITIALIZE_ARGS, UnlockMutex),
       AT(CK_C_INITIALIZE_ARGS, flags), AT(CK_C_INITIALIZE_ARGS, pReserved)}};
  EXPECT_EQ(initialize_args.size, kP11KitInitializeArgs.size);
  for (int f = 0; f < 6; ++f)
    EXPECT_EQ(initialize_args.offsets[f], kP11KitInitializeArgs.offsets[f]) << f;
  ASSERT_EQ(kNssRecordCount, sizeof ours / sizeof ours[0]);
  for (size_t i = 0; i < kNssRecordCount; ++i) {
    SCOPED_TRACE(ours[i].name);
    EXPECT_STREQ(ours[i].name, kNssRecords[i].name);
    EXPECT_EQ(ours[i].size, kNssRecords[i].size);
    for (int f = 0; f < 6; ++f) EXPECT_EQ(ours[i].offsets[f], kNssRecords[i].offsets[f]) << f;
  }
  // The two GCM records are told apart by their sizes: 48 and 40 bytes on LP64.
  EXPECT_EQ(sizeof(CK_GCM_PARAMS), kWide ? 48u : 24u);
  EXPECT_EQ(sizeof(CK_GCM_PARAMS_V240), kWide ? 40u : 20u);
}

}  // namespace
#endif
