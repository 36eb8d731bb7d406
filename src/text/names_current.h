// Today's vocabulary: the names of PKCS #11 2.40, 3.0 and 3.1, used in place of the v2.10
// tables when the word `current` is set. Each table is sorted by value and searched by halves:
// the mechanism table alone has over four hundred rows, and the return value of every call is
// looked up.
#pragma once

#include <cstddef>

#include "cryptoki.h"
#include "text/names.h"

struct NameTable {
  const valuename *rows;
  size_t count;
  const char *prefix;  // of the fallback text, "CKM_UNKNOWN (0x...)"
};

// Exactly `rows` rows, each value above the one before (so none twice), every name starting
// with `prefix`.
template <size_t N>
constexpr bool sorted_table(const valuename (&table)[N], const char *prefix, size_t rows) {
  if (N != rows) return false;
  for (size_t i = 0; i < N; i++) {
    if (table[i].name == nullptr) return false;
    if (i > 0 && table[i].value <= table[i - 1].value) return false;
    for (size_t k = 0; prefix[k] != '\0'; k++)
      if (table[i].name[k] != prefix[k]) return false;
  }
  return true;
}

// The nine lookups' tables, then the enumerations of attribute values and mechanism parameters.
extern const NameTable ckr_table, cka_table, cko_table, ckk_table, ckc_table, ckm_table, cks_table,
    cku_table, ckh_table;
extern const NameTable ckd_table;                   // key derivation functions of ECDH and DH
extern const NameTable ckg_mgf_table;               // mask generation functions
extern const NameTable ckz_table;                   // OAEP encoding parameter sources
extern const NameTable ckp_profile_table;           // CKA_PROFILE_ID
extern const NameTable certificate_category_table;  // CKA_CERTIFICATE_CATEGORY
extern const NameTable security_domain_table;       // CKA_JAVA_MIDP_SECURITY_DOMAIN
extern const NameTable otp_format_table;            // CKA_OTP_FORMAT
extern const NameTable otp_requirement_table;       // CKA_OTP_..._REQUIREMENT

// The name of value in the table, or the fallback text in the calling thread's name buffer
// (shared with constname()).
const char *sortedname(CK_ULONG value, const NameTable &table);
inline const char *sortedname(CK_ULONG value, const NameTable *table) {
  return sortedname(value, *table);
}

// Chooses the vocabulary of the nine lookups and versionstr(): the v2.10 tables and texts
// (the default) or today's. Set once at load, before any record.
void names_use_current(bool on);
extern bool names_current;
