// Flag words with the names of their bits.
#include "render/flags.h"

#include <cstring>

#include "core/log.h"
#include "text/digits.h"

namespace {

// Collects the pieces of a line; a caller's own table with a longer line goes out in parts.
struct Line {
  char text[kFlagLineRoom];
  size_t n = 0;

  void put(const char *s, size_t len) {
    if (n + len > sizeof text) flush();
    // A name longer than the whole line (from a caller's own table) goes out on its own.
    if (len > sizeof text) {
      LOG_WRITE(s, len);
      return;
    }
    std::memcpy(text + n, s, len);
    n += len;
  }
  void put(const char *s) { put(s, std::strlen(s)); }
  void flush() {
    if (n != 0) LOG_WRITE(text, n);
    n = 0;
  }
};

}  // namespace

void LOG_FLAGS(CK_FLAGS flags, const valuename *table) { LOG_FLAGS_AS("flags = ", flags, table); }

void LOG_FLAGS_AS(const char *title, CK_FLAGS flags, const valuename *table) {
  if (!log_is_open()) return;
  table = flags_in_use(table);
  Line line;
  line.put(title);
  line.put("0x");
  char hex[kDigitsRoom];
  char *end = hex + sizeof hex;
  const char *p = hex_before(end, hx(flags));
  line.put(p, static_cast<size_t>(end - p));
  if (flags != 0) {
    line.put("   (");
    for (const valuename *row = table; row->name != nullptr; row++) {
      if ((flags & row->value) == 0) continue;
      line.put(" ");
      line.put(row->name);
    }
    line.put(" )");
  }
  line.put("\n");
  line.flush();
}

void LOG_SESSION_FLAGS(CK_FLAGS flags) { LOG_FLAGS(flags, sessionflags); }
