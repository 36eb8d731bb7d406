// The wrappers' shared lines: reads of the application's memory, then the line groups that
// the object, cryptographic and key wrappers repeat (a mechanism, an input buffer, an output
// buffer before and after the call, an attribute template). Each takes the texts of its lines,
// so that a wrapper still shows every line it writes. The application's memory is read only
// where a line needs it, and never through a null pointer; the call still goes to the target
// with it, so that the target reports the error.
#pragma once

#include <stdint.h>
#include <sys/mman.h>

#include "core/log.h"
#include "cryptoki.h"
#include "render/attrs.h"
#include "render/bytes.h"
#include "render/mechanism_params.h"
#include "text/fieldtext.h"

// ---------------------------------------------------------------------------------------------
// Reading what the application handed over: single values, records the target filled, lists,
// text fields and PIN lengths.

// A number the application points at, or NULL.
inline void LOG_ULONG_AT(const char *title, const CK_ULONG *p) {
  if (p != nullptr)
    LOG("%s%lld\n", title, sd(*p));
  else
    LOG("%sNULL\n", title);
}
inline CK_ULONG value_at(const CK_ULONG *p) { return p != nullptr ? *p : 0; }

// Writes the title of a result record and hands back the record to print its fields from, or
// writes "NULL" under the title and hands back null when there is no record to read.
template <typename Record>
inline const Record *record_at(const char *title, const Record *p) {
  LOG_TEXT(title);
  if (p == nullptr) LOG_TEXT("NULL\n");
  return p;
}

// Whether element i of a list is to be printed. The count is read anew for every element; the
// room is the count the application passed in before the call, since its array holds no more
// than that: a target that reports more than the room would otherwise make us read past the
// array.
inline bool list_has(CK_ULONG i, const CK_ULONG *pulCount, CK_ULONG room) {
  return pulCount != nullptr && i < *pulCount && i < room;
}

// Fixed-width text fields of the records are not NUL-terminated: field_text() reads no more
// than the field's width, and escapes the control bytes a token may put there; it shows text
// the application passes with a length the same way. Text the application passes without a
// length goes through caller_text(), which reads no byte past its NUL.

// Text the application hands over without a length (an interface's name, a function's name),
// in double quotes: read up to its NUL only, its control bytes escaped, no more than kTextMost
// bytes of it shown.
inline void LOG_TEXT_TO_NUL(const char *title, const CK_UTF8CHAR *text) {
  if (text == nullptr) {
    LOG("%sNULL\n", title);
    return;
  }
  bool more = false;
  const char *shown = caller_text(text, kTextMost, &more);
  LOG("%s\"%s\"%s\n", title, shown, more ? "..." : "");
}

// What stands in place of a PIN, written with "%.*s" and the mask's own length: the PIN's bytes
// are never read, and its length shows only in the length field.
inline const char *pin_mask(CK_ULONG len) { return len == 0 ? "" : "***"; }
inline int pin_mask_len(CK_ULONG len) { return len == 0 ? 0 : 3; }

// ---------------------------------------------------------------------------------------------
// Line groups.

// A PIN: its pointer and length, and the mask in place of its bytes, on one line, e.g.
// "pPin = 0x..., ulPinLen = 4, *pPin = '***'".
inline void LOG_PIN(const char *pointerTitle,
                    const CK_UTF8CHAR *pPin,
                    const char *lengthTitle,
                    CK_ULONG len,
                    const char *maskTitle) {
  LOG("%s = 0x%llx, %s = %lld, %s = '%.*s'\n",
      pointerTitle,
      hx(pPin),
      lengthTitle,
      sd(len),
      maskTitle,
      pin_mask_len(len),
      pin_mask(len));
}

// A mechanism: its pointer, then its line; use says how the calling function reads its
// parameter.
inline void LOG_MECHANISM_IN(const char *pointerTitle,
                             const CK_MECHANISM *pMechanism,
                             MechanismUse use = MechanismUse::kOperation) {
  LOG("%s0x%llx\n", pointerTitle, hx(pMechanism));
  LOG_MECHANISM(pMechanism, use);
}

// An input buffer: pointer, length, dump. Written before the call, so the input is on file
// whatever the target then returns.
inline void LOG_INPUT(const char *pointerTitle,
                      const CK_BYTE *p,
                      const char *lengthTitle,
                      CK_ULONG len,
                      const char *dumpTitle) {
  LOG("%s0x%llx\n", pointerTitle, hx(p));
  LOG("%s%lld\n", lengthTitle, sd(len));
  LOG_BYTES(dumpTitle, p, len);
}

// An output buffer before the call: its pointer and the size the caller gave, which is handed
// back as the room the dump after the call stays within. Its contents are not shown yet: they
// are whatever the caller left there.
inline CK_ULONG LOG_OUTPUT_BEFORE(const char *pointerTitle,
                                  const CK_BYTE *p,
                                  const char *lengthTitle,
                                  const CK_ULONG *pulLen) {
  LOG("%s0x%llx\n", pointerTitle, hx(p));
  LOG_ULONG_AT(lengthTitle, pulLen);
  return value_at(pulLen);
}

// An output buffer after CKR_OK: the length the target wrote, as it wrote it, and a dump over
// that length, but never past the room the caller offered before the call. A faulty target may
// report more than it was given room for, and the bytes after the caller's buffer are not the
// target's output (they may be a secret, or not mapped at all). Without a length variable
// there is no length to dump over, so no dump.
inline void LOG_OUTPUT_AFTER(const char *lengthTitle,
                             const CK_ULONG *pulLen,
                             const char *dumpTitle,
                             const CK_BYTE *p,
                             CK_ULONG room) {
  LOG_ULONG_AT(lengthTitle, pulLen);
  if (pulLen != nullptr) LOG_BYTES(dumpTitle, p, *pulLen < room ? *pulLen : room);
}

// A template with its values. A null template has no attribute lines: its pointer line already
// shows 0x0, as in the object functions.
inline void LOG_TEMPLATE_IN(const char *pointerTitle,
                            const CK_ATTRIBUTE *pTemplate,
                            const char *countTitle,
                            CK_ULONG ulCount) {
  LOG("%s0x%llx\n", pointerTitle, hx(pTemplate));
  LOG("%s%lld\n", countTitle, sd(ulCount));
  LOG_TEMPLATE(pTemplate, ulCount, 1);
}

// The lengths a template offers before the call, kept to bound the reads of its values after
// the call: a target may report a value longer than the buffer the caller gave it, or
// CK_UNAVAILABLE_INFORMATION with CKR_OK. A usual template fits in here; a longer one gets pages
// of its own for the call, since the proxy takes nothing from the application's heap. Without
// them (no template, or no pages to be had) `rooms` stays null, and the template is written
// after the call without its values.
struct TemplateRooms {
  static constexpr CK_ULONG kHeld = 32;
  CK_ULONG held[kHeld];
  CK_ULONG *rooms = nullptr;
  size_t mapped = 0;

  TemplateRooms() = default;
  TemplateRooms(const TemplateRooms &) = delete;
  TemplateRooms &operator=(const TemplateRooms &) = delete;
  ~TemplateRooms() {
    if (mapped != 0) munmap(rooms, mapped);
  }

  void keep(const CK_ATTRIBUTE *pTemplate, CK_ULONG ulCount) {
    if (pTemplate == nullptr) return;
    CK_ULONG *to = held;
    if (ulCount > kHeld) {
      if (ulCount > SIZE_MAX / sizeof(CK_ULONG)) return;
      const size_t bytes = static_cast<size_t>(ulCount) * sizeof(CK_ULONG);
      void *pages =
          mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (pages == MAP_FAILED) return;
      mapped = bytes;
      to = static_cast<CK_ULONG *>(pages);
    }
    for (CK_ULONG i = 0; i < ulCount; ++i) to[i] = pTemplate[i].ulValueLen;
    rooms = to;
  }
};

// A template the target has filled, with its values read only within the rooms kept before the
// call.
inline void LOG_TEMPLATE_FILLED(const CK_ATTRIBUTE *pTemplate,
                                CK_ULONG ulCount,
                                const TemplateRooms &rooms) {
  LOG_TEMPLATE(pTemplate, ulCount, rooms.rooms != nullptr, rooms.rooms);
}
