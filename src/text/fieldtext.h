// Text in the records and arguments: the fixed-width text fields of the records a target fills
// in, text the application hands over with a length, and text it hands over ending at a NUL.
#pragma once

#include <stddef.h>

#include "cryptoki.h"

// The widest text field of a record (a slot's description).
constexpr size_t kFieldMost = 64;
// The most bytes of an application's text a line shows (a name, a user name).
constexpr size_t kTextMost = 255;

// A field as "%.<width>s" shows it (at most width bytes, fewer when a NUL byte comes first), but
// with its control bytes written as escapes, so that no text of a token can drive the terminal
// of whoever reads the log, or start a line of its own: "\t", "\n" and "\r" for the tab and the
// line ends, "\xNN" (two lower-case hex digits) for the other bytes 0x01 to 0x1f and for 0x7f.
// Every other byte stays as it is, bytes from 0x80 up (UTF-8) included, so a well-formed text
// reads as it always did. A backslash is not escaped itself. All width bytes may be read, so
// the field must be that wide (a record's field, or text of a stated length). The text is in a
// buffer of the calling thread, valid until its next call; width is at most kTextMost.
const char *field_text(const CK_UTF8CHAR *field, size_t width);

template <size_t N>
inline const char *field_text(const CK_UTF8CHAR (&field)[N]) {
  static_assert(N <= kFieldMost, "a record's text field");
  return field_text(field, N);
}

// Text the application hands over without a length (a token's label, an interface's or a
// function's name), shown as field_text() shows a field: read one byte at a time up to its NUL
// and never a byte after it, since the NUL may be the last readable byte; at most `most` bytes
// (the field's width where the text has one, else kTextMost). *more, where given, tells whether
// the text goes on past those bytes: the byte after them is read only when no NUL came before
// it. Same buffer as field_text(); most is at most kTextMost.
const char *caller_text(const CK_UTF8CHAR *text, size_t most, bool *more = nullptr);

// Writes the n bytes at s with their control bytes escaped as field_text() escapes them (a NUL
// byte included, as "\x00") and returns the end; the room must hold 4 * n bytes.
char *escape_text(char *out, const char *s, size_t n);

// A copy of the text s with its control bytes escaped as escape_text() does, from malloc() (the
// caller frees it), or null when s holds no control byte, or when there is no memory for it:
// either way s itself may then be shown. For settings and messages made once, never per call.
char *escaped_copy(const char *s);
