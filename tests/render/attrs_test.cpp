#include "render/attrs.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/log.h"
#include "cryptoki_consts_31.h"
#include "cryptoki_consts_32.h"
#include "dumps_text.h"
#include "render/bytes.h"
#include "support/capture.h"
#include "support/guard.h"
#include "support/hex.h"
#include "text/names.h"

namespace {

constexpr size_t kUlong = sizeof(CK_ULONG);
constexpr size_t kOtherWidth = kUlong == 8 ? 4 : 8;  // the width a CK_ULONG value does not have

std::string ulong_value(CK_ULONG v) {
  return std::string(reinterpret_cast<const char *>(&v), kUlong);
}

// The line of one attribute as the template writer puts it, with the attribute's own
// pointer, so that the expected text holds the real address.
std::string line(unsigned index, const char *name, const CK_ATTRIBUTE &a, const char *value) {
  char head[160];
  snprintf(head, sizeof head, "%2u:  type=%s, pValue=0x%llx, ulValueLen=%lld", index, name,
           hx(a.pValue), sd(a.ulValueLen));
  return std::string(head) + (value != nullptr ? std::string(" (") + value + ")" : "") + "\n";
}

TEST(LogTemplate, CreateObjectTemplate) {
  alignas(8) unsigned char buf[64] = {};
  const CK_ULONG secret_key = 4, des = 0x13;
  unsigned char *p = buf;
  memcpy(p, &secret_key, kUlong);
  memcpy(p + kUlong, &des, kUlong);
  unsigned char *label = p + 2 * kUlong;
  memcpy(label, "LOGGER", 6);
  unsigned char *id = label + 8;
  const unsigned char id_bytes[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef,
                                      0x10, 0x32, 0x54, 0x76, 0x98, 0xba, 0xdc, 0xfe};
  memcpy(id, id_bytes, 16);
  unsigned char *value = id + 16;
  memset(value, 0x5a, 8);
  const CK_ATTRIBUTE t[5] = {{0x0, p, kUlong},
                             {0x100, p + kUlong, kUlong},
                             {0x3, label, 6},
                             {0x102, id, 16},
                             {0x11, value, 8}};
  const char *const names[5] = {"CKA_CLASS", "CKA_KEY_TYPE", "CKA_LABEL", "CKA_ID", "CKA_VALUE"};
  const char *const values[5] = {"CKO_SECRET_KEY", "CKK_DES", "LOGGER",
                                 "01 23 45 67 89 ab cd ef ...", "***"};
  std::string with, without;
  for (unsigned i = 0; i < 5; ++i) {
    with += line(i, names[i], t[i], values[i]);
    without += line(i, names[i], t[i], nullptr);
  }
  EXPECT_TEXT(capture_log([&] { LOG_TEMPLATE(t, 5, 1); }), with);
  EXPECT_TEXT(capture_log([&] { LOG_TEMPLATE(t, 5, 0); }), without);
}

struct ValueCase {
  const char *what;
  CK_ATTRIBUTE_TYPE type;
  const char *name;
  std::string value;
  bool null_value;
  const char *maxdatasize;
  std::string expected;
  CK_ULONG len;  // ~0UL: the value's length
};

const CK_ULONG kAll = ~0UL;

std::vector<ValueCase> value_cases() {
  const std::string subject = counting(5000);
  std::vector<ValueCase> v = {
      {"null value comes first", 0x0, "CKA_CLASS", "", true, "8", "NULL", kUlong},
      {"null value of an unknown type", 0x80000000, "CKA_VENDOR_DEFINED (0x80000000)", "", true,
       "8", "NULL", 4},
      {"true", 0x1, "CKA_TOKEN", bytes({1}), false, "8", "TRUE", kAll},
      {"false", 0x1, "CKA_TOKEN", bytes({0}), false, "8", "FALSE", kAll},
      {"any non-zero byte is true", 0x2, "CKA_PRIVATE", bytes({0xFF}), false, "8", "TRUE", kAll},
      {"boolean of 4 bytes", 0x1, "CKA_TOKEN", bytes({1, 0, 0, 0}), false, "8", "???", kAll},
      {"boolean of no bytes", 0x162, "CKA_EXTRACTABLE", "", false, "8", "???", kAll},
      {"last boolean", 0x302, "CKA_HAS_RESET", bytes({1}), false, "8", "TRUE", kAll},
      {"object class", 0x0, "CKA_CLASS", ulong_value(3), false, "8", "CKO_PRIVATE_KEY", kAll},
      {"unnamed object class", 0x0, "CKA_CLASS", ulong_value(9), false, "8", "CKO_UNKNOWN (0x9)",
       kAll},
      {"object class of the other width", 0x0, "CKA_CLASS", std::string(kOtherWidth, '\0'), false,
       "8", "???", kAll},
      {"key type", 0x100, "CKA_KEY_TYPE", ulong_value(0x13), false, "8", "CKK_DES", kAll},
      {"vendor key type", 0x100, "CKA_KEY_TYPE", ulong_value(0x80000001), false, "8",
       "CKK_VENDOR_DEFINED (0x80000001)", kAll},
      {"certificate type", 0x80, "CKA_CERTIFICATE_TYPE", ulong_value(0), false, "8", "CKC_X_509",
       kAll},
      {"hardware feature", 0x300, "CKA_HW_FEATURE_TYPE", ulong_value(2), false, "8", "CKH_CLOCK",
       kAll},
      {"hardware feature of 3 bytes", 0x300, "CKA_HW_FEATURE_TYPE", bytes({2, 0, 0}), false, "8",
       "???", kAll},
      {"value length", 0x161, "CKA_VALUE_LEN", ulong_value(24), false, "8", "24", kAll},
      {"modulus bits", 0x121, "CKA_MODULUS_BITS", ulong_value(1024), false, "8", "1024", kAll},
      {"integer above 31 bits", 0x160, "CKA_VALUE_BITS", ulong_value(0x80000000), false, "8",
       "-2147483648", kAll},
      {"integer of all ones", 0x160, "CKA_VALUE_BITS", ulong_value(0xFFFFFFFF), false, "8", "-1",
       kAll},
      {"integer of the other width", 0x161, "CKA_VALUE_LEN", std::string(kOtherWidth, '\1'), false,
       "8", "???", kAll},
      {"pin flags", 0x201, "CKA_AUTH_PIN_FLAGS", ulong_value(0x10000), false, "8",
       "0x10000 CKF_USER_PIN_COUNT_LOW", kAll},
      {"two pin flags", 0x201, "CKA_AUTH_PIN_FLAGS", ulong_value(0x30000), false, "8",
       "0x30000 CKF_USER_PIN_COUNT_LOW CKF_USER_PIN_FINAL_TRY", kAll},
      {"all pin flags and an unnamed bit", 0x201, "CKA_AUTH_PIN_FLAGS", ulong_value(0xF0001), false,
       "8",
       "0xf0001 CKF_USER_PIN_COUNT_LOW CKF_USER_PIN_FINAL_TRY CKF_USER_PIN_LOCKED "
       "CKF_USER_PIN_TO_BE_CHANGED",
       kAll},
      {"no pin flags", 0x201, "CKA_AUTH_PIN_FLAGS", ulong_value(0), false, "8", "0x0", kAll},
      {"unnamed pin flag", 0x201, "CKA_AUTH_PIN_FLAGS", ulong_value(1), false, "8", "0x1", kAll},
      {"label with unprintable bytes", 0x3, "CKA_LABEL", bytes({0x61, 0x09, 0x62, 0x00, 0xE9}),
       false, "8", "a.b..", kAll},
      {"empty label", 0x3, "CKA_LABEL", "", false, "8", "", kAll},
      {"text is not bounded by maxdatasize", 0x10, "CKA_APPLICATION", "a longer application", false,
       "8", "a longer application", kAll},
      {"text longer than the buffer is cut", 0x3, "CKA_LABEL", std::string(10000, 'L'), false, "8",
       std::string(8191, 'L'), kAll},
      {"empty id", 0x102, "CKA_ID", "", false, "8", "", kAll},
      {"3-byte id", 0x102, "CKA_ID", bytes({0x0A, 0x0B, 0x0C}), false, "8", "0a 0b 0c ", kAll},
      {"8-byte id", 0x102, "CKA_ID", counting(8), false, "8", dump_text(counting(8), 8), kAll},
      {"9-byte id", 0x102, "CKA_ID", counting(9), false, "8", dump_text(counting(9), 8) + "...",
       kAll},
      {"maxdatasize 0", 0x102, "CKA_ID", counting(3), false, "0", "...", kAll},
      {"maxdatasize 0, no bytes", 0x102, "CKA_ID", "", false, "0", "", kAll},
      {"9 bytes under maxdatasize 10000", 0x82, "CKA_SERIAL_NUMBER", counting(9), false, "10000",
       dump_text(counting(9), 9), kAll},
      {"5000 bytes under maxdatasize 8", 0x101, "CKA_SUBJECT", subject, false, "8",
       dump_text(subject, 8) + "...", kAll},
      {"5000 bytes under maxdatasize 10000: the buffer's bound", 0x101, "CKA_SUBJECT", subject,
       false, "10000", dump_text(subject, 8172 / 3) + "...", kAll},
      {"5000 bytes without bound", 0x120, "CKA_MODULUS", subject, false, "-1",
       dump_text(subject, 8172 / 3) + "...", kAll},
      {"date bytes are dumped", 0x110, "CKA_START_DATE", "20240229", false, "8",
       "32 30 32 34 30 32 32 39 ", kAll},
      {"public exponent is dumped", 0x122, "CKA_PUBLIC_EXPONENT", bytes({1, 0, 1}), false, "8",
       "01 00 01 ", kAll},
      {"secret value", 0x11, "CKA_VALUE", counting(24), false, "8", "***", kAll},
      {"empty secret value", 0x11, "CKA_VALUE", "", false, "8", "", kAll},
      {"private exponent", 0x123, "CKA_PRIVATE_EXPONENT", counting(1), false, "8", "***", kAll},
      {"coefficient", 0x128, "CKA_COEFFICIENT", "", false, "8", "", kAll},
      {"unnamed type", 0x180, "CKA_UNKNOWN (0x180)", counting(4), false, "8", "???", kAll},
      {"unnamed type next to the pin flags", 0x202, "CKA_UNKNOWN (0x202)", counting(4), false, "8",
       "???", kAll},
      {"vendor type", 0x80000000, "CKA_VENDOR_DEFINED (0x80000000)", counting(4), false, "8", "???",
       kAll},
  };
  return v;
}

TEST(LogTemplate, ValueRenderings) {
  for (const ValueCase &c : value_cases()) {
    SCOPED_TRACE(c.what);
    CK_ATTRIBUTE a = {c.type, c.null_value ? nullptr : const_cast<char *>(c.value.data()),
                      c.len == kAll ? c.value.size() : c.len};
    const std::string out = capture_log([&] { LOG_TEMPLATE(&a, 1, 1); }, c.maxdatasize);
    EXPECT_TEXT(out, line(0, c.name, a, c.expected.c_str()));
  }
}

// Bound and cut of the byte-string dump for formats of other widths: a byte is started only
// while fewer than 8172 characters stand in the buffer.
TEST(LogTemplate, ByteStringBoundUnderOtherFormats) {
  const std::string data = counting(9000);
  for (const char *format : {"%017d", "%d,", "%c", "<%#o>"}) {
    SCOPED_TRACE(format);
    std::string expected;
    size_t i = 0;
    for (; i < data.size() && expected.size() < 8172; ++i) {
      expected += printf_byte(format, static_cast<unsigned char>(data[i]));
    }
    if (i < data.size()) expected += "...";
    std::string got;
    capture_log(
        [&] {
          const CK_ATTRIBUTE a = {0x102, const_cast<char *>(data.data()), data.size()};
          const char *text = CKA_Value_String(&a);
          // "%c" puts NUL bytes into the text: compare up to the end the bound allows.
          got.assign(text, expected.size());
          EXPECT_EQ(text[expected.size()], '\0');
        },
        "-1", format);
    EXPECT_TEXT(got, expected);
  }
}

// Every named type has a rendering (some length gives more than "???") and every unnamed one
// has none: catches a mistyped row in the table of kinds.
TEST(LogTemplate, RenderingsExactlyForNamedTypes) {
  alignas(8) unsigned char value[8] = {1};
  std::vector<CK_ATTRIBUTE_TYPE> types;
  for (CK_ATTRIBUTE_TYPE t = 0; t < 0x400; ++t) types.push_back(t);
  for (CK_ATTRIBUTE_TYPE t : {0x80000000UL, 0x80000003UL, 0xFFFFFFFFUL, ~0UL}) types.push_back(t);
  int rendered = 0;
  capture_log([&] {
    for (CK_ATTRIBUTE_TYPE t : types) {
      SCOPED_TRACE(t);
      const std::string name = CKA_String(t);
      const bool named =
          name.rfind("CKA_UNKNOWN", 0) != 0 && name.rfind("CKA_VENDOR_DEFINED", 0) != 0;
      bool renders = false;
      for (CK_ULONG len : {CK_ULONG{0}, CK_ULONG{1}, CK_ULONG{kUlong}}) {
        const CK_ATTRIBUTE a = {t, value, len};
        renders = renders || strcmp(CKA_Value_String(&a), "???") != 0;
      }
      EXPECT_EQ(renders, named) << name;
      rendered += renders;
    }
  });
  EXPECT_EQ(rendered, 52);
}

TEST(LogTemplate, KeyMaterialIsNeverRead) {
  const CK_ATTRIBUTE_TYPE secrets[] = {0x11, 0x123, 0x124, 0x125, 0x126, 0x127, 0x128};
  std::vector<CK_ATTRIBUTE> t;
  for (CK_ATTRIBUTE_TYPE type : secrets) t.push_back({type, no_access_page(), page_size()});
  const std::string out = capture_log([&] { LOG_TEMPLATE(t.data(), t.size(), 1); }, "-1");
  size_t lines = 0;
  for (size_t at = 0; (at = out.find(" (***)\n", at)) != std::string::npos; ++at) ++lines;
  EXPECT_EQ(lines, t.size()) << out;
  // Without values no buffer is read at all, whatever the type.
  const CK_ATTRIBUTE readable_types[] = {
      {0x3, no_access_page(), 16}, {0x102, no_access_page(), 16}, {0x0, no_access_page(), kUlong}};
  const std::string names = capture_log([&] { LOG_TEMPLATE(readable_types, 3, 0); });
  EXPECT_EQ(names, line(0, "CKA_LABEL", readable_types[0], nullptr) +
                       line(1, "CKA_ID", readable_types[1], nullptr) +
                       line(2, "CKA_CLASS", readable_types[2], nullptr));
}

TEST(LogTemplate, IndicesCountsAndNullTemplate) {
  std::vector<CK_ATTRIBUTE> t(101, CK_ATTRIBUTE{0x180, nullptr, 0});
  const std::string out = capture_log([&] { LOG_TEMPLATE(t.data(), t.size(), 1); });
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(out.substr(at, end + 1 - at));
  ASSERT_EQ(lines.size(), 101u);
  EXPECT_TEXT(lines[0], " 0:  type=CKA_UNKNOWN (0x180), pValue=0x0, ulValueLen=0 (NULL)\n");
  EXPECT_TEXT(lines[9], " 9:  type=CKA_UNKNOWN (0x180), pValue=0x0, ulValueLen=0 (NULL)\n");
  EXPECT_TEXT(lines[10], "10:  type=CKA_UNKNOWN (0x180), pValue=0x0, ulValueLen=0 (NULL)\n");
  EXPECT_TEXT(lines[100], "100:  type=CKA_UNKNOWN (0x180), pValue=0x0, ulValueLen=0 (NULL)\n");

  EXPECT_TEXT(capture_log([&] { LOG_TEMPLATE(t.data(), 0, 1); }), "");
  // The caller has written the null pointer already; nothing is read.
  EXPECT_TEXT(capture_log([] { LOG_TEMPLATE(nullptr, 3, 1); }), "");
  // Lengths print as the 32-bit reading.
  const CK_ATTRIBUTE odd = {0x3, nullptr, 0xFFFFFFFF};
  EXPECT_TEXT(capture_log([&] { LOG_TEMPLATE(&odd, 1, 0); }),
              " 0:  type=CKA_LABEL, pValue=0x0, ulValueLen=-1\n");
}

}  // namespace

// ---- Today's vocabulary: the renderings of the types that came after v2.10.

namespace {

std::string ulongs(std::initializer_list<CK_ULONG> values) {
  std::string s;
  for (CK_ULONG v : values) s += ulong_value(v);
  return s;
}

const std::string kP256 = bytes({0x06, 0x08, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x03, 0x01, 0x07});
const std::string kEd25519 = bytes({0x06, 0x03, 0x2b, 0x65, 0x70});
const std::string kEdwardsByName = bytes({0x13, 0x0c}) + "edwards25519";

std::vector<ValueCase> current_value_cases() {
  std::string many;
  for (int i = 0; i < 3000; ++i) many += ulong_value(0x1087);
  std::string many_shown;
  while (many_shown.size() + 12 + 4 <= 8192)
    many_shown += many_shown.empty() ? "CKM_AES_GCM" : " CKM_AES_GCM";
  std::vector<ValueCase> v = {
      {"boolean", CKA_ALWAYS_AUTHENTICATE, "CKA_ALWAYS_AUTHENTICATE", bytes({1}), false, "8",
       "TRUE", kAll},
      {"boolean of 4 bytes", CKA_DESTROYABLE, "CKA_DESTROYABLE", bytes({1, 0, 0, 0}), false, "8",
       "???", kAll},
      {"boolean next to the pin flags", CKA_WRAP_WITH_TRUSTED, "CKA_WRAP_WITH_TRUSTED", bytes({0}),
       false, "8", "FALSE", kAll},
      {"object class", CKA_CLASS, "CKA_CLASS", ulong_value(9), false, "8", "CKO_PROFILE", kAll},
      {"key type", CKA_KEY_TYPE, "CKA_KEY_TYPE", ulong_value(0x40), false, "8", "CKK_EC_EDWARDS",
       kAll},
      {"mechanism", CKA_KEY_GEN_MECHANISM, "CKA_KEY_GEN_MECHANISM", ulong_value(0x1040), false, "8",
       "CKM_EC_KEY_PAIR_GEN", kAll},
      {"no mechanism", CKA_KEY_GEN_MECHANISM, "CKA_KEY_GEN_MECHANISM",
       ulong_value(CK_UNAVAILABLE_INFORMATION), false, "8", "CK_UNAVAILABLE_INFORMATION", kAll},
      {"unnamed mechanism", CKA_NAME_HASH_ALGORITHM, "CKA_NAME_HASH_ALGORITHM", ulong_value(0x1e),
       false, "8", "CKM_UNKNOWN (0x1e)", kAll},
      {"mechanism of the other width", CKA_MECHANISM_TYPE, "CKA_MECHANISM_TYPE",
       std::string(kOtherWidth, '\0'), false, "8", "???", kAll},
      {"certificate category", CKA_CERTIFICATE_CATEGORY, "CKA_CERTIFICATE_CATEGORY", ulong_value(2),
       false, "8", "CK_CERTIFICATE_CATEGORY_AUTHORITY", kAll},
      {"unnamed certificate category", CKA_CERTIFICATE_CATEGORY, "CKA_CERTIFICATE_CATEGORY",
       ulong_value(9), false, "8", "CK_CERTIFICATE_CATEGORY_UNKNOWN (0x9)", kAll},
      {"security domain", CKA_JAVA_MIDP_SECURITY_DOMAIN, "CKA_JAVA_MIDP_SECURITY_DOMAIN",
       ulong_value(3), false, "8", "CK_SECURITY_DOMAIN_THIRD_PARTY", kAll},
      {"profile", CKA_PROFILE_ID, "CKA_PROFILE_ID", ulong_value(1), false, "8",
       "CKP_BASELINE_PROVIDER", kAll},
      {"OTP requirement", CKA_OTP_PIN_REQUIREMENT, "CKA_OTP_PIN_REQUIREMENT", ulong_value(2), false,
       "8", "CK_OTP_PARAM_MANDATORY", kAll},
      {"integer", CKA_PRIME_BITS, "CKA_PRIME_BITS", ulong_value(2048), false, "8", "2048", kAll},
      {"text", CKA_URL, "CKA_URL", "https://ca.example/x.crt", false, "8",
       "https://ca.example/x.crt", kAll},
      {"byte string", CKA_CHECK_VALUE, "CKA_CHECK_VALUE", bytes({0xde, 0xad, 0x01}), false, "8",
       "de ad 01 ", kAll},
      {"long byte string", CKA_PUBLIC_KEY_INFO, "CKA_PUBLIC_KEY_INFO", counting(9), false, "8",
       dump_text(counting(9), 8) + "...", kAll},
      {"named curve", CKA_EC_PARAMS, "CKA_EC_PARAMS", kP256, false, "16",
       dump_text(kP256, 10) + "= P-256", kAll},
      {"named curve, cut", CKA_EC_PARAMS, "CKA_EC_PARAMS", kP256, false, "8",
       dump_text(kP256, 8) + "... = P-256", kAll},
      {"named curve, no byte shown", CKA_EC_PARAMS, "CKA_EC_PARAMS", kEd25519, false, "0",
       "... = Ed25519", kAll},
      {"curve by name", CKA_EC_PARAMS, "CKA_EC_PARAMS", kEdwardsByName, false, "16",
       dump_text(kEdwardsByName, 14) + "= \"edwards25519\"", kAll},
      {"curve name with a control byte", CKA_EC_PARAMS, "CKA_EC_PARAMS",
       bytes({0x13, 0x03, 'a', '\n', 'b'}), false, "16", "13 03 61 0a 62 ", kAll},
      {"unknown curve", CKA_EC_PARAMS, "CKA_EC_PARAMS", bytes({0x06, 0x03, 0x2b, 0x65, 0x72}),
       false, "8", "06 03 2b 65 72 ", kAll},
      {"curve with a byte more", CKA_EC_PARAMS, "CKA_EC_PARAMS", kEd25519 + bytes({0}), false, "8",
       "06 03 2b 65 70 00 ", kAll},
      {"curve cut short by its length", CKA_EC_PARAMS, "CKA_EC_PARAMS", kP256, false, "16",
       dump_text(kP256, 7), 7},
      {"point", CKA_EC_POINT, "CKA_EC_POINT", bytes({0x04, 0x41, 0x04}), false, "8", "04 41 04 ",
       kAll},
      {"mechanisms", CKA_ALLOWED_MECHANISMS, "CKA_ALLOWED_MECHANISMS", ulongs({0x1041, 0x1044}),
       false, "8", "CKM_ECDSA CKM_ECDSA_SHA256", kAll},
      {"no mechanisms", CKA_ALLOWED_MECHANISMS, "CKA_ALLOWED_MECHANISMS", "", false, "8", "", kAll},
      {"unnamed and vendor mechanisms", CKA_ALLOWED_MECHANISMS, "CKA_ALLOWED_MECHANISMS",
       ulongs({0x1e, 0x80000001}), false, "8", "CKM_UNKNOWN (0x1e) CKM_VENDOR_DEFINED (0x80000001)",
       kAll},
      {"mechanisms of a broken length", CKA_ALLOWED_MECHANISMS, "CKA_ALLOWED_MECHANISMS",
       ulong_value(0x1041) + "x", false, "8", "???", kAll},
      {"more mechanisms than the buffer holds", CKA_ALLOWED_MECHANISMS, "CKA_ALLOWED_MECHANISMS",
       many, false, "-1", many_shown + "...", kAll},
      {"empty template", CKA_WRAP_TEMPLATE, "CKA_WRAP_TEMPLATE", "", false, "8", "0 attributes",
       kAll},
      {"template of a broken length", CKA_DERIVE_TEMPLATE, "CKA_DERIVE_TEMPLATE", counting(5),
       false, "8", "???", kAll},
      {"ratchet key", CKA_X2RATCHET_RK, "CKA_X2RATCHET_RK", counting(32), false, "8", "***", kAll},
      {"ratchet public key: not known to be public", CKA_X2RATCHET_DHP, "CKA_X2RATCHET_DHP",
       counting(32), false, "8", "???", kAll},
      // 3.2's attributes.
      {"parameter set without a key type", CKA_PARAMETER_SET, "CKA_PARAMETER_SET", ulong_value(2),
       false, "8", "2", kAll},
      {"seed", CKA_SEED, "CKA_SEED", counting(64), false, "-1", "***", kAll},
      {"encapsulate", CKA_ENCAPSULATE, "CKA_ENCAPSULATE", bytes({1}), false, "8", "TRUE", kAll},
      {"trust", CKA_TRUST_SERVER_AUTH, "CKA_TRUST_SERVER_AUTH", ulong_value(1), false, "8",
       "CKT_TRUSTED", kAll},
      {"validation type", CKA_VALIDATION_TYPE, "CKA_VALIDATION_TYPE", ulong_value(2), false, "8",
       "CKV_TYPE_HARDWARE", kAll},
      {"validation authority", CKA_VALIDATION_AUTHORITY_TYPE, "CKA_VALIDATION_AUTHORITY_TYPE",
       ulong_value(2), false, "8", "CKV_AUTHORITY_TYPE_COMMON_CRITERIA", kAll},
      {"validation version", CKA_VALIDATION_VERSION, "CKA_VALIDATION_VERSION", bytes({3, 2}), false,
       "8", "3.2", kAll},
      {"validation version of 3 bytes", CKA_VALIDATION_VERSION, "CKA_VALIDATION_VERSION",
       bytes({3, 2, 0}), false, "8", "???", kAll},
      {"validation flag", CKA_VALIDATION_FLAG, "CKA_VALIDATION_FLAG", ulong_value(0x24), false, "8",
       "0x24", kAll},
      {"object validation flags", CKA_OBJECT_VALIDATION_FLAGS, "CKA_OBJECT_VALIDATION_FLAGS",
       ulong_value(0), false, "8", "0x0", kAll},
      {"validation text: control bytes escaped, UTF-8 kept", CKA_VALIDATION_MODULE_ID,
       "CKA_VALIDATION_MODULE_ID", "m\x1b[2J\n\xc3\xa9", false, "8", "m\\x1b[2J\\n\xc3\xa9", kAll},
      {"CRC-64 of the public value", CKA_PUBLIC_CRC64_VALUE, "CKA_PUBLIC_CRC64_VALUE", counting(8),
       false, "8", dump_text(counting(8), 8), kAll},
      {"KEM template", CKA_ENCAPSULATE_TEMPLATE, "CKA_ENCAPSULATE_TEMPLATE", "", false, "8",
       "0 attributes", kAll},
      {"KEM template as an array attribute", CKF_ARRAY_ATTRIBUTE | CKA_DECAPSULATE_TEMPLATE,
       "CKA_DECAPSULATE_TEMPLATE", "", false, "8", "0 attributes", kAll},
      // The vendors' attributes that sessions meet.
      {"NSS's trust", 0xce536358, "CKA_TRUST_SERVER_AUTH (vendor: NSS)", ulong_value(0xce534352),
       false, "8", "CKT_NSS_TRUSTED_DELEGATOR (vendor: NSS)", kAll},
      {"NSS's certificate hash", 0xce5363b4, "CKA_CERT_SHA1_HASH (vendor: NSS)", counting(20),
       false, "8", dump_text(counting(20), 8) + "...", kAll},
      {"OpenSC's non-repudiation", 0xcf534301, "CKA_OPENSC_NON_REPUDIATION (vendor: OpenSC)",
       bytes({1}), false, "8", "TRUE", kAll},
      {"a named vendor attribute of no known kind", 0xce534355, "CKA_NSS_PKCS8_SALT (vendor: NSS)",
       counting(4), false, "8", "???", kAll},
      {"unnamed type", 0x613, "CKA_UNKNOWN (0x613)", counting(4), false, "8", "???", kAll},
      {"vendor type", 0x80000180, "CKA_VENDOR_DEFINED (0x80000180)", counting(4), false, "8", "???",
       kAll},
  };
  return v;
}

TEST(CurrentTemplate, ValueRenderings) {
  for (const ValueCase &c : current_value_cases()) {
    SCOPED_TRACE(c.what);
    CK_ATTRIBUTE a = {c.type, c.null_value ? nullptr : const_cast<char *>(c.value.data()),
                      c.len == kAll ? c.value.size() : c.len};
    const std::string out =
        capture_log([&] { LOG_TEMPLATE(&a, 1, 1); }, c.maxdatasize, nullptr, "current");
    EXPECT_TEXT(out, line(0, c.name, a, c.expected.c_str()));
  }
}

// A template attribute's own attributes follow its line, four blanks further in, one level
// deep: a template inside it shows its count only.
TEST(CurrentTemplate, NestedTemplateLines) {
  alignas(8) unsigned char values[3 * sizeof(CK_ULONG)];
  const CK_ULONG secret_key = CKO_SECRET_KEY, aes = 0x1F;
  memcpy(values, &secret_key, kUlong);
  memcpy(values + kUlong, &aes, kUlong);
  CK_BBOOL yes = 1;
  const CK_ATTRIBUTE deeper[1] = {{CKA_CLASS, values, kUlong}};
  const CK_ATTRIBUTE inner[5] = {
      {CKA_CLASS, values, kUlong},
      {CKA_KEY_TYPE, values + kUlong, kUlong},
      {CKA_EXTRACTABLE, &yes, 1},
      {CKA_VALUE, no_access_page(), 16},
      {CKA_UNWRAP_TEMPLATE, const_cast<CK_ATTRIBUTE *>(deeper), sizeof deeper}};
  const CK_ATTRIBUTE outer[2] = {
      {CKA_WRAP_TEMPLATE, const_cast<CK_ATTRIBUTE *>(inner), sizeof inner}, {CKA_TOKEN, &yes, 1}};
  const std::string want = line(0, "CKA_WRAP_TEMPLATE", outer[0], "5 attributes") + "    " +
                           line(0, "CKA_CLASS", inner[0], "CKO_SECRET_KEY") + "    " +
                           line(1, "CKA_KEY_TYPE", inner[1], "CKK_AES") + "    " +
                           line(2, "CKA_EXTRACTABLE", inner[2], "TRUE") + "    " +
                           line(3, "CKA_VALUE", inner[3], "***") + "    " +
                           line(4, "CKA_UNWRAP_TEMPLATE", inner[4], "1 attribute") +
                           line(1, "CKA_TOKEN", outer[1], "TRUE");
  EXPECT_TEXT(capture_log([&] { LOG_TEMPLATE(outer, 2, 1); }, "8", nullptr, "current"), want);
  // Without values nothing of the template attribute is read.
  const CK_ATTRIBUTE unread = {CKA_WRAP_TEMPLATE, no_access_page(), 2 * sizeof(CK_ATTRIBUTE)};
  EXPECT_TEXT(capture_log([&] { LOG_TEMPLATE(&unread, 1, 0); }, "8", nullptr, "current"),
              line(0, "CKA_WRAP_TEMPLATE", unread, nullptr));
  // A null template value or a broken length has no lines of its own.
  const CK_ATTRIBUTE broken[2] = {{CKA_WRAP_TEMPLATE, nullptr, sizeof inner},
                                  {CKA_DERIVE_TEMPLATE, no_access_page(), sizeof inner + 1}};
  EXPECT_TEXT(capture_log([&] { LOG_TEMPLATE(broken, 2, 1); }, "8", nullptr, "current"),
              line(0, "CKA_WRAP_TEMPLATE", broken[0], "NULL") +
                  line(1, "CKA_DERIVE_TEMPLATE", broken[1], "???"));
  // A template the target filled: the rooms of its own attributes are known, not those of the
  // attributes inside a template value, whose lines then carry no values; an array longer than
  // its room is not read at all.
  const CK_ULONG rooms[2] = {sizeof inner, 1};
  std::string filled = line(0, "CKA_WRAP_TEMPLATE", outer[0], "5 attributes");
  for (unsigned i = 0; i < 5; ++i) {
    static const char *const kNames[] = {"CKA_CLASS", "CKA_KEY_TYPE", "CKA_EXTRACTABLE",
                                         "CKA_VALUE", "CKA_UNWRAP_TEMPLATE"};
    filled += "    " + line(i, kNames[i], inner[i], nullptr);
  }
  filled += line(1, "CKA_TOKEN", outer[1], "TRUE");
  EXPECT_TEXT(capture_log([&] { LOG_TEMPLATE(outer, 2, 1, rooms); }, "8", nullptr, "current"),
              filled);
  const CK_ULONG short_rooms[2] = {sizeof inner - 1, 1};
  EXPECT_TEXT(capture_log([&] { LOG_TEMPLATE(outer, 2, 1, short_rooms); }, "8", nullptr, "current"),
              line(0, "CKA_WRAP_TEMPLATE", outer[0], "5 attributes") +
                  line(1, "CKA_TOKEN", outer[1], "TRUE"));
  // The default vocabulary knows no template attributes.
  EXPECT_TEXT(capture_log([&] { LOG_TEMPLATE(outer, 1, 1); }),
              line(0, "CKA_UNKNOWN (0x40000211)", outer[0], "???"));
}

// CKA_PARAMETER_SET is named by the key type of its own template, wherever that stands in it
// and only where its value may be read; the values 1 to 12 mean something else under each.
TEST(CurrentTemplate, ParameterSetNamedByTheTemplatesKeyType) {
  struct Case {
    const char *what;
    CK_ULONG key_type;  // ~0UL: no CKA_KEY_TYPE in the template
    bool key_type_first;
    CK_ULONG key_type_room;
    CK_ULONG set;
    const char *shown;
  };
  const Case cases[] = {
      {"ML-KEM", CKK_ML_KEM, true, kUlong, 2, "CKP_ML_KEM_768"},
      {"ML-DSA, key type after it", CKK_ML_DSA, false, kUlong, 2, "CKP_ML_DSA_65"},
      {"SLH-DSA", CKK_SLH_DSA, true, kUlong, 2, "CKP_SLH_DSA_SHAKE_128S"},
      {"a set its key type does not name", CKK_ML_KEM, true, kUlong, 4, "CKP_UNKNOWN (0x4)"},
      {"XMSS: numbered sets", CKK_XMSS, true, kUlong, 2, "2"},
      {"no key type", ~0UL, true, kUlong, 2, "2"},
      {"a key type past the room the caller gave", CKK_ML_KEM, true, kUlong - 1, 2, "2"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    CK_ULONG key_type = c.key_type, set = c.set;
    std::vector<CK_ATTRIBUTE> t;
    const CK_ATTRIBUTE kt = {CKA_KEY_TYPE, &key_type, kUlong};
    const CK_ATTRIBUTE ps = {CKA_PARAMETER_SET, &set, kUlong};
    if (c.key_type != ~0UL && c.key_type_first) t.push_back(kt);
    t.push_back(ps);
    if (c.key_type != ~0UL && !c.key_type_first) t.push_back(kt);
    std::vector<CK_ULONG> rooms;
    for (const CK_ATTRIBUTE &a : t)
      rooms.push_back(a.type == CKA_KEY_TYPE ? c.key_type_room : kUlong);
    const std::string out = capture_log([&] { LOG_TEMPLATE(t.data(), t.size(), 1, rooms.data()); },
                                        "8", nullptr, "current");
    const size_t at = out.find("type=CKA_PARAMETER_SET");
    ASSERT_NE(at, std::string::npos) << out;
    const std::string tail = " (" + std::string(c.shown) + ")\n";
    EXPECT_EQ(out.compare(out.find('\n', at) + 1 - tail.size(), tail.size(), tail), 0) << out;
  }
  // A nested template has its own key type.
  CK_ULONG ml_kem = CKK_ML_KEM, ml_dsa = CKK_ML_DSA, one = 1;
  CK_ATTRIBUTE inner[] = {{CKA_KEY_TYPE, &ml_kem, kUlong}, {CKA_PARAMETER_SET, &one, kUlong}};
  CK_ATTRIBUTE outer[] = {{CKA_KEY_TYPE, &ml_dsa, kUlong},
                          {CKA_DECAPSULATE_TEMPLATE, inner, sizeof inner},
                          {CKA_PARAMETER_SET, &one, kUlong}};
  const std::string out = capture_log([&] { LOG_TEMPLATE(outer, 3, 1); }, "8", nullptr, "current");
  EXPECT_NE(out.find("(CKP_ML_KEM_512)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("(CKP_ML_DSA_44)\n"), std::string::npos) << out;
}

TEST(CurrentTemplate, KeyMaterialAndTypesNotKnownPublicAreNeverRead) {
  const CK_ATTRIBUTE_TYPE masked[] = {
      CKA_VALUE,         CKA_PRIVATE_EXPONENT, CKA_PRIME_1,        CKA_PRIME_2,
      CKA_EXPONENT_1,    CKA_EXPONENT_2,       CKA_COEFFICIENT,    CKA_X2RATCHET_BAG,
      CKA_X2RATCHET_CKR, CKA_X2RATCHET_CKS,    CKA_X2RATCHET_DHS,  CKA_X2RATCHET_HKR,
      CKA_X2RATCHET_HKS, CKA_X2RATCHET_NHKR,   CKA_X2RATCHET_NHKS, CKA_X2RATCHET_RK,
      CKA_SEED};
  const CK_ATTRIBUTE_TYPE unread[] = {CKA_X2RATCHET_DHP, CKA_X2RATCHET_DHR, 0x613, 0x40000214,
                                      0x80000011};
  std::vector<CK_ATTRIBUTE> t;
  for (CK_ATTRIBUTE_TYPE type : masked) t.push_back({type, no_access_page(), page_size()});
  for (CK_ATTRIBUTE_TYPE type : unread) t.push_back({type, no_access_page(), page_size()});
  const std::string out =
      capture_log([&] { LOG_TEMPLATE(t.data(), t.size(), 1); }, "-1", nullptr, "current");
  size_t stars = 0, unknown = 0;
  for (size_t at = 0; (at = out.find(" (***)\n", at)) != std::string::npos; ++at) ++stars;
  for (size_t at = 0; (at = out.find(" (\?\?\?)\n", at)) != std::string::npos; ++at) ++unknown;
  EXPECT_EQ(stars, sizeof masked / sizeof masked[0]) << out;
  EXPECT_EQ(unknown, sizeof unread / sizeof unread[0]) << out;
}

// Every type that today's vocabulary names has a rendering but the two ratchet public keys,
// and no unnamed type has one.
TEST(CurrentTemplate, RenderingsExactlyForNamedTypes) {
  alignas(8) unsigned char value[sizeof(CK_ATTRIBUTE)] = {1};
  std::vector<CK_ATTRIBUTE_TYPE> types;
  for (CK_ATTRIBUTE_TYPE t = 0; t < 0x700; ++t) types.push_back(t);
  for (CK_ATTRIBUTE_TYPE t = 0x40000200; t < 0x40000700; ++t) types.push_back(t);
  for (CK_ATTRIBUTE_TYPE t : {0x80000000UL, 0x80000180UL, 0xFFFFFFFFUL, ~0UL}) types.push_back(t);
  int rendered = 0;
  capture_log(
      [&] {
        for (CK_ATTRIBUTE_TYPE t : types) {
          SCOPED_TRACE(t);
          const std::string name = CKA_String(t);
          const bool named = name.rfind("CKA_UNKNOWN", 0) != 0 &&
                             name.rfind("CKA_VENDOR_DEFINED", 0) != 0 &&
                             name != "CKA_X2RATCHET_DHP" && name != "CKA_X2RATCHET_DHR";
          bool renders = false;
          for (CK_ULONG len : {CK_ULONG{0}, CK_ULONG{1}, CK_ULONG{2}, CK_ULONG{kUlong}}) {
            const CK_ATTRIBUTE a = {t, value, len};
            renders = renders || strcmp(CKA_Value_String(&a), "???") != 0;
          }
          EXPECT_EQ(renders, named) << name;
          rendered += renders;
        }
      },
      "8", nullptr, "current");
  EXPECT_EQ(rendered, 157);
}

// Values of today's kinds that the target filled are read only within the room the caller
// offered: a list cut there, a curve not named from part of its parameters.
TEST(CurrentTemplate, FilledValuesStayWithinTheirRooms) {
  // Each value ends where an inaccessible page begins.
  unsigned char *mechanisms = before_guard(kUlong);
  const CK_ULONG ecdsa = 0x1041;
  memcpy(mechanisms, &ecdsa, kUlong);
  unsigned char *params = before_guard(5);
  memcpy(params, kP256.data(), 5);
  const CK_ATTRIBUTE t[2] = {{CKA_ALLOWED_MECHANISMS, mechanisms, 3 * kUlong},
                             {CKA_EC_PARAMS, params, kP256.size()}};
  const CK_ULONG rooms[2] = {kUlong, 5};
  EXPECT_TEXT(capture_log([&] { LOG_TEMPLATE(t, 2, 1, rooms); }, "16", nullptr, "current"),
              line(0, "CKA_ALLOWED_MECHANISMS", t[0], "CKM_ECDSA...") +
                  line(1, "CKA_EC_PARAMS", t[1], (dump_text(kP256, 5) + "...").c_str()));
}

}  // namespace
