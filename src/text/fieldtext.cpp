#include "text/fieldtext.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "text/digits.h"

namespace {

// Each byte of a text takes at most four characters ("\x1b"), and the text ends in a NUL.
thread_local char fieldbuf[4 * kTextMost + 1];

// Whether any of eight bytes is a control byte or the NUL that ends the text: below 0x20, or
// 0x7f. The fields are blank-padded text, so eight bytes at a time go through unchanged.
inline bool any_control(uint64_t x) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHighs = 0x8080808080808080ULL;
  const uint64_t below = (x - 0x20 * kOnes) & ~x & kHighs;
  const uint64_t del = x ^ (0x7f * kOnes);
  return (below | ((del - kOnes) & ~del & kHighs)) != 0;
}

inline char *put_escaped(char *p, unsigned char c) {
  if (c >= 0x20 && c != 0x7f) {
    *p++ = static_cast<char>(c);
    return p;
  }
  *p++ = '\\';
  switch (c) {
    case '\t':
      *p++ = 't';
      break;
    case '\n':
      *p++ = 'n';
      break;
    case '\r':
      *p++ = 'r';
      break;
    default:
      *p++ = 'x';
      *p++ = kHexDigits[c >> 4];
      *p++ = kHexDigits[c & 0xf];
      break;
  }
  return p;
}

}  // namespace

const char *field_text(const CK_UTF8CHAR *field, size_t width) {
  if (width > kTextMost) width = kTextMost;
  char *p = fieldbuf;
  size_t i = 0;
  for (uint64_t x; i + 8 <= width; i += 8, p += 8) {
    memcpy(&x, field + i, 8);
    if (any_control(x)) break;
    memcpy(p, &x, 8);
  }
  for (; i < width && field[i] != 0; ++i) p = put_escaped(p, field[i]);
  *p = '\0';
  return fieldbuf;
}

const char *caller_text(const CK_UTF8CHAR *text, size_t most, bool *more) {
  if (most > kTextMost) most = kTextMost;
  char *p = fieldbuf;
  size_t i = 0;
  for (; i < most && text[i] != 0; ++i) p = put_escaped(p, text[i]);
  *p = '\0';
  if (more != nullptr) *more = i == most && text[i] != 0;
  return fieldbuf;
}

char *escape_text(char *out, const char *s, size_t n) {
  for (size_t i = 0; i < n; ++i) out = put_escaped(out, static_cast<unsigned char>(s[i]));
  return out;
}

char *escaped_copy(const char *s) {
  const size_t n = strlen(s);
  size_t i = 0;
  while (i < n && static_cast<unsigned char>(s[i]) >= 0x20 && s[i] != 0x7f) ++i;
  if (i == n) return nullptr;
  char *copy = static_cast<char *>(malloc(4 * n + 1));
  if (copy != nullptr) *escape_text(copy, s, n) = '\0';
  return copy;
}
