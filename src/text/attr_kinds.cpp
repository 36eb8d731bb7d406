// Attribute kinds of both vocabularies, and the names of EC curves.
#include "text/attr_kinds.h"

#include <string.h>

#include <array>
#include <cstdint>

#include "cryptoki_consts_31.h"
#include "cryptoki_consts_32.h"
#include "text/names_current.h"

namespace {

struct KindRow {
  CK_ATTRIBUTE_TYPE type;
  Kind kind;
};

// v2.10: every attribute type that has a name has a rendering; the rest show "???".
constexpr KindRow kKindRows[] = {
    {CKA_CLASS, Kind::kClass},
    {CKA_TOKEN, Kind::kBool},
    {CKA_PRIVATE, Kind::kBool},
    {CKA_LABEL, Kind::kText},
    {CKA_APPLICATION, Kind::kText},
    {CKA_VALUE, Kind::kSecret},  // whatever the object's class
    {CKA_OBJECT_ID, Kind::kBytes},
    {CKA_CERTIFICATE_TYPE, Kind::kCertType},
    {CKA_ISSUER, Kind::kBytes},
    {CKA_SERIAL_NUMBER, Kind::kBytes},
    {CKA_AC_ISSUER, Kind::kBytes},
    {CKA_OWNER, Kind::kBytes},
    {CKA_ATTR_TYPES, Kind::kBytes},
    {CKA_KEY_TYPE, Kind::kKeyType},
    {CKA_SUBJECT, Kind::kBytes},
    {CKA_ID, Kind::kBytes},
    {CKA_SENSITIVE, Kind::kBool},
    {CKA_ENCRYPT, Kind::kBool},
    {CKA_DECRYPT, Kind::kBool},
    {CKA_WRAP, Kind::kBool},
    {CKA_UNWRAP, Kind::kBool},
    {CKA_SIGN, Kind::kBool},
    {CKA_SIGN_RECOVER, Kind::kBool},
    {CKA_VERIFY, Kind::kBool},
    {CKA_VERIFY_RECOVER, Kind::kBool},
    {CKA_DERIVE, Kind::kBool},
    {CKA_START_DATE, Kind::kBytes},
    {CKA_END_DATE, Kind::kBytes},
    {CKA_MODULUS, Kind::kBytes},
    {CKA_MODULUS_BITS, Kind::kInteger},
    {CKA_PUBLIC_EXPONENT, Kind::kBytes},
    {CKA_PRIVATE_EXPONENT, Kind::kSecret},
    {CKA_PRIME_1, Kind::kSecret},
    {CKA_PRIME_2, Kind::kSecret},
    {CKA_EXPONENT_1, Kind::kSecret},
    {CKA_EXPONENT_2, Kind::kSecret},
    {CKA_COEFFICIENT, Kind::kSecret},
    {CKA_PRIME, Kind::kBytes},
    {CKA_SUBPRIME, Kind::kBytes},
    {CKA_BASE, Kind::kBytes},
    {CKA_VALUE_BITS, Kind::kInteger},
    {CKA_VALUE_LEN, Kind::kInteger},
    {CKA_EXTRACTABLE, Kind::kBool},
    {CKA_LOCAL, Kind::kBool},
    {CKA_NEVER_EXTRACTABLE, Kind::kBool},
    {CKA_ALWAYS_SENSITIVE, Kind::kBool},
    {CKA_MODIFIABLE, Kind::kBool},
    {CKA_SECONDARY_AUTH, Kind::kBool},
    {CKA_AUTH_PIN_FLAGS, Kind::kPinFlags},
    {CKA_HW_FEATURE_TYPE, Kind::kHwFeature},
    {CKA_RESET_ON_INIT, Kind::kBool},
    {CKA_HAS_RESET, Kind::kBool},
};
constexpr size_t kKindCount = sizeof kKindRows / sizeof kKindRows[0];
static_assert(kKindCount == 52, "one row per named attribute type");

constexpr CK_ATTRIBUTE_TYPE kDenseTypes = CKA_HAS_RESET + 1;  // one past the highest named type

constexpr bool rows_are_distinct_and_dense() {
  for (size_t i = 0; i < kKindCount; ++i) {
    if (kKindRows[i].type >= kDenseTypes || kKindRows[i].kind == Kind::kNone) return false;
    for (size_t j = i + 1; j < kKindCount; ++j)
      if (kKindRows[i].type == kKindRows[j].type) return false;
  }
  return true;
}
static_assert(rows_are_distinct_and_dense(), "attribute kinds: a repeated or misplaced row");

// Indexed by type: one load per attribute instead of a search.
constexpr std::array<Kind, kDenseTypes> make_kind_index() {
  std::array<Kind, kDenseTypes> index{};
  for (const KindRow &row : kKindRows) index[row.type] = row.kind;
  return index;
}
constexpr std::array<Kind, kDenseTypes> kKindIndex = make_kind_index();

struct CurrentRow {
  CK_ATTRIBUTE_TYPE type;
  Kind kind;
  const NameTable *names = nullptr;
};

// Today's: every attribute type of 3.2 has a row, in the order of the types. Key material is masked
// by its type alone, whatever the object's class; a value whose holder is not known to be public
// (the two ratchet public keys, whose secrecy the standard leaves open) is not read either.
constexpr CurrentRow kRows[] = {
    {CKA_CLASS, Kind::kEnum, &cko_table},
    {CKA_TOKEN, Kind::kBool},
    {CKA_PRIVATE, Kind::kBool},
    {CKA_LABEL, Kind::kText},
    {CKA_UNIQUE_ID, Kind::kText},
    {CKA_APPLICATION, Kind::kText},
    {CKA_VALUE, Kind::kSecret},
    {CKA_OBJECT_ID, Kind::kBytes},
    {CKA_CERTIFICATE_TYPE, Kind::kEnum, &ckc_table},
    {CKA_ISSUER, Kind::kBytes},
    {CKA_SERIAL_NUMBER, Kind::kBytes},
    {CKA_AC_ISSUER, Kind::kBytes},
    {CKA_OWNER, Kind::kBytes},
    {CKA_ATTR_TYPES, Kind::kBytes},
    {CKA_TRUSTED, Kind::kBool},
    {CKA_CERTIFICATE_CATEGORY, Kind::kEnum, &certificate_category_table},
    {CKA_JAVA_MIDP_SECURITY_DOMAIN, Kind::kEnum, &security_domain_table},
    {CKA_URL, Kind::kText},
    {CKA_HASH_OF_SUBJECT_PUBLIC_KEY, Kind::kBytes},
    {CKA_HASH_OF_ISSUER_PUBLIC_KEY, Kind::kBytes},
    {CKA_NAME_HASH_ALGORITHM, Kind::kEnum, &ckm_table},
    {CKA_CHECK_VALUE, Kind::kBytes},
    {CKA_KEY_TYPE, Kind::kEnum, &ckk_table},
    {CKA_SUBJECT, Kind::kBytes},
    {CKA_ID, Kind::kBytes},
    {CKA_SENSITIVE, Kind::kBool},
    {CKA_ENCRYPT, Kind::kBool},
    {CKA_DECRYPT, Kind::kBool},
    {CKA_WRAP, Kind::kBool},
    {CKA_UNWRAP, Kind::kBool},
    {CKA_SIGN, Kind::kBool},
    {CKA_SIGN_RECOVER, Kind::kBool},
    {CKA_VERIFY, Kind::kBool},
    {CKA_VERIFY_RECOVER, Kind::kBool},
    {CKA_DERIVE, Kind::kBool},
    {CKA_START_DATE, Kind::kBytes},
    {CKA_END_DATE, Kind::kBytes},
    {CKA_MODULUS, Kind::kBytes},
    {CKA_MODULUS_BITS, Kind::kInteger},
    {CKA_PUBLIC_EXPONENT, Kind::kBytes},
    {CKA_PRIVATE_EXPONENT, Kind::kSecret},
    {CKA_PRIME_1, Kind::kSecret},
    {CKA_PRIME_2, Kind::kSecret},
    {CKA_EXPONENT_1, Kind::kSecret},
    {CKA_EXPONENT_2, Kind::kSecret},
    {CKA_COEFFICIENT, Kind::kSecret},
    {CKA_PUBLIC_KEY_INFO, Kind::kBytes},
    {CKA_PRIME, Kind::kBytes},
    {CKA_SUBPRIME, Kind::kBytes},
    {CKA_BASE, Kind::kBytes},
    {CKA_PRIME_BITS, Kind::kInteger},
    {CKA_SUBPRIME_BITS, Kind::kInteger},
    {CKA_VALUE_BITS, Kind::kInteger},
    {CKA_VALUE_LEN, Kind::kInteger},
    {CKA_EXTRACTABLE, Kind::kBool},
    {CKA_LOCAL, Kind::kBool},
    {CKA_NEVER_EXTRACTABLE, Kind::kBool},
    {CKA_ALWAYS_SENSITIVE, Kind::kBool},
    {CKA_KEY_GEN_MECHANISM, Kind::kEnum, &ckm_table},
    {CKA_MODIFIABLE, Kind::kBool},
    {CKA_COPYABLE, Kind::kBool},
    {CKA_DESTROYABLE, Kind::kBool},
    {CKA_EC_PARAMS, Kind::kEcParams},
    {CKA_EC_POINT, Kind::kBytes},
    {CKA_SECONDARY_AUTH, Kind::kBool},
    {CKA_AUTH_PIN_FLAGS, Kind::kPinFlags},
    {CKA_ALWAYS_AUTHENTICATE, Kind::kBool},
    {CKA_WRAP_WITH_TRUSTED, Kind::kBool},
    {CKA_OTP_FORMAT, Kind::kEnum, &otp_format_table},
    {CKA_OTP_LENGTH, Kind::kInteger},
    {CKA_OTP_TIME_INTERVAL, Kind::kInteger},
    {CKA_OTP_USER_FRIENDLY_MODE, Kind::kBool},
    {CKA_OTP_CHALLENGE_REQUIREMENT, Kind::kEnum, &otp_requirement_table},
    {CKA_OTP_TIME_REQUIREMENT, Kind::kEnum, &otp_requirement_table},
    {CKA_OTP_COUNTER_REQUIREMENT, Kind::kEnum, &otp_requirement_table},
    {CKA_OTP_PIN_REQUIREMENT, Kind::kEnum, &otp_requirement_table},
    {CKA_OTP_USER_IDENTIFIER, Kind::kText},
    {CKA_OTP_SERVICE_IDENTIFIER, Kind::kText},
    {CKA_OTP_SERVICE_LOGO, Kind::kBytes},
    {CKA_OTP_SERVICE_LOGO_TYPE, Kind::kText},
    {CKA_OTP_COUNTER, Kind::kBytes},
    {CKA_OTP_TIME, Kind::kText},
    {CKA_GOSTR3410_PARAMS, Kind::kBytes},
    {CKA_GOSTR3411_PARAMS, Kind::kBytes},
    {CKA_GOST28147_PARAMS, Kind::kBytes},
    {CKA_HW_FEATURE_TYPE, Kind::kEnum, &ckh_table},
    {CKA_RESET_ON_INIT, Kind::kBool},
    {CKA_HAS_RESET, Kind::kBool},
    {CKA_PIXEL_X, Kind::kInteger},
    {CKA_PIXEL_Y, Kind::kInteger},
    {CKA_RESOLUTION, Kind::kInteger},
    {CKA_CHAR_ROWS, Kind::kInteger},
    {CKA_CHAR_COLUMNS, Kind::kInteger},
    {CKA_COLOR, Kind::kBool},
    {CKA_BITS_PER_PIXEL, Kind::kInteger},
    {CKA_CHAR_SETS, Kind::kText},
    {CKA_ENCODING_METHODS, Kind::kText},
    {CKA_MIME_TYPES, Kind::kText},
    {CKA_MECHANISM_TYPE, Kind::kEnum, &ckm_table},
    {CKA_REQUIRED_CMS_ATTRIBUTES, Kind::kBytes},
    {CKA_DEFAULT_CMS_ATTRIBUTES, Kind::kBytes},
    {CKA_SUPPORTED_CMS_ATTRIBUTES, Kind::kBytes},
    {CKA_PROFILE_ID, Kind::kEnum, &ckp_profile_table},
    {CKA_X2RATCHET_BAG, Kind::kSecret},
    {CKA_X2RATCHET_BAGSIZE, Kind::kInteger},
    {CKA_X2RATCHET_BOBS1STMSG, Kind::kBool},
    {CKA_X2RATCHET_CKR, Kind::kSecret},
    {CKA_X2RATCHET_CKS, Kind::kSecret},
    {CKA_X2RATCHET_DHP, Kind::kNone},
    {CKA_X2RATCHET_DHR, Kind::kNone},
    {CKA_X2RATCHET_DHS, Kind::kSecret},
    {CKA_X2RATCHET_HKR, Kind::kSecret},
    {CKA_X2RATCHET_HKS, Kind::kSecret},
    {CKA_X2RATCHET_ISALICE, Kind::kBool},
    {CKA_X2RATCHET_NHKR, Kind::kSecret},
    {CKA_X2RATCHET_NHKS, Kind::kSecret},
    {CKA_X2RATCHET_NR, Kind::kInteger},
    {CKA_X2RATCHET_NS, Kind::kInteger},
    {CKA_X2RATCHET_PNS, Kind::kInteger},
    {CKA_X2RATCHET_RK, Kind::kSecret},
    {CKA_HSS_LEVELS, Kind::kInteger},
    {CKA_HSS_LMS_TYPE, Kind::kInteger},
    {CKA_HSS_LMOTS_TYPE, Kind::kInteger},
    {CKA_HSS_LMS_TYPES, Kind::kBytes},
    {CKA_HSS_LMOTS_TYPES, Kind::kBytes},
    {CKA_HSS_KEYS_REMAINING, Kind::kInteger},
    {CKA_PARAMETER_SET, Kind::kParameterSet},
    {CKA_OBJECT_VALIDATION_FLAGS, Kind::kHexFlags},
    {CKA_VALIDATION_TYPE, Kind::kEnum, &ckv_type_table},
    {CKA_VALIDATION_VERSION, Kind::kVersion},
    {CKA_VALIDATION_LEVEL, Kind::kInteger},
    {CKA_VALIDATION_MODULE_ID, Kind::kUtf8},
    {CKA_VALIDATION_FLAG, Kind::kHexFlags},
    {CKA_VALIDATION_AUTHORITY_TYPE, Kind::kEnum, &ckv_authority_table},
    {CKA_VALIDATION_COUNTRY, Kind::kUtf8},
    {CKA_VALIDATION_CERTIFICATE_IDENTIFIER, Kind::kUtf8},
    {CKA_VALIDATION_CERTIFICATE_URI, Kind::kUtf8},
    {CKA_VALIDATION_VENDOR_URI, Kind::kUtf8},
    {CKA_VALIDATION_PROFILE, Kind::kUtf8},
    {CKA_ENCAPSULATE_TEMPLATE, Kind::kTemplate},
    {CKA_DECAPSULATE_TEMPLATE, Kind::kTemplate},
    {CKA_TRUST_SERVER_AUTH, Kind::kEnum, &ckt_table},
    {CKA_TRUST_CLIENT_AUTH, Kind::kEnum, &ckt_table},
    {CKA_TRUST_CODE_SIGNING, Kind::kEnum, &ckt_table},
    {CKA_TRUST_EMAIL_PROTECTION, Kind::kEnum, &ckt_table},
    {CKA_TRUST_IPSEC_IKE, Kind::kEnum, &ckt_table},
    {CKA_TRUST_TIME_STAMPING, Kind::kEnum, &ckt_table},
    {CKA_TRUST_OCSP_SIGNING, Kind::kEnum, &ckt_table},
    {CKA_ENCAPSULATE, Kind::kBool},
    {CKA_DECAPSULATE, Kind::kBool},
    {CKA_HASH_OF_CERTIFICATE, Kind::kBytes},
    {CKA_PUBLIC_CRC64_VALUE, Kind::kBytes},
    {CKA_SEED, Kind::kSecret},  // the private seed of an ML-KEM or ML-DSA key
    {CKA_WRAP_TEMPLATE, Kind::kTemplate},
    {CKA_UNWRAP_TEMPLATE, Kind::kTemplate},
    {CKA_DERIVE_TEMPLATE, Kind::kTemplate},
    {CKA_ALLOWED_MECHANISMS, Kind::kMechanisms},
    // The KEM templates as the working header after 3.2 numbers them, array attributes.
    {CKF_ARRAY_ATTRIBUTE | CKA_ENCAPSULATE_TEMPLATE, Kind::kTemplate},
    {CKF_ARRAY_ATTRIBUTE | CKA_DECAPSULATE_TEMPLATE, Kind::kTemplate},
    // Vendors' attributes that sessions meet (NSS's trust objects and certificate hashes,
    // OpenSC's key flag); the rest of theirs are not read.
    {0xce534351UL, Kind::kText},                  // CKA_NSS_URL
    {0xce534352UL, Kind::kText},                  // CKA_NSS_EMAIL
    {0xce534368UL, Kind::kText},                  // CKA_NSS_MODULE_SPEC
    {0xce534372UL, Kind::kBool},                  // CKA_NSS_MOZILLA_CA_POLICY
    {0xce534373UL, Kind::kBytes},                 // CKA_NSS_SERVER_DISTRUST_AFTER
    {0xce534374UL, Kind::kBytes},                 // CKA_NSS_EMAIL_DISTRUST_AFTER
    {0xce536351UL, Kind::kEnum, &ckt_nss_table},  // CKA_TRUST_DIGITAL_SIGNATURE of NSS
    {0xce536352UL, Kind::kEnum, &ckt_nss_table},  // CKA_TRUST_NON_REPUDIATION of NSS
    {0xce536353UL, Kind::kEnum, &ckt_nss_table},  // CKA_TRUST_KEY_ENCIPHERMENT of NSS
    {0xce536354UL, Kind::kEnum, &ckt_nss_table},  // CKA_TRUST_DATA_ENCIPHERMENT of NSS
    {0xce536355UL, Kind::kEnum, &ckt_nss_table},  // CKA_TRUST_KEY_AGREEMENT of NSS
    {0xce536356UL, Kind::kEnum, &ckt_nss_table},  // CKA_TRUST_KEY_CERT_SIGN of NSS
    {0xce536357UL, Kind::kEnum, &ckt_nss_table},  // CKA_TRUST_CRL_SIGN of NSS
    {0xce536358UL, Kind::kEnum, &ckt_nss_table},  // CKA_TRUST_SERVER_AUTH of NSS
    {0xce536359UL, Kind::kEnum, &ckt_nss_table},  // CKA_TRUST_CLIENT_AUTH of NSS
    {0xce53635aUL, Kind::kEnum, &ckt_nss_table},  // CKA_TRUST_CODE_SIGNING of NSS
    {0xce53635bUL, Kind::kEnum, &ckt_nss_table},  // CKA_TRUST_EMAIL_PROTECTION of NSS
    {0xce53635cUL, Kind::kEnum, &ckt_nss_table},  // CKA_TRUST_IPSEC_END_SYSTEM of NSS
    {0xce53635dUL, Kind::kEnum, &ckt_nss_table},  // CKA_TRUST_IPSEC_TUNNEL of NSS
    {0xce53635eUL, Kind::kEnum, &ckt_nss_table},  // CKA_TRUST_IPSEC_USER of NSS
    {0xce53635fUL, Kind::kEnum, &ckt_nss_table},  // CKA_TRUST_TIME_STAMPING of NSS
    {0xce536360UL, Kind::kBool},                  // CKA_TRUST_STEP_UP_APPROVED
    {0xce5363b4UL, Kind::kBytes},                 // CKA_CERT_SHA1_HASH
    {0xce5363b5UL, Kind::kBytes},                 // CKA_CERT_MD5_HASH
    {0xcf534301UL, Kind::kBool},                  // CKA_OPENSC_NON_REPUDIATION
};
constexpr size_t kRowCount = sizeof kRows / sizeof kRows[0];

// Types below this bound are found through a direct index; the few array attributes above it
// (bit 30 set) and the vendors' (bit 31) by a scan of the last rows.
constexpr CK_ATTRIBUTE_TYPE kDense = 0x638;

// (That each enumeration has its names is held by the tests, which render every type: an
// address is no constant to the sanitizer build.)
constexpr bool rows_in_order() {
  for (size_t i = 1; i < kRowCount; ++i)
    if (kRows[i].type <= kRows[i - 1].type) return false;
  return kRowCount < 255;
}
static_assert(rows_in_order(), "attribute kinds: rows out of order");
static_assert(kRowCount == 159 + 25, "one row per attribute type of 3.2, and the vendors'");

constexpr std::array<uint8_t, kDense> make_index() {
  std::array<uint8_t, kDense> index{};
  for (size_t i = 0; i < kRowCount; ++i)
    if (kRows[i].type < kDense) index[kRows[i].type] = static_cast<uint8_t>(i + 1);
  return index;
}
constexpr std::array<uint8_t, kDense> kIndex = make_index();

struct Curve {
  const char *name;
  unsigned char der[12];  // the object identifier with its tag and length
};

// Named curves by object identifier: the NIST prime curves, secp256k1, the Brainpool curves,
// and the Edwards and Montgomery curves of RFC 8410.
constexpr Curve kCurves[] = {
    {"P-192", {0x06, 0x08, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x03, 0x01, 0x01}},
    {"P-224", {0x06, 0x05, 0x2b, 0x81, 0x04, 0x00, 0x21}},
    {"P-256", {0x06, 0x08, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x03, 0x01, 0x07}},
    {"P-384", {0x06, 0x05, 0x2b, 0x81, 0x04, 0x00, 0x22}},
    {"P-521", {0x06, 0x05, 0x2b, 0x81, 0x04, 0x00, 0x23}},
    {"secp256k1", {0x06, 0x05, 0x2b, 0x81, 0x04, 0x00, 0x0a}},
    {"brainpoolP160r1", {0x06, 0x09, 0x2b, 0x24, 0x03, 0x03, 0x02, 0x08, 0x01, 0x01, 0x01}},
    {"brainpoolP160t1", {0x06, 0x09, 0x2b, 0x24, 0x03, 0x03, 0x02, 0x08, 0x01, 0x01, 0x02}},
    {"brainpoolP192r1", {0x06, 0x09, 0x2b, 0x24, 0x03, 0x03, 0x02, 0x08, 0x01, 0x01, 0x03}},
    {"brainpoolP192t1", {0x06, 0x09, 0x2b, 0x24, 0x03, 0x03, 0x02, 0x08, 0x01, 0x01, 0x04}},
    {"brainpoolP224r1", {0x06, 0x09, 0x2b, 0x24, 0x03, 0x03, 0x02, 0x08, 0x01, 0x01, 0x05}},
    {"brainpoolP224t1", {0x06, 0x09, 0x2b, 0x24, 0x03, 0x03, 0x02, 0x08, 0x01, 0x01, 0x06}},
    {"brainpoolP256r1", {0x06, 0x09, 0x2b, 0x24, 0x03, 0x03, 0x02, 0x08, 0x01, 0x01, 0x07}},
    {"brainpoolP256t1", {0x06, 0x09, 0x2b, 0x24, 0x03, 0x03, 0x02, 0x08, 0x01, 0x01, 0x08}},
    {"brainpoolP320r1", {0x06, 0x09, 0x2b, 0x24, 0x03, 0x03, 0x02, 0x08, 0x01, 0x01, 0x09}},
    {"brainpoolP320t1", {0x06, 0x09, 0x2b, 0x24, 0x03, 0x03, 0x02, 0x08, 0x01, 0x01, 0x0a}},
    {"brainpoolP384r1", {0x06, 0x09, 0x2b, 0x24, 0x03, 0x03, 0x02, 0x08, 0x01, 0x01, 0x0b}},
    {"brainpoolP384t1", {0x06, 0x09, 0x2b, 0x24, 0x03, 0x03, 0x02, 0x08, 0x01, 0x01, 0x0c}},
    {"brainpoolP512r1", {0x06, 0x09, 0x2b, 0x24, 0x03, 0x03, 0x02, 0x08, 0x01, 0x01, 0x0d}},
    {"brainpoolP512t1", {0x06, 0x09, 0x2b, 0x24, 0x03, 0x03, 0x02, 0x08, 0x01, 0x01, 0x0e}},
    {"X25519", {0x06, 0x03, 0x2b, 0x65, 0x6e}},
    {"X448", {0x06, 0x03, 0x2b, 0x65, 0x6f}},
    {"Ed25519", {0x06, 0x03, 0x2b, 0x65, 0x70}},
    {"Ed448", {0x06, 0x03, 0x2b, 0x65, 0x71}},
};

// The characters of an ASN.1 PrintableString.
bool printable_string_char(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         (c != '\0' && strchr(" '()+,-./:=?", c) != nullptr);
}

}  // namespace

KindOf kind_v210(CK_ATTRIBUTE_TYPE type) {
  return {type < kDenseTypes ? kKindIndex[type] : Kind::kNone, nullptr};
}

const NameTable *parameter_sets_of(CK_ULONG key_type) {
  switch (key_type) {
    case CKK_ML_KEM:
      return &ckp_ml_kem_table;
    case CKK_ML_DSA:
      return &ckp_ml_dsa_table;
    case CKK_SLH_DSA:
      return &ckp_slh_dsa_table;
    default:
      return nullptr;
  }
}

KindOf kind_current(CK_ATTRIBUTE_TYPE type) {
  size_t row = 0;
  if (type < kDense) {
    row = kIndex[type];
  } else {
    for (size_t i = kRowCount; i-- > 0 && kRows[i].type >= kDense;)
      if (kRows[i].type == type) row = i + 1;
  }
  if (row == 0) return {Kind::kNone, nullptr};
  return {kRows[row - 1].kind, kRows[row - 1].names};
}

size_t curve_name(const unsigned char *value, CK_ULONG len, char *out) {
  for (const Curve &c : kCurves) {
    const size_t n = 2u + c.der[1];
    if (len == n && memcmp(value, c.der, n) == 0) {
      const size_t m = strlen(c.name);
      memcpy(out, c.name, m);
      return m;
    }
  }
  // A curve given by its name ("edwards25519"): the name as it stands, within the room.
  if (len >= 3 && value[0] == 0x13 && value[1] == len - 2 && len - 2 <= kCurveNameRoom - 2) {
    for (CK_ULONG i = 2; i < len; ++i)
      if (!printable_string_char(value[i])) return 0;
    out[0] = '"';
    memcpy(out + 1, value + 2, len - 2);
    out[len - 1] = '"';
    return len;
  }
  return 0;
}
