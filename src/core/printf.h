// The small printf of the log's own formats, and the short copy that record texts go through.
// Only the log stream includes this.
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <string.h>
#include <sys/types.h>

#include "text/digits.h"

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
// Inline: the record writer keeps it in line, which a call on every line would cost.
inline long format_into(char *out, size_t room, const char *f, va_list ap) {
  char *p = out;
  char *const end = out + room;
  while (*f != '\0') {
    if (*f != '%') {
      const char *lit = f;
      f = strchrnul(f, '%');
      const size_t n = static_cast<size_t>(f - lit);
      if (static_cast<size_t>(end - p) < n) return -1;
      p = copy_text(p, lit, n);
      continue;
    }
    ++f;
    bool left = false, zero = false;
    for (;; ++f) {
      if (*f == '-')
        left = true;
      else if (*f == '0')
        zero = true;
      else
        break;
    }
    size_t width = 0;
    while (*f >= '0' && *f <= '9') width = width * 10 + static_cast<size_t>(*f++ - '0');
    long precision = -1;
    if (*f == '.') {
      ++f;
      if (*f == '*') {
        precision = va_arg(ap, int);
        ++f;
      } else {
        precision = 0;
        while (*f >= '0' && *f <= '9') precision = precision * 10 + (*f++ - '0');
      }
    }
    int longs = 0;
    bool size = false;
    while (*f == 'l') ++longs, ++f;
    if (*f == 'z') size = true, ++f;
    char digits[kDigitsRoom];
    const char *text;
    size_t n;
    switch (*f++) {
      case '%':
        text = "%";
        n = 1;
        break;
      case 'c':
        digits[0] = static_cast<char>(va_arg(ap, int));
        text = digits;
        n = 1;
        break;
      case 's': {
        text = va_arg(ap, const char *);
        if (text == nullptr) text = "(null)";
        n = precision >= 0 ? strnlen(text, static_cast<size_t>(precision)) : strlen(text);
        zero = false;
        break;
      }
      case 'd': {
        if (precision >= 0) return -2;  // a minimum of digits: left to vsnprintf
        long long v = size         ? static_cast<long long>(va_arg(ap, ssize_t))
                      : longs >= 2 ? va_arg(ap, long long)
                      : longs == 1 ? va_arg(ap, long)
                                   : va_arg(ap, int);
        const unsigned long long mag =
            v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
        char *s = dec_before(digits + sizeof digits, mag);
        if (v < 0) {
          if (zero && !left && width > 0) {  // sign before the zeros
            if (p == end) return -1;
            *p++ = '-';
            --width;
          } else {
            *--s = '-';
          }
        }
        text = s;
        n = static_cast<size_t>(digits + sizeof digits - s);
        break;
      }
      case 'u':
      case 'x': {
        if (precision >= 0) return -2;
        const bool hex = f[-1] == 'x';
        const unsigned long long v = size         ? va_arg(ap, size_t)
                                     : longs >= 2 ? va_arg(ap, unsigned long long)
                                     : longs == 1 ? va_arg(ap, unsigned long)
                                                  : va_arg(ap, unsigned int);
        char *s = digits + sizeof digits;
        s = hex ? hex_before(s, v) : dec_before(s, v);
        text = s;
        n = static_cast<size_t>(digits + sizeof digits - s);
        break;
      }
      default:
        return -2;
    }
    size_t fill = width > n ? width - n : 0;
    if (static_cast<size_t>(end - p) < n + fill) return -1;
    if (!left)
      for (const char c = zero ? '0' : ' '; fill > 0; --fill) *p++ = c;
    p = copy_text(p, text, n);
    for (; fill > 0; --fill) *p++ = ' ';
  }
  return p - out;
}
