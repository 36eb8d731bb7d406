// Byte dumps.
#pragma once

#include "cryptoki.h"
#include "text/bytetext.h"

void LOG_BYTES(const char *title, const void *data, CK_ULONG len);
// The title, at most `most` bytes of data (then "..." if any were left out) and the end text;
// data must not be null.
void LOG_DUMP(const char *title, const void *data, CK_ULONG len, CK_ULONG most, const char *end,
              size_t endlen);
