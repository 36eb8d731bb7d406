// The mechanism line, and after it, in today's vocabulary, the parameter records that real
// sessions pass, field by field, each field on a line of its own two blanks in from the
// mechanism line. A record is read only when the stated length is exactly its size: anything
// else may be another record or none, and keeps the plain dump. Where one mechanism takes
// records of the same size in different functions (AES-GCM), the function's use chooses.
#include "render/mechanism_params.h"

#include <string.h>

#include "core/config.h"
#include "core/log.h"
#include "cryptoki_consts_31.h"
#include "cryptoki_consts_32.h"
#include "cryptoki_params.h"
#include "render/bytes.h"
#include "render/flags.h"
#include "text/digits.h"
#include "text/names.h"
#include "text/names_current.h"
#include "text/vocabulary.h"

namespace {

enum class Shape : unsigned char {
  kNone,
  kOaep,
  kPss,
  kEcdh1,
  kGcm,
  kCcm,
  kCtr,
  kDerivationString,
  kDesCbcEncryptData,
  kAesCbcEncryptData,
  kIv8,
  kIv16,
  kIv4,
  kGcmMessage,
  kCcmMessage,
  kGcmWrap,
  kCcmWrap,
  kEcdhAesKeyWrap,
  kSignContext,
  kHashSignContext,
  kTls12MasterKey,
  kPbkdf2,
};

// A wrap may also pass the record of encryption, as it did before 3.2 gave wrapping records of
// its own (of other sizes): the length tells those apart.
Shape shape_of(CK_MECHANISM_TYPE m, CK_ULONG len, MechanismUse use) {
  switch (m) {
    case CKM_RSA_PKCS_OAEP:
      return Shape::kOaep;
    case CKM_RSA_PKCS_PSS:
    case CKM_SHA1_RSA_PKCS_PSS:
    case CKM_SHA224_RSA_PKCS_PSS:
    case CKM_SHA256_RSA_PKCS_PSS:
    case CKM_SHA384_RSA_PKCS_PSS:
    case CKM_SHA512_RSA_PKCS_PSS:
    case CKM_SHA3_224_RSA_PKCS_PSS:
    case CKM_SHA3_256_RSA_PKCS_PSS:
    case CKM_SHA3_384_RSA_PKCS_PSS:
    case CKM_SHA3_512_RSA_PKCS_PSS:
      return Shape::kPss;
    case CKM_ECDH1_DERIVE:
    case CKM_ECDH1_COFACTOR_DERIVE:
      return Shape::kEcdh1;
    case CKM_AES_GCM:
      if (use == MechanismUse::kWrap)
        return len == sizeof(CK_GCM_WRAP_PARAMS) ? Shape::kGcmWrap : Shape::kGcm;
      return use == MechanismUse::kOperation ? Shape::kGcm : Shape::kGcmMessage;
    case CKM_AES_CCM:
      if (use == MechanismUse::kWrap)
        return len == sizeof(CK_CCM_WRAP_PARAMS) ? Shape::kCcmWrap : Shape::kCcm;
      return use == MechanismUse::kOperation ? Shape::kCcm : Shape::kCcmMessage;
    case CKM_ECDH_AES_KEY_WRAP:
    case CKM_ECDH_X_AES_KEY_WRAP:
    case CKM_ECDH_COF_AES_KEY_WRAP:
      return Shape::kEcdhAesKeyWrap;
    // The pure and hash-then-sign forms take an optional context; the pre-hashed form names
    // its hash as well.
    case CKM_ML_DSA:
    case CKM_SLH_DSA:
    case CKM_HASH_ML_DSA_SHA224:
    case CKM_HASH_ML_DSA_SHA256:
    case CKM_HASH_ML_DSA_SHA384:
    case CKM_HASH_ML_DSA_SHA512:
    case CKM_HASH_ML_DSA_SHA3_224:
    case CKM_HASH_ML_DSA_SHA3_256:
    case CKM_HASH_ML_DSA_SHA3_384:
    case CKM_HASH_ML_DSA_SHA3_512:
    case CKM_HASH_ML_DSA_SHAKE128:
    case CKM_HASH_ML_DSA_SHAKE256:
    case CKM_HASH_SLH_DSA_SHA224:
    case CKM_HASH_SLH_DSA_SHA256:
    case CKM_HASH_SLH_DSA_SHA384:
    case CKM_HASH_SLH_DSA_SHA512:
    case CKM_HASH_SLH_DSA_SHA3_224:
    case CKM_HASH_SLH_DSA_SHA3_256:
    case CKM_HASH_SLH_DSA_SHA3_384:
    case CKM_HASH_SLH_DSA_SHA3_512:
    case CKM_HASH_SLH_DSA_SHAKE128:
    case CKM_HASH_SLH_DSA_SHAKE256:
      return Shape::kSignContext;
    case CKM_HASH_ML_DSA:
    case CKM_HASH_SLH_DSA:
      return Shape::kHashSignContext;
    case CKM_TLS12_EXTENDED_MASTER_KEY_DERIVE:
    case CKM_TLS12_EXTENDED_MASTER_KEY_DERIVE_DH:
      return Shape::kTls12MasterKey;
    case CKM_PKCS5_PBKD2:
      return Shape::kPbkdf2;
    case CKM_AES_CTR:
    case CKM_CAMELLIA_CTR:
      return Shape::kCtr;
    case CKM_CONCATENATE_BASE_AND_DATA:
    case CKM_CONCATENATE_DATA_AND_BASE:
    case CKM_XOR_BASE_AND_DATA:
    case CKM_DES_ECB_ENCRYPT_DATA:
    case CKM_DES3_ECB_ENCRYPT_DATA:
    case CKM_AES_ECB_ENCRYPT_DATA:
    case CKM_CAMELLIA_ECB_ENCRYPT_DATA:
    case CKM_ARIA_ECB_ENCRYPT_DATA:
    case CKM_SEED_ECB_ENCRYPT_DATA:
      return Shape::kDerivationString;
    case CKM_DES_CBC_ENCRYPT_DATA:
    case CKM_DES3_CBC_ENCRYPT_DATA:
      return Shape::kDesCbcEncryptData;
    case CKM_AES_CBC_ENCRYPT_DATA:
    case CKM_CAMELLIA_CBC_ENCRYPT_DATA:
    case CKM_ARIA_CBC_ENCRYPT_DATA:
    case CKM_SEED_CBC_ENCRYPT_DATA:
      return Shape::kAesCbcEncryptData;
    // Block ciphers of 8 bytes whose parameter is the IV alone.
    case CKM_DES_CBC:
    case CKM_DES_CBC_PAD:
    case CKM_DES3_CBC:
    case CKM_DES3_CBC_PAD:
    case CKM_DES_OFB64:
    case CKM_DES_OFB8:
    case CKM_DES_CFB64:
    case CKM_DES_CFB8:
    case CKM_CDMF_CBC:
    case CKM_CDMF_CBC_PAD:
    case CKM_CAST_CBC:
    case CKM_CAST_CBC_PAD:
    case CKM_CAST3_CBC:
    case CKM_CAST3_CBC_PAD:
    case CKM_CAST128_CBC:
    case CKM_CAST128_CBC_PAD:
    case CKM_IDEA_CBC:
    case CKM_IDEA_CBC_PAD:
    case CKM_BLOWFISH_CBC:
    case CKM_BLOWFISH_CBC_PAD:
    case CKM_AES_KEY_WRAP:  // its IV, when one is given, is 8 bytes
      return Shape::kIv8;
    // Block ciphers of 16 bytes.
    case CKM_AES_CBC:
    case CKM_AES_CBC_PAD:
    case CKM_AES_CTS:
    case CKM_AES_OFB:
    case CKM_AES_CFB1:
    case CKM_AES_CFB8:
    case CKM_AES_CFB64:
    case CKM_AES_CFB128:
    case CKM_CAMELLIA_CBC:
    case CKM_CAMELLIA_CBC_PAD:
    case CKM_ARIA_CBC:
    case CKM_ARIA_CBC_PAD:
    case CKM_SEED_CBC:
    case CKM_SEED_CBC_PAD:
    case CKM_TWOFISH_CBC:
    case CKM_TWOFISH_CBC_PAD:
      return Shape::kIv16;
    case CKM_AES_KEY_WRAP_KWP:  // 4 bytes of IV
      return Shape::kIv4;
    default:
      return Shape::kNone;
  }
}

constexpr CK_ULONG kWhole = ~0UL;

void field(const char *name, const char *text) { LOG("  %s = %s\n", name, text); }
void field_number(const char *name, CK_ULONG v) { LOG("  %s = %lld\n", name, sd(v)); }
// A name without a row in its table shows the fallback text, like every name of the log.
void field_name(const char *name, CK_ULONG v, const NameTable &table) {
  field(name, name_in(v, table));
}
void field_mechanism(const char *name, CK_ULONG v) { field(name, CKM_String(v)); }

// An inner buffer: its pointer, then at most maxdatasize of its len bytes between parentheses.
void field_buffer(const char *name, const void *p, CK_ULONG len) {
  LOG("  %s = 0x%llx", name, hx(p));
  if (p == nullptr) {
    LOG_TEXT(" (NULL)\n");
    return;
  }
  LOG_DUMP(" (", p, len, maxdatasize, ")\n", 2);
}

// A buffer the target writes (a tag, or an IV it makes): its pointer only. Its bytes are
// whatever the caller left there, perhaps never written, and are no input of the call.
void field_pointer(const char *name, const void *p) { LOG("  %s = 0x%llx\n", name, hx(p)); }

// An IV or nonce of a record that names its generator: given by the caller when none is named,
// else made by the target into the buffer.
void field_generated(const char *name, const void *p, CK_ULONG len, CK_ULONG generator,
                     bool filled) {
  if (generator == CKG_NO_GENERATE || filled)
    field_buffer(name, p, len);
  else
    field_pointer(name, p);
}

// A fixed array of the record: all of it, it is no longer than a block.
void field_array(const char *name, const CK_BYTE *p, CK_ULONG len) {
  LOG("  %s = ", name);
  LOG_DUMP(nullptr, p, len, kWhole, "\n", 1);
}

// The record is copied before it is read: the parameter need not be aligned for it.
template <typename Record>
bool record_of(const CK_MECHANISM *m, Record *r) {
  if (m->ulParameterLen != sizeof(Record)) return false;
  memcpy(r, m->pParameter, sizeof(Record));
  return true;
}

void oaep(const CK_MECHANISM *m) {
  CK_RSA_PKCS_OAEP_PARAMS r;
  if (!record_of(m, &r)) return;
  field_mechanism("hashAlg", r.hashAlg);
  field_name("mgf", r.mgf, ckg_mgf_table);
  // Applications that pass no encoding parameter often leave the source 0, which has no name.
  if (r.source == 0)
    field("source", "0x0");
  else
    field_name("source", r.source, ckz_table);
  field_buffer("pSourceData", r.pSourceData, r.ulSourceDataLen);
  field_number("ulSourceDataLen", r.ulSourceDataLen);
}

void pss(const CK_MECHANISM *m) {
  CK_RSA_PKCS_PSS_PARAMS r;
  if (!record_of(m, &r)) return;
  field_mechanism("hashAlg", r.hashAlg);
  field_name("mgf", r.mgf, ckg_mgf_table);
  field_number("sLen", r.sLen);
}

void ecdh1(const CK_MECHANISM *m) {
  CK_ECDH1_DERIVE_PARAMS r;
  if (!record_of(m, &r)) return;
  field_name("kdf", r.kdf, ckd_table);
  field_number("ulSharedDataLen", r.ulSharedDataLen);
  field_buffer("pSharedData", r.pSharedData, r.ulSharedDataLen);
  field_number("ulPublicDataLen", r.ulPublicDataLen);
  field_buffer("pPublicData", r.pPublicData, r.ulPublicDataLen);
}

// Both records are in use: the length tells which one the application passed.
void gcm(const CK_MECHANISM *m) {
  CK_GCM_PARAMS r;
  CK_GCM_PARAMS_V240 old;
  if (record_of(m, &r)) {
    field_buffer("pIv", r.pIv, r.ulIvLen);
    field_number("ulIvLen", r.ulIvLen);
    field_number("ulIvBits", r.ulIvBits);
    field_buffer("pAAD", r.pAAD, r.ulAADLen);
    field_number("ulAADLen", r.ulAADLen);
    field_number("ulTagBits", r.ulTagBits);
  } else if (record_of(m, &old)) {
    field_buffer("pIv", old.pIv, old.ulIvLen);
    field_number("ulIvLen", old.ulIvLen);
    field_buffer("pAAD", old.pAAD, old.ulAADLen);
    field_number("ulAADLen", old.ulAADLen);
    field_number("ulTagBits", old.ulTagBits);
  }
}

void ccm(const CK_MECHANISM *m) {
  CK_CCM_PARAMS r;
  if (!record_of(m, &r)) return;
  field_number("ulDataLen", r.ulDataLen);
  field_buffer("pNonce", r.pNonce, r.ulNonceLen);
  field_number("ulNonceLen", r.ulNonceLen);
  field_buffer("pAAD", r.pAAD, r.ulAADLen);
  field_number("ulAADLen", r.ulAADLen);
  field_number("ulMACLen", r.ulMACLen);
}

// Filled: the IV and the tag hold data (the target's after a wrap, the caller's before an
// unwrap).
void gcm_message(const CK_MECHANISM *m, bool filled) {
  CK_GCM_MESSAGE_PARAMS r;
  if (!record_of(m, &r)) return;
  field_generated("pIv", r.pIv, r.ulIvLen, r.ivGenerator, filled);
  field_number("ulIvLen", r.ulIvLen);
  field_number("ulIvFixedBits", r.ulIvFixedBits);
  field_name("ivGenerator", r.ivGenerator, ckg_generator_table);
  if (filled)
    field_buffer("pTag", r.pTag, (r.ulTagBits + 7) / 8);
  else
    field_pointer("pTag", r.pTag);
  field_number("ulTagBits", r.ulTagBits);
}

void ccm_message(const CK_MECHANISM *m, bool filled) {
  CK_CCM_MESSAGE_PARAMS r;
  if (!record_of(m, &r)) return;
  field_number("ulDataLen", r.ulDataLen);
  field_generated("pNonce", r.pNonce, r.ulNonceLen, r.nonceGenerator, filled);
  field_number("ulNonceLen", r.ulNonceLen);
  field_number("ulNonceFixedBits", r.ulNonceFixedBits);
  field_name("nonceGenerator", r.nonceGenerator, ckg_generator_table);
  if (filled)
    field_buffer("pMAC", r.pMAC, r.ulMACLen);
  else
    field_pointer("pMAC", r.pMAC);
  field_number("ulMACLen", r.ulMACLen);
}

void gcm_wrap(const CK_MECHANISM *m) {
  CK_GCM_WRAP_PARAMS r;
  if (!record_of(m, &r)) return;
  field_generated("pIv", r.pIv, r.ulIvLen, r.ivGenerator, false);
  field_number("ulIvLen", r.ulIvLen);
  field_number("ulIvFixedBits", r.ulIvFixedBits);
  field_name("ivGenerator", r.ivGenerator, ckg_generator_table);
  field_buffer("pAAD", r.pAAD, r.ulAADLen);
  field_number("ulAADLen", r.ulAADLen);
  field_number("ulTagBits", r.ulTagBits);
}

void ccm_wrap(const CK_MECHANISM *m) {
  CK_CCM_WRAP_PARAMS r;
  if (!record_of(m, &r)) return;
  field_number("ulDataLen", r.ulDataLen);
  field_generated("pNonce", r.pNonce, r.ulNonceLen, r.nonceGenerator, false);
  field_number("ulNonceLen", r.ulNonceLen);
  field_number("ulNonceFixedBits", r.ulNonceFixedBits);
  field_name("nonceGenerator", r.nonceGenerator, ckg_generator_table);
  field_buffer("pAAD", r.pAAD, r.ulAADLen);
  field_number("ulAADLen", r.ulAADLen);
  field_number("ulMACLen", r.ulMACLen);
}

void ecdh_aes_key_wrap(const CK_MECHANISM *m) {
  CK_ECDH_AES_KEY_WRAP_PARAMS r;
  if (!record_of(m, &r)) return;
  field_number("ulAESKeyBits", r.ulAESKeyBits);
  field_name("kdf", r.kdf, ckd_table);
  field_number("ulSharedDataLen", r.ulSharedDataLen);
  field_buffer("pSharedData", r.pSharedData, r.ulSharedDataLen);
}

template <typename Record>
void context_fields(const Record &r) {
  field_name("hedgeVariant", r.hedgeVariant, ckh_hedge_table);
  field_buffer("pContext", r.pContext, r.ulContextLen);
  field_number("ulContextLen", r.ulContextLen);
}

void sign_context(const CK_MECHANISM *m) {
  CK_SIGN_ADDITIONAL_CONTEXT r;
  if (record_of(m, &r)) context_fields(r);
}

void hash_sign_context(const CK_MECHANISM *m) {
  CK_HASH_SIGN_ADDITIONAL_CONTEXT r;
  if (!record_of(m, &r)) return;
  context_fields(r);
  field_mechanism("hash", r.hash);
}

void tls12_master_key(const CK_MECHANISM *m) {
  CK_TLS12_EXTENDED_MASTER_KEY_DERIVE_PARAMS r;
  if (!record_of(m, &r)) return;
  field_mechanism("prfHashMechanism", r.prfHashMechanism);
  field_buffer("pSessionHash", r.pSessionHash, r.ulSessionHashLen);
  field_number("ulSessionHashLen", r.ulSessionHashLen);
  field_pointer("pVersion", r.pVersion);
}

// The password is masked like a PIN and never read. Its length field is left out: in one
// record of this size it is a pointer to the length, in the other the length, and nothing
// tells which the application passed.
void pbkdf2(const CK_MECHANISM *m) {
  CK_PKCS5_PBKD2_PARAMS2 r;
  if (!record_of(m, &r)) return;
  field_name("saltSource", r.saltSource, ckz_salt_table);
  field_buffer("pSaltSourceData", r.pSaltSourceData, r.ulSaltSourceDataLen);
  field_number("ulSaltSourceDataLen", r.ulSaltSourceDataLen);
  field_number("iterations", r.iterations);
  field_name("prf", r.prf, ckp_pbkdf2_prf_table);
  field_buffer("pPrfData", r.pPrfData, r.ulPrfDataLen);
  field_number("ulPrfDataLen", r.ulPrfDataLen);
  LOG("  pPassword = 0x%llx (%s)\n", hx(r.pPassword), r.pPassword == nullptr ? "NULL" : "***");
}

void ctr(const CK_MECHANISM *m) {
  CK_AES_CTR_PARAMS r;
  if (!record_of(m, &r)) return;
  field_number("ulCounterBits", r.ulCounterBits);
  field_array("cb", r.cb, sizeof r.cb);
}

void derivation_string(const CK_MECHANISM *m) {
  CK_KEY_DERIVATION_STRING_DATA r;
  if (!record_of(m, &r)) return;
  field_buffer("pData", r.pData, r.ulLen);
  field_number("ulLen", r.ulLen);
}

template <typename Record>
void cbc_encrypt_data(const CK_MECHANISM *m) {
  Record r;
  if (!record_of(m, &r)) return;
  field_array("iv", r.iv, sizeof r.iv);
  field_buffer("pData", r.pData, r.length);
  field_number("length", r.length);
}

void iv(const CK_MECHANISM *m, CK_ULONG size) {
  if (m->ulParameterLen != size) return;
  field_array("iv", static_cast<const CK_BYTE *>(m->pParameter), size);
}

// The records' sizes on this ABI, by shape; GCM has two.
CK_ULONG record_size(Shape shape, CK_ULONG len) {
  switch (shape) {
    case Shape::kNone:
      return 0;
    case Shape::kOaep:
      return sizeof(CK_RSA_PKCS_OAEP_PARAMS);
    case Shape::kPss:
      return sizeof(CK_RSA_PKCS_PSS_PARAMS);
    case Shape::kEcdh1:
      return sizeof(CK_ECDH1_DERIVE_PARAMS);
    case Shape::kGcm:
      return len == sizeof(CK_GCM_PARAMS_V240) ? sizeof(CK_GCM_PARAMS_V240) : sizeof(CK_GCM_PARAMS);
    case Shape::kCcm:
      return sizeof(CK_CCM_PARAMS);
    case Shape::kCtr:
      return sizeof(CK_AES_CTR_PARAMS);
    case Shape::kDerivationString:
      return sizeof(CK_KEY_DERIVATION_STRING_DATA);
    case Shape::kDesCbcEncryptData:
      return sizeof(CK_DES_CBC_ENCRYPT_DATA_PARAMS);
    case Shape::kAesCbcEncryptData:
      return sizeof(CK_AES_CBC_ENCRYPT_DATA_PARAMS);
    case Shape::kIv8:
      return 8;
    case Shape::kIv16:
      return 16;
    case Shape::kIv4:
      return 4;
    case Shape::kGcmMessage:
      return sizeof(CK_GCM_MESSAGE_PARAMS);
    case Shape::kCcmMessage:
      return sizeof(CK_CCM_MESSAGE_PARAMS);
    case Shape::kGcmWrap:
      return sizeof(CK_GCM_WRAP_PARAMS);
    case Shape::kCcmWrap:
      return sizeof(CK_CCM_WRAP_PARAMS);
    case Shape::kEcdhAesKeyWrap:
      return sizeof(CK_ECDH_AES_KEY_WRAP_PARAMS);
    case Shape::kSignContext:
      return sizeof(CK_SIGN_ADDITIONAL_CONTEXT);
    case Shape::kHashSignContext:
      return sizeof(CK_HASH_SIGN_ADDITIONAL_CONTEXT);
    case Shape::kTls12MasterKey:
      return sizeof(CK_TLS12_EXTENDED_MASTER_KEY_DERIVE_PARAMS);
    case Shape::kPbkdf2:
      return sizeof(CK_PKCS5_PBKD2_PARAMS2);
  }
  return 0;
}

}  // namespace

CK_ULONG mechanism_record_size(CK_MECHANISM_TYPE mechanism, CK_ULONG ulParameterLen,
                               MechanismUse use) {
  const CK_ULONG size = record_size(shape_of(mechanism, ulParameterLen, use), ulParameterLen);
  return size == ulParameterLen ? size : 0;
}

void LOG_MECHANISM(const CK_MECHANISM *mechanism, MechanismUse use) {
  if (mechanism == nullptr) {
    LOG_WRITE("NULL\n", 5);
    return;
  }
  LOG("mechanism=%s, pParameter=0x%llx, ulParameterLen=%lld  (", CKM_String(mechanism->mechanism),
      hx(mechanism->pParameter), sd(mechanism->ulParameterLen));
  // A null parameter with a length shows no bytes: there is nothing that may be read.
  const CK_ULONG len = mechanism->ulParameterLen;
  const size_t n = mechanism->pParameter == nullptr ? 0 : len > 8 ? 8 : static_cast<size_t>(len);
  const unsigned char *d = static_cast<const unsigned char *>(mechanism->pParameter);
  char line[8 * 3 + 3 + 2];
  char *p = line;
  for (size_t i = 0; i < n; ++i) p = hex_byte(p, d[i]);
  if (len > 8) {
    memcpy(p, "...", 3);
    p += 3;
  }
  memcpy(p, ")\n", 2);
  p += 2;
  LOG_WRITE(line, static_cast<size_t>(p - line));
  if (vocabulary->decodes_records) LOG_MECHANISM_PARAMETER(mechanism, use);
}

void LOG_MECHANISM_PARAMETER(const CK_MECHANISM *m, MechanismUse use) {
  if (m == nullptr || m->pParameter == nullptr) return;
  switch (shape_of(m->mechanism, m->ulParameterLen, use)) {
    case Shape::kNone:
      return;
    case Shape::kOaep:
      return oaep(m);
    case Shape::kPss:
      return pss(m);
    case Shape::kEcdh1:
      return ecdh1(m);
    case Shape::kGcm:
      return gcm(m);
    case Shape::kCcm:
      return ccm(m);
    case Shape::kCtr:
      return ctr(m);
    case Shape::kDerivationString:
      return derivation_string(m);
    case Shape::kDesCbcEncryptData:
      return cbc_encrypt_data<CK_DES_CBC_ENCRYPT_DATA_PARAMS>(m);
    case Shape::kAesCbcEncryptData:
      return cbc_encrypt_data<CK_AES_CBC_ENCRYPT_DATA_PARAMS>(m);
    case Shape::kIv8:
      return iv(m, 8);
    case Shape::kIv16:
      return iv(m, 16);
    case Shape::kIv4:
      return iv(m, 4);
    case Shape::kGcmMessage:
      return gcm_message(m, use == MechanismUse::kMessageFilled);
    case Shape::kCcmMessage:
      return ccm_message(m, use == MechanismUse::kMessageFilled);
    case Shape::kGcmWrap:
      return gcm_wrap(m);
    case Shape::kCcmWrap:
      return ccm_wrap(m);
    case Shape::kEcdhAesKeyWrap:
      return ecdh_aes_key_wrap(m);
    case Shape::kSignContext:
      return sign_context(m);
    case Shape::kHashSignContext:
      return hash_sign_context(m);
    case Shape::kTls12MasterKey:
      return tls12_master_key(m);
    case Shape::kPbkdf2:
      return pbkdf2(m);
  }
}

void LOG_INITIALIZE_ARGS(const void *pInitArgs) {
  if (pInitArgs == nullptr) return;
  CK_C_INITIALIZE_ARGS a;
  memcpy(&a, pInitArgs, sizeof a);
  LOG("  CreateMutex = 0x%llx\n", hx(reinterpret_cast<void *>(a.CreateMutex)));
  LOG("  DestroyMutex = 0x%llx\n", hx(reinterpret_cast<void *>(a.DestroyMutex)));
  LOG("  LockMutex = 0x%llx\n", hx(reinterpret_cast<void *>(a.LockMutex)));
  LOG("  UnlockMutex = 0x%llx\n", hx(reinterpret_cast<void *>(a.UnlockMutex)));
  LOG_FLAGS_AS("  flags = ", a.flags, FlagWord::kInitialize);
  LOG("  pReserved = 0x%llx\n", hx(a.pReserved));
}
