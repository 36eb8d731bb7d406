// Byte dumps and mechanisms.
#pragma once

#include <stddef.h>

#include "cryptoki.h"

// Whether a per-byte format may be used: at most one conversion, one that takes an int, and
// at most 17 characters of text for any byte value.
bool byte_format_usable(const char *format);
// Renders the per-byte texts of dataformat once; called by log_load() after the settings.
void bytes_load();

void LOG_BYTES(const char *title, const void *data, CK_ULONG len);
void LOG_MECHANISM(const CK_MECHANISM *mechanism);

// For the renderers only: the text of each byte value under dataformat, written by
// bytes_load() before any call and read-only afterwards.
struct alignas(32) ByteText {
  char text[24];  // the text, zero-padded: dumps copy a fixed width and advance by len
  unsigned char len;
};
extern ByteText bytetext[256];
extern size_t bytetext_max;   // longest text
extern size_t bytetext_copy;  // fixed copy width of dump_bytes(): 4, 8 or 24

// Writes the texts of n bytes at p and returns the new end; the room must hold
// n * bytetext_max + bytetext_copy bytes.
char *dump_bytes(char *p, const unsigned char *d, size_t n);
