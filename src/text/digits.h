// Numbers as the log writes them: the 32-bit readings of the log formats, and the digit
// writers every formatter shares.
#pragma once

#include <stdint.h>
#include <string.h>

#include "cryptoki.h"

// The log formats were written for 32-bit values. sd() gives the "%d" reading (the signed
// 32-bit reading while the value fits in 32 bits, the signed 64-bit reading above), hx() the
// "0x%x" value at full width. Used with "%lld" and "%llx", the same source prints the 32-bit
// texts on LP64 and on a -m32 build.
constexpr long long sd(CK_ULONG v) {
  return v <= 0xFFFFFFFFUL ? static_cast<long long>(static_cast<int32_t>(static_cast<uint32_t>(v)))
                           : static_cast<long long>(v);
}
constexpr unsigned long long hx(CK_ULONG v) { return v; }
inline unsigned long long hx(const void *p) { return reinterpret_cast<uintptr_t>(p); }

// Room for the longest number any writer below produces: 20 digits and a sign.
constexpr size_t kDigitsRoom = 24;

constexpr char kHexDigits[] = "0123456789abcdef";

// The writers put their digits just before `end` and return the first one, so that a caller
// formats into the end of a small buffer and copies from there.

constexpr char kDecimalPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Decimal digits, two at a time.
inline char *dec_before(char *end, unsigned long long v) {
  while (v >= 100) {
    const unsigned pair = static_cast<unsigned>(v % 100);
    v /= 100;
    end -= 2;
    memcpy(end, kDecimalPairs + 2 * pair, 2);
  }
  if (v >= 10) {
    end -= 2;
    memcpy(end, kDecimalPairs + 2 * v, 2);
  } else {
    *--end = static_cast<char>('0' + v);
  }
  return end;
}

// The number of decimal digits of v.
inline unsigned dec_length(unsigned long long v) {
  unsigned n = 1;
  for (unsigned long long bound = 10; v >= bound; bound *= 10) {
    ++n;
    if (n == 20) break;  // 10^20 does not fit: every larger value has 20 digits
  }
  return n;
}

// Decimal digits written forward from p, where they belong: no copy reads them back right
// after the small stores that made them, which would stall the copy. Returns the end.
inline char *dec_at(char *p, unsigned long long v) {
  char *const end = p + dec_length(v);
  dec_before(end, v);
  return end;
}

// A signed value: its magnitude in unsigned arithmetic, so the most negative one does not
// overflow.
inline char *signed_before(char *end, long long v) {
  const unsigned long long mag =
      v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
  char *p = dec_before(end, mag);
  if (v < 0) *--p = '-';
  return p;
}

// Lower-case hexadecimal digits, without "0x".
inline char *hex_before(char *end, unsigned long long v) {
  do {
    *--end = kHexDigits[v & 15];
    v >>= 4;
  } while (v != 0);
  return end;
}

// The two digits of a byte and the blank after them, as the mechanism parameter shows them.
inline char *hex_byte(char *p, unsigned char b) {
  p[0] = kHexDigits[b >> 4];
  p[1] = kHexDigits[b & 15];
  p[2] = ' ';
  return p + 3;
}
