#include "render/bytes.h"

#include <string.h>

#include "core/config.h"
#include "core/log.h"
#include "text/digits.h"

void LOG_DUMP(const char *title, const void *data, CK_ULONG len, CK_ULONG most, const char *end,
              size_t endlen) {
  const bool cut = len > most;
  size_t left = static_cast<size_t>(cut ? most : len);
  if (title != nullptr) LOG_TEXT(title);
  if (bytetext_max > 0) {
    const unsigned char *d = static_cast<const unsigned char *>(data);
    const size_t per_room = (kLogRoom - sizeof(ByteText::text)) / bytetext_max;
    while (left > 0) {
      const size_t n = left < per_room ? left : per_room;
      char *p = log_room(n * bytetext_max + bytetext_copy);
      if (p == nullptr) return;
      log_advance(dump_bytes(p, d, n));
      d += n;
      left -= n;
    }
  }
  if (cut) LOG_WRITE("...", 3);
  LOG_WRITE(end, endlen);
}

void LOG_BYTES(const char *title, const void *data, CK_ULONG len) {
  if (data == nullptr) return;
  LOG_DUMP(title, data, len, maxdatasize, "\n", 1);
}
