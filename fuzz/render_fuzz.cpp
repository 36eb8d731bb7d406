// Hostile settings and hostile values for the renderers: the input chooses OMBREL,
// OMBRELFORMAT and whether OMBRELOPTIONS holds `current`, loads the log, then renders templates,
// byte buffers, mechanisms with their parameter records, initialisation arguments, flag words
// and names built from the rest of the input, and unloads.
//
// Every value buffer is allocated with exactly the bytes its rendering may read (nothing for
// key material, a wrong length or an unknown type; at most maxdatasize bytes of a dump; at most
// 8 bytes of a mechanism parameter), so that a read one byte too far is a heap overflow under
// AddressSanitizer. Buffers the target fills (a template read back, an output buffer) get the
// room the caller offered, and a reported length that may lie far above it. Each line written
// is compared with the text the log format gives it.
#include <ctype.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/config.h"
#include "core/log.h"
#include "cryptoki.h"
#include "cryptoki_consts_31.h"
#include "cryptoki_consts_32.h"
#include "entry/lines.h"
#include "render/attrs.h"
#include "render/bytes.h"
#include "render/flags.h"
#include "render/mechanism_params.h"
#include "text/attr_kinds.h"
#include "text/fieldtext.h"
#include "text/flags.h"
#include "text/names.h"
#include "text/names_current.h"
#include "text/vocabulary.h"

namespace {

class Input {
 public:
  Input(const uint8_t *data, size_t size) : p_(data), end_(data + size) {}
  bool empty() const { return p_ == end_; }
  uint8_t u8() { return p_ == end_ ? 0 : *p_++; }
  uint32_t u32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | u8();
    return v;
  }
  CK_ULONG ulong() {
    CK_ULONG v = u32();
    if (sizeof(CK_ULONG) > 4) v = (v << 16 << 16) | u32();
    return v;
  }
  // Text for the environment: it cannot hold a NUL byte, so one ends it.
  std::string text(size_t most) {
    std::string s;
    const size_t n = u8() % (most + 1);
    for (size_t i = 0; i < n; ++i) {
      const uint8_t c = u8();
      if (c == 0) break;
      s += static_cast<char>(c);
    }
    return s;
  }

 private:
  const uint8_t *p_;
  const uint8_t *end_;
};

[[noreturn]] void fail(const char *what, const std::string &want, const std::string &got) {
  fprintf(stderr, "render_fuzz: %s\n--- expected (%zu bytes)\n%s\n--- written (%zu bytes)\n%s\n",
          what, want.size(), want.c_str(), got.size(), got.c_str());
  abort();
}

// The log goes to an in-memory file, reopened by name at every load like any log file.
int logfd = -1;
char logpath[64];
off_t seen = 0;

void open_logfile() {
  if (logfd >= 0) return;
  logfd = memfd_create("ombrel-fuzz-log", 0);
  if (logfd >= 0) {
    snprintf(logpath, sizeof logpath, "/proc/self/fd/%d", logfd);
  } else {
    snprintf(logpath, sizeof logpath, "/tmp/ombrel-fuzz-%d.log", static_cast<int>(getpid()));
    logfd = open(logpath, O_RDWR | O_CREAT | O_TRUNC, 0600);
  }
}

// What the log received since the last call.
std::string written() {
  LOGFLUSH();
  std::string s;
  char buf[65536];
  for (;;) {
    const ssize_t n = pread(logfd, buf, sizeof buf, seen);
    if (n <= 0) break;
    s.append(buf, static_cast<size_t>(n));
    seen += n;
  }
  static const bool show = getenv("OMBREL_FUZZ_SHOW") != nullptr;  // to see what an input does
  if (show) fwrite(s.data(), 1, s.size(), stderr);
  return s;
}

std::string printf_text(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string printf_text(const char *format, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, format);
  vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  return buf;
}

std::string byte_text(unsigned char b) {
  char buf[64];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  const int n = snprintf(buf, sizeof buf, dataformat, static_cast<int>(b));
#pragma GCC diagnostic pop
  return std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

CK_ULONG shown_bytes(CK_ULONG len) { return len > maxdatasize ? maxdatasize : len; }

// A buffer of exactly `readable` bytes, filled from a short seed of the input.
struct Buffer {
  unsigned char *p = nullptr;
  Buffer(Input &in, size_t readable) {
    // malloc(0) still gives a distinct pointer, one that no byte may be read through.
    p = static_cast<unsigned char *>(malloc(readable));
    if (p == nullptr) p = static_cast<unsigned char *>(malloc(1));
    unsigned char seed[16] = {};
    const size_t k = in.u8() % sizeof seed + 1;
    for (size_t i = 0; i < sizeof seed; ++i)
      if (i < k) seed[i] = in.u8();
    for (size_t i = 0; i < readable; ++i) p[i] = static_cast<unsigned char>(seed[i % k] + i / k);
  }
  ~Buffer() { free(p); }
  Buffer(const Buffer &) = delete;
  Buffer &operator=(const Buffer &) = delete;
};

// A declared length: mostly small, sometimes one of the lengths at the edges.
CK_ULONG declared_length(Input &in) {
  static const CK_ULONG kEdges[] = {0,
                                    1,
                                    2,
                                    3,
                                    4,
                                    7,
                                    8,
                                    9,
                                    sizeof(CK_ULONG),
                                    17,
                                    2724,
                                    2725,
                                    8171,
                                    8172,
                                    8191,
                                    8192,
                                    8193,
                                    0x7FFFFFFF,
                                    0x80000000,
                                    0xFFFFFFFF,
                                    ~0UL,
                                    static_cast<CK_ULONG>(0x100000000ULL)};
  const uint8_t mode = in.u8();
  switch (mode % 4) {
    case 0:
      return kEdges[in.u8() % (sizeof kEdges / sizeof kEdges[0])];
    case 1:
      return in.u8();
    case 2:
      return in.u32() % 20000;
    default:
      return in.u8() % 12;
  }
}

// The renderings, as the log format describes them.
enum Rendering {
  kNone,
  kBool,
  kClass,
  kKeyType,
  kCertType,
  kHwFeature,
  kInteger,
  kPinFlags,
  kText,
  kBytes,
  kSecret
};
struct TypeKind {
  CK_ULONG type;
  Rendering kind;
};
constexpr TypeKind kTypes[] = {
    {0x000, kClass},    {0x001, kBool},      {0x002, kBool},   {0x003, kText},
    {0x010, kText},     {0x011, kSecret},    {0x012, kBytes},  {0x080, kCertType},
    {0x081, kBytes},    {0x082, kBytes},     {0x083, kBytes},  {0x084, kBytes},
    {0x085, kBytes},    {0x100, kKeyType},   {0x101, kBytes},  {0x102, kBytes},
    {0x103, kBool},     {0x104, kBool},      {0x105, kBool},   {0x106, kBool},
    {0x107, kBool},     {0x108, kBool},      {0x109, kBool},   {0x10A, kBool},
    {0x10B, kBool},     {0x10C, kBool},      {0x110, kBytes},  {0x111, kBytes},
    {0x120, kBytes},    {0x121, kInteger},   {0x122, kBytes},  {0x123, kSecret},
    {0x124, kSecret},   {0x125, kSecret},    {0x126, kSecret}, {0x127, kSecret},
    {0x128, kSecret},   {0x130, kBytes},     {0x131, kBytes},  {0x132, kBytes},
    {0x160, kInteger},  {0x161, kInteger},   {0x162, kBool},   {0x163, kBool},
    {0x164, kBool},     {0x165, kBool},      {0x170, kBool},   {0x200, kBool},
    {0x201, kPinFlags}, {0x300, kHwFeature}, {0x301, kBool},   {0x302, kBool},
};
constexpr size_t kTypeCount = sizeof kTypes / sizeof kTypes[0];
static_assert(kTypeCount == 52, "every named attribute type");

Rendering kind_of(CK_ULONG type) {
  for (const TypeKind &t : kTypes)
    if (t.type == type) return t.kind;
  return kNone;
}

bool ulong_kind(Rendering k) {
  return k == kClass || k == kKeyType || k == kCertType || k == kHwFeature || k == kInteger ||
         k == kPinFlags;
}

// The most bytes the rendering may read from the value.
size_t readable(Rendering kind, CK_ULONG len) {
  switch (kind) {
    case kBool:
      return len == 1 ? 1 : 0;
    case kText:
      return static_cast<size_t>(len);
    case kBytes:
      return static_cast<size_t>(shown_bytes(len));
    case kNone:
    case kSecret:
      return 0;
    default:
      return len == sizeof(CK_ULONG) ? sizeof(CK_ULONG) : 0;
  }
}

constexpr size_t kMostReadable = 1 << 16;
constexpr size_t kPrintBuf = 8192;
constexpr size_t kByteStringBound = 8172;

// The value's text when room bytes may be read at pValue (its ulValueLen for a value the caller
// filled, the length offered before the call for one the target filled).
std::string value_text(const CK_ATTRIBUTE &a, CK_ULONG room) {
  if (a.pValue == nullptr) return "NULL";
  const Rendering kind = kind_of(a.type);
  const unsigned char *d = static_cast<const unsigned char *>(a.pValue);
  const CK_ULONG len = a.ulValueLen;
  if (kind == kNone) return "???";
  if (kind == kSecret) return len == 0 ? "" : "***";
  if (len == CK_UNAVAILABLE_INFORMATION && room != len) return "???";  // reported: no value
  if (kind == kBool) return len != 1 || room < 1 ? "???" : d[0] ? "TRUE" : "FALSE";
  if (kind == kText) {
    // The one cut the log format leaves open: a text longer than the print buffer.
    std::string s;
    for (size_t i = 0; i < len && i < room && i < kPrintBuf - 1; ++i)
      s += isprint(d[i]) ? static_cast<char>(d[i]) : '.';
    return s;
  }
  if (kind == kBytes) {
    std::string s;
    const CK_ULONG n = shown_bytes(len) < room ? shown_bytes(len) : room;
    CK_ULONG i = 0;
    for (; i < n && s.size() < kByteStringBound; ++i) s += byte_text(d[i]);
    if (i < len) s += "...";
    return s.substr(0, strlen(s.c_str()));  // a "%c" of byte 0 ends the text
  }
  if (len != sizeof(CK_ULONG) || room < sizeof(CK_ULONG)) return "???";
  CK_ULONG v;
  memcpy(&v, d, sizeof v);
  switch (kind) {
    case kClass:
      return CKO_String(v);
    case kKeyType:
      return CKK_String(v);
    case kCertType:
      return CKC_String(v);
    case kHwFeature:
      return CKH_String(v);
    case kInteger:
      return printf_text("%lld", sd(v));
    default: {
      std::string s = printf_text("0x%llx", hx(v));
      if (v & 0x10000) s += " CKF_USER_PIN_COUNT_LOW";
      if (v & 0x20000) s += " CKF_USER_PIN_FINAL_TRY";
      if (v & 0x40000) s += " CKF_USER_PIN_LOCKED";
      if (v & 0x80000) s += " CKF_USER_PIN_TO_BE_CHANGED";
      return s;
    }
  }
}

// Today's vocabulary: the kinds come from the table under test (its own tests hold it to the
// types of 3.1); what a rendering may read, and the text, are checked here.
size_t readable_current(const KindOf &k, CK_ULONG len) {
  switch (k.kind) {
    case Kind::kBool:
      return len == 1 ? 1 : 0;
    case Kind::kText:
      return static_cast<size_t>(len);
    case Kind::kBytes:
      return static_cast<size_t>(shown_bytes(len));
    case Kind::kEcParams:  // the curve's name is looked for in values of at most 40 bytes
      return static_cast<size_t>(len <= kCurveNameRoom ? len : shown_bytes(len));
    case Kind::kMechanisms:
      return len % sizeof(CK_ULONG) == 0 ? static_cast<size_t>(len) : 0;
    case Kind::kTemplate:
      return len % sizeof(CK_ATTRIBUTE) == 0 ? static_cast<size_t>(len) : 0;
    case Kind::kUtf8:  // cut where four bytes of text a byte no longer fit the buffer
      return static_cast<size_t>(len < (kPrintBuf - 1) / 4 ? len : (kPrintBuf - 1) / 4);
    case Kind::kVersion:
      return len == sizeof(CK_VERSION) ? sizeof(CK_VERSION) : 0;
    case Kind::kNone:
    case Kind::kSecret:
      return 0;
    default:
      return len == sizeof(CK_ULONG) ? sizeof(CK_ULONG) : 0;
  }
}

// The names of CKA_PARAMETER_SET by the key type of the template: those of the three key types
// of 3.2 that have named sets, when the key type's value may be read.
const NameTable *parameter_set_names(const std::vector<CK_ATTRIBUTE> &list, const CK_ULONG *rooms) {
  for (size_t i = 0; i < list.size(); ++i) {
    const CK_ATTRIBUTE &a = list[i];
    const CK_ULONG room = rooms != nullptr ? rooms[i] : a.ulValueLen;
    if (a.type != CKA_KEY_TYPE || a.pValue == nullptr || a.ulValueLen != sizeof(CK_ULONG) ||
        room < sizeof(CK_ULONG))
      continue;
    CK_ULONG v;
    memcpy(&v, a.pValue, sizeof v);
    return v == CKK_ML_KEM    ? &ckp_ml_kem_table
           : v == CKK_ML_DSA  ? &ckp_ml_dsa_table
           : v == CKK_SLH_DSA ? &ckp_slh_dsa_table
                              : nullptr;
  }
  return nullptr;
}

std::string bytes_text(const unsigned char *d, CK_ULONG len, CK_ULONG room) {
  std::string s;
  const CK_ULONG n = shown_bytes(len) < room ? shown_bytes(len) : room;
  CK_ULONG i = 0;
  for (; i < n && s.size() < kByteStringBound; ++i) s += byte_text(d[i]);
  if (i < len) s += "...";
  return s.substr(0, strlen(s.c_str()));  // a "%c" of byte 0 ends the text
}

std::string value_text_current(const CK_ATTRIBUTE &a, CK_ULONG room,
                               const NameTable *sets = nullptr) {
  if (a.pValue == nullptr) return "NULL";
  const KindOf k = kind_current(a.type);
  const unsigned char *d = static_cast<const unsigned char *>(a.pValue);
  const CK_ULONG len = a.ulValueLen;
  if (k.kind == Kind::kNone) return "???";
  if (k.kind == Kind::kSecret) return len == 0 ? "" : "***";
  if (len == CK_UNAVAILABLE_INFORMATION && room != len) return "???";  // reported: no value
  switch (k.kind) {
    case Kind::kBool:
      return len != 1 || room < 1 ? "???" : d[0] ? "TRUE" : "FALSE";
    case Kind::kText: {
      std::string s;
      for (size_t i = 0; i < len && i < room && i < kPrintBuf - 1; ++i)
        s += isprint(d[i]) ? static_cast<char>(d[i]) : '.';
      return s;
    }
    case Kind::kBytes:
      return bytes_text(d, len, room);
    case Kind::kEcParams: {
      std::string s = bytes_text(d, len, room);
      char name[kCurveNameRoom];
      const size_t n = len <= kCurveNameRoom && len <= room ? curve_name(d, len, name) : 0;
      if (n > 0) s += (!s.empty() && s.back() != ' ' ? " = " : "= ") + std::string(name, n);
      return s;
    }
    case Kind::kMechanisms: {
      if (len % sizeof(CK_ULONG) != 0) return "???";
      std::string s;
      const CK_ULONG n = (len < room ? len : room) / sizeof(CK_ULONG);
      CK_ULONG i = 0;
      for (; i < n; ++i) {
        CK_ULONG m;
        memcpy(&m, d + i * sizeof m, sizeof m);
        const std::string name = CKM_String(m);
        if (s.size() + 1 + name.size() + 4 > kPrintBuf) break;
        s += (i > 0 ? " " : "") + name;
      }
      return i < len / sizeof(CK_ULONG) ? s + "..." : s;
    }
    case Kind::kTemplate: {
      if (len % sizeof(CK_ATTRIBUTE) != 0) return "???";
      const CK_ULONG n = len / sizeof(CK_ATTRIBUTE);
      return printf_text("%lld attribute%s", sd(n), n == 1 ? "" : "s");
    }
    case Kind::kUtf8: {
      std::string s;
      for (size_t i = 0; i < len && i < room && i < (kPrintBuf - 1) / 4; ++i) {
        const unsigned char c = d[i];
        if (c == '\t')
          s += "\\t";
        else if (c == '\n')
          s += "\\n";
        else if (c == '\r')
          s += "\\r";
        else if (c < 0x20 || c == 0x7f)
          s += printf_text("\\x%02x", c);
        else
          s += static_cast<char>(c);
      }
      return s;
    }
    case Kind::kVersion:
      if (len != 2 || room < 2) return "???";
      return printf_text("%u.%u", d[0], d[1]);
    default:
      break;
  }
  if (len != sizeof(CK_ULONG) || room < sizeof(CK_ULONG)) return "???";
  CK_ULONG v;
  memcpy(&v, d, sizeof v);
  switch (k.kind) {
    case Kind::kEnum:
      return v == CK_UNAVAILABLE_INFORMATION ? "CK_UNAVAILABLE_INFORMATION" : name_in(v, k.names);
    case Kind::kParameterSet:
      return sets != nullptr ? name_in(v, sets) : printf_text("%lld", sd(v));
    case Kind::kHexFlags:
      return printf_text("0x%llx", hx(v));
    case Kind::kInteger:
      return printf_text("%lld", sd(v));
    default: {
      std::string s = printf_text("0x%llx", hx(v));
      if (v & 0x10000) s += " CKF_USER_PIN_COUNT_LOW";
      if (v & 0x20000) s += " CKF_USER_PIN_FINAL_TRY";
      if (v & 0x40000) s += " CKF_USER_PIN_LOCKED";
      if (v & 0x80000) s += " CKF_USER_PIN_TO_BE_CHANGED";
      return s;
    }
  }
}

// Types of today's vocabulary worth picking: those of new kinds, and a few of every other.
constexpr CK_ULONG kCurrentTypes[] = {
    CKA_CLASS,
    CKA_KEY_TYPE,
    CKA_LABEL,
    CKA_UNIQUE_ID,
    CKA_VALUE,
    CKA_TRUSTED,
    CKA_CERTIFICATE_CATEGORY,
    CKA_JAVA_MIDP_SECURITY_DOMAIN,
    CKA_NAME_HASH_ALGORITHM,
    CKA_CHECK_VALUE,
    CKA_PUBLIC_KEY_INFO,
    CKA_PRIME_BITS,
    CKA_KEY_GEN_MECHANISM,
    CKA_COPYABLE,
    CKA_EC_PARAMS,
    CKA_EC_POINT,
    CKA_ALWAYS_AUTHENTICATE,
    CKA_OTP_FORMAT,
    CKA_OTP_PIN_REQUIREMENT,
    CKA_PROFILE_ID,
    CKA_X2RATCHET_RK,
    CKA_X2RATCHET_DHP,
    CKA_HSS_KEYS_REMAINING,
    CKA_WRAP_TEMPLATE,
    CKA_UNWRAP_TEMPLATE,
    CKA_DERIVE_TEMPLATE,
    CKA_ALLOWED_MECHANISMS,
    CKA_AUTH_PIN_FLAGS,
    CKA_PARAMETER_SET,
    CKA_PARAMETER_SET,
    CKA_SEED,
    CKA_OBJECT_VALIDATION_FLAGS,
    CKA_VALIDATION_TYPE,
    CKA_VALIDATION_VERSION,
    CKA_VALIDATION_MODULE_ID,
    CKA_TRUST_CODE_SIGNING,
    CKA_ENCAPSULATE,
    CKA_ENCAPSULATE_TEMPLATE,
    CKF_ARRAY_ATTRIBUTE | CKA_DECAPSULATE_TEMPLATE,
    CKA_PUBLIC_CRC64_VALUE,
    0x613,
    0x40000214,
    0x80000180,
};

// An EC parameter value that names a curve now and then.
void curve_value(Input &in, CK_ATTRIBUTE &a, Buffer &b) {
  static const unsigned char kP256[] = {0x06, 0x08, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x03, 0x01, 0x07};
  static const unsigned char kEd25519[] = {0x06, 0x03, 0x2b, 0x65, 0x70};
  static const unsigned char kByName[] = {0x13, 0x0c, 'e', 'd', 'w', 'a', 'r',
                                          'd',  's',  '2', '5', '5', '1', '9'};
  const unsigned char *const kValues[] = {kP256, kEd25519, kByName};
  const size_t kSizes[] = {sizeof kP256, sizeof kEd25519, sizeof kByName};
  const uint8_t pick = in.u8() % 4;
  if (pick == 3 || a.ulValueLen != kSizes[pick]) return;
  memcpy(b.p, kValues[pick], kSizes[pick]);
}

CK_ULONG attribute_type(Input &in) {
  const uint8_t pick = in.u8();
  if (opt_current && pick < 160)
    return kCurrentTypes[pick % (sizeof kCurrentTypes / sizeof kCurrentTypes[0])];
  if (pick < 208) return kTypes[pick % kTypeCount].type;
  static const CK_ULONG kOdd[] = {0x180, 0x202, 0x303, 0x80000000, 0xFFFFFFFF, ~0UL};
  if (pick < 232) return kOdd[pick % (sizeof kOdd / sizeof kOdd[0])];
  return in.ulong();
}

// The attributes of one template and the buffers behind them; a template attribute at the
// first level of today's vocabulary gets an array of attributes of its own, built the same way.
struct Template {
  std::vector<CK_ATTRIBUTE> attrs;
  std::vector<Buffer *> buffers;
  std::vector<CK_ATTRIBUTE *> arrays;
  std::vector<std::vector<CK_ATTRIBUTE>> inner;  // per attribute; empty when not expanded
  bool values;

  Template(Input &in, size_t count, bool show, int depth)
      : attrs(count), inner(count), values(show) {
    for (size_t i = 0; i < count; ++i) make(in, i, depth);
  }
  ~Template() {
    for (Buffer *b : buffers) delete b;
    for (CK_ATTRIBUTE *a : arrays) free(a);
  }
  Template(const Template &) = delete;
  Template &operator=(const Template &) = delete;

  void make(Input &in, size_t i, int depth) {
    CK_ATTRIBUTE &a = attrs[i];
    a.type = attribute_type(in);
    const uint8_t mode = in.u8();
    const Rendering kind = kind_of(a.type);
    const KindOf current = kind_current(a.type);
    const bool ulong_valued =
        opt_current ? current.kind == Kind::kEnum || current.kind == Kind::kInteger ||
                          current.kind == Kind::kPinFlags || current.kind == Kind::kParameterSet ||
                          current.kind == Kind::kHexFlags
                    : ulong_kind(kind);
    const bool boolean = opt_current ? current.kind == Kind::kBool : kind == kBool;
    a.ulValueLen = (mode & 3) == 0 ? (ulong_valued ? sizeof(CK_ULONG)
                                      : boolean    ? 1
                                                   : 4)
                                   : declared_length(in);
    auto room_for = [&]() -> size_t {
      if (!values) return 0;
      return opt_current ? readable_current(current, a.ulValueLen) : readable(kind, a.ulValueLen);
    };
    size_t room = room_for();
    if (room > kMostReadable) {
      a.ulValueLen = in.u8();
      room = room_for();
    }
    if ((mode & 0x1C) == 0) {
      a.pValue = nullptr;
      return;
    }
    const bool expanded = opt_current && values && depth == 0 && current.kind == Kind::kTemplate &&
                          a.ulValueLen % sizeof(CK_ATTRIBUTE) == 0;
    if (expanded) {
      // The array the value points to, exactly as long as its length says.
      size_t n = static_cast<size_t>(a.ulValueLen / sizeof(CK_ATTRIBUTE));
      if (n > 8) n = in.u8() % 6;
      a.ulValueLen = n * sizeof(CK_ATTRIBUTE);
      Template nested(in, n, true, 1);
      CK_ATTRIBUTE *array =
          static_cast<CK_ATTRIBUTE *>(malloc(n > 0 ? n * sizeof(CK_ATTRIBUTE) : 1));
      if (n > 0) memcpy(array, nested.attrs.data(), n * sizeof(CK_ATTRIBUTE));
      arrays.push_back(array);
      a.pValue = array;
      inner[i] = nested.attrs;
      // The nested template's buffers live as long as this one's.
      buffers.insert(buffers.end(), nested.buffers.begin(), nested.buffers.end());
      arrays.insert(arrays.end(), nested.arrays.begin(), nested.arrays.end());
      nested.buffers.clear();
      nested.arrays.clear();
      return;
    }
    buffers.push_back(new Buffer(in, room));
    a.pValue = buffers.back()->p;
    if (opt_current && current.kind == Kind::kEcParams && room >= a.ulValueLen)
      curve_value(in, a, *buffers.back());
    // Now and then a key type whose parameter sets have names.
    if (opt_current && a.type == CKA_KEY_TYPE && room == sizeof(CK_ULONG) && (mode & 0x60) != 0) {
      const CK_ULONG kPostQuantum[] = {CKK_ML_KEM, CKK_ML_DSA, CKK_SLH_DSA};
      memcpy(buffers.back()->p, &kPostQuantum[(mode >> 5) % 3], sizeof(CK_ULONG));
    }
  }

  std::string lines(const std::string &indent, const std::vector<CK_ATTRIBUTE> &list,
                    const std::vector<std::vector<CK_ATTRIBUTE>> *nested) const {
    std::string want;
    const NameTable *sets = values ? parameter_set_names(list, nullptr) : nullptr;
    for (size_t i = 0; i < list.size(); ++i) {
      const CK_ATTRIBUTE &a = list[i];
      want += indent + printf_text("%2lld:  type=", static_cast<long long>(i));
      want += CKA_String(a.type);
      want += printf_text(", pValue=0x%llx, ulValueLen=%lld", hx(a.pValue), sd(a.ulValueLen));
      if (values)
        want += " (" +
                (opt_current ? value_text_current(a, a.ulValueLen, sets)
                             : value_text(a, a.ulValueLen)) +
                ")";
      want += "\n";
      if (nested != nullptr && a.pValue != nullptr && !(*nested)[i].empty())
        want += lines(indent + "    ", (*nested)[i], nullptr);
    }
    return want;
  }
};

void fuzz_template(Input &in, bool values) {
  const size_t count = in.u8() % 140;
  Template t(in, count, values, 0);
  // The template array itself is exact too: the writer may not read past its count.
  CK_ATTRIBUTE *tmpl = nullptr;
  if (count > 0) {
    tmpl = static_cast<CK_ATTRIBUTE *>(malloc(count * sizeof(CK_ATTRIBUTE)));
    memcpy(tmpl, t.attrs.data(), count * sizeof(CK_ATTRIBUTE));
  }
  const bool null_array = count > 0 && (in.u8() & 7) == 0;
  LOG_TEMPLATE(null_array ? nullptr : tmpl, count, values ? 1 : 0);
  const std::string got = written();
  const std::string want = null_array ? std::string() : t.lines("", t.attrs, &t.inner);
  if (got != want) fail("template lines", want, got);
  free(tmpl);
}

// A template the target filled: each value has the room the caller offered, and a reported
// length that may be anything, far above the room and CK_UNAVAILABLE_INFORMATION included.
void fuzz_filled_template(Input &in) {
  const size_t count = in.u8() % 70;
  std::vector<CK_ATTRIBUTE> attrs(count);
  std::vector<CK_ULONG> rooms(count);
  std::vector<Buffer *> buffers;
  for (size_t i = 0; i < count; ++i) {
    CK_ATTRIBUTE &a = attrs[i];
    a.type = attribute_type(in);
    // A template attribute's own attributes are not shown in a template the target filled,
    // but its array is read; that case belongs to fuzz_template.
    if (opt_current && kind_current(a.type).kind == Kind::kTemplate) a.type = CKA_LABEL;
    const uint8_t mode = in.u8();
    rooms[i] = (mode & 3) == 0 ? in.u8() % 12 : declared_length(in) % (kMostReadable + 1);
    const uint8_t length_mode = mode & 0x60;
    a.ulValueLen = length_mode == 0 ? rooms[i] : length_mode == 0x20 ? ~0UL : declared_length(in);
    const size_t most = opt_current ? readable_current(kind_current(a.type), a.ulValueLen)
                                    : readable(kind_of(a.type), a.ulValueLen);
    if ((mode & 0x1C) == 0) {
      a.pValue = nullptr;
    } else {
      buffers.push_back(new Buffer(in, most < rooms[i] ? most : static_cast<size_t>(rooms[i])));
      a.pValue = buffers.back()->p;
    }
  }
  CK_ATTRIBUTE *tmpl =
      count > 0 ? static_cast<CK_ATTRIBUTE *>(malloc(count * sizeof(CK_ATTRIBUTE))) : nullptr;
  if (count > 0) memcpy(tmpl, attrs.data(), count * sizeof(CK_ATTRIBUTE));
  LOG_TEMPLATE(tmpl, count, 1, rooms.data());
  const std::string got = written();
  std::string want;
  const NameTable *sets = parameter_set_names(attrs, rooms.data());
  for (size_t i = 0; i < count; ++i) {
    const CK_ATTRIBUTE &a = attrs[i];
    want += printf_text("%2lld:  type=", static_cast<long long>(i));
    want += CKA_String(a.type);
    want += printf_text(", pValue=0x%llx, ulValueLen=%lld", hx(a.pValue), sd(a.ulValueLen));
    want += " (" + (opt_current ? value_text_current(a, rooms[i], sets) : value_text(a, rooms[i])) +
            ")\n";
  }
  if (got != want) fail("filled template lines", want, got);
  free(tmpl);
  for (Buffer *b : buffers) delete b;
}

// An output buffer after the call: the length as the target reported it, the dump never past
// the room the caller offered.
void fuzz_output(Input &in) {
  CK_ULONG room = declared_length(in);
  if (room > kMostReadable) room = in.u8();
  const CK_ULONG reported = (in.u8() & 1) ? declared_length(in) : room * (in.u8() + 1);
  const uint8_t mode = in.u8();
  const CK_ULONG dumped = reported < room ? reported : room;
  Buffer buffer(in, static_cast<size_t>(shown_bytes(dumped)));
  const CK_ULONG len = reported;
  const CK_BYTE *out = (mode & 7) == 0 ? nullptr : buffer.p;
  LOG_OUTPUT_AFTER("*pulLen = ", (mode & 0x38) == 0 ? nullptr : &len, "*pOut = ", out, room);
  const std::string got = written();
  std::string want;
  if ((mode & 0x38) == 0) {
    want = "*pulLen = NULL\n";
  } else {
    want = printf_text("*pulLen = %lld\n", sd(reported));
    if (out != nullptr) {
      want += "*pOut = ";
      for (CK_ULONG i = 0; i < shown_bytes(dumped); ++i) want += byte_text(out[i]);
      want += dumped > maxdatasize ? "...\n" : "\n";
    }
  }
  if (got != want) fail("output dump", want, got);
}

// A text field of a record the target filled, any bytes in it.
void fuzz_field(Input &in) {
  const size_t width = in.u8() % (kFieldMost + 1);
  std::vector<CK_UTF8CHAR> field(width);
  for (CK_UTF8CHAR &c : field) c = in.u8();
  // Exactly the field's bytes: the text may not be read past its width.
  CK_UTF8CHAR *exact = static_cast<CK_UTF8CHAR *>(malloc(width > 0 ? width : 1));
  if (width > 0) memcpy(exact, field.data(), width);
  const std::string got = field_text(exact, width);
  free(exact);
  std::string want;
  for (size_t i = 0; i < width && field[i] != 0; ++i) {
    const unsigned char c = field[i];
    if (c == '\t')
      want += "\\t";
    else if (c == '\n')
      want += "\\n";
    else if (c == '\r')
      want += "\\r";
    else if (c < 0x20 || c == 0x7f)
      want += printf_text("\\x%02x", c);
    else
      want += static_cast<char>(c);
  }
  if (got != want) fail("text field", want, got);
}

void fuzz_bytes(Input &in) {
  static const char *const kTitles[] = {"*pData = ", "*pSignature = ", "", nullptr, "%s%n%d = "};
  const char *title = kTitles[in.u8() % (sizeof kTitles / sizeof kTitles[0])];
  CK_ULONG len = declared_length(in);
  if (shown_bytes(len) > kMostReadable) len = in.u8();
  const bool null = (in.u8() & 7) == 0;
  Buffer buffer(in, static_cast<size_t>(shown_bytes(len)));
  LOG_BYTES(title, null ? nullptr : buffer.p, len);
  const std::string got = written();
  std::string want;
  if (!null) {
    if (title != nullptr) want += title;
    for (CK_ULONG i = 0; i < shown_bytes(len); ++i) want += byte_text(buffer.p[i]);
    want += len > maxdatasize ? "...\n" : "\n";
  }
  if (got != want) fail("byte dump", want, got);
}

// The parameter records that today's vocabulary decodes, described field by field, so that a
// record can be built with every inner buffer exact and its lines written out here.
// kPointer: a buffer the target writes, shown by its pointer alone; kGenerated: an IV the
// caller gives (its generator CKG_NO_GENERATE, shown as a buffer) or the target makes (a
// pointer).
enum class Field : unsigned char {
  kNumber,
  kMechanism,
  kName,
  kSource,
  kBuffer,
  kArray,
  kPointer,
  kGenerated,
  kMasked,  // a password: its pointer and *** (or NULL), its bytes never read
};
struct FieldOf {
  const char *name;
  Field kind;
  size_t at;          // offset in the record
  size_t len_at = 0;  // kBuffer, kGenerated: offset of its length field; kArray: its size
  const NameTable *names = nullptr;
  size_t generator_at = 0;  // kGenerated: offset of its generator
};
struct Record {
  CK_MECHANISM_TYPE mechanism;
  size_t size;
  std::vector<FieldOf> fields;
  MechanismUse use = MechanismUse::kOperation;
};
constexpr size_t U = sizeof(CK_ULONG);
static_assert(sizeof(void *) == U, "pointers and CK_ULONG share their width on both ABIs");

const std::vector<Record> &records() {
  static const std::vector<Record> r = {
      {CKM_RSA_PKCS_OAEP,
       5 * U,
       {{"hashAlg", Field::kMechanism, 0},
        {"mgf", Field::kName, U, 0, &ckg_mgf_table},
        {"source", Field::kSource, 2 * U},
        {"pSourceData", Field::kBuffer, 3 * U, 4 * U},
        {"ulSourceDataLen", Field::kNumber, 4 * U}}},
      {CKM_SHA256_RSA_PKCS_PSS,
       3 * U,
       {{"hashAlg", Field::kMechanism, 0},
        {"mgf", Field::kName, U, 0, &ckg_mgf_table},
        {"sLen", Field::kNumber, 2 * U}}},
      {CKM_ECDH1_DERIVE,
       5 * U,
       {{"kdf", Field::kName, 0, 0, &ckd_table},
        {"ulSharedDataLen", Field::kNumber, U},
        {"pSharedData", Field::kBuffer, 2 * U, U},
        {"ulPublicDataLen", Field::kNumber, 3 * U},
        {"pPublicData", Field::kBuffer, 4 * U, 3 * U}}},
      {CKM_AES_GCM,
       6 * U,
       {{"pIv", Field::kBuffer, 0, U},
        {"ulIvLen", Field::kNumber, U},
        {"ulIvBits", Field::kNumber, 2 * U},
        {"pAAD", Field::kBuffer, 3 * U, 4 * U},
        {"ulAADLen", Field::kNumber, 4 * U},
        {"ulTagBits", Field::kNumber, 5 * U}}},
      {CKM_AES_GCM,
       5 * U,
       {{"pIv", Field::kBuffer, 0, U},
        {"ulIvLen", Field::kNumber, U},
        {"pAAD", Field::kBuffer, 2 * U, 3 * U},
        {"ulAADLen", Field::kNumber, 3 * U},
        {"ulTagBits", Field::kNumber, 4 * U}}},
      {CKM_AES_CCM,
       6 * U,
       {{"ulDataLen", Field::kNumber, 0},
        {"pNonce", Field::kBuffer, U, 2 * U},
        {"ulNonceLen", Field::kNumber, 2 * U},
        {"pAAD", Field::kBuffer, 3 * U, 4 * U},
        {"ulAADLen", Field::kNumber, 4 * U},
        {"ulMACLen", Field::kNumber, 5 * U}}},
      {CKM_AES_CTR, U + 16, {{"ulCounterBits", Field::kNumber, 0}, {"cb", Field::kArray, U, 16}}},
      {CKM_XOR_BASE_AND_DATA,
       2 * U,
       {{"pData", Field::kBuffer, 0, U}, {"ulLen", Field::kNumber, U}}},
      {CKM_DES3_CBC_ENCRYPT_DATA,
       8 + 2 * U,
       {{"iv", Field::kArray, 0, 8},
        {"pData", Field::kBuffer, 8, 8 + U},
        {"length", Field::kNumber, 8 + U}}},
      {CKM_AES_CBC_ENCRYPT_DATA,
       16 + 2 * U,
       {{"iv", Field::kArray, 0, 16},
        {"pData", Field::kBuffer, 16, 16 + U},
        {"length", Field::kNumber, 16 + U}}},
      {CKM_AES_CBC, 16, {{"iv", Field::kArray, 0, 16}}},
      {CKM_DES3_CBC, 8, {{"iv", Field::kArray, 0, 8}}},
      {CKM_AES_KEY_WRAP_KWP, 4, {{"iv", Field::kArray, 0, 4}}},
      {CKM_ML_DSA,
       3 * U,
       {{"hedgeVariant", Field::kName, 0, 0, &ckh_hedge_table},
        {"pContext", Field::kBuffer, U, 2 * U},
        {"ulContextLen", Field::kNumber, 2 * U}}},
      {CKM_HASH_SLH_DSA_SHAKE256,
       3 * U,
       {{"hedgeVariant", Field::kName, 0, 0, &ckh_hedge_table},
        {"pContext", Field::kBuffer, U, 2 * U},
        {"ulContextLen", Field::kNumber, 2 * U}}},
      {CKM_HASH_ML_DSA,
       4 * U,
       {{"hedgeVariant", Field::kName, 0, 0, &ckh_hedge_table},
        {"pContext", Field::kBuffer, U, 2 * U},
        {"ulContextLen", Field::kNumber, 2 * U},
        {"hash", Field::kMechanism, 3 * U}}},
      {CKM_TLS12_EXTENDED_MASTER_KEY_DERIVE_DH,
       4 * U,
       {{"prfHashMechanism", Field::kMechanism, 0},
        {"pSessionHash", Field::kBuffer, U, 2 * U},
        {"ulSessionHashLen", Field::kNumber, 2 * U},
        {"pVersion", Field::kPointer, 3 * U}}},
      {CKM_ECDH_X_AES_KEY_WRAP,
       4 * U,
       {{"ulAESKeyBits", Field::kNumber, 0},
        {"kdf", Field::kName, U, 0, &ckd_table},
        {"ulSharedDataLen", Field::kNumber, 2 * U},
        {"pSharedData", Field::kBuffer, 3 * U, 2 * U}}},
      {CKM_PKCS5_PBKD2,
       9 * U,
       {{"saltSource", Field::kName, 0, 0, &ckz_salt_table},
        {"pSaltSourceData", Field::kBuffer, U, 2 * U},
        {"ulSaltSourceDataLen", Field::kNumber, 2 * U},
        {"iterations", Field::kNumber, 3 * U},
        {"prf", Field::kName, 4 * U, 0, &ckp_pbkdf2_prf_table},
        {"pPrfData", Field::kBuffer, 5 * U, 6 * U},
        {"ulPrfDataLen", Field::kNumber, 6 * U},
        {"pPassword", Field::kMasked, 7 * U}}},
      {CKM_AES_GCM,
       6 * U,
       {{"pIv", Field::kGenerated, 0, U, nullptr, 3 * U},
        {"ulIvLen", Field::kNumber, U},
        {"ulIvFixedBits", Field::kNumber, 2 * U},
        {"ivGenerator", Field::kName, 3 * U, 0, &ckg_generator_table},
        {"pTag", Field::kPointer, 4 * U},
        {"ulTagBits", Field::kNumber, 5 * U}},
       MechanismUse::kMessage},
      {CKM_AES_CCM,
       7 * U,
       {{"ulDataLen", Field::kNumber, 0},
        {"pNonce", Field::kGenerated, U, 2 * U, nullptr, 4 * U},
        {"ulNonceLen", Field::kNumber, 2 * U},
        {"ulNonceFixedBits", Field::kNumber, 3 * U},
        {"nonceGenerator", Field::kName, 4 * U, 0, &ckg_generator_table},
        {"pMAC", Field::kPointer, 5 * U},
        {"ulMACLen", Field::kNumber, 6 * U}},
       MechanismUse::kMessage},
      {CKM_AES_GCM,
       7 * U,
       {{"pIv", Field::kGenerated, 0, U, nullptr, 3 * U},
        {"ulIvLen", Field::kNumber, U},
        {"ulIvFixedBits", Field::kNumber, 2 * U},
        {"ivGenerator", Field::kName, 3 * U, 0, &ckg_generator_table},
        {"pAAD", Field::kBuffer, 4 * U, 5 * U},
        {"ulAADLen", Field::kNumber, 5 * U},
        {"ulTagBits", Field::kNumber, 6 * U}},
       MechanismUse::kWrap},
      {CKM_AES_CCM,
       8 * U,
       {{"ulDataLen", Field::kNumber, 0},
        {"pNonce", Field::kGenerated, U, 2 * U, nullptr, 4 * U},
        {"ulNonceLen", Field::kNumber, 2 * U},
        {"ulNonceFixedBits", Field::kNumber, 3 * U},
        {"nonceGenerator", Field::kName, 4 * U, 0, &ckg_generator_table},
        {"pAAD", Field::kBuffer, 5 * U, 6 * U},
        {"ulAADLen", Field::kNumber, 6 * U},
        {"ulMACLen", Field::kNumber, 7 * U}},
       MechanismUse::kWrap},
  };
  return r;
}

CK_ULONG ulong_at(const unsigned char *p) {
  CK_ULONG v;
  memcpy(&v, p, sizeof v);
  return v;
}

std::string dump_text(const unsigned char *d, CK_ULONG len, CK_ULONG most) {
  std::string s;
  const CK_ULONG n = len > most ? most : len;
  for (CK_ULONG i = 0; i < n; ++i) s += byte_text(d[i]);
  return s + (len > most ? "..." : "");
}

// A record of a known mechanism, inner buffers exact; returns the lines it must give. The
// record's length is sometimes off by one, and then nothing but the mechanism line is due.
std::string parameter_record(Input &in, CK_MECHANISM &m, std::vector<Buffer *> &buffers,
                             MechanismUse *use) {
  const Record &r = records()[in.u8() % records().size()];
  m.mechanism = r.mechanism;
  *use = r.use;
  const uint8_t mode = in.u8();
  m.ulParameterLen = (mode & 7) == 0 ? r.size + 1 - 2 * (mode >> 7) : r.size;
  const bool decoded = m.ulParameterLen == r.size;
  buffers.push_back(new Buffer(in, decoded ? r.size : m.ulParameterLen > 8 ? 8 : m.ulParameterLen));
  unsigned char *record = buffers.back()->p;
  m.pParameter = record;
  std::string want;
  for (const FieldOf &f : r.fields) {
    if ((f.kind != Field::kBuffer && f.kind != Field::kGenerated) || !decoded) continue;
    // An IV the caller gives, now and then: its buffer is read then.
    if (f.kind == Field::kGenerated && (in.u8() & 1) != 0)
      memset(record + f.generator_at, 0, sizeof(CK_ULONG));
    CK_ULONG len = declared_length(in);
    if (shown_bytes(len) > kMostReadable) len = in.u8();
    memcpy(record + f.len_at, &len, sizeof len);
    void *p = nullptr;
    if ((in.u8() & 3) != 0) {
      buffers.push_back(new Buffer(in, static_cast<size_t>(shown_bytes(len))));
      p = buffers.back()->p;
    }
    memcpy(record + f.at, &p, sizeof p);
  }
  if (!decoded) return want;
  for (const FieldOf &f : r.fields) {
    const CK_ULONG v = f.kind == Field::kArray ? 0 : ulong_at(record + f.at);
    want += std::string("  ") + f.name + " = ";
    switch (f.kind) {
      case Field::kNumber:
        want += printf_text("%lld\n", sd(v));
        break;
      case Field::kMechanism:
        want += std::string(CKM_String(v)) + "\n";
        break;
      case Field::kName:
        want += std::string(name_in(v, f.names)) + "\n";
        break;
      case Field::kSource:
        want += (v == 0 ? std::string("0x0") : std::string(name_in(v, ckz_table))) + "\n";
        break;
      case Field::kPointer:
        want += printf_text("0x%llx\n", hx(v));
        break;
      case Field::kMasked:
        want += printf_text("0x%llx (%s)\n", hx(v), v == 0 ? "NULL" : "***");
        break;
      case Field::kGenerated:
        if (ulong_at(record + f.generator_at) != CKG_NO_GENERATE) {
          want += printf_text("0x%llx\n", hx(v));
          break;
        }
        [[fallthrough]];
      case Field::kBuffer: {
        void *p;
        memcpy(&p, record + f.at, sizeof p);
        want += printf_text("0x%llx", hx(p));
        want += p == nullptr ? " (NULL)\n"
                             : " (" +
                                   dump_text(static_cast<unsigned char *>(p),
                                             ulong_at(record + f.len_at), maxdatasize) +
                                   ")\n";
        break;
      }
      case Field::kArray:
        want += dump_text(record + f.at, f.len_at, ~0UL) + "\n";
        break;
    }
  }
  return want;
}

void fuzz_mechanism(Input &in) {
  CK_MECHANISM m;
  std::vector<Buffer *> buffers;
  std::string decoded;
  const uint8_t mode = in.u8();
  MechanismUse use = static_cast<MechanismUse>(mode >> 6);
  if (opt_current && (mode & 0x60) != 0) {
    decoded = parameter_record(in, m, buffers, &use);
  } else {
    m.mechanism = (in.u8() & 1) ? in.ulong() : in.u32() % 0x400;
    m.ulParameterLen = declared_length(in);
    // A record that would be decoded is built by parameter_record(), with its buffers: here
    // the length is put one off, so that only the line is due.
    if (opt_current && mechanism_record_size(m.mechanism, m.ulParameterLen, use) != 0)
      ++m.ulParameterLen;
    const size_t room = static_cast<size_t>(m.ulParameterLen > 8 ? 8 : m.ulParameterLen);
    buffers.push_back(new Buffer(in, room));
    m.pParameter = (mode & 3) == 0 ? nullptr : buffers.back()->p;
  }
  const size_t room = static_cast<size_t>(m.ulParameterLen > 8 ? 8 : m.ulParameterLen);
  const bool null = (mode & 0x1C) == 0;
  LOG_MECHANISM(null ? nullptr : &m, use);
  const std::string got = written();
  std::string want;
  if (null) {
    want = "NULL\n";
  } else {
    want = printf_text("mechanism=%s, pParameter=0x%llx, ulParameterLen=%lld  (",
                       CKM_String(m.mechanism), hx(m.pParameter), sd(m.ulParameterLen));
    const unsigned char *d = static_cast<const unsigned char *>(m.pParameter);
    if (d != nullptr)
      for (size_t i = 0; i < room; ++i) want += printf_text("%02x ", d[i]);
    if (m.ulParameterLen > 8) want += "...";
    want += ")\n" + decoded;
  }
  for (Buffer *b : buffers) delete b;
  if (got != want) fail("mechanism lines", want, got);
}

void fuzz_initialize_args(Input &in) {
  Buffer args(in, sizeof(CK_C_INITIALIZE_ARGS));
  const bool null = (in.u8() & 7) == 0;
  LOG_INITIALIZE_ARGS(null ? nullptr : args.p);
  std::string want;
  if (!null) {
    static const char *const kNames[] = {"CreateMutex", "DestroyMutex", "LockMutex",
                                         "UnlockMutex", "flags",        "pReserved"};
    for (size_t i = 0; i < 6; ++i) {
      const CK_ULONG v = ulong_at(args.p + i * U);
      want += printf_text("  %s = 0x%llx", kNames[i], hx(v));
      if (i == 4 && v != 0) {
        want += "   (";
        const NameTable &t = initialize_flags_current;
        for (size_t r = 0; r < t.count; ++r)
          if (v & t.rows[r].value) want += std::string(" ") + t.rows[r].name;
        want += " )";
      }
      want += "\n";
    }
  }
  const std::string got = written();
  if (got != want) fail("initialisation arguments", want, got);
}

void fuzz_flags(Input &in) {
  const uint8_t pick = in.u8();
  const FlagWord word = static_cast<FlagWord>(pick % kFlagWords);
  const CK_FLAGS flags = (pick & 0x80) ? in.ulong() : in.u32();
  if (word == FlagWord::kSession && (pick & 0x40))
    LOG_SESSION_FLAGS(flags);
  else
    LOG_FLAGS(flags, word);
  // The table of the word in the vocabulary the options chose.
  const NameTable &table =
      *(opt_current ? vocabulary_current : vocabulary_v210).flags[pick % kFlagWords];
  std::string want = printf_text("flags = 0x%llx", hx(flags));
  if (flags != 0) {
    want += "   (";
    for (size_t i = 0; i < table.count; ++i)
      if (flags & table.rows[i].value) want += std::string(" ") + table.rows[i].name;
    want += " )";
  }
  want += "\n";
  const std::string got = written();
  if (got != want) fail("flags line", want, got);
}

void fuzz_names(Input &in) {
  typedef const char *(*Lookup)(CK_ULONG);
  static const Lookup kLookups[] = {CKR_String, CKA_String, CKO_String, CKK_String,
                                    CKC_String, CKM_String, CKS_String, CKU_String,
                                    CKH_String, unavail,    infavail};
  const Lookup lookup = kLookups[in.u8() % (sizeof kLookups / sizeof kLookups[0])];
  const CK_ULONG value = (in.u8() & 1) ? in.ulong() : in.u32() % 0x500;
  const char *text = lookup(value);
  if (text == nullptr || strnlen(text, 96) >= 96) fail("name text", "a short text", "");
  CK_VERSION version;
  version.major = in.u8();
  version.minor = in.u8();
  const char *v = versionstr(&version);
  const std::string want =
      opt_current
          ? printf_text("%u.%u", version.major, version.minor)
          : printf_text("%u.%u", version.major, version.minor / 10) +
                (version.minor % 10 != 0 ? printf_text("%u", version.minor % 10) : std::string());
  if (want != v) fail("version text", want, v);
}

// OMBREL: a target name, the log file, and whatever third token the input gives. Separators
// come from the input as well; only the log file's place is kept, so that nothing but our own
// file is ever cut to zero.
void configure(Input &in) {
  const uint8_t flags = in.u8();
  static const char *const kSeparators[] = {",", ", ", " , ", "  ", ",,", " "};
  std::string target = in.text(12);
  for (char &c : target)
    if (c == ',' || c == ' ') c = '_';
  if (target.empty()) target = "t";
  std::string value = (flags & 1) ? " ," : "";
  value += target + kSeparators[in.u8() % 6] + logpath;
  if (flags & 2) {
    static const char *const kCounts[] = {
        "-1", "0",    "8",   "4294967295", "99999999999999999999", "+5",
        "-0", "  12", "abc", "3x",         "-2147483648"};
    value += kSeparators[in.u8() % 6];
    value += (flags & 4) ? std::string(kCounts[in.u8() % 11]) : in.text(12);
  }
  setenv("OMBREL", value.c_str(), 1);
  if (flags & 8) {
    static const char *const kFormats[] = {"%02x ", "%3d",   "%c",    "",     "%s",   "%n",
                                           "%17d",  "%-17x", "%.17d", "%%%d", "%*d",  "%ld",
                                           "\n%x",  "%18d",  "%d%d",  "%#o",  "%+ 0x"};
    const std::string format =
        (flags & 16) ? std::string(kFormats[in.u8() % (sizeof kFormats / sizeof kFormats[0])])
                     : in.text(40);
    setenv("OMBRELFORMAT", format.c_str(), 1);
  } else {
    unsetenv("OMBRELFORMAT");
  }
  if (flags & 32)
    setenv("OMBRELOPTIONS", "current", 1);
  else
    unsetenv("OMBRELOPTIONS");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  open_logfile();
  if (logfd < 0) return 0;
  Input in(data, size);
  configure(in);
  log_load();
  if (!log_is_open()) fail("log not opened", logpath, "");
  seen = 0;
  const std::string header = written();
  if (header.compare(0, 79, std::string(78, '=') + "\n") != 0) fail("header", "", header);
  for (int op = 0; op < 48 && !in.empty(); ++op) {
    // Operation bytes from 240 up pick the later operations, so that the corpus written before
    // them keeps its meaning.
    const uint8_t pick = in.u8();
    if (pick >= 240) {
      switch (pick == 255 ? 3 : pick % 3) {
        case 0:
          fuzz_filled_template(in);
          break;
        case 1:
          fuzz_output(in);
          break;
        case 2:
          fuzz_field(in);
          break;
        default:
          fuzz_initialize_args(in);
          break;
      }
      continue;
    }
    switch (pick % 6) {
      case 0:
        fuzz_template(in, true);
        break;
      case 1:
        fuzz_template(in, false);
        break;
      case 2:
        fuzz_bytes(in);
        break;
      case 3:
        fuzz_mechanism(in);
        break;
      case 4:
        fuzz_flags(in);
        break;
      default:
        fuzz_names(in);
        break;
    }
  }
  log_unload();
  return 0;
}
