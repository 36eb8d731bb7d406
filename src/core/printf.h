// The small printf of the log's own formats, and the short copy that record texts go through.
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <string.h>

// Most texts of a record are a few bytes long: two overlapping fixed-size copies beat a call
// to memcpy for them.
inline char *copy_text(char *out, const char *text, size_t n) {
  if (n >= 8 && n <= 16) {
    memcpy(out, text, 8);
    memcpy(out + n - 8, text + n - 8, 8);
  } else if (n >= 4 && n < 8) {
    memcpy(out, text, 4);
    memcpy(out + n - 4, text + n - 4, 4);
  } else if (n < 4) {
    for (size_t i = 0; i < n; ++i) out[i] = text[i];
  } else {
    memcpy(out, text, n);
  }
  return out + n;
}

// Formats into out with room bytes: literal text, %%, %c, %s with an optional precision
// (digits or *), and d/u/x with flags '-' and '0', a width and the length modifiers l, ll and
// z (no precision). Returns the length written, -1 when the room is too small, or -2 when the
// format holds anything else (the caller then uses vsnprintf). Nothing is NUL-terminated.
long format_into(char *out, size_t room, const char *f, va_list ap);
