// The names of the bits of each flag word, of both vocabularies.
#pragma once

#include <stddef.h>

#include "text/names.h"

// v2.10's tables, as that version lists the bits (and CK_INTERFACE's and the message
// functions' one bit each).
extern const NameTable sessionflags, slotinfoflags, tokeninfoflags, mechanisminfoflags,
    sloteventflags, interfaceflags, messageflags;
// Today's, generated from the constants table (flags_current.cpp).
extern const NameTable session_flags_current, slot_flags_current, token_flags_current,
    mechanism_flags_current, slot_event_flags_current, interface_flags_current,
    message_flags_current, initialize_flags_current;

// Room for the longest flag line of these tables, number and every name; the tables are
// checked against it where they are defined, so each of their lines reaches the log in one write.
constexpr size_t kFlagLineRoom = 640;

// A flag table is a listed name table whose names are written in table order; with one bit a
// row, each above the one before, that order is the order of the bits in the number printed
// before them. Its longest line fits the room.
template <size_t N>
constexpr bool flag_table_ok(const valuename (&rows)[N], size_t count) {
  if (!table_ok(rows, "CKF_", count, kListed)) return false;
  size_t n = sizeof "flags = 0x" - 1 + 2 * sizeof(unsigned long long) + sizeof "   ( )\n" - 1;
  for (size_t i = 0; i < N; i++) {
    const CK_ULONG mask = rows[i].value;
    if (mask == 0 || (mask & (mask - 1)) != 0) return false;
    if (i > 0 && mask <= rows[i - 1].value) return false;
    n += 1;
    for (const char *c = rows[i].name; *c != '\0'; c++) n++;
  }
  return n <= kFlagLineRoom;
}
