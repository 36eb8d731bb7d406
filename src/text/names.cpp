// Names of constants and the scalar formatters. These run on every record (the return value
// of each call is looked up), so hits cost a scan or a search and nothing else; only the
// fallbacks format.
#include "text/names.h"

#include <cstdio>

#include "text/digits.h"
#include "text/names_v210.h"
#include "text/vocabulary.h"

// clang-format off
#define VN(c) {c, #c}
// clang-format on

namespace {

constexpr valuename ckr_rows[] = {
    VN(CKR_OK),
    VN(CKR_CANCEL),
    VN(CKR_HOST_MEMORY),
    VN(CKR_SLOT_ID_INVALID),
    VN(CKR_GENERAL_ERROR),
    VN(CKR_FUNCTION_FAILED),
    VN(CKR_ARGUMENTS_BAD),
    VN(CKR_NO_EVENT),
    VN(CKR_NEED_TO_CREATE_THREADS),
    VN(CKR_CANT_LOCK),
    VN(CKR_ATTRIBUTE_READ_ONLY),
    VN(CKR_ATTRIBUTE_SENSITIVE),
    VN(CKR_ATTRIBUTE_TYPE_INVALID),
    VN(CKR_ATTRIBUTE_VALUE_INVALID),
    VN(CKR_DATA_INVALID),
    VN(CKR_DATA_LEN_RANGE),
    VN(CKR_DEVICE_ERROR),
    VN(CKR_DEVICE_MEMORY),
    VN(CKR_DEVICE_REMOVED),
    VN(CKR_ENCRYPTED_DATA_INVALID),
    VN(CKR_ENCRYPTED_DATA_LEN_RANGE),
    VN(CKR_FUNCTION_CANCELED),
    VN(CKR_FUNCTION_NOT_PARALLEL),
    VN(CKR_FUNCTION_PARALLEL),
    VN(CKR_FUNCTION_NOT_SUPPORTED),
    VN(CKR_KEY_HANDLE_INVALID),
    VN(CKR_KEY_SIZE_RANGE),
    VN(CKR_KEY_TYPE_INCONSISTENT),
    VN(CKR_KEY_NOT_NEEDED),
    VN(CKR_KEY_CHANGED),
    VN(CKR_KEY_NEEDED),
    VN(CKR_KEY_INDIGESTIBLE),
    VN(CKR_KEY_FUNCTION_NOT_PERMITTED),
    VN(CKR_KEY_NOT_WRAPPABLE),
    VN(CKR_KEY_UNEXTRACTABLE),
    VN(CKR_MECHANISM_INVALID),
    VN(CKR_MECHANISM_PARAM_INVALID),
    VN(CKR_OBJECT_HANDLE_INVALID),
    VN(CKR_OPERATION_ACTIVE),
    VN(CKR_OPERATION_NOT_INITIALIZED),
    VN(CKR_PIN_INCORRECT),
    VN(CKR_PIN_INVALID),
    VN(CKR_PIN_LEN_RANGE),
    VN(CKR_PIN_EXPIRED),
    VN(CKR_PIN_LOCKED),
    VN(CKR_SESSION_CLOSED),
    VN(CKR_SESSION_COUNT),
    VN(CKR_SESSION_EXCLUSIVE_EXISTS),
    VN(CKR_SESSION_HANDLE_INVALID),
    VN(CKR_SESSION_PARALLEL_NOT_SUPPORTED),
    VN(CKR_SESSION_READ_ONLY),
    VN(CKR_SIGNATURE_INVALID),
    VN(CKR_SESSION_EXISTS),
    VN(CKR_SESSION_READ_ONLY_EXISTS),
    VN(CKR_SESSION_READ_WRITE_SO_EXISTS),
    VN(CKR_SIGNATURE_LEN_RANGE),
    VN(CKR_TEMPLATE_INCOMPLETE),
    VN(CKR_TEMPLATE_INCONSISTENT),
    VN(CKR_TOKEN_NOT_PRESENT),
    VN(CKR_TOKEN_NOT_RECOGNIZED),
    VN(CKR_TOKEN_WRITE_PROTECTED),
    VN(CKR_UNWRAPPING_KEY_HANDLE_INVALID),
    VN(CKR_UNWRAPPING_KEY_SIZE_RANGE),
    VN(CKR_UNWRAPPING_KEY_TYPE_INCONSISTENT),
    VN(CKR_USER_ALREADY_LOGGED_IN),
    VN(CKR_USER_NOT_LOGGED_IN),
    VN(CKR_USER_PIN_NOT_INITIALIZED),
    VN(CKR_USER_TYPE_INVALID),
    VN(CKR_USER_ANOTHER_ALREADY_LOGGED_IN),
    VN(CKR_USER_TOO_MANY_TYPES),
    VN(CKR_WRAPPED_KEY_INVALID),
    VN(CKR_WRAPPED_KEY_LEN_RANGE),
    VN(CKR_WRAPPING_KEY_HANDLE_INVALID),
    VN(CKR_WRAPPING_KEY_SIZE_RANGE),
    VN(CKR_WRAPPING_KEY_TYPE_INCONSISTENT),
    VN(CKR_RANDOM_SEED_NOT_SUPPORTED),
    VN(CKR_RANDOM_NO_RNG),
    VN(CKR_INSERTION_CALLBACK_NOT_SUPPORTED),
    VN(CKR_BUFFER_TOO_SMALL),
    VN(CKR_SAVED_STATE_INVALID),
    VN(CKR_INFORMATION_SENSITIVE),
    VN(CKR_STATE_UNSAVEABLE),
    VN(CKR_CRYPTOKI_NOT_INITIALIZED),
    VN(CKR_CRYPTOKI_ALREADY_INITIALIZED),
    VN(CKR_MUTEX_BAD),
    VN(CKR_MUTEX_NOT_LOCKED),
};
constexpr valuename cka_rows[] = {
    VN(CKA_CLASS),
    VN(CKA_TOKEN),
    VN(CKA_PRIVATE),
    VN(CKA_LABEL),
    VN(CKA_APPLICATION),
    VN(CKA_VALUE),
    VN(CKA_CERTIFICATE_TYPE),
    VN(CKA_ISSUER),
    VN(CKA_SERIAL_NUMBER),
    VN(CKA_START_DATE),
    VN(CKA_END_DATE),
    VN(CKA_KEY_TYPE),
    VN(CKA_SUBJECT),
    VN(CKA_ID),
    VN(CKA_SENSITIVE),
    VN(CKA_ENCRYPT),
    VN(CKA_DECRYPT),
    VN(CKA_WRAP),
    VN(CKA_UNWRAP),
    VN(CKA_SIGN),
    VN(CKA_SIGN_RECOVER),
    VN(CKA_VERIFY_RECOVER),
    VN(CKA_VERIFY),
    VN(CKA_DERIVE),
    VN(CKA_MODULUS),
    VN(CKA_MODULUS_BITS),
    VN(CKA_PUBLIC_EXPONENT),
    VN(CKA_PRIVATE_EXPONENT),
    VN(CKA_PRIME_1),
    VN(CKA_PRIME_2),
    VN(CKA_EXPONENT_1),
    VN(CKA_EXPONENT_2),
    VN(CKA_COEFFICIENT),
    VN(CKA_PRIME),
    VN(CKA_SUBPRIME),
    VN(CKA_BASE),
    VN(CKA_VALUE_BITS),
    VN(CKA_VALUE_LEN),
    VN(CKA_EXTRACTABLE),
    VN(CKA_LOCAL),
    VN(CKA_NEVER_EXTRACTABLE),
    VN(CKA_ALWAYS_SENSITIVE),
    VN(CKA_MODIFIABLE),
    VN(CKA_OBJECT_ID),
    VN(CKA_AC_ISSUER),
    VN(CKA_OWNER),
    VN(CKA_ATTR_TYPES),
    VN(CKA_SECONDARY_AUTH),
    VN(CKA_AUTH_PIN_FLAGS),
    VN(CKA_HW_FEATURE_TYPE),
    VN(CKA_RESET_ON_INIT),
    VN(CKA_HAS_RESET),
};
constexpr valuename cko_rows[] = {
    VN(CKO_DATA),        VN(CKO_CERTIFICATE), VN(CKO_PUBLIC_KEY),
    VN(CKO_PRIVATE_KEY), VN(CKO_SECRET_KEY),  VN(CKO_HW_FEATURE),
};
constexpr valuename ckk_rows[] = {
    VN(CKK_RSA),  VN(CKK_DSA),      VN(CKK_DH),    VN(CKK_GENERIC_SECRET), VN(CKK_RC2),
    VN(CKK_RC4),  VN(CKK_DES),      VN(CKK_DES2),  VN(CKK_DES3),           VN(CKK_RC5),
    VN(CKK_IDEA), VN(CKK_SKIPJACK), VN(CKK_BATON), VN(CKK_JUNIPER),        VN(CKK_CDMF),
    VN(CKK_CAST), VN(CKK_CAST3),    VN(CKK_CAST5),
};
constexpr valuename ckc_rows[] = {
    VN(CKC_X_509),
    VN(CKC_X_509_ATTR_CERT),
};
constexpr valuename ckm_rows[] = {
    VN(CKM_RSA_PKCS_KEY_PAIR_GEN),
    VN(CKM_RSA_PKCS),
    VN(CKM_RSA_9796),
    VN(CKM_RSA_X_509),
    VN(CKM_MD2_RSA_PKCS),
    VN(CKM_MD5_RSA_PKCS),
    VN(CKM_SHA1_RSA_PKCS),
    VN(CKM_DSA_KEY_PAIR_GEN),
    VN(CKM_DSA),
    VN(CKM_DSA_SHA1),
    VN(CKM_DH_PKCS_KEY_PAIR_GEN),
    VN(CKM_DH_PKCS_DERIVE),
    VN(CKM_RC2_KEY_GEN),
    VN(CKM_RC2_ECB),
    VN(CKM_RC2_CBC),
    VN(CKM_RC2_MAC),
    VN(CKM_RC2_MAC_GENERAL),
    VN(CKM_RC2_CBC_PAD),
    VN(CKM_RC4_KEY_GEN),
    VN(CKM_RC4),
    VN(CKM_DES_KEY_GEN),
    VN(CKM_DES_ECB),
    VN(CKM_DES_CBC),
    VN(CKM_DES_MAC),
    VN(CKM_DES_MAC_GENERAL),
    VN(CKM_DES_CBC_PAD),
    VN(CKM_DES2_KEY_GEN),
    VN(CKM_DES3_KEY_GEN),
    VN(CKM_DES3_ECB),
    VN(CKM_DES3_CBC),
    VN(CKM_DES3_MAC),
    VN(CKM_DES3_MAC_GENERAL),
    VN(CKM_DES3_CBC_PAD),
    VN(CKM_CDMF_KEY_GEN),
    VN(CKM_CDMF_ECB),
    VN(CKM_CDMF_CBC),
    VN(CKM_CDMF_MAC),
    VN(CKM_CDMF_MAC_GENERAL),
    VN(CKM_CDMF_CBC_PAD),
    VN(CKM_MD2),
    VN(CKM_MD2_HMAC),
    VN(CKM_MD2_HMAC_GENERAL),
    VN(CKM_MD5),
    VN(CKM_MD5_HMAC),
    VN(CKM_MD5_HMAC_GENERAL),
    VN(CKM_SHA_1),
    VN(CKM_SHA_1_HMAC),
    VN(CKM_SHA_1_HMAC_GENERAL),
    VN(CKM_CAST_KEY_GEN),
    VN(CKM_CAST_ECB),
    VN(CKM_CAST_CBC),
    VN(CKM_CAST_MAC),
    VN(CKM_CAST_MAC_GENERAL),
    VN(CKM_CAST_CBC_PAD),
    VN(CKM_CAST3_KEY_GEN),
    VN(CKM_CAST3_ECB),
    VN(CKM_CAST3_CBC),
    VN(CKM_CAST3_MAC),
    VN(CKM_CAST3_MAC_GENERAL),
    VN(CKM_CAST3_CBC_PAD),
    VN(CKM_CAST5_KEY_GEN),
    VN(CKM_CAST5_ECB),
    VN(CKM_CAST5_CBC),
    VN(CKM_CAST5_MAC),
    VN(CKM_CAST5_MAC_GENERAL),
    VN(CKM_CAST5_CBC_PAD),
    VN(CKM_RC5_KEY_GEN),
    VN(CKM_RC5_ECB),
    VN(CKM_RC5_CBC),
    VN(CKM_RC5_MAC),
    VN(CKM_RC5_MAC_GENERAL),
    VN(CKM_RC5_CBC_PAD),
    VN(CKM_IDEA_KEY_GEN),
    VN(CKM_IDEA_ECB),
    VN(CKM_IDEA_CBC),
    VN(CKM_IDEA_MAC),
    VN(CKM_IDEA_MAC_GENERAL),
    VN(CKM_IDEA_CBC_PAD),
    VN(CKM_GENERIC_SECRET_KEY_GEN),
    VN(CKM_CONCATENATE_BASE_AND_KEY),
    VN(CKM_CONCATENATE_BASE_AND_DATA),
    VN(CKM_CONCATENATE_DATA_AND_BASE),
    VN(CKM_XOR_BASE_AND_DATA),
    VN(CKM_EXTRACT_KEY_FROM_KEY),
    VN(CKM_SSL3_PRE_MASTER_KEY_GEN),
    VN(CKM_SSL3_MASTER_KEY_DERIVE),
    VN(CKM_SSL3_KEY_AND_MAC_DERIVE),
    VN(CKM_SSL3_MD5_MAC),
    VN(CKM_SSL3_SHA1_MAC),
    VN(CKM_MD5_KEY_DERIVATION),
    VN(CKM_MD2_KEY_DERIVATION),
    VN(CKM_SHA1_KEY_DERIVATION),
    VN(CKM_PBE_MD2_DES_CBC),
    VN(CKM_PBE_MD5_DES_CBC),
    VN(CKM_PBE_MD5_CAST_CBC),
    VN(CKM_PBE_MD5_CAST3_CBC),
    VN(CKM_PBE_MD5_CAST5_CBC),
    VN(CKM_PBE_SHA1_CAST5_CBC),
    VN(CKM_KEY_WRAP_LYNKS),
    VN(CKM_KEY_WRAP_SET_OAEP),
    VN(CKM_SKIPJACK_KEY_GEN),
    VN(CKM_SKIPJACK_ECB64),
    VN(CKM_SKIPJACK_CBC64),
    VN(CKM_SKIPJACK_OFB64),
    VN(CKM_SKIPJACK_CFB64),
    VN(CKM_SKIPJACK_CFB32),
    VN(CKM_SKIPJACK_CFB16),
    VN(CKM_SKIPJACK_CFB8),
    VN(CKM_SKIPJACK_WRAP),
    VN(CKM_SKIPJACK_PRIVATE_WRAP),
    VN(CKM_SKIPJACK_RELAYX),
    VN(CKM_KEA_KEY_PAIR_GEN),
    VN(CKM_KEA_KEY_DERIVE),
    VN(CKM_FORTEZZA_TIMESTAMP),
    VN(CKM_BATON_KEY_GEN),
    VN(CKM_BATON_ECB128),
    VN(CKM_BATON_ECB96),
    VN(CKM_BATON_CBC128),
    VN(CKM_BATON_COUNTER),
    VN(CKM_BATON_SHUFFLE),
    VN(CKM_BATON_WRAP),
    VN(CKM_ECDSA_KEY_PAIR_GEN),
    VN(CKM_ECDSA),
    VN(CKM_ECDSA_SHA1),
    VN(CKM_MAYFLY_KEY_PAIR_GEN),
    VN(CKM_MAYFLY_KEY_DERIVE),
    VN(CKM_JUNIPER_KEY_GEN),
    VN(CKM_JUNIPER_ECB128),
    VN(CKM_JUNIPER_CBC128),
    VN(CKM_JUNIPER_COUNTER),
    VN(CKM_JUNIPER_SHUFFLE),
    VN(CKM_JUNIPER_WRAP),
    VN(CKM_FASTHASH),
    VN(CKM_RIPEMD128_RSA_PKCS),
    VN(CKM_RIPEMD160_RSA_PKCS),
    VN(CKM_RSA_PKCS_OAEP),
    VN(CKM_RIPEMD128),
    VN(CKM_RIPEMD128_HMAC),
    VN(CKM_RIPEMD128_HMAC_GENERAL),
    VN(CKM_RIPEMD160),
    VN(CKM_RIPEMD160_HMAC),
    VN(CKM_RIPEMD160_HMAC_GENERAL),
};
constexpr valuename cks_rows[] = {
    VN(CKS_RO_PUBLIC_SESSION), VN(CKS_RO_USER_FUNCTIONS), VN(CKS_RW_PUBLIC_SESSION),
    VN(CKS_RW_USER_FUNCTIONS), VN(CKS_RW_SO_FUNCTIONS),
};
constexpr valuename cku_rows[] = {
    VN(CKU_SO),
    VN(CKU_USER),
};
constexpr valuename ckh_rows[] = {
    VN(CKH_MONOTONIC_COUNTER),
    VN(CKH_CLOCK),
};

static_assert(table_ok(ckr_rows, "CKR_", 86, kListed), "ckr_v210");
static_assert(table_ok(cka_rows, "CKA_", 52, kListed), "cka_v210");
static_assert(table_ok(cko_rows, "CKO_", 6, kListed), "cko_v210");
static_assert(table_ok(ckk_rows, "CKK_", 18, kListed), "ckk_v210");
static_assert(table_ok(ckc_rows, "CKC_", 2, kListed), "ckc_v210");
static_assert(table_ok(ckm_rows, "CKM_", 142, kListed), "ckm_v210");
static_assert(table_ok(cks_rows, "CKS_", 5, kListed), "cks_v210");
static_assert(table_ok(cku_rows, "CKU_", 2, kListed), "cku_v210");
static_assert(table_ok(ckh_rows, "CKH_", 2, kListed), "ckh_v210");

#undef VN

}  // namespace

constexpr NameTable ckr_v210 = name_table(ckr_rows, "CKR_", kListed);
constexpr NameTable cka_v210 = name_table(cka_rows, "CKA_", kListed);
constexpr NameTable cko_v210 = name_table(cko_rows, "CKO_", kListed);
constexpr NameTable ckk_v210 = name_table(ckk_rows, "CKK_", kListed);
constexpr NameTable ckc_v210 = name_table(ckc_rows, "CKC_", kListed);
constexpr NameTable ckm_v210 = name_table(ckm_rows, "CKM_", kListed);
constexpr NameTable cks_v210 = name_table(cks_rows, "CKS_", kListed);
constexpr NameTable cku_v210 = name_table(cku_rows, "CKU_", kListed);
constexpr NameTable ckh_v210 = name_table(ckh_rows, "CKH_", kListed);

namespace {

// The result buffers belong to the calling thread: threads call through the proxy at once,
// and each renders its own record. Sizes hold the longest text at full CK_ULONG width.
thread_local char namebuf[100];
thread_local char versionbuf[10];
// "-9223372036854775808" is the longest reading of a 64-bit count; 11 characters at 32 bits.
thread_local char countbuf[sizeof(CK_ULONG) > 4 ? 21 : 20];

constexpr CK_ULONG kVendorBit = 0x80000000UL;

// Result texts start at their buffer, like any text a caller keeps a pointer to.
const char *place(char *buffer, const char *text, const char *end) {
  const size_t n = static_cast<size_t>(end - text);
  for (size_t i = 0; i < n; i++) buffer[i] = text[i];
  buffer[n] = '\0';
  return buffer;
}

}  // namespace

const char *name_fallback(CK_ULONG value, const char *prefix) {
  std::snprintf(namebuf, sizeof namebuf, "%s%s (0x%llx)", prefix,
                (value & kVendorBit) != 0 ? "VENDOR_DEFINED" : "UNKNOWN", hx(value));
  return namebuf;
}

const char *CKR_String(CK_ULONG value) { return name_in(value, vocabulary->ckr); }
const char *CKA_String(CK_ULONG value) { return name_in(value, vocabulary->cka); }
const char *CKO_String(CK_ULONG value) { return name_in(value, vocabulary->cko); }
const char *CKK_String(CK_ULONG value) { return name_in(value, vocabulary->ckk); }
const char *CKC_String(CK_ULONG value) { return name_in(value, vocabulary->ckc); }
const char *CKM_String(CK_ULONG value) { return name_in(value, vocabulary->ckm); }
const char *CKS_String(CK_ULONG value) { return name_in(value, vocabulary->cks); }
const char *CKU_String(CK_ULONG value) { return name_in(value, vocabulary->cku); }
const char *CKH_String(CK_ULONG value) { return name_in(value, vocabulary->ckh); }

// Hundredths: {2, 1} is 2.01, {2, 10} is 2.1, {2, 255} is 2.255. As written: {2, 40} is 2.40,
// {3, 1} is 3.1.
const char *versionstr(const CK_VERSION *version) {
  char text[sizeof versionbuf];
  char *end = text + sizeof text;
  char *p = end;
  const unsigned minor = version->minor;
  if (vocabulary->version == VersionRule::kAsWritten) {
    p = dec_before(p, minor);
  } else {
    if (minor % 10 != 0) *--p = static_cast<char>('0' + minor % 10);
    p = dec_before(p, minor / 10);
  }
  *--p = '.';
  p = dec_before(p, version->major);
  return place(versionbuf, p, end);
}

const char *unavail(CK_ULONG count) {
  if (count == CK_UNAVAILABLE_INFORMATION) return "CK_UNAVAILABLE_INFORMATION";
  char text[sizeof countbuf];
  char *end = text + sizeof text - 1;
  return place(countbuf, signed_before(end, sd(count)), end);
}

const char *validation_type_text(CK_ULONG type) {
  if (vocabulary->validation_types != nullptr) return name_in(type, vocabulary->validation_types);
  char text[sizeof countbuf];
  char *end = text + sizeof text - 1;
  return place(countbuf, signed_before(end, sd(type)), end);
}

const char *infavail(CK_ULONG count) {
  if (count == CK_EFFECTIVELY_INFINITE) return "CK_EFFECTIVELY_INFINITE";
  return unavail(count);
}
