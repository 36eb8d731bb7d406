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

extern const valuename initializeflags[];  // CK_C_INITIALIZE_ARGS

// The table that stands for `table` in the vocabulary in use: today's token and mechanism
// tables name the bits that later versions added. Any other table is its own.
const valuename *flags_in_use(const valuename *table);

// Room for the longest flag line of these tables, number and every name; the tables are
// checked against it where they are defined, so each of their lines reaches the log in one write.
constexpr size_t kFlagLineRoom = 512;

// Names are written in table order; with one bit a row, each above the one before, that order
// is the order of the bits in the number printed before them.
template <size_t N>
constexpr bool single_ascending_bits(const valuename (&table)[N]) {
  for (size_t i = 0; i + 1 < N; i++) {
    const CK_ULONG mask = table[i].value;
    if (mask == 0 || (mask & (mask - 1)) != 0) return false;
    if (i > 0 && mask <= table[i - 1].value) return false;
  }
  return true;
}

template <size_t N>
constexpr bool fits_one_write(const valuename (&table)[N]) {
  size_t n = sizeof "flags = 0x" - 1 + 2 * sizeof(unsigned long long) + sizeof "   ( )\n" - 1;
  for (size_t i = 0; i + 1 < N; i++) {
    n += 1;
    for (const char *c = table[i].name; *c != '\0'; c++) n++;
  }
  return n <= kFlagLineRoom;
}
