// Flag words with the names of their bits, in the vocabulary in use.
#pragma once

#include "cryptoki.h"
#include "text/vocabulary.h"

void LOG_FLAGS(CK_FLAGS flags, FlagWord word);
// The same line under another title than "flags = ".
void LOG_FLAGS_AS(const char *title, CK_FLAGS flags, FlagWord word);
void LOG_SESSION_FLAGS(CK_FLAGS flags);
