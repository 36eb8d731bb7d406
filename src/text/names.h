// Names of PKCS #11 constants and the scalar formatters.
#pragma once

#include <cstddef>

#include "cryptoki.h"

struct valuename {
  CK_ULONG value;
  const char *name;
};

// A table of names: its rows, how many there are, the prefix of the text for a value that has
// no row ("CKM_UNKNOWN (0x...)"), and how it is searched. A sorted table (rows by value) is
// searched by halves: today's mechanism table alone has over four hundred rows, and the return
// value of every call is looked up. Any other table keeps the order its version lists the
// names in and is scanned row by row; the flag tables are written in that order too.
struct NameTable {
  const valuename *rows;
  size_t count;
  const char *prefix;
  bool sorted;
};

constexpr bool kSorted = true;
constexpr bool kListed = false;

// Every table is checked where it is defined, so that a slip in a row fails the build: exactly
// `count` rows, each named with a name that starts with `prefix`, no value twice (a later row
// could never be found), and in a sorted table each value above the one before.
template <size_t N>
constexpr bool table_ok(const valuename (&rows)[N], const char *prefix, size_t count, bool sorted) {
  if (N != count) return false;
  for (size_t i = 0; i < N; i++) {
    if (rows[i].name == nullptr) return false;
    for (size_t k = 0; prefix[k] != '\0'; k++)
      if (rows[i].name[k] != prefix[k]) return false;
    if (sorted && i > 0 && rows[i].value <= rows[i - 1].value) return false;
    for (size_t j = 0; j < i; j++)
      if (rows[j].value == rows[i].value) return false;
  }
  return true;
}

template <size_t N>
constexpr NameTable name_table(const valuename (&rows)[N], const char *prefix, bool sorted) {
  return {rows, N, prefix, sorted};
}

// The text of a value without a row, in the calling thread's name buffer ("CKR_UNKNOWN (0x4)"),
// valid until that thread's next lookup that finds no row.
// Out of line and cold, so that a lookup that finds its row saves no registers for it.
[[gnu::cold, gnu::noinline]] const char *name_fallback(CK_ULONG value, const char *prefix);

// The name of value in the table, or name_fallback()'s text. Inline: every record looks up its
// return value, and the search is a few instructions.
inline const char *name_in(CK_ULONG value, const NameTable &table) {
  const valuename *row = table.rows;
  if (table.sorted) {
    // The last row not above the value, found by halving the span; the compiler turns the
    // choice into a conditional move, so the search costs no mispredicted branch.
    for (size_t n = table.count; n > 1;) {
      const size_t half = n / 2;
      row = row[half].value <= value ? row + half : row;
      n -= half;
    }
    if (table.count != 0 && row->value == value) return row->name;
  } else {
    for (const valuename *end = row + table.count; row != end; row++)
      if (row->value == value) return row->name;
  }
  return name_fallback(value, table.prefix);
}
inline const char *name_in(CK_ULONG value, const NameTable *table) {
  return name_in(value, *table);
}

// The nine lookups, each in the table of the vocabulary in use (text/vocabulary.h).
const char *CKR_String(CK_ULONG value);
const char *CKA_String(CK_ULONG value);
const char *CKO_String(CK_ULONG value);
const char *CKK_String(CK_ULONG value);
const char *CKC_String(CK_ULONG value);
const char *CKM_String(CK_ULONG value);
const char *CKS_String(CK_ULONG value);
const char *CKU_String(CK_ULONG value);
const char *CKH_String(CK_ULONG value);

// The type argument of C_GetSessionValidationFlags: by name where the vocabulary has names for
// it, else as a signed number; a text of the calling thread, like unavail()'s.
const char *validation_type_text(CK_ULONG type);

// A version by the rule of the vocabulary in use.
const char *versionstr(const CK_VERSION *version);
const char *unavail(CK_ULONG count);
const char *infavail(CK_ULONG count);
