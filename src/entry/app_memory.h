// Reading what the application handed over, for the slot, token and session lines: records
// the target filled, lists, and PIN lengths. A null pointer is never read; the call still goes
// to the target with it, so that the target reports the error.
#pragma once

#include "core/log.h"
#include "cryptoki.h"

// Writes the title of a result record and hands back the record to print its fields from, or
// writes "NULL" under the title and hands back null when there is no record to read.
template <typename Record>
inline const Record *record_at(const char *title, const Record *p) {
  LOG_TEXT(title);
  if (p == nullptr) LOG_TEXT("NULL\n");
  return p;
}

// Whether element i of a list is to be printed. The count is read anew for every element; the
// room is the count the application passed in before the call, since its array holds no more
// than that: a target that reports more than the room would otherwise make us read past the
// array.
inline bool list_has(CK_ULONG i, const CK_ULONG *pulCount, CK_ULONG room) {
  return pulCount != nullptr && i < *pulCount && i < room;
}

// Fixed-width text fields of the records are not NUL-terminated: "%.32s" and the like bound them.
inline const char *text_of(const CK_UTF8CHAR *field) { return reinterpret_cast<const char *>(field); }

// What stands in place of a PIN, written with "%.*s" and the mask's own length: the PIN's bytes
// are never read, and its length shows only in the length field.
inline const char *pin_mask(CK_ULONG len) { return len == 0 ? "" : "***"; }
inline int pin_mask_len(CK_ULONG len) { return len == 0 ? 0 : 3; }
