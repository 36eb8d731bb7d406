// Text from the token: the fixed-width text fields of the records a target fills in.
#pragma once

#include <stddef.h>

#include "cryptoki.h"

// The widest text field of a record (a slot's description).
constexpr size_t kFieldMost = 64;

// A field as "%.<width>s" shows it (at most width bytes, fewer when a NUL byte comes first), but
// with its control bytes written as escapes, so that no text of a token can drive the terminal
// of whoever reads the log, or start a line of its own: "\t", "\n" and "\r" for the tab and the
// line ends, "\xNN" (two lower-case hex digits) for the other bytes 0x01 to 0x1f and for 0x7f.
// Every other byte stays as it is, bytes from 0x80 up (UTF-8) included, so a well-formed text
// reads as it always did. A backslash is not escaped itself. The text is in a buffer of the
// calling thread, valid until its next call; width is at most kFieldMost.
const char *field_text(const CK_UTF8CHAR *field, size_t width);

template <size_t N>
inline const char *field_text(const CK_UTF8CHAR (&field)[N]) {
  static_assert(N <= kFieldMost, "a record's text field");
  return field_text(field, N);
}
