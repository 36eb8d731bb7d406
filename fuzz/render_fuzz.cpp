// Hostile settings and hostile values for the renderers: the input chooses OMBREL and
// OMBRELFORMAT, loads the log, then renders templates, byte buffers, mechanisms, flag words and
// names built from the rest of the input, and unloads.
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

#include "core/log.h"
#include "cryptoki.h"
#include "entry/lines.h"
#include "render/attrs.h"
#include "render/bytes.h"
#include "render/flags.h"
#include "text/fieldtext.h"
#include "text/names.h"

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
  static const CK_ULONG kEdges[] = {0, 1, 2, 3, 4, 7, 8, 9, sizeof(CK_ULONG), 17, 2724, 2725,
                                    8171, 8172, 8191, 8192, 8193, 0x7FFFFFFF, 0x80000000,
                                    0xFFFFFFFF, ~0UL, static_cast<CK_ULONG>(0x100000000ULL)};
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
enum Kind { kNone, kBool, kClass, kKeyType, kCertType, kHwFeature, kInteger, kPinFlags, kText,
            kBytes, kSecret };
struct TypeKind {
  CK_ULONG type;
  Kind kind;
};
constexpr TypeKind kTypes[] = {
    {0x000, kClass},   {0x001, kBool},     {0x002, kBool},    {0x003, kText},    {0x010, kText},
    {0x011, kSecret},  {0x012, kBytes},    {0x080, kCertType}, {0x081, kBytes},  {0x082, kBytes},
    {0x083, kBytes},   {0x084, kBytes},    {0x085, kBytes},   {0x100, kKeyType}, {0x101, kBytes},
    {0x102, kBytes},   {0x103, kBool},     {0x104, kBool},    {0x105, kBool},    {0x106, kBool},
    {0x107, kBool},    {0x108, kBool},     {0x109, kBool},    {0x10A, kBool},    {0x10B, kBool},
    {0x10C, kBool},    {0x110, kBytes},    {0x111, kBytes},   {0x120, kBytes},   {0x121, kInteger},
    {0x122, kBytes},   {0x123, kSecret},   {0x124, kSecret},  {0x125, kSecret},  {0x126, kSecret},
    {0x127, kSecret},  {0x128, kSecret},   {0x130, kBytes},   {0x131, kBytes},   {0x132, kBytes},
    {0x160, kInteger}, {0x161, kInteger},  {0x162, kBool},    {0x163, kBool},    {0x164, kBool},
    {0x165, kBool},    {0x170, kBool},     {0x200, kBool},    {0x201, kPinFlags}, {0x300, kHwFeature},
    {0x301, kBool},    {0x302, kBool},
};
constexpr size_t kTypeCount = sizeof kTypes / sizeof kTypes[0];
static_assert(kTypeCount == 52, "every named attribute type");

Kind kind_of(CK_ULONG type) {
  for (const TypeKind &t : kTypes)
    if (t.type == type) return t.kind;
  return kNone;
}

bool ulong_kind(Kind k) {
  return k == kClass || k == kKeyType || k == kCertType || k == kHwFeature || k == kInteger ||
         k == kPinFlags;
}

// The most bytes the rendering may read from the value.
size_t readable(Kind kind, CK_ULONG len) {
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
  const Kind kind = kind_of(a.type);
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

CK_ULONG attribute_type(Input &in) {
  const uint8_t pick = in.u8();
  if (pick < 208) return kTypes[pick % kTypeCount].type;
  static const CK_ULONG kOdd[] = {0x180, 0x202, 0x303, 0x80000000, 0xFFFFFFFF, ~0UL};
  if (pick < 232) return kOdd[pick % (sizeof kOdd / sizeof kOdd[0])];
  return in.ulong();
}

void fuzz_template(Input &in, bool values) {
  const size_t count = in.u8() % 140;
  std::vector<CK_ATTRIBUTE> attrs(count);
  std::vector<Buffer *> buffers;
  for (CK_ATTRIBUTE &a : attrs) {
    a.type = attribute_type(in);
    const uint8_t mode = in.u8();
    const Kind kind = kind_of(a.type);
    a.ulValueLen = (mode & 3) == 0 ? (ulong_kind(kind) ? sizeof(CK_ULONG) : kind == kBool ? 1 : 4)
                                   : declared_length(in);
    size_t room = values ? readable(kind, a.ulValueLen) : 0;
    if (room > kMostReadable) {
      a.ulValueLen = in.u8();
      room = values ? readable(kind, a.ulValueLen) : 0;
    }
    if ((mode & 0x1C) == 0) {
      a.pValue = nullptr;
    } else {
      buffers.push_back(new Buffer(in, room));
      a.pValue = buffers.back()->p;
    }
  }
  // The template array itself is exact too: the writer may not read past its count.
  CK_ATTRIBUTE *tmpl = nullptr;
  if (count > 0) {
    tmpl = static_cast<CK_ATTRIBUTE *>(malloc(count * sizeof(CK_ATTRIBUTE)));
    memcpy(tmpl, attrs.data(), count * sizeof(CK_ATTRIBUTE));
  }
  const bool null_array = count > 0 && (in.u8() & 7) == 0;
  LOG_TEMPLATE(null_array ? nullptr : tmpl, count, values ? 1 : 0);
  const std::string got = written();
  std::string want;
  if (!null_array) {
    for (size_t i = 0; i < count; ++i) {
      const CK_ATTRIBUTE &a = attrs[i];
      want += printf_text("%2lld:  type=", static_cast<long long>(i));
      want += CKA_String(a.type);
      want += printf_text(", pValue=0x%llx, ulValueLen=%lld", hx(a.pValue), sd(a.ulValueLen));
      if (values) want += " (" + value_text(a, a.ulValueLen) + ")";
      want += "\n";
    }
  }
  if (got != want) fail("template lines", want, got);
  free(tmpl);
  for (Buffer *b : buffers) delete b;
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
    const uint8_t mode = in.u8();
    rooms[i] = (mode & 3) == 0 ? in.u8() % 12 : declared_length(in) % (kMostReadable + 1);
    const uint8_t length_mode = mode & 0x60;
    a.ulValueLen = length_mode == 0 ? rooms[i] : length_mode == 0x20 ? ~0UL : declared_length(in);
    const size_t most = readable(kind_of(a.type), a.ulValueLen);
    if ((mode & 0x1C) == 0) {
      a.pValue = nullptr;
    } else {
      buffers.push_back(new Buffer(in, most < rooms[i] ? most : static_cast<size_t>(rooms[i])));
      a.pValue = buffers.back()->p;
    }
  }
  CK_ATTRIBUTE *tmpl = count > 0 ? static_cast<CK_ATTRIBUTE *>(malloc(count * sizeof(CK_ATTRIBUTE)))
                                 : nullptr;
  if (count > 0) memcpy(tmpl, attrs.data(), count * sizeof(CK_ATTRIBUTE));
  LOG_TEMPLATE(tmpl, count, 1, rooms.data());
  const std::string got = written();
  std::string want;
  for (size_t i = 0; i < count; ++i) {
    const CK_ATTRIBUTE &a = attrs[i];
    want += printf_text("%2lld:  type=", static_cast<long long>(i));
    want += CKA_String(a.type);
    want += printf_text(", pValue=0x%llx, ulValueLen=%lld", hx(a.pValue), sd(a.ulValueLen));
    want += " (" + value_text(a, rooms[i]) + ")\n";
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

void fuzz_mechanism(Input &in) {
  CK_MECHANISM m;
  m.mechanism = (in.u8() & 1) ? in.ulong() : in.u32() % 0x400;
  m.ulParameterLen = declared_length(in);
  const uint8_t mode = in.u8();
  const size_t room = static_cast<size_t>(m.ulParameterLen > 8 ? 8 : m.ulParameterLen);
  Buffer buffer(in, room);
  m.pParameter = (mode & 3) == 0 ? nullptr : buffer.p;
  const bool null = (mode & 0x1C) == 0;
  LOG_MECHANISM(null ? nullptr : &m);
  const std::string got = written();
  std::string want;
  if (null) {
    want = "NULL\n";
  } else {
    want = printf_text("mechanism=%s, pParameter=0x%llx, ulParameterLen=%lld  (",
                       CKM_String(m.mechanism), hx(m.pParameter), sd(m.ulParameterLen));
    if (m.pParameter != nullptr)
      for (size_t i = 0; i < room; ++i) want += printf_text("%02x ", buffer.p[i]);
    if (m.ulParameterLen > 8) want += "...";
    want += ")\n";
  }
  if (got != want) fail("mechanism line", want, got);
}

void fuzz_flags(Input &in) {
  static const valuename *const kTables[] = {sessionflags, slotinfoflags, tokeninfoflags,
                                             mechanisminfoflags, sloteventflags};
  const uint8_t pick = in.u8();
  const valuename *table = kTables[pick % 5];
  const CK_FLAGS flags = (pick & 0x80) ? in.ulong() : in.u32();
  if (table == sessionflags && (pick & 0x40))
    LOG_SESSION_FLAGS(flags);
  else
    LOG_FLAGS(flags, table);
  std::string want = printf_text("flags = 0x%llx", hx(flags));
  if (flags != 0) {
    want += "   (";
    for (const valuename *row = table; row->name != nullptr; ++row)
      if (flags & row->value) want += std::string(" ") + row->name;
    want += " )";
  }
  want += "\n";
  const std::string got = written();
  if (got != want) fail("flags line", want, got);
}

void fuzz_names(Input &in) {
  typedef const char *(*Lookup)(CK_ULONG);
  static const Lookup kLookups[] = {CKR_String, CKA_String, CKO_String, CKK_String, CKC_String,
                                    CKM_String, CKS_String, CKU_String, CKH_String, unavail,
                                    infavail};
  const Lookup lookup = kLookups[in.u8() % (sizeof kLookups / sizeof kLookups[0])];
  const CK_ULONG value = (in.u8() & 1) ? in.ulong() : in.u32() % 0x500;
  const char *text = lookup(value);
  if (text == nullptr || strnlen(text, 96) >= 96) fail("name text", "a short text", "");
  CK_VERSION version;
  version.major = in.u8();
  version.minor = in.u8();
  const char *v = versionstr(&version);
  const std::string want =
      printf_text("%u.%u", version.major, version.minor / 10) +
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
    static const char *const kCounts[] = {"-1", "0", "8", "4294967295", "99999999999999999999",
                                          "+5", "-0", "  12", "abc", "3x", "-2147483648"};
    value += kSeparators[in.u8() % 6];
    value += (flags & 4) ? std::string(kCounts[in.u8() % 11]) : in.text(12);
  }
  setenv("OMBREL", value.c_str(), 1);
  if (flags & 8) {
    static const char *const kFormats[] = {"%02x ", "%3d", "%c", "", "%s", "%n", "%17d",
                                           "%-17x", "%.17d", "%%%d", "%*d", "%ld", "\n%x",
                                           "%18d", "%d%d", "%#o", "%+ 0x"};
    const std::string format =
        (flags & 16) ? std::string(kFormats[in.u8() % (sizeof kFormats / sizeof kFormats[0])])
                     : in.text(40);
    setenv("OMBRELFORMAT", format.c_str(), 1);
  } else {
    unsetenv("OMBRELFORMAT");
  }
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
      switch (pick % 3) {
        case 0:
          fuzz_filled_template(in);
          break;
        case 1:
          fuzz_output(in);
          break;
        default:
          fuzz_field(in);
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
