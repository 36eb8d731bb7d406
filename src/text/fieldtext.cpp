#include "text/fieldtext.h"

#include "text/digits.h"

namespace {

// Each byte of a field takes at most four characters ("\x1b"), and the text ends in a NUL.
thread_local char fieldbuf[4 * kFieldMost + 1];

}  // namespace

const char *field_text(const CK_UTF8CHAR *field, size_t width) {
  if (width > kFieldMost) width = kFieldMost;
  char *p = fieldbuf;
  for (size_t i = 0; i < width && field[i] != 0; ++i) {
    const unsigned char c = field[i];
    if (c >= 0x20 && c != 0x7f) {
      *p++ = static_cast<char>(c);
      continue;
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
  }
  *p = '\0';
  return fieldbuf;
}
