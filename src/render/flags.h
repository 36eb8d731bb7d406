// Flag words with the names of their bits.
#pragma once

#include "cryptoki.h"
#include "render/names.h"

extern const valuename sessionflags[];
extern const valuename slotinfoflags[];
extern const valuename tokeninfoflags[];
extern const valuename mechanisminfoflags[];
extern const valuename sloteventflags[];

void LOG_FLAGS(CK_FLAGS flags, const valuename *table);
void LOG_SESSION_FLAGS(CK_FLAGS flags);
