/*
 * Renders a printf-style format in one pass. Literal runs are copied up to the next '%'; a
 * conversion is parsed into flags, width, precision and length, then reduced to a text pointer and
 * a byte count that one shared tail pads and copies. Room is checked before bytes are stored, but
 * a negative return can leave partial output and consumed arguments behind, so a retry needs its
 * own va_list copy.
 */
#include "core/printf.h"

#include <sys/types.h>

#include "text/digits.h"

long format_into(char *out, size_t room, const char *f, va_list ap) {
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
        // A negative argument counts as no precision, as in printf.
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
        // With a precision, strnlen stops at that bound, so fixed-width fields without a
        // terminator can be printed.
        n = precision >= 0 ? strnlen(text, static_cast<size_t>(precision)) : strlen(text);
        zero = false;
        break;
      }
      case 'd': {
        if (precision >= 0) return -2;  // a minimum of digits: left to vsnprintf
        long long v = size ? static_cast<long long>(va_arg(ap, ssize_t))
                      : longs >= 2 ? va_arg(ap, long long)
                      : longs == 1 ? va_arg(ap, long)
                                   : va_arg(ap, int);
        // Negating as unsigned keeps the most negative value from overflowing.
        const unsigned long long mag =
            v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
        char *s = dec_before(digits + sizeof digits, mag);
        if (v < 0) {
          // For -42 under "%05d" the '-' goes out first and width drops to 4; the tail then adds
          // two zeros and "42", giving "-0042".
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
        // The switch has already stepped f past the conversion letter.
        const bool hex = f[-1] == 'x';
        const unsigned long long v = size ? va_arg(ap, size_t)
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
        // A format ending in a lone '%' also lands here, before f is read again.
        return -2;
    }
    size_t fill = width > n ? width - n : 0;
    // One check covers padding and text, so the writes below need none.
    if (static_cast<size_t>(end - p) < n + fill) return -1;
    if (!left)
      for (const char c = zero ? '0' : ' '; fill > 0; --fill) *p++ = c;
    p = copy_text(p, text, n);
    for (; fill > 0; --fill) *p++ = ' ';
  }
  return p - out;
}
