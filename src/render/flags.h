// Flag words with the names of their bits.
#pragma once

#include "cryptoki.h"
#include "text/flags.h"

void LOG_FLAGS(CK_FLAGS flags, const valuename *table);
// The same line under another title than "flags = ".
void LOG_FLAGS_AS(const char *title, CK_FLAGS flags, const valuename *table);
void LOG_SESSION_FLAGS(CK_FLAGS flags);
