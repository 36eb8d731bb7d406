// Names of PKCS #11 constants and the scalar formatters.
#pragma once

#include "cryptoki.h"

struct valuename {
  CK_ULONG value;
  const char *name;
};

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
