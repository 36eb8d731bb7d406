// Byte dumps and mechanisms.
#pragma once

#include "cryptoki.h"
#include "text/bytetext.h"

void LOG_BYTES(const char *title, const void *data, CK_ULONG len);
void LOG_MECHANISM(const CK_MECHANISM *mechanism);
