// Bytes as hex digits, for the applications' outputs, for the tests that look for secrets in a
// log in every form a dump could give them, and for the dump lines the tests expect.
#pragma once

#include <stddef.h>
#include <stdio.h>

#include <initializer_list>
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

// The first n bytes as a dump line writes them under the default format: "%02x " each.
inline std::string dump_text(const void *p, size_t n) {
  std::string s = hex(p, n, false, true);
  return n > 0 ? s + " " : s;
}
inline std::string dump_text(const std::string &data, size_t n) {
  return dump_text(data.data(), n);
}

// Bytes given as numbers, and the n bytes 0, 1, 2...
inline std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}
inline std::string counting(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += static_cast<char>(i);
  return s;
}

// The C library's text of one byte under a dump format (already accepted by the log).
inline std::string printf_byte(const char *format, unsigned char b) {
  char text[32];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  const int n = snprintf(text, sizeof text, format, b);
#pragma GCC diagnostic pop
  return std::string(text, static_cast<size_t>(n));
}
