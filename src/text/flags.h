// The names of the bits of each flag word.
#pragma once

#include <stddef.h>

#include "cryptoki.h"
#include "cryptoki3.h"
#include "text/names.h"

extern const valuename sessionflags[];
extern const valuename slotinfoflags[];
extern const valuename tokeninfoflags[];
extern const valuename mechanisminfoflags[];
extern const valuename sloteventflags[];
extern const valuename interfaceflags[];  // CK_INTERFACE and C_GetInterface
extern const valuename messageflags[];    // C_EncryptMessageNext, C_DecryptMessageNext

// Room for the longest flag line of these tables, number and every name; the tables are
// checked against it where they are defined, so each of their lines reaches the log in one write.
constexpr size_t kFlagLineRoom = 512;
