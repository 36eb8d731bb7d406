// Object management records through the mock target, one fresh process per case: the whole log
// is compared, and the mock must have received every argument unchanged.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/driver.h"
#include "mock/mock.h"

namespace {

// ---- What the application hands over. Static, so that the child sees the addresses that the
// expected texts were built with.

CK_OBJECT_CLASS gSecretKey = CKO_SECRET_KEY;
// The array ends in a NUL, but the templates pass a length of 5, so the NUL is not part of the
// attribute's value.
char gLabel[] = "key-1";
// The expected log shows *** in place of these bytes, while the length 16 stays visible.
CK_BYTE gKey[16] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,
                    0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff, 0x00};
// One attribute for each way a value is shown: a class by its name, a label as text, key material
// masked. C_CreateObject and C_FindObjectsInit both take this template.
CK_ATTRIBUTE gCreate[] = {
    {CKA_CLASS, &gSecretKey, sizeof gSecretKey},
    {CKA_LABEL, gLabel, 5},
    {CKA_VALUE, gKey, sizeof gKey},
};
// Not printable, so the expected text is hex with a blank after each byte: 0a 0b 0c and a last
// blank.
CK_BYTE gId[] = {0x0a, 0x0b, 0x0c};
// The template of both the copy and the set cases.
CK_ATTRIBUTE gChange[] = {{CKA_LABEL, gLabel, 5}, {CKA_ID, gId, sizeof gId}};
CK_BBOOL gTrue = 1;
// Filled in cases(); its 101 entries point at the one byte of gTrue.
CK_ATTRIBUTE gMany[101];

// Where the mock's hooks store their results. The log prints the address before the call and, on
// success, the value after it.
CK_OBJECT_HANDLE gHandle;
CK_ULONG gSize;
CK_ULONG gCount;
// Four places, the maximum passed along with it; the case that answers five handles uses an array
// before the guard page instead.
CK_OBJECT_HANDLE gFound[4];

// Larger than the stored label, so the length in the log goes from 32 before the call to 5 after
// it.
char gLabelBuf[32];
CK_ULONG gClassBuf;
// Exactly as long as the stored value, which the hook copies without looking at the buffer's size.
CK_BYTE gValueBuf[16];
// The hook overwrites the lengths in place. The expected request lines therefore spell out the
// lengths from before the call, 32 for the label, and do not read them from here.
CK_ATTRIBUTE gGet[] = {
    {CKA_LABEL, gLabelBuf, sizeof gLabelBuf},
    {CKA_CLASS, &gClassBuf, sizeof gClassBuf},
    {CKA_VALUE, gValueBuf, sizeof gValueBuf},
};
// Null buffers with length 0 ask for lengths only. The hook then stores 5, 3 and 16 and copies
// nothing, and the expected lines show NULL in place of each value.
CK_ATTRIBUTE gQuery[] = {{CKA_LABEL, nullptr, 0}, {CKA_ID, nullptr, 0}, {CKA_VALUE, nullptr, 0}};
// Here the target refuses the value but still reports the label's length. The expected log has no
// attribute lines after the return value, not even for the label.
CK_ATTRIBUTE gSensitive[] = {{CKA_LABEL, gLabelBuf, sizeof gLabelBuf},
                             {CKA_VALUE, gValueBuf, sizeof gValueBuf}};

// A readable page followed by one that cannot be touched at all: key material and buffers put
// there prove that nothing reads them, arrays put just before it that nothing reads past them.
struct Guard {
  // Start of the first page.
  unsigned char *readable;
  // Start of the second page, which is also the end of the first: an array placed to end here
  // cannot be overrun unnoticed.
  unsigned char *noaccess;
};
// The pages are mapped on the first call and not unmapped here, so later calls give the same
// addresses. The expected texts and the expected arguments depend on that.
const Guard &guard() {
  static const Guard g = [] {
    // Asked at run time, because mprotect works on whole pages and needs an address on a page
    // boundary.
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // One mapping of two pages makes sure they are neighbours.
    void *p = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) abort();
    unsigned char *base = static_cast<unsigned char *>(p);
    // From here on any read or write in the second page faults and ends the process, so a stray
    // access shows up as a crash of the case.
    if (mprotect(base + page, page, PROT_NONE) != 0) abort();
    return Guard{base, base + page};
  }();
  return g;
}
// The array's last element ends where the second page begins. With n = 2 and 8-byte handles it
// starts 16 bytes before it, and touching element 2 faults. n handles have to fit in one page.
CK_OBJECT_HANDLE *handles_before_guard(size_t n) {
  return reinterpret_cast<CK_OBJECT_HANDLE *>(guard().noaccess) - n;
}
// Filled in cases(), because the guard address is known only at run time.
CK_ATTRIBUTE gUnreadableKey[2];
CK_ATTRIBUTE gUnreadableLabel[1];

// ---- What the mock's hooks answer. The case's return value and output reach them as globals:
// the hooks cannot capture, and each case runs in its own process.

CK_RV gRv;
CK_ULONG gOut;
// As many entries as the largest count a case answers, 5; a larger gOut would need more. Two have
// bit 31 set and show how handles are printed: 0x80000000 as -2147483648 and 0xFFFFFFFF as -1.
constexpr CK_OBJECT_HANDLE kFoundHandles[] = {5, 0x80000000UL, 0xFFFFFFFFUL, 9, 10};
// The hook reports length 5, leaving out the NUL.
constexpr char kStoredLabel[] = "hello";
// Not the class used in gCreate, so the value shown after the call can only come from the hook.
constexpr CK_ULONG kStoredClass = CKO_DATA;
constexpr CK_BYTE kStoredId[] = {1, 2, 3};
constexpr CK_BYTE kStoredValue[16] = {0xde, 0xad, 0xbe, 0xef};

// Outputs are written even when the answer is an error, as a careless target might: the
// proxy must still not show them.
CK_RV new_handle(CK_OBJECT_HANDLE_PTR ph) {
  if (ph != nullptr) *ph = gOut;
  return gRv;
}

CK_RV store_attributes(CK_SESSION_HANDLE, CK_OBJECT_HANDLE, CK_ATTRIBUTE_PTR t, CK_ULONG n) {
  for (CK_ULONG i = 0; t != nullptr && i < n; ++i) {
    const void *value = nullptr;
    CK_ULONG len = 0;
    switch (t[i].type) {
      case CKA_LABEL: value = kStoredLabel, len = 5; break;
      case CKA_CLASS: value = &kStoredClass, len = sizeof kStoredClass; break;
      case CKA_ID: value = kStoredId, len = sizeof kStoredId; break;
      case CKA_VALUE: value = kStoredValue, len = sizeof kStoredValue; break;
      default: len = CK_UNAVAILABLE_INFORMATION; break;
    }
    if (gRv == CKR_ATTRIBUTE_SENSITIVE && t[i].type == CKA_VALUE) len = CK_UNAVAILABLE_INFORMATION;
    // Only a successful answer fills buffers: some of the cases' buffers cannot be written.
    if (gRv == CKR_OK && t[i].pValue != nullptr && value != nullptr) memcpy(t[i].pValue, value, len);
    t[i].ulValueLen = len;
  }
  return gRv;
}

CK_RV found_handles(CK_SESSION_HANDLE, CK_OBJECT_HANDLE_PTR ph, CK_ULONG max, CK_ULONG_PTR pc) {
  for (CK_ULONG i = 0; ph != nullptr && i < gOut && i < max; ++i) ph[i] = kFoundHandles[i];
  if (pc != nullptr) *pc = gOut;
  return gRv;
}

void hook_create(MockControl *m) {
  MOCK_HOOK(m, C_CreateObject, [](CK_SESSION_HANDLE, CK_ATTRIBUTE_PTR, CK_ULONG,
                                  CK_OBJECT_HANDLE_PTR ph) { return new_handle(ph); });
}
void hook_copy(MockControl *m) {
  MOCK_HOOK(m, C_CopyObject, [](CK_SESSION_HANDLE, CK_OBJECT_HANDLE, CK_ATTRIBUTE_PTR, CK_ULONG,
                                CK_OBJECT_HANDLE_PTR ph) { return new_handle(ph); });
}
void hook_size(MockControl *m) {
  MOCK_HOOK(m, C_GetObjectSize, [](CK_SESSION_HANDLE, CK_OBJECT_HANDLE, CK_ULONG_PTR p) {
    return new_handle(p);
  });
}
void hook_get(MockControl *m) { MOCK_HOOK(m, C_GetAttributeValue, store_attributes); }
void hook_find(MockControl *m) { MOCK_HOOK(m, C_FindObjects, found_handles); }

// ---- The cases.

struct Case {
  std::string name;
  int word;
  std::vector<uintptr_t> args;  // as the application passes them, and the mock must see them
  CK_RV rv;
  CK_ULONG out;                  // new handle, size or count that the hook stores
  void (*hook)(MockControl *);   // null: the mock just returns rv
  std::string record;            // from the first argument line to the end of the record
};
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

template <typename T>
T *ptr(uintptr_t v) {
  return reinterpret_cast<T *>(v);
}

CK_RV call_word(Proxy &p, const Case &c) {
  const uintptr_t *a = c.args.data();
  switch (c.word) {
    case MOCK_C_CreateObject:
      return p.C_CreateObject(a[0], ptr<CK_ATTRIBUTE>(a[1]), a[2], ptr<CK_OBJECT_HANDLE>(a[3]));
    case MOCK_C_CopyObject:
      return p.C_CopyObject(a[0], a[1], ptr<CK_ATTRIBUTE>(a[2]), a[3], ptr<CK_OBJECT_HANDLE>(a[4]));
    case MOCK_C_DestroyObject:
      return p.C_DestroyObject(a[0], a[1]);
    case MOCK_C_GetObjectSize:
      return p.C_GetObjectSize(a[0], a[1], ptr<CK_ULONG>(a[2]));
    case MOCK_C_GetAttributeValue:
      return p.C_GetAttributeValue(a[0], a[1], ptr<CK_ATTRIBUTE>(a[2]), a[3]);
    case MOCK_C_SetAttributeValue:
      return p.C_SetAttributeValue(a[0], a[1], ptr<CK_ATTRIBUTE>(a[2]), a[3]);
    case MOCK_C_FindObjectsInit:
      return p.C_FindObjectsInit(a[0], ptr<CK_ATTRIBUTE>(a[1]), a[2]);
    case MOCK_C_FindObjects:
      return p.C_FindObjects(a[0], ptr<CK_OBJECT_HANDLE>(a[1]), a[2], ptr<CK_ULONG>(a[3]));
    case MOCK_C_FindObjectsFinal:
      return p.C_FindObjectsFinal(a[0]);
    default:
      return 0xdeadUL;
  }
}

std::string fmt(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char *format, ...) {
  // Longer results would be cut at 511 characters, so long expected logs are joined from several
  // calls.
  char buf[512];
  va_list ap;
  va_start(ap, format);
  vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  return buf;
}

uintptr_t raw(const void *p) { return reinterpret_cast<uintptr_t>(p); }
std::string hexptr(const void *p) { return fmt("0x%llx", static_cast<unsigned long long>(raw(p))); }

// One template line; value null: shown without its value.
std::string attr(int i, const char *type, const void *pValue, long long len, const char *value) {
  std::string line = fmt("%2d:  type=%s, pValue=%s, ulValueLen=%lld", i, type,
                         hexptr(pValue).c_str(), len);
  if (value != nullptr) line += std::string(" (") + value + ")";
  return line + "\n";
}

std::string rv_line(const char *name) { return std::string("\nRETURN VALUE: ") + name + "\n\n"; }

// CK_ULONG differs in size between platforms, so the expected length is taken from the type; long
// long fits the %lld in attr().
const long long kUlongLen = static_cast<long long>(sizeof(CK_ULONG));

// The lines of gCreate, with values.
std::string create_lines() {
  return attr(0, "CKA_CLASS", &gSecretKey, kUlongLen, "CKO_SECRET_KEY") +
         attr(1, "CKA_LABEL", gLabel, 5, "key-1") +
         attr(2, "CKA_VALUE", gKey, 16, "***");
}

std::string find_head(const void *ph, CK_ULONG max, const void *pc) {
  return fmt("hSession = 7\nphObject = %s\nulMaxObjectCount = %lld\npulObjectCount = %s\n",
             hexptr(ph).c_str(), static_cast<long long>(max), hexptr(pc).c_str());
}

std::vector<Case> cases() {
  const Guard &g = guard();
  gUnreadableKey[0] = {CKA_VALUE, g.noaccess, 32};
  gUnreadableKey[1] = {CKA_PRIVATE_EXPONENT, g.noaccess, 128};
  gUnreadableLabel[0] = {CKA_LABEL, g.noaccess, 2};
  for (CK_ATTRIBUTE &a : gMany) a = {CKA_TOKEN, &gTrue, 1};

  const std::string create_head =
      fmt("hSession = 7\npTemplate = %s\nulCount = 3\n", hexptr(gCreate).c_str()) + create_lines();
  const std::string copy_head = fmt("hSession = 7\nhObject = -2147483648\npTemplate = %s\n"
                                    "ulCount = 2\n", hexptr(gChange).c_str()) +
                                attr(0, "CKA_LABEL", gLabel, 5, "key-1") +
                                attr(1, "CKA_ID", gId, 3, "0a 0b 0c ");
  const std::string set_head = fmt("hSession = 7\nhObject = 12\npTemplate = %s\nulCount = 2\n",
                                   hexptr(gChange).c_str()) +
                               attr(0, "CKA_LABEL", gLabel, 5, "key-1") +
                               attr(1, "CKA_ID", gId, 3, "0a 0b 0c ");
  const std::string get_head = fmt("hSession = 7\nhObject = 12\npTemplate = %s\nulCount = 3\n",
                                   hexptr(gGet).c_str());
  const std::string get_request = attr(0, "CKA_LABEL", gLabelBuf, 32, nullptr) +
                                  attr(1, "CKA_CLASS", &gClassBuf, kUlongLen, nullptr) +
                                  attr(2, "CKA_VALUE", gValueBuf, 16, nullptr);
  std::string many;
  for (int i = 0; i < 101; ++i) many += attr(i, "CKA_TOKEN", &gTrue, 1, "TRUE");
  CK_OBJECT_HANDLE *two = handles_before_guard(2);

  const uintptr_t t = raw(gCreate), ph = raw(&gHandle);
  return {
      {"CreateObject_ok", MOCK_C_CreateObject, {7, t, 3, ph}, CKR_OK, 0x80000001UL, hook_create,
       create_head + "phObject = " + hexptr(&gHandle) + "\n" + rv_line("CKR_OK") +
           "*phObject = -2147483647\n"},
      {"CreateObject_error", MOCK_C_CreateObject, {7, t, 3, ph}, CKR_TEMPLATE_INCOMPLETE, 99,
       hook_create,
       create_head + "phObject = " + hexptr(&gHandle) + "\n" + rv_line("CKR_TEMPLATE_INCOMPLETE")},
      {"CreateObject_null_phObject", MOCK_C_CreateObject, {7, t, 3, 0}, CKR_OK, 0, nullptr,
       create_head + "phObject = 0x0\n" + rv_line("CKR_OK") + "*phObject = NULL\n"},
      {"CreateObject_null_template", MOCK_C_CreateObject, {7, 0, 2, ph}, CKR_OK, 3, hook_create,
       "hSession = 7\npTemplate = 0x0\nulCount = 2\nphObject = " + hexptr(&gHandle) + "\n" +
           rv_line("CKR_OK") + "*phObject = 3\n"},
      {"CreateObject_count_0", MOCK_C_CreateObject, {7, t, 0, ph}, CKR_OK, 3, hook_create,
       "hSession = 7\npTemplate = " + hexptr(gCreate) + "\nulCount = 0\nphObject = " +
           hexptr(&gHandle) + "\n" + rv_line("CKR_OK") + "*phObject = 3\n"},
      {"CreateObject_unreadable_key", MOCK_C_CreateObject, {7, raw(gUnreadableKey), 2, ph},
       CKR_OK, 4, hook_create,
       "hSession = 7\npTemplate = " + hexptr(gUnreadableKey) + "\nulCount = 2\n" +
           attr(0, "CKA_VALUE", g.noaccess, 32, "***") +
           attr(1, "CKA_PRIVATE_EXPONENT", g.noaccess, 128, "***") + "phObject = " +
           hexptr(&gHandle) + "\n" + rv_line("CKR_OK") + "*phObject = 4\n"},

      {"CopyObject_ok", MOCK_C_CopyObject, {7, 0x80000000UL, raw(gChange), 2, ph}, CKR_OK, 42,
       hook_copy,
       copy_head + "phNewObject = " + hexptr(&gHandle) + "\n" + rv_line("CKR_OK") +
           "*phNewObject = 42\n"},
      {"CopyObject_error", MOCK_C_CopyObject, {7, 0x80000000UL, raw(gChange), 2, ph},
       CKR_OBJECT_HANDLE_INVALID, 42, hook_copy,
       copy_head + "phNewObject = " + hexptr(&gHandle) + "\n" +
           rv_line("CKR_OBJECT_HANDLE_INVALID")},
      {"CopyObject_null_phNewObject", MOCK_C_CopyObject, {7, 0x80000000UL, raw(gChange), 2, 0},
       CKR_OK, 0, nullptr,
       copy_head + "phNewObject = 0x0\n" + rv_line("CKR_OK") + "*phNewObject = NULL\n"},

      {"DestroyObject_ok", MOCK_C_DestroyObject, {7, 0xFFFFFFFFUL}, CKR_OK, 0, nullptr,
       "hSession = 7\nhObject = -1\n" + rv_line("CKR_OK")},
      {"DestroyObject_error", MOCK_C_DestroyObject, {7, 12}, CKR_OBJECT_HANDLE_INVALID, 0,
       nullptr, "hSession = 7\nhObject = 12\n" + rv_line("CKR_OBJECT_HANDLE_INVALID")},

      {"GetObjectSize_ok", MOCK_C_GetObjectSize, {7, 12, raw(&gSize)}, CKR_OK, 1234, hook_size,
       "hSession = 7\nhObject = 12\npulSize = " + hexptr(&gSize) + "\n" + rv_line("CKR_OK") +
           "*pulSize = 1234\n"},
      {"GetObjectSize_unavailable", MOCK_C_GetObjectSize, {7, 12, raw(&gSize)}, CKR_OK,
       CK_UNAVAILABLE_INFORMATION, hook_size,
       "hSession = 7\nhObject = 12\npulSize = " + hexptr(&gSize) + "\n" + rv_line("CKR_OK") +
           "*pulSize = -1\n"},
      {"GetObjectSize_error", MOCK_C_GetObjectSize, {7, 12, raw(&gSize)},
       CKR_OBJECT_HANDLE_INVALID, 1234, hook_size,
       "hSession = 7\nhObject = 12\npulSize = " + hexptr(&gSize) + "\n" +
           rv_line("CKR_OBJECT_HANDLE_INVALID")},
      {"GetObjectSize_null_pulSize", MOCK_C_GetObjectSize, {7, 12, 0}, CKR_OK, 0, nullptr,
       "hSession = 7\nhObject = 12\npulSize = 0x0\n" + rv_line("CKR_OK") + "*pulSize = NULL\n"},

      {"GetAttributeValue_ok", MOCK_C_GetAttributeValue, {7, 12, raw(gGet), 3}, CKR_OK, 0,
       hook_get,
       get_head + get_request + rv_line("CKR_OK") +
           attr(0, "CKA_LABEL", gLabelBuf, 5, "hello") +
           attr(1, "CKA_CLASS", &gClassBuf, kUlongLen, "CKO_DATA") +
           attr(2, "CKA_VALUE", gValueBuf, 16, "***")},
      {"GetAttributeValue_length_query", MOCK_C_GetAttributeValue, {7, 12, raw(gQuery), 3},
       CKR_OK, 0, hook_get,
       fmt("hSession = 7\nhObject = 12\npTemplate = %s\nulCount = 3\n", hexptr(gQuery).c_str()) +
           attr(0, "CKA_LABEL", nullptr, 0, nullptr) + attr(1, "CKA_ID", nullptr, 0, nullptr) +
           attr(2, "CKA_VALUE", nullptr, 0, nullptr) + rv_line("CKR_OK") +
           attr(0, "CKA_LABEL", nullptr, 5, "NULL") + attr(1, "CKA_ID", nullptr, 3, "NULL") +
           attr(2, "CKA_VALUE", nullptr, 16, "NULL")},
      {"GetAttributeValue_sensitive", MOCK_C_GetAttributeValue, {7, 12, raw(gSensitive), 2},
       CKR_ATTRIBUTE_SENSITIVE, 0, hook_get,
       fmt("hSession = 7\nhObject = 12\npTemplate = %s\nulCount = 2\n",
           hexptr(gSensitive).c_str()) +
           attr(0, "CKA_LABEL", gLabelBuf, 32, nullptr) +
           attr(1, "CKA_VALUE", gValueBuf, 16, nullptr) + rv_line("CKR_ATTRIBUTE_SENSITIVE")},
      // The buffer cannot be read: the request line must not touch it, and no second pass may.
      {"GetAttributeValue_buffer_too_small", MOCK_C_GetAttributeValue,
       {7, 12, raw(gUnreadableLabel), 1}, CKR_BUFFER_TOO_SMALL, 0, hook_get,
       fmt("hSession = 7\nhObject = 12\npTemplate = %s\nulCount = 1\n",
           hexptr(gUnreadableLabel).c_str()) +
           attr(0, "CKA_LABEL", g.noaccess, 2, nullptr) + rv_line("CKR_BUFFER_TOO_SMALL")},
      {"GetAttributeValue_count_0", MOCK_C_GetAttributeValue, {7, 12, raw(gGet), 0}, CKR_OK, 0,
       hook_get,
       fmt("hSession = 7\nhObject = 12\npTemplate = %s\nulCount = 0\n", hexptr(gGet).c_str()) +
           rv_line("CKR_OK")},
      {"GetAttributeValue_null_template", MOCK_C_GetAttributeValue, {7, 12, 0, 3}, CKR_OK, 0,
       hook_get, "hSession = 7\nhObject = 12\npTemplate = 0x0\nulCount = 3\n" + rv_line("CKR_OK")},

      {"SetAttributeValue_ok", MOCK_C_SetAttributeValue, {7, 12, raw(gChange), 2}, CKR_OK, 0,
       nullptr, set_head + rv_line("CKR_OK")},
      {"SetAttributeValue_error", MOCK_C_SetAttributeValue, {7, 12, raw(gChange), 2},
       CKR_ATTRIBUTE_READ_ONLY, 0, nullptr, set_head + rv_line("CKR_ATTRIBUTE_READ_ONLY")},
      {"SetAttributeValue_null_template", MOCK_C_SetAttributeValue, {7, 12, 0, 2}, CKR_OK, 0,
       nullptr, "hSession = 7\nhObject = 12\npTemplate = 0x0\nulCount = 2\n" + rv_line("CKR_OK")},

      {"FindObjectsInit_ok", MOCK_C_FindObjectsInit, {7, t, 3}, CKR_OK, 0, nullptr,
       create_head + rv_line("CKR_OK")},
      {"FindObjectsInit_error", MOCK_C_FindObjectsInit, {7, t, 3}, CKR_OPERATION_ACTIVE, 0,
       nullptr, create_head + rv_line("CKR_OPERATION_ACTIVE")},
      {"FindObjectsInit_count_0", MOCK_C_FindObjectsInit, {7, 0, 0}, CKR_OK, 0, nullptr,
       "hSession = 7\npTemplate = 0x0\nulCount = 0\n" + rv_line("CKR_OK")},
      {"FindObjectsInit_101_attributes", MOCK_C_FindObjectsInit, {7, raw(gMany), 101}, CKR_OK, 0,
       nullptr,
       "hSession = 7\npTemplate = " + hexptr(gMany) + "\nulCount = 101\n" + many +
           rv_line("CKR_OK")},

      {"FindObjects_none", MOCK_C_FindObjects, {7, raw(gFound), 4, raw(&gCount)}, CKR_OK, 0,
       hook_find, find_head(gFound, 4, &gCount) + rv_line("CKR_OK") + "*pulObjectCount = 0\n"},
      {"FindObjects_three", MOCK_C_FindObjects, {7, raw(gFound), 4, raw(&gCount)}, CKR_OK, 3,
       hook_find,
       find_head(gFound, 4, &gCount) + rv_line("CKR_OK") +
           "*pulObjectCount = 3\nphObject[0] = 5\nphObject[1] = -2147483648\n"
           "phObject[2] = -1\n"},
      {"FindObjects_error", MOCK_C_FindObjects, {7, raw(gFound), 4, raw(&gCount)},
       CKR_OPERATION_NOT_INITIALIZED, 2, hook_find,
       find_head(gFound, 4, &gCount) + rv_line("CKR_OPERATION_NOT_INITIALIZED")},
      // The array ends where the unreadable page begins.
      {"FindObjects_count_above_max", MOCK_C_FindObjects, {7, raw(two), 2, raw(&gCount)}, CKR_OK,
       5, hook_find,
       find_head(two, 2, &gCount) + rv_line("CKR_OK") +
           "*pulObjectCount = 5\nphObject[0] = 5\nphObject[1] = -2147483648\n"},
      {"FindObjects_null_phObject", MOCK_C_FindObjects, {7, 0, 4, raw(&gCount)}, CKR_OK, 3,
       hook_find, find_head(nullptr, 4, &gCount) + rv_line("CKR_OK") + "*pulObjectCount = 3\n"},
      {"FindObjects_null_pulObjectCount", MOCK_C_FindObjects, {7, raw(gFound), 4, 0}, CKR_OK, 3,
       hook_find, find_head(gFound, 4, nullptr) + rv_line("CKR_OK") + "*pulObjectCount = NULL\n"},

      {"FindObjectsFinal_ok", MOCK_C_FindObjectsFinal, {0x80000002UL}, CKR_OK, 0, nullptr,
       "hSession = -2147483646\n" + rv_line("CKR_OK")},
      {"FindObjectsFinal_error", MOCK_C_FindObjectsFinal, {7}, CKR_SESSION_HANDLE_INVALID, 0,
       nullptr, "hSession = 7\n" + rv_line("CKR_SESSION_HANDLE_INVALID")},
  };
}

class ObjectRecord : public ::testing::TestWithParam<Case> {};

TEST_P(ObjectRecord, WholeLogAndArgumentsUnchanged) {
  const Case &c = GetParam();
  Env env;
  env.ombrel = std::string(OMBREL_MOCK);
  const Outcome r = run_fresh(env, [&c](Proxy &p) {
    MockControl *m = mock_open(OMBREL_MOCK);
    if (m == nullptr) return 3;
    gRv = c.rv;
    gOut = c.out;
    m->word[c.word].rv = c.rv;
    if (c.hook != nullptr) c.hook(m);
    printf("rv=0x%lx\n", call_word(p, c));
    printf("calls=%lu args=", m->word[c.word].calls);
    for (size_t i = 0; i < c.args.size(); ++i)
      printf(" %llx", static_cast<unsigned long long>(m->word[c.word].args[i]));
    printf("\n");
    return 0;
  });
  ASSERT_EQ(r.status, 0) << r.out;
  std::string sent;
  for (uintptr_t a : c.args) sent += fmt(" %llx", static_cast<unsigned long long>(a));
  EXPECT_EQ(r.out, fmt("rv=0x%lx\ncalls=1 args=%s\n", c.rv, sent.c_str()));
  EXPECT_EQ(normalize(r.log), header(OMBREL_MOCK) + record_head(1, kMockWordName[c.word]) +
                                  c.record + kFooter);
}

INSTANTIATE_TEST_SUITE_P(Object, ObjectRecord, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case> &i) { return i.param.name; });

}  // namespace
