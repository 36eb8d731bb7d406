#include "text/bytetext.h"

#include <stdio.h>
#include <string.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "text/digits.h"

ByteText bytetext[256];
size_t bytetext_max = 3;
size_t bytetext_copy = 4;

namespace {

// Whether every byte value has a text of bytetext_max characters, as with "%02x " and "%3d":
// the dump then advances by a constant and needs no length from the table.
bool bytetext_uniform = true;
bool bytetext_hex = false;  // the texts are the default ones and the vector path can run

constexpr size_t kMaxByteText = 17;  // the per-byte room of the attribute dump

// Conversions that take an int, with the flags C defines for each. "%c" takes no precision,
// no '#' and no '0', "%d" no '#': those combinations are undefined, so they are refused.
bool conversion_allows(char conversion, char flag) {
  switch (conversion) {
    case 'd':
    case 'i':
      return flag != '#';
    case 'o':
    case 'u':
    case 'x':
    case 'X':
      return flag != '#' || conversion != 'u';
    case 'c':
      return flag != '#' && flag != '0' && flag != '.';
    default:
      return false;
  }
}

// Reads a run of digits; anything above kMaxByteText is clamped, so no width can overflow.
const char *read_number(const char *f, size_t *value) {
  size_t v = 0;
  while (*f >= '0' && *f <= '9') {
    v = v * 10 + static_cast<size_t>(*f - '0');
    if (v > kMaxByteText) v = kMaxByteText + 1;
    ++f;
  }
  *value = v;
  return f;
}

// The one place where the configured format is handed to the C library, after
// byte_format_usable() has accepted it.
int render_byte(char *out, size_t room, const char *format, unsigned value) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  return snprintf(out, room, format, static_cast<int>(value));
#pragma GCC diagnostic pop
}

// Copies the texts of n bytes; the table's copy width W (4, 8 or 24) is written for every
// byte, so the room must have W bytes to spare after the last text.
template <size_t W>
char *dump_fixed(char *p, const unsigned char *d, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const ByteText &t = bytetext[d[i]];
    memcpy(p, t.text, W);
    p += t.len;
  }
  return p;
}

#if defined(__x86_64__) || defined(__i386__)
// The default text, lower-case hex and a blank, sixteen bytes at a time: digits by table
// lookup in a register, then the pairs spread out to leave room for the blanks. A table copy
// per byte costs about 0.5 ns here, too slow for data buffers of megabytes.
__attribute__((target("ssse3"))) char *dump_hex_ssse3(char *p, const unsigned char *d, size_t n) {
  const __m128i digits = _mm_loadu_si128(reinterpret_cast<const __m128i *>(kHexDigits));
  const __m128i low = _mm_set1_epi8(0x0f);
  constexpr char Z = static_cast<char>(0x80);  // gives a zero, which the blank then fills
  const __m128i s0 = _mm_setr_epi8(0, 1, Z, 2, 3, Z, 4, 5, Z, 6, 7, Z, 8, 9, Z, 10);
  const __m128i s1a = _mm_setr_epi8(11, Z, 12, 13, Z, 14, 15, Z, Z, Z, Z, Z, Z, Z, Z, Z);
  const __m128i s1b = _mm_setr_epi8(Z, Z, Z, Z, Z, Z, Z, Z, 0, 1, Z, 2, 3, Z, 4, 5);
  const __m128i s2 = _mm_setr_epi8(Z, 6, 7, Z, 8, 9, Z, 10, 11, Z, 12, 13, Z, 14, 15, Z);
  const __m128i b0 = _mm_setr_epi8(0, 0, ' ', 0, 0, ' ', 0, 0, ' ', 0, 0, ' ', 0, 0, ' ', 0);
  const __m128i b1 = _mm_setr_epi8(0, ' ', 0, 0, ' ', 0, 0, ' ', 0, 0, ' ', 0, 0, ' ', 0, 0);
  const __m128i b2 = _mm_setr_epi8(' ', 0, 0, ' ', 0, 0, ' ', 0, 0, ' ', 0, 0, ' ', 0, 0, ' ');
  size_t i = 0;
  for (; i + 16 <= n; i += 16, p += 48) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d + i));
    const __m128i hi = _mm_shuffle_epi8(digits, _mm_and_si128(_mm_srli_epi16(v, 4), low));
    const __m128i lo = _mm_shuffle_epi8(digits, _mm_and_si128(v, low));
    const __m128i first = _mm_unpacklo_epi8(hi, lo);  // the digit pairs of bytes 0 to 7
    const __m128i second = _mm_unpackhi_epi8(hi, lo);
    const __m128i o0 = _mm_or_si128(_mm_shuffle_epi8(first, s0), b0);
    const __m128i o1 =
        _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(first, s1a), _mm_shuffle_epi8(second, s1b)), b1);
    const __m128i o2 = _mm_or_si128(_mm_shuffle_epi8(second, s2), b2);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p), o0);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p + 16), o1);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p + 32), o2);
  }
  for (; i < n; ++i, p += 3) memcpy(p, bytetext[d[i]].text, 4);
  return p;
}
#define OMBREL_DUMP_HEX_SSSE3 1
#endif

template <size_t W>
char *dump_uniform(char *p, const unsigned char *d, size_t n, size_t len) {
  for (size_t i = 0; i < n; ++i) {
    memcpy(p, bytetext[d[i]].text, W);
    p += len;
  }
  return p;
}

}  // namespace

char *dump_bytes(char *p, const unsigned char *d, size_t n) {
  if (bytetext_uniform) {
#ifdef OMBREL_DUMP_HEX_SSSE3
    if (bytetext_hex) return dump_hex_ssse3(p, d, n);
#endif
    switch (bytetext_copy) {
      case 4:
        return dump_uniform<4>(p, d, n, bytetext_max);
      case 8:
        return dump_uniform<8>(p, d, n, bytetext_max);
      default:
        return dump_uniform<sizeof(ByteText::text)>(p, d, n, bytetext_max);
    }
  }
  switch (bytetext_copy) {
    case 4:
      return dump_fixed<4>(p, d, n);
    case 8:
      return dump_fixed<8>(p, d, n);
    default:
      return dump_fixed<sizeof(ByteText::text)>(p, d, n);
  }
}

bool byte_format_usable(const char *format) {
  if (format == nullptr) return false;
  size_t literal = 0;
  bool converted = false;
  for (const char *f = format; *f != '\0';) {
    if (*f != '%') {
      ++literal, ++f;
    } else if (f[1] == '%') {
      ++literal, f += 2;
    } else {
      if (converted) return false;
      converted = true;
      const char *flags = ++f;
      while (*f != '\0' && strchr("-+ #0", *f) != nullptr) ++f;
      const char *flags_end = f;
      size_t width = 0, precision = 0;
      f = read_number(f, &width);
      const bool has_precision = *f == '.';
      if (has_precision) f = read_number(f + 1, &precision);
      const char conversion = *f;
      if (conversion == '\0' || strchr("diouxXc", conversion) == nullptr) return false;
      for (const char *g = flags; g < flags_end; ++g)
        if (!conversion_allows(conversion, *g)) return false;
      if (has_precision && !conversion_allows(conversion, '.')) return false;
      if (width > kMaxByteText || precision > kMaxByteText) return false;
      ++f;
    }
    if (literal > kMaxByteText) return false;
  }
  // Literal text and width are bounded now, so every text fits the scratch buffer.
  for (unsigned b = 0; b < 256; ++b) {
    char text[64];
    const int n = render_byte(text, sizeof text, format, b);
    if (n < 0 || static_cast<size_t>(n) > kMaxByteText) return false;
  }
  return true;
}

void bytetext_load(const char *format) {
  size_t most = 0;
  bool uniform = true;
  for (unsigned b = 0; b < 256; ++b) {
    ByteText &t = bytetext[b];
    memset(t.text, 0, sizeof t.text);
    char text[64];
    const int n = render_byte(text, sizeof text, format, b);
    const size_t len = n > 0 ? static_cast<size_t>(n) : 0;
    memcpy(t.text, text, len);
    t.len = static_cast<unsigned char>(len);
    if (len > most) most = len;
    uniform = uniform && len == bytetext[0].len;
  }
  bytetext_uniform = uniform;
  // Any format whose texts are exactly the default ones takes the vector path.
  bool hex = uniform && most == 3;
  for (unsigned b = 0; hex && b < 256; ++b) {
    char text[4] = {};
    hex_byte(text, static_cast<unsigned char>(b));
    hex = memcmp(bytetext[b].text, text, 4) == 0;
  }
#ifdef OMBREL_DUMP_HEX_SSSE3
  __builtin_cpu_init();  // bytetext_load() may run in the load hook, before the constructors
  hex = hex && __builtin_cpu_supports("ssse3");
#endif
  bytetext_hex = hex;
  bytetext_max = most;
  bytetext_copy = most <= 4 ? 4 : most <= 8 ? 8 : sizeof(ByteText::text);
}
