// Flag words with the names of their bits.
#include "render/flags.h"

#include <cstring>

#include "core/log.h"
#include "text/digits.h"
#include "text/flags.h"

namespace {

// Collects the pieces of a line. Every table's longest line fits (flag_table_ok()); were one
// longer, it would go out in parts.
struct Line {
  char text[kFlagLineRoom];
  size_t n = 0;

  void put(const char *s, size_t len) {
    if (n + len > sizeof text) flush();
    // A name longer than the whole line goes out on its own.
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

void LOG_FLAGS(CK_FLAGS flags, FlagWord word) { LOG_FLAGS_AS("flags = ", flags, word); }

void LOG_FLAGS_AS(const char *title, CK_FLAGS flags, FlagWord word) {
  if (!log_is_open()) return;
  // Held apart from the table: the line's bytes may alias anything, the table too.
  const NameTable &table = flag_names(word);
  const valuename *const rows = table.rows;
  const size_t count = table.count;
  Line line;
  line.put(title);
  line.put("0x");
  char hex[kDigitsRoom];
  char *end = hex + sizeof hex;
  const char *p = hex_before(end, hx(flags));
  line.put(p, static_cast<size_t>(end - p));
  if (flags != 0) {
    line.put("   (");
    for (size_t i = 0; i < count; i++) {
      if ((flags & rows[i].value) == 0) continue;
      line.put(" ");
      line.put(rows[i].name);
    }
    line.put(" )");
  }
  line.put("\n");
  line.flush();
}

void LOG_SESSION_FLAGS(CK_FLAGS flags) { LOG_FLAGS(flags, FlagWord::kSession); }
