// Names of PKCS #11 constants and the scalar formatters.
#pragma once

#include <cstddef>

#include "cryptoki.h"

struct valuename {
  CK_ULONG value;
  const char *name;
};

// A table is checked where it is defined, so that a slip in a row fails the build: exactly
// `rows` named rows and then the end row (null name, value 0), every name starting with
// `prefix`, no value twice (otherwise a later row could never be found).
template <size_t N>
constexpr bool well_formed(const valuename (&table)[N], const char *prefix, size_t rows) {
  if (N != rows + 1 || table[rows].name != nullptr || table[rows].value != 0) return false;
  for (size_t i = 0; i < rows; i++) {
    if (table[i].name == nullptr) return false;
    for (size_t k = 0; prefix[k] != '\0'; k++)
      if (table[i].name[k] != prefix[k]) return false;
    for (size_t j = 0; j < i; j++)
      if (table[j].value == table[i].value) return false;
  }
  return true;
}

extern const valuename ckrlist[];
extern const valuename ckalist[];
extern const valuename ckolist[];
extern const valuename ckklist[];
extern const valuename ckclist[];
extern const valuename ckmlist[];
extern const valuename ckslist[];
extern const valuename ckulist[];
extern const valuename ckhlist[];

// Each returns the constant's name, or a text of the calling thread's name buffer
// ("CKR_UNKNOWN (0x4)") valid until that thread's next lookup that finds no row.
const char *constname(CK_ULONG value, const valuename *table, const char *prefix);
const char *CKR_String(CK_ULONG value);
const char *CKA_String(CK_ULONG value);
const char *CKO_String(CK_ULONG value);
const char *CKK_String(CK_ULONG value);
const char *CKC_String(CK_ULONG value);
const char *CKM_String(CK_ULONG value);
const char *CKS_String(CK_ULONG value);
const char *CKU_String(CK_ULONG value);
const char *CKH_String(CK_ULONG value);

const char *versionstr(const CK_VERSION *version);
const char *unavail(CK_ULONG count);
const char *infavail(CK_ULONG count);
