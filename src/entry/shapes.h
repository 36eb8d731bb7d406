// Line groups that the object, cryptographic and key wrappers repeat: a mechanism, an input
// buffer, an output buffer before and after the call, an attribute template. Each takes the texts of its lines, so that
// a wrapper still shows every line it writes. The application's memory is read only where a
// line needs it, and never through a null pointer.
#pragma once

#include "entry/frame.h"
#include "render/attrs.h"
#include "render/bytes.h"

// A mechanism: its pointer, then its line.
inline void LOG_MECHANISM_IN(const char *pointerTitle, const CK_MECHANISM *pMechanism) {
  LOG("%s0x%llx\n", pointerTitle, hx(pMechanism));
  LOG_MECHANISM(pMechanism);
}

// An input buffer: pointer, length, dump. Written before the call, so the input is on file
// whatever the target then returns.
inline void LOG_IN(const char *pointerTitle, const CK_BYTE *p, const char *lengthTitle,
                   CK_ULONG len, const char *dumpTitle) {
  LOG("%s0x%llx\n", pointerTitle, hx(p));
  LOG("%s%lld\n", lengthTitle, sd(len));
  LOG_BYTES(dumpTitle, p, len);
}

// An output buffer before the call: its pointer and the size the caller gave. Its contents are
// not shown yet: they are whatever the caller left there.
inline void LOG_OUT_BEFORE(const char *pointerTitle, const CK_BYTE *p, const char *lengthTitle,
                           const CK_ULONG *pulLen) {
  LOG("%s0x%llx\n", pointerTitle, hx(p));
  LOG_ULONG_AT(lengthTitle, pulLen);
}

// An output buffer after CKR_OK: the length the target wrote and a dump over that length.
// Without a length variable there is no length to dump over, so no dump.
inline void LOG_OUT_AFTER(const char *lengthTitle, const CK_ULONG *pulLen, const char *dumpTitle,
                          const CK_BYTE *p) {
  LOG_ULONG_AT(lengthTitle, pulLen);
  if (pulLen != nullptr) LOG_BYTES(dumpTitle, p, *pulLen);
}

// A template with its values. A null template has no attribute lines: its pointer line already
// shows 0x0, as in the object functions.
inline void LOG_TEMPLATE_IN(const char *pointerTitle, const CK_ATTRIBUTE *pTemplate,
                            const char *countTitle, CK_ULONG ulCount) {
  LOG("%s0x%llx\n", pointerTitle, hx(pTemplate));
  LOG("%s%lld\n", countTitle, sd(ulCount));
  LOG_TEMPLATE(pTemplate, ulCount, 1);
}
