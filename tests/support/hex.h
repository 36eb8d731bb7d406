// Bytes as hex digits, for the applications' outputs and for the tests that look for secrets
// in a log in every form a dump could give them.
#pragma once

#include <stddef.h>

#include <string>

inline std::string hex(const void *p, size_t n, bool upper = false, bool blanks = false) {
  const char *digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  const unsigned char *b = static_cast<const unsigned char *>(p);
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    if (blanks && i > 0) s += ' ';
    s += digits[b[i] >> 4];
    s += digits[b[i] & 15];
  }
  return s;
}
