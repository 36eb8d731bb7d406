#include "render/bytes.h"

#include <string.h>

#include "core/config.h"
#include "core/log.h"
#include "render/mechanism_params.h"
#include "text/digits.h"
#include "text/names.h"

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

void LOG_MECHANISM(const CK_MECHANISM *mechanism) {
  if (mechanism == nullptr) {
    LOG_WRITE("NULL\n", 5);
    return;
  }
  LOG("mechanism=%s, pParameter=0x%llx, ulParameterLen=%lld  (", CKM_String(mechanism->mechanism),
      hx(mechanism->pParameter), sd(mechanism->ulParameterLen));
  // A null parameter with a length shows no bytes: there is nothing that may be read.
  const CK_ULONG len = mechanism->ulParameterLen;
  const size_t n = mechanism->pParameter == nullptr ? 0 : len > 8 ? 8 : static_cast<size_t>(len);
  const unsigned char *d = static_cast<const unsigned char *>(mechanism->pParameter);
  char line[8 * 3 + 3 + 2];
  char *p = line;
  for (size_t i = 0; i < n; ++i) p = hex_byte(p, d[i]);
  if (len > 8) {
    memcpy(p, "...", 3);
    p += 3;
  }
  memcpy(p, ")\n", 2);
  p += 2;
  LOG_WRITE(line, static_cast<size_t>(p - line));
  if (opt_current) LOG_MECHANISM_PARAMETER(mechanism);
}
