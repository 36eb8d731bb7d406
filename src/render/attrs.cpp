#include "render/attrs.h"

#include <ctype.h>
#include <string.h>

#include <array>

#include "core/config.h"
#include "core/log.h"
#include "cryptoki_consts_32.h"
#include "text/attr_kinds.h"
#include "text/bytetext.h"
#include "text/digits.h"
#include "text/fieldtext.h"
#include "text/names.h"
#include "text/vocabulary.h"

namespace {

constexpr size_t kPrintBuf = 8192;
// A byte is started only while fewer characters stand in the buffer: room is left for the
// longest byte text (17), the "..." and the NUL.
constexpr size_t kByteStringBound = 8172;
thread_local char printbuf[kPrintBuf];

char *put(char *p, const char *s, size_t n) {
  memcpy(p, s, n);
  return p + n;
}

// "%lld" of sd(v): the 32-bit reading of the log formats.
char *put_sd(char *p, CK_ULONG v) {
  char buf[kDigitsRoom];
  const char *d = signed_before(buf + sizeof buf, sd(v));
  return put(p, d, static_cast<size_t>(buf + sizeof buf - d));
}

char *put_hex(char *p, unsigned long long v) {
  char buf[kDigitsRoom];
  const char *d = hex_before(buf + sizeof buf, v);
  return put(p, d, static_cast<size_t>(buf + sizeof buf - d));
}

CK_ULONG ulong_at(const void *p) {
  CK_ULONG v;
  memcpy(&v, p, sizeof v);  // attribute buffers need not be aligned
  return v;
}

const char *render_text(const unsigned char *d, CK_ULONG len) {
  // Longer values are cut at the buffer's end.
  const size_t n = len < kPrintBuf - 1 ? static_cast<size_t>(len) : kPrintBuf - 1;
  for (size_t i = 0; i < n; ++i) printbuf[i] = isprint(d[i]) ? static_cast<char>(d[i]) : '.';
  printbuf[n] = '\0';
  return printbuf;
}

// UTF-8 text as the token's texts are shown, control bytes escaped; cut where the buffer ends.
const char *render_utf8(const unsigned char *d, CK_ULONG len) {
  constexpr size_t kMost = (kPrintBuf - 1) / 4;
  const size_t n = len < kMost ? static_cast<size_t>(len) : kMost;
  *escape_text(printbuf, reinterpret_cast<const char *>(d), n) = '\0';
  return printbuf;
}

// Shows at most maxdatasize bytes, and none at or past room; "..." when fewer than len were shown.
const char *render_bytes(const unsigned char *d, CK_ULONG len, CK_ULONG room) {
  CK_ULONG most = len >= maxdatasize ? maxdatasize : len;
  if (most > room) most = room;
  const size_t n = static_cast<size_t>(most);
  size_t shown = n;
  char *p = printbuf;
  if (bytetext_max > 0) {
    // In bulk while even the longest texts keep every byte inside the bound and the fixed
    // copy inside the buffer; then byte by byte, checking the bound.
    const size_t bulk_most = (kByteStringBound - sizeof(ByteText::text)) / bytetext_max;
    const size_t bulk = n < bulk_most ? n : bulk_most;
    p = dump_bytes(p, d, bulk);
    size_t i = bulk;
    for (; i < n && static_cast<size_t>(p - printbuf) < kByteStringBound; ++i)
      p = put(p, bytetext[d[i]].text, bytetext[d[i]].len);
    shown = i;
  }
  if (shown < len) p = put(p, "...", 3);
  *p = '\0';
  return printbuf;
}

const char *render_pin_flags(CK_ULONG flags) {
  static constexpr struct {
    CK_FLAGS bit;
    const char *text;
  } kPinFlags[] = {
      {CKF_USER_PIN_COUNT_LOW, " CKF_USER_PIN_COUNT_LOW"},
      {CKF_USER_PIN_FINAL_TRY, " CKF_USER_PIN_FINAL_TRY"},
      {CKF_USER_PIN_LOCKED, " CKF_USER_PIN_LOCKED"},
      {CKF_USER_PIN_TO_BE_CHANGED, " CKF_USER_PIN_TO_BE_CHANGED"},
  };
  char *p = put(printbuf, "0x", 2);
  p = put_hex(p, flags);
  for (const auto &f : kPinFlags)
    if (flags & f.bit) p = put(p, f.text, strlen(f.text));
  *p = '\0';
  return printbuf;
}

// "1 attribute", "2 attributes": the value of a template attribute, whose attributes follow
// as lines of their own.
const char *render_count(CK_ULONG n) {
  char *p = put_sd(printbuf, n);
  p = n == 1 ? put(p, " attribute", 10) : put(p, " attributes", 11);
  *p = '\0';
  return printbuf;
}

// Mechanism types by name, a blank between two, as many as there is room for; cut with "..."
// where the room or the buffer ends.
const char *render_mechanisms(const unsigned char *d, CK_ULONG len, CK_ULONG room) {
  const CK_ULONG n = (len < room ? len : room) / sizeof(CK_MECHANISM_TYPE);
  char *p = printbuf;
  CK_ULONG i = 0;
  for (; i < n; ++i) {
    const char *name = CKM_String(ulong_at(d + i * sizeof(CK_MECHANISM_TYPE)));
    const size_t namelen = strlen(name);
    if (static_cast<size_t>(p - printbuf) + 1 + namelen + 4 > kPrintBuf) break;
    if (i > 0) *p++ = ' ';
    p = put(p, name, namelen);
  }
  if (i < len / sizeof(CK_MECHANISM_TYPE)) p = put(p, "...", 3);
  *p = '\0';
  return printbuf;
}

// The byte string, then " = " and the curve's name when the whole value names a known one.
const char *render_ec_params(const unsigned char *d, CK_ULONG len, CK_ULONG room) {
  render_bytes(d, len, room);
  char name[kCurveNameRoom];
  const size_t n = len <= kCurveNameRoom && len <= room ? curve_name(d, len, name) : 0;
  if (n == 0) return printbuf;
  char *p = printbuf + strlen(printbuf);
  if (p > printbuf && p[-1] != ' ') *p++ = ' ';
  p = put(p, "= ", 2);
  p = put(p, name, n);
  *p = '\0';
  return printbuf;
}

// The attributes of a template attribute stand this far to the right of its line.
constexpr size_t kNestedIndent = 4;

}  // namespace

namespace {

// The value text; parameter_sets names a CKA_PARAMETER_SET value (the table of the template's
// key type), or is null when the template gives no key type that has names for them.
const char *value_text(const CK_ATTRIBUTE *attribute, CK_ULONG room,
                       const NameTable *parameter_sets) {
  if (attribute->pValue == nullptr) return "NULL";
  const unsigned char *d = static_cast<const unsigned char *>(attribute->pValue);
  const CK_ULONG len = attribute->ulValueLen;
  const KindOf kind = vocabulary->kind_of(attribute->type);
  // A target that fills a value may report the length that says there is none, even with
  // CKR_OK: there are no bytes to read then. Otherwise a value needs room for as many bytes as
  // its rendering reads.
  if (len == CK_UNAVAILABLE_INFORMATION && room != len && kind.kind != Kind::kSecret) return "???";
  switch (kind.kind) {
    case Kind::kNone:
      return "???";
    case Kind::kBool:
      return len != 1 || room < 1 ? "???" : d[0] != 0 ? "TRUE" : "FALSE";
    case Kind::kText:
      return render_text(d, len < room ? len : room);
    case Kind::kUtf8:
      return render_utf8(d, len < room ? len : room);
    case Kind::kBytes:
      return render_bytes(d, len, room);
    case Kind::kEcParams:
      return render_ec_params(d, len, room);
    case Kind::kSecret:
      return len == 0 ? "" : "***";
    case Kind::kMechanisms:
      return len % sizeof(CK_MECHANISM_TYPE) != 0 ? "???" : render_mechanisms(d, len, room);
    case Kind::kTemplate:
      return len % sizeof(CK_ATTRIBUTE) != 0 ? "???" : render_count(len / sizeof(CK_ATTRIBUTE));
    case Kind::kVersion: {
      if (len != sizeof(CK_VERSION) || room < sizeof(CK_VERSION)) return "???";
      const CK_VERSION version = {d[0], d[1]};
      return versionstr(&version);
    }
    case Kind::kClass:
    case Kind::kKeyType:
    case Kind::kCertType:
    case Kind::kHwFeature:
    case Kind::kInteger:
    case Kind::kPinFlags:
    case Kind::kEnum:
    case Kind::kParameterSet:
    case Kind::kHexFlags:
      break;
  }
  if (len != sizeof(CK_ULONG) || room < sizeof(CK_ULONG)) return "???";
  const CK_ULONG v = ulong_at(d);
  switch (kind.kind) {
    case Kind::kClass:
      return CKO_String(v);
    case Kind::kKeyType:
      return CKK_String(v);
    case Kind::kCertType:
      return CKC_String(v);
    case Kind::kHwFeature:
      return CKH_String(v);
    case Kind::kEnum:
      // CKA_KEY_GEN_MECHANISM of a key that was not generated on the token, for one.
      return v == CK_UNAVAILABLE_INFORMATION ? "CK_UNAVAILABLE_INFORMATION"
                                             : name_in(v, kind.names);
    case Kind::kParameterSet:
      // Without a key type that names them, the number: no table of another type is guessed.
      if (parameter_sets != nullptr) return name_in(v, parameter_sets);
      *put_sd(printbuf, v) = '\0';
      return printbuf;
    case Kind::kInteger:
      *put_sd(printbuf, v) = '\0';
      return printbuf;
    case Kind::kHexFlags:
      *put_hex(put(printbuf, "0x", 2), v) = '\0';
      return printbuf;
    default:
      return render_pin_flags(v);
  }
}

// The names of CKA_PARAMETER_SET in this template: those of the key type that the template's
// own CKA_KEY_TYPE gives, where its value may be read.
const NameTable *template_parameter_sets(const CK_ATTRIBUTE *pTemplate, CK_ULONG ulCount,
                                         const CK_ULONG *rooms) {
  for (CK_ULONG i = 0; i < ulCount; ++i) {
    const CK_ATTRIBUTE &a = pTemplate[i];
    const CK_ULONG room = rooms != nullptr ? rooms[i] : a.ulValueLen;
    if (a.type == CKA_KEY_TYPE && a.pValue != nullptr && a.ulValueLen == sizeof(CK_ULONG) &&
        room >= sizeof(CK_ULONG))
      return parameter_sets_of(ulong_at(a.pValue));
  }
  return nullptr;
}

}  // namespace

const char *CKA_Value_String(const CK_ATTRIBUTE *attribute) {
  return CKA_Value_String(attribute, attribute->ulValueLen);
}

const char *CKA_Value_String(const CK_ATTRIBUTE *attribute, CK_ULONG room) {
  return value_text(attribute, room, nullptr);
}

namespace {

// The lines of a template; `indent` blanks before each. With today's vocabulary, the value of
// a template attribute at the first level is followed by its own attributes, one level deeper.
// Their values are shown only when the caller filled them: of a template the target filled,
// only the rooms of the first level are known.
void template_lines(const CK_ATTRIBUTE *pTemplate, CK_ULONG ulCount, int showValues,
                    const CK_ULONG *rooms, size_t indent) {
  for (CK_ULONG i = 0; i < ulCount; ++i) {
    const CK_ATTRIBUTE &a = pTemplate[i];
    // The type name is copied into the log before the value text is asked for: both may be
    // texts of the one name buffer.
    const char *name = CKA_String(a.type);
    const size_t namelen = strlen(name);
    constexpr size_t kNumbers = 128;  // indent, index, pointer, length and the fixed words
    char *p = log_room(namelen < kLogRoom - kNumbers ? namelen + kNumbers : kNumbers);
    if (p == nullptr) return;
    memset(p, ' ', indent);
    p += indent;
    char index[kDigitsRoom];
    char *digits = dec_before(index + sizeof index, i);
    if (index + sizeof index - digits < 2) *--digits = ' ';
    p = put(p, digits, static_cast<size_t>(index + sizeof index - digits));
    p = put(p, ":  type=", 8);
    if (namelen < kLogRoom - kNumbers) {
      p = put(p, name, namelen);
    } else {
      log_advance(p);
      LOG_WRITE(name, namelen);
      p = log_room(kNumbers);
      if (p == nullptr) return;
    }
    p = put(p, ", pValue=0x", 11);
    p = put_hex(p, hx(a.pValue));
    p = put(p, ", ulValueLen=", 13);
    p = put_sd(p, a.ulValueLen);
    if (!showValues) {
      *p++ = '\n';
      log_advance(p);
      continue;
    }
    log_advance(p);
    const CK_ULONG room = rooms != nullptr ? rooms[i] : a.ulValueLen;
    const NameTable *sets = nullptr;
    if (a.type == CKA_PARAMETER_SET && vocabulary->kind_of(a.type).kind == Kind::kParameterSet)
      sets = template_parameter_sets(pTemplate, ulCount, rooms);
    const char *value = value_text(&a, room, sets);
    const size_t valuelen = strlen(value);
    p = log_room(valuelen + 4);
    if (p == nullptr) return;
    p = put(p, " (", 2);
    p = put(p, value, valuelen);
    p = put(p, ")\n", 2);
    log_advance(p);
    if (indent == 0 && a.pValue != nullptr && a.ulValueLen <= room &&
        vocabulary->kind_of(a.type).kind == Kind::kTemplate &&
        a.ulValueLen % sizeof(CK_ATTRIBUTE) == 0)
      template_lines(static_cast<const CK_ATTRIBUTE *>(a.pValue),
                     a.ulValueLen / sizeof(CK_ATTRIBUTE), rooms == nullptr ? showValues : 0,
                     nullptr, kNestedIndent);
  }
}

}  // namespace

void LOG_TEMPLATE(const CK_ATTRIBUTE *pTemplate, CK_ULONG ulCount, int showValues,
                  const CK_ULONG *rooms) {
  // The caller has already shown the null pointer; there is nothing to read.
  if (pTemplate == nullptr) return;
  template_lines(pTemplate, ulCount, showValues, rooms, 0);
}
