// The text of each byte value under the per-byte format, and byte dumps built from it.
#pragma once

#include <stddef.h>

#include "cryptoki.h"

// Whether a per-byte format may be used: at most one conversion, one that takes an int, and
// at most 17 characters of text for any byte value.
bool byte_format_usable(const char *format);
// Renders the per-byte texts of a format that byte_format_usable() has accepted; called once
// at load, after the settings are read.
void bytetext_load(const char *format);

// The text of each byte value, written by bytetext_load() before any call and read-only
// afterwards.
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
