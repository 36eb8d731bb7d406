// Constant names and the scalar formatters.
#include "text/names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "render/flags.h"
#include "text/flags.h"
#include "text/names_current.h"
#include "text/names_v210.h"
#include "text/vocabulary.h"

namespace {

constexpr bool kWide = sizeof(CK_ULONG) > 4;

struct LookupCase {
  const char *(*lookup)(CK_ULONG);
  CK_ULONG value;
  const char *text;
};

TEST(Names, LookupsNameTheirRowsAndFallBackToPrefixAndHex) {
  std::vector<LookupCase> cases = {
      {CKR_String, 0x0, "CKR_OK"},
      {CKR_String, 0x54, "CKR_FUNCTION_NOT_SUPPORTED"},
      {CKR_String, 0x52, "CKR_FUNCTION_PARALLEL"},
      {CKR_String, 0x1A1, "CKR_MUTEX_NOT_LOCKED"},
      {CKR_String, 0x4, "CKR_UNKNOWN (0x4)"},
      {CKR_String, 0x80000000, "CKR_VENDOR_DEFINED (0x80000000)"},
      // Bit 31 over a named value is still the vendor's own.
      {CKR_String, 0x80000054, "CKR_VENDOR_DEFINED (0x80000054)"},
      {CKA_String, 0x180, "CKA_UNKNOWN (0x180)"},
      {CKA_String, 0x302, "CKA_HAS_RESET"},
      {CKO_String, 0x5, "CKO_HW_FEATURE"},
      {CKO_String, 0x80000001, "CKO_VENDOR_DEFINED (0x80000001)"},
      {CKK_String, 0x3, "CKK_UNKNOWN (0x3)"},
      {CKK_String, 0x18, "CKK_CAST5"},
      {CKC_String, 0x1, "CKC_X_509_ATTR_CERT"},
      {CKC_String, 0x2, "CKC_UNKNOWN (0x2)"},
      {CKM_String, 0x1050, "CKM_MAYFLY_KEY_PAIR_GEN"},
      {CKM_String, 0x1070, "CKM_FASTHASH"},
      {CKM_String, 0x361, "CKM_UNKNOWN (0x361)"},
      {CKM_String, 0xFFFFFFFF, "CKM_VENDOR_DEFINED (0xffffffff)"},
      {CKS_String, 0x4, "CKS_RW_SO_FUNCTIONS"},
      {CKS_String, 0x5, "CKS_UNKNOWN (0x5)"},
      {CKU_String, 0x1, "CKU_USER"},
      {CKU_String, 0x2, "CKU_UNKNOWN (0x2)"},
      // The end row carries 0, and must never match it.
      {CKH_String, 0x0, "CKH_UNKNOWN (0x0)"},
      {CKH_String, 0x2, "CKH_CLOCK"},
  };
  if (kWide) {
    // The bits above 31 are part of the value: no row matches, and they all show.
    cases.push_back(
        {CKR_String, static_cast<CK_ULONG>(0x100000000ULL), "CKR_UNKNOWN (0x100000000)"});
    cases.push_back({CKM_String, static_cast<CK_ULONG>(0xFFFFFFFF80000000ULL),
                     "CKM_VENDOR_DEFINED (0xffffffff80000000)"});
    cases.push_back({CKA_String, static_cast<CK_ULONG>(0x7FFFFFFF00000000ULL),
                     "CKA_UNKNOWN (0x7fffffff00000000)"});
  }
  for (const LookupCase &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_STREQ(c.lookup(c.value), c.text);
  }
}

TEST(Names, FailedLookupsShareOneBufferPerThread) {
  const char *first = CKR_String(0x4);
  EXPECT_STREQ(first, "CKR_UNKNOWN (0x4)");
  const char *second = CKM_String(0x999);
  EXPECT_STREQ(first, "CKM_UNKNOWN (0x999)");
  EXPECT_STREQ(second, "CKM_UNKNOWN (0x999)");
  // A lookup that finds its row returns the constant and leaves the buffer alone.
  const char *hit = CKR_String(0x0);
  EXPECT_NE(hit, second);
  EXPECT_STREQ(second, "CKM_UNKNOWN (0x999)");
  EXPECT_EQ(CKR_String(0x0), hit);
}

TEST(Names, ResultBuffersBelongToTheCallingThread) {
  const char *name = CKR_String(0x4);
  const CK_VERSION v21 = {2, 1};
  const char *version = versionstr(&v21);
  const char *count = unavail(7);
  std::thread other([] {
    const CK_VERSION v310 = {3, 100};
    EXPECT_STREQ(CKM_String(0x999), "CKM_UNKNOWN (0x999)");
    EXPECT_STREQ(versionstr(&v310), "3.10");
    EXPECT_STREQ(unavail(123456), "123456");
  });
  other.join();
  EXPECT_STREQ(name, "CKR_UNKNOWN (0x4)");
  EXPECT_STREQ(version, "2.01");
  EXPECT_STREQ(count, "7");
}

TEST(Names, VersionReadsMinorAsHundredths) {
  const struct {
    CK_BYTE major, minor;
    const char *text;
  } cases[] = {
      {2, 1, "2.01"},   {2, 10, "2.1"},   {2, 11, "2.11"},   {2, 0, "2.0"},         {1, 5, "1.05"},
      {3, 100, "3.10"}, {10, 1, "10.01"}, {2, 255, "2.255"}, {255, 255, "255.255"}, {0, 0, "0.0"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    const CK_VERSION version = {c.major, c.minor};
    EXPECT_STREQ(versionstr(&version), c.text);
  }
}

TEST(Names, CountsReadSignedAndNameTheirSpecialValues) {
  struct CountCase {
    const char *(*format)(CK_ULONG);
    CK_ULONG count;
    const char *text;
  };
  std::vector<CountCase> cases = {
      {unavail, 0, "0"},
      {unavail, 16, "16"},
      {unavail, CK_UNAVAILABLE_INFORMATION, "CK_UNAVAILABLE_INFORMATION"},
      {unavail, 0x7FFFFFFF, "2147483647"},
      {unavail, 0x80000000, "-2147483648"},
      {unavail, CK_UNAVAILABLE_INFORMATION - 1, "-2"},
      {unavail, 0xFFFFFFFE, "-2"},
      // Only all ones at full width is the unavailable marker.
      {unavail, 0xFFFFFFFF, kWide ? "-1" : "CK_UNAVAILABLE_INFORMATION"},
      {infavail, 0, "CK_EFFECTIVELY_INFINITE"},
      {infavail, CK_UNAVAILABLE_INFORMATION, "CK_UNAVAILABLE_INFORMATION"},
      {infavail, 16, "16"},
      {infavail, 0x80000000, "-2147483648"},
  };
  if (kWide) {
    cases.push_back({unavail, static_cast<CK_ULONG>(0x100000000ULL), "4294967296"});
    // The longest reading there is.
    cases.push_back(
        {unavail, static_cast<CK_ULONG>(0x8000000000000000ULL), "-9223372036854775808"});
    cases.push_back(
        {infavail, static_cast<CK_ULONG>(0x7FFFFFFFFFFFFFFFULL), "9223372036854775807"});
  }
  for (const CountCase &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_STREQ(c.format(c.count), c.text);
  }
}

// The values the installed p11-kit header gives each name (NSS's header for a name p11-kit no
// longer carries), so that a wrong number in our tables fails here and not in a user's log.
std::map<std::string, unsigned long long> header_values(
    const char *path, std::map<std::string, unsigned long long> values = {}) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const size_t hash = line.find_first_not_of(" \t");
    if (hash == std::string::npos || line[hash] != '#') continue;
    char name[128];
    char expr[256] = "";
    // The blank in "# define" also matches no blank at all.
    if (std::sscanf(line.c_str() + hash, "# define %127s %255[^\n]", name, expr) != 2) continue;
    if (std::strncmp(name, "CK", 2) != 0 && std::strncmp(name, "NSSCK_", 6) != 0) continue;
    // Forms met: (0x320UL), (1UL << 9), ((unsigned long) (1UL << 31)), a comment after.
    std::string e(expr);
    e = e.substr(0, e.find("/*"));
    std::string bare;
    for (size_t i = 0; i < e.size(); i++) {
      if (e.compare(i, 13, "unsigned long") == 0) {
        i += 12;
        continue;
      }
      if (e[i] != '(' && e[i] != ')' && e[i] != ' ' && e[i] != '\t') bare += e[i];
    }
    // NSS builds its values from a base: "CKO_NSS+3", "CKO_VENDOR_DEFINED|NSSCK_VENDOR_NSS".
    const size_t op = bare.find_first_of("+|");
    if (op != std::string::npos && op > 0 && bare.find("<<") == std::string::npos) {
      auto operand = [&](const std::string &t, unsigned long long *out) {
        const auto known = values.find(t);
        if (known != values.end()) return *out = known->second, true;
        char *end = nullptr;
        *out = std::strtoull(t.c_str(), &end, 0);
        while (*end == 'U' || *end == 'u' || *end == 'L' || *end == 'l') end++;
        return end != t.c_str() && *end == '\0';
      };
      unsigned long long a, b;
      if (operand(bare.substr(0, op), &a) && operand(bare.substr(op + 1), &b))
        values[name] = bare[op] == '+' ? a + b : a | b;
      continue;
    }
    const char *p = bare.c_str();
    char *rest = nullptr;
    unsigned long long v = std::strtoull(p, &rest, 0);
    if (rest == p) {
      const auto alias = values.find(bare);
      if (alias != values.end()) values[name] = alias->second;
      continue;
    }
    while (*rest == 'U' || *rest == 'u' || *rest == 'L' || *rest == 'l') rest++;
    if (std::strncmp(rest, "<<", 2) == 0) {
      const char *shift = rest + 2;
      v <<= std::strtoull(shift, &rest, 0);
      while (*rest == 'U' || *rest == 'u' || *rest == 'L' || *rest == 'l') rest++;
    }
    if (*rest == '\0') values[name] = v;
  }
  return values;
}

TEST(Names, EveryRowHasTheStandardsNumberAndIsFoundByItsLookup) {
  const char *const p11kit = "/usr/include/p11-kit-1/p11-kit/pkcs11.h";
  const char *const nss = "/usr/include/nss/pkcs11t.h";
  std::map<std::string, unsigned long long> standard = header_values(p11kit);
  if (standard.size() < 500) GTEST_SKIP() << "no usable " << p11kit;
  for (const auto &entry : header_values(nss)) standard.insert(entry);  // p11-kit's value wins
  // Names of the early versions that neither header carries any more.
  const std::map<std::string, unsigned long long> early = {
      {"CKR_FUNCTION_PARALLEL", 0x52},
      {"CKR_SESSION_EXCLUSIVE_EXISTS", 0xB2},
      {"CKR_INSERTION_CALLBACK_NOT_SUPPORTED", 0x141},
      {"CKM_MAYFLY_KEY_PAIR_GEN", 0x1050},
      {"CKM_MAYFLY_KEY_DERIVE", 0x1051},
      {"CKF_EXCLUSIVE_SESSION", 0x1},
      {"CKF_INSERTION_CALLBACK", 0x8},
      {"CKF_EXCLUSIVE_EXISTS", 0x10},
      {"CKF_SUPPORTS_PARALLEL", 0x80},
  };
  for (const auto &entry : early) standard[entry.first] = entry.second;

  const struct {
    const NameTable &table;
    const char *(*lookup)(CK_ULONG);
    size_t rows;
  } tables[] = {
      {ckr_v210, CKR_String, 86},        {cka_v210, CKA_String, 52},
      {cko_v210, CKO_String, 6},         {ckk_v210, CKK_String, 18},
      {ckc_v210, CKC_String, 2},         {ckm_v210, CKM_String, 142},
      {cks_v210, CKS_String, 5},         {cku_v210, CKU_String, 2},
      {ckh_v210, CKH_String, 2},         {sessionflags, nullptr, 4},
      {slotinfoflags, nullptr, 3},       {tokeninfoflags, nullptr, 20},
      {mechanisminfoflags, nullptr, 14}, {sloteventflags, nullptr, 1},
  };
  for (const auto &t : tables) {
    size_t rows = 0;
    for (const valuename *row = t.table.rows; row != t.table.rows + t.table.count; row++, rows++) {
      SCOPED_TRACE(row->name);
      const auto known = standard.find(row->name);
      ASSERT_NE(known, standard.end()) << "not a name of the standard";
      EXPECT_EQ(row->value, known->second)
          << std::hex << "table 0x" << row->value << ", standard 0x" << known->second;
      if (t.lookup != nullptr) {
        EXPECT_STREQ(t.lookup(static_cast<CK_ULONG>(known->second)), row->name);
      }
    }
    EXPECT_EQ(rows, t.rows);
  }
}

}  // namespace

// ---- Today's vocabulary: the same lookups after vocabulary_choose(true).

namespace {

// Restores the default vocabulary when a test ends, whatever it asserted.
struct CurrentNames {
  CurrentNames() { vocabulary_choose(true); }
  ~CurrentNames() { vocabulary_choose(false); }
};

TEST(CurrentNames, LookupsGiveTodaysNameOfEachValue) {
  const CurrentNames current;
  std::vector<LookupCase> cases = {
      {CKR_String, 0x0, "CKR_OK"},
      {CKR_String, 0x1B0, "CKR_NEW_PIN_MODE"},
      {CKR_String, 0x203, "CKR_KEY_EXHAUSTED"},
      // Names of the early versions stay where no later version gives the value a name.
      {CKR_String, 0x52, "CKR_FUNCTION_PARALLEL"},
      {CKR_String, 0x4, "CKR_UNKNOWN (0x4)"},
      {CKR_String, 0x80000000, "CKR_VENDOR_DEFINED (0x80000000)"},
      {CKA_String, 0x0, "CKA_CLASS"},
      {CKA_String, 0x180, "CKA_EC_PARAMS"},      // not the deprecated CKA_ECDSA_PARAMS
      {CKA_String, 0x134, "CKA_SUBPRIME_BITS"},  // not the other spelling
      {CKA_String, 0x40000211, "CKA_WRAP_TEMPLATE"},
      {CKA_String, 0x40000600, "CKA_ALLOWED_MECHANISMS"},
      {CKA_String, 0x40000214, "CKA_UNKNOWN (0x40000214)"},
      {CKA_String, 0x80000002, "CKA_VENDOR_DEFINED (0x80000002)"},
      // The vendors' values that sessions meet, marked as theirs.
      {CKO_String, 0xce534353, "CKO_NSS_TRUST (vendor: NSS)"},
      {CKA_String, 0xce5363b4, "CKA_CERT_SHA1_HASH (vendor: NSS)"},
      {CKA_String, 0xce536358, "CKA_TRUST_SERVER_AUTH (vendor: NSS)"},
      {CKA_String, 0xcf534301, "CKA_OPENSC_NON_REPUDIATION (vendor: OpenSC)"},
      {CKM_String, 0xce534351, "CKM_NSS_AES_KEY_WRAP (vendor: NSS)"},
      {CKO_String, 0x9, "CKO_PROFILE"},
      {CKK_String, 0x3, "CKK_EC"},
      {CKK_String, 0x18, "CKK_CAST128"},
      {CKK_String, 0x40, "CKK_EC_EDWARDS"},
      {CKC_String, 0x2, "CKC_WTLS"},
      {CKM_String, 0x0, "CKM_RSA_PKCS_KEY_PAIR_GEN"},  // the first row
      {CKM_String, 0x40, "CKM_SHA256_RSA_PKCS"},
      {CKM_String, 0x1040, "CKM_EC_KEY_PAIR_GEN"},
      {CKM_String, 0x1050, "CKM_ECDH1_DERIVE"},
      {CKM_String, 0x1051, "CKM_ECDH1_COFACTOR_DERIVE"},
      {CKM_String, 0x1057, "CKM_EDDSA"},
      {CKM_String, 0x1087, "CKM_AES_GCM"},
      {CKM_String, 0x320, "CKM_CAST128_KEY_GEN"},
      {CKM_String, 0x397, "CKM_SHA3_256_KEY_DERIVATION"},
      {CKM_String, 0x2003, "CKM_DSA_PROBABILISTIC_PARAMETER_GEN"},
      {CKM_String, 0x4033, "CKM_HSS"},
      {CKM_String, 0x403a, "CKM_PUB_KEY_FROM_PRIV_KEY"},  // the last row
      {CKM_String, 0x403b, "CKM_UNKNOWN (0x403b)"},       // above it
      {CKM_String, 0x22, "CKM_UNKNOWN (0x22)"},           // between two rows
      // The names of 3.2.
      {CKM_String, 0x17, "CKM_ML_KEM"},
      {CKM_String, 0x2e, "CKM_SLH_DSA"},
      {CKK_String, 0x4a, "CKK_ML_DSA"},
      {CKO_String, 0xb, "CKO_TRUST"},
      {CKR_String, 0x204, "CKR_PENDING"},
      {CKA_String, 0x637, "CKA_SEED"},
      // The KEM templates under both values they are published with.
      {CKA_String, 0x62a, "CKA_ENCAPSULATE_TEMPLATE"},
      {CKA_String, 0x4000062b, "CKA_DECAPSULATE_TEMPLATE"},
      // Values that 3.2 gives a second meaning keep their first in these lookups.
      {CKS_String, 0x1, "CKS_RO_USER_FUNCTIONS"},
      {CKH_String, 0x1, "CKH_MONOTONIC_COUNTER"},
      {CKM_String, 0x80001050, "CKM_VENDOR_DEFINED (0x80001050)"},
      {CKS_String, 0x4, "CKS_RW_SO_FUNCTIONS"},
      {CKU_String, 0x2, "CKU_CONTEXT_SPECIFIC"},
      {CKH_String, 0x0, "CKH_UNKNOWN (0x0)"},  // below the first row
      {CKH_String, 0x3, "CKH_USER_INTERFACE"},
  };
  if (kWide) {
    // A value that matches a row in its low 32 bits only is no match.
    cases.push_back(
        {CKM_String, static_cast<CK_ULONG>(0x100001087ULL), "CKM_UNKNOWN (0x100001087)"});
    cases.push_back({CKR_String, static_cast<CK_ULONG>(0xFFFFFFFF00000000ULL),
                     "CKR_UNKNOWN (0xffffffff00000000)"});
  }
  for (const LookupCase &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_STREQ(c.lookup(c.value), c.text);
  }
}

TEST(CurrentNames, VersionReadsBothNumbersAsTheyStand) {
  const CurrentNames current;
  const struct {
    CK_BYTE major, minor;
    const char *text;
  } cases[] = {
      {2, 40, "2.40"}, {3, 1, "3.1"}, {3, 0, "3.0"}, {2, 10, "2.10"},
      {2, 1, "2.1"},   {2, 6, "2.6"}, {0, 0, "0.0"}, {255, 255, "255.255"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    const CK_VERSION version = {c.major, c.minor};
    EXPECT_STREQ(versionstr(&version), c.text);
  }
}

// C_GetSessionValidationFlags' type: a number in the default log, its name with current.
TEST(CurrentNames, ValidationTypeByNameWithCurrentOnly) {
  EXPECT_STREQ(validation_type_text(1), "1");
  EXPECT_STREQ(validation_type_text(static_cast<CK_ULONG>(-2)), "-2");
  const CurrentNames current;
  EXPECT_STREQ(validation_type_text(1), "CKS_LAST_VALIDATION_OK");
  EXPECT_STREQ(validation_type_text(2), "CKS_UNKNOWN (0x2)");
}

// A value of 3.2 that an older table already names is named by the table of its own type.
TEST(CurrentNames, SharedValuesAreNamedByTheirType) {
  const struct {
    const NameTable &table;
    CK_ULONG value;
    const char *text;
  } cases[] = {
      {ckp_ml_kem_table, 1, "CKP_ML_KEM_512"},
      {ckp_ml_kem_table, 3, "CKP_ML_KEM_1024"},
      {ckp_ml_dsa_table, 1, "CKP_ML_DSA_44"},
      {ckp_slh_dsa_table, 1, "CKP_SLH_DSA_SHA2_128S"},
      {ckp_slh_dsa_table, 0xc, "CKP_SLH_DSA_SHAKE_256F"},
      {ckp_profile_table, 1, "CKP_BASELINE_PROVIDER"},
      {ckp_pbkdf2_prf_table, 1, "CKP_PKCS5_PBKD2_HMAC_SHA1"},
      {ckh_hedge_table, 0, "CKH_HEDGE_PREFERRED"},
      {ckh_hedge_table, 2, "CKH_DETERMINISTIC_REQUIRED"},
      {ckh_table, 2, "CKH_CLOCK"},
      {cks_validation_table, 1, "CKS_LAST_VALIDATION_OK"},
      {ckt_table, 0, "CKT_TRUST_UNKNOWN"},
      {ckt_table, 4, "CKT_TRUST_MUST_VERIFY_TRUST"},
      {ckv_type_table, 1, "CKV_TYPE_SOFTWARE"},
      {ckv_authority_table, 1, "CKV_AUTHORITY_TYPE_NIST_CMVP"},
      {ckg_generator_table, 3, "CKG_GENERATE_RANDOM"},
      {ckp_ml_kem_table, 4, "CKP_UNKNOWN (0x4)"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_STREQ(name_in(c.value, c.table), c.text);
  }
}

struct TsvRow {
  std::string name;
  unsigned long long value;
  bool deprecated;
  std::string alias;
  std::string section;
};

std::vector<TsvRow> constants_table() {
  std::vector<TsvRow> rows;
  for (const char *path : {OMBREL_CONSTANTS_TSV, OMBREL_CONSTANTS_32_TSV}) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#' || line.rfind("prefix\t", 0) == 0) continue;
      std::vector<std::string> f;
      for (size_t at = 0;;) {
        const size_t tab = line.find('\t', at);
        f.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
        if (tab == std::string::npos) break;
        at = tab + 1;
      }
      if (f.size() < 7) continue;
      rows.push_back({f[1], std::strtoull(f[2].c_str(), nullptr, 16), f[4] == "yes", f[5], f[6]});
    }
  }
  return rows;
}

// Every name of the nine kinds in the constants table is found: its value gives that name or
// another name of the same value that is neither deprecated nor a second spelling.
TEST(CurrentNames, EveryConstantOfTheNineKindsHasAName) {
  const CurrentNames current;
  const std::vector<TsvRow> rows = constants_table();
  ASSERT_GT(rows.size(), 900u) << "cannot read " OMBREL_CONSTANTS_TSV;
  std::map<std::string, const TsvRow *> by_name;
  for (const TsvRow &r : rows) by_name[r.name] = &r;
  const struct {
    const char *prefix;
    const char *(*lookup)(CK_ULONG);
  } kinds[] = {{"CKR_", CKR_String}, {"CKA_", CKA_String}, {"CKO_", CKO_String},
               {"CKK_", CKK_String}, {"CKC_", CKC_String}, {"CKM_", CKM_String},
               {"CKS_", CKS_String}, {"CKU_", CKU_String}, {"CKH_", CKH_String}};
  size_t checked = 0;
  for (const TsvRow &r : rows) {
    for (const auto &k : kinds) {
      if (r.name.rfind(k.prefix, 0) != 0 || (r.value & 0x80000000) != 0) continue;
      // 3.2's hedge types and validation flag type have tables of their own.
      if (r.section.rfind("CK_HEDGE_TYPE", 0) == 0 ||
          r.section.rfind("CK_SESSION_VALIDATION_FLAGS_TYPE", 0) == 0)
        continue;
      SCOPED_TRACE(r.name);
      const std::string got = k.lookup(static_cast<CK_ULONG>(r.value));
      const auto found = by_name.find(got);
      ASSERT_NE(found, by_name.end()) << got;
      EXPECT_EQ(found->second->value, r.value) << got;
      EXPECT_EQ(found->second->alias, "") << got;
      if (!r.deprecated) {
        EXPECT_FALSE(found->second->deprecated) << got;
      }
      ++checked;
    }
  }
  EXPECT_GT(checked, 750u);
}

// The vendors' rows: name and value.
std::vector<std::pair<std::string, unsigned long long>> vendor_table() {
  std::vector<std::pair<std::string, unsigned long long>> rows;
  std::ifstream in(OMBREL_VENDOR_TSV);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#' || line.rfind("prefix\t", 0) == 0) continue;
    const size_t a = line.find('\t'), b = line.find('\t', a + 1), c = line.find('\t', b + 1);
    rows.push_back({line.substr(a + 1, b - a - 1),
                    std::strtoull(line.substr(b + 1, c - b - 1).c_str(), nullptr, 16)});
  }
  return rows;
}

// NSS's rows have the numbers of its installed header, and every vendor row is found by its
// lookup with the vendor's mark.
TEST(CurrentNames, VendorRowsHaveTheirHeadersNumbers) {
  const std::map<std::string, unsigned long long> nss =
      header_values("/usr/include/nss/pkcs11n.h", header_values("/usr/include/nss/pkcs11t.h"));
  const std::vector<std::pair<std::string, unsigned long long>> rows = vendor_table();
  ASSERT_GT(rows.size(), 100u) << "cannot read " OMBREL_VENDOR_TSV;
  size_t from_header = 0;
  const CurrentNames current;
  for (const auto &r : rows) {
    SCOPED_TRACE(r.first);
    const auto n = nss.find(r.first);
    if (n != nss.end() && r.first.rfind("CKA_OPENSC_", 0) != 0) {
      EXPECT_EQ(n->second, r.second);
      ++from_header;
    }
    const char *(*lookup)(CK_ULONG) = r.first.rfind("CKO_", 0) == 0   ? CKO_String
                                      : r.first.rfind("CKM_", 0) == 0 ? CKM_String
                                      : r.first.rfind("CKA_", 0) == 0 ? CKA_String
                                                                      : nullptr;
    const std::string marked =
        r.first + (r.first.rfind("CKA_OPENSC_", 0) == 0 ? " (vendor: OpenSC)" : " (vendor: NSS)");
    if (lookup != nullptr)
      EXPECT_EQ(lookup(static_cast<CK_ULONG>(r.second)), marked);
    else
      EXPECT_EQ(name_in(static_cast<CK_ULONG>(r.second), ckt_nss_table), marked);
  }
  if (nss.size() < 500) GTEST_SKIP() << "no usable NSS headers";
  EXPECT_GT(from_header, 100u);
}

// The constants table agrees with the installed headers wherever they have the name, and each
// row of today's tables and flag tables has the table's value (the 3.1 names are in neither
// header yet).
TEST(CurrentNames, EveryRowHasThePublishedNumber) {
  const std::map<std::string, unsigned long long> p11kit =
      header_values("/usr/include/p11-kit-1/p11-kit/pkcs11.h");
  const std::map<std::string, unsigned long long> nss = header_values("/usr/include/nss/pkcs11t.h");
  if (p11kit.size() < 500 || nss.size() < 500) GTEST_SKIP() << "no usable headers";
  // p11-kit 0.24 numbers these five 0x1c0 to 0x1c4; the standard and NSS have 0x1b5 to 0x1b9.
  const std::vector<std::string> p11kit_slips = {
      "CKR_EXCEEDED_MAX_ITERATIONS", "CKR_FIPS_SELF_TEST_FAILED", "CKR_LIBRARY_LOAD_FAILED",
      "CKR_PIN_TOO_WEAK", "CKR_PUBLIC_KEY_INVALID"};
  size_t from_headers = 0;
  std::map<std::string, unsigned long long> tsv;
  for (const TsvRow &r : constants_table()) {
    tsv[r.name] = r.value;
    if (r.value > 0xFFFFFFFFULL) continue;
    SCOPED_TRACE(r.name);
    const auto n = nss.find(r.name);
    const auto k = p11kit.find(r.name);
    if (n != nss.end()) {
      EXPECT_EQ(n->second, r.value);
      ++from_headers;
    } else if (k != p11kit.end() &&
               std::find(p11kit_slips.begin(), p11kit_slips.end(), r.name) == p11kit_slips.end()) {
      EXPECT_EQ(k->second, r.value);
      ++from_headers;
    }
  }
  EXPECT_GT(from_headers, 700u);
  const std::map<std::string, unsigned long long> early = {
      {"CKR_FUNCTION_PARALLEL", 0x52},
      {"CKR_SESSION_EXCLUSIVE_EXISTS", 0xB2},
      {"CKR_INSERTION_CALLBACK_NOT_SUPPORTED", 0x141},
      {"CKF_EXCLUSIVE_SESSION", 0x1},
      {"CKF_INSERTION_CALLBACK", 0x8},
      {"CKF_EXCLUSIVE_EXISTS", 0x10},
      {"CKF_SUPPORTS_PARALLEL", 0x80},
  };
  const NameTable *tables[] = {&ckr_table,
                               &cka_table,
                               &cko_table,
                               &ckk_table,
                               &ckc_table,
                               &ckm_table,
                               &cks_table,
                               &cku_table,
                               &ckh_table,
                               &ckd_table,
                               &ckg_mgf_table,
                               &ckz_table,
                               &ckp_profile_table,
                               &certificate_category_table,
                               &security_domain_table,
                               &otp_format_table,
                               &otp_requirement_table,
                               &ckp_pbkdf2_prf_table,
                               &ckz_salt_table,
                               &ckg_generator_table,
                               &ckp_ml_kem_table,
                               &ckp_ml_dsa_table,
                               &ckp_slh_dsa_table,
                               &ckh_hedge_table,
                               &cks_validation_table,
                               &ckt_table,
                               &ckv_type_table,
                               &ckv_authority_table,
                               &ckt_nss_table};
  std::map<std::string, unsigned long long> vendors;
  for (const auto &v : vendor_table()) vendors[v.first] = v.second;
  auto check = [&](const valuename &row) {
    SCOPED_TRACE(row.name);
    std::string name = row.name;
    const size_t mark = name.find(" (vendor: ");
    name = name.substr(0, mark);
    const std::map<std::string, unsigned long long> &names =
        mark != std::string::npos ? vendors : tsv;
    const auto t = names.find(name);
    const auto e = early.find(row.name);
    unsigned long long want = t != names.end() ? t->second : e != early.end() ? e->second : ~0ULL;
    // The KEM templates also under their value with CKF_ARRAY_ATTRIBUTE set.
    if (row.value == (want | 0x40000000ULL) &&
        (name == "CKA_ENCAPSULATE_TEMPLATE" || name == "CKA_DECAPSULATE_TEMPLATE"))
      want = row.value;
    EXPECT_EQ(row.value, want);
  };
  for (const NameTable *t : tables)
    for (size_t i = 0; i < t->count; ++i) check(t->rows[i]);
  for (const NameTable *t : vocabulary_current.flags)
    for (size_t i = 0; i < t->count; ++i) check(t->rows[i]);
}

}  // namespace
