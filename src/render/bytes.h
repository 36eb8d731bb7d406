// Byte dumps and mechanisms.
#pragma once

#include "cryptoki.h"

// Whether a per-byte format may be used: at most one conversion, one that takes an int, and
// at most 17 characters of text for any byte value.
bool byte_format_usable(const char *format);
// Renders the per-byte texts of dataformat once; called by log_load() after the settings.
void bytes_load();

void LOG_BYTES(const char *title, const void *data, CK_ULONG len);
void LOG_MECHANISM(const CK_MECHANISM *mechanism);
