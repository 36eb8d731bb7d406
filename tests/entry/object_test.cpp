// Object management records through the mock target, one fresh process per case: the whole log
// is compared, and the mock must have received every argument unchanged.
#include <gtest/gtest.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "driver/record_case.h"
#include "support/guard.h"

namespace {

// ---- What the application hands over. Static, so that the child sees the addresses that the
// expected texts were built with.

CK_OBJECT_CLASS gSecretKey = CKO_SECRET_KEY;
char gLabel[] = "key-1";
CK_BYTE gKey[16] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,
                    0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff, 0x00};
CK_ATTRIBUTE gCreate[] = {
    {CKA_CLASS, &gSecretKey, sizeof gSecretKey},
    {CKA_LABEL, gLabel, 5},
    {CKA_VALUE, gKey, sizeof gKey},
};
CK_BYTE gId[] = {0x0a, 0x0b, 0x0c};
CK_ATTRIBUTE gChange[] = {{CKA_LABEL, gLabel, 5}, {CKA_ID, gId, sizeof gId}};
CK_BBOOL gTrue = 1;
CK_ATTRIBUTE gMany[101];

CK_OBJECT_HANDLE gHandle;
CK_ULONG gSize;
CK_ULONG gCount;
CK_OBJECT_HANDLE gFound[4];

char gLabelBuf[32];
CK_ULONG gClassBuf;
CK_BYTE gValueBuf[16];
CK_ATTRIBUTE gGet[] = {
    {CKA_LABEL, gLabelBuf, sizeof gLabelBuf},
    {CKA_CLASS, &gClassBuf, sizeof gClassBuf},
    {CKA_VALUE, gValueBuf, sizeof gValueBuf},
};
CK_ATTRIBUTE gQuery[] = {{CKA_LABEL, nullptr, 0}, {CKA_ID, nullptr, 0}, {CKA_VALUE, nullptr, 0}};
CK_ATTRIBUTE gSensitive[] = {{CKA_LABEL, gLabelBuf, sizeof gLabelBuf},
                             {CKA_VALUE, gValueBuf, sizeof gValueBuf}};

// Key material put on a page that cannot be touched proves that nothing reads it; handles put
// just before such a page, that nothing reads past them.
CK_OBJECT_HANDLE *handles_before_guard(size_t n) {
  return reinterpret_cast<CK_OBJECT_HANDLE *>(before_guard(n * sizeof(CK_OBJECT_HANDLE)));
}
CK_ATTRIBUTE gUnreadableKey[2];
CK_ATTRIBUTE gUnreadableLabel[1];

// ---- What the mock's hooks answer. The case's return value and output reach them as globals:
// the hooks cannot capture, and each case runs in its own process.

CK_ULONG gOut;
constexpr CK_OBJECT_HANDLE kFoundHandles[] = {5, 0x80000000UL, 0xFFFFFFFFUL, 9, 10};
constexpr char kStoredLabel[] = "hello";
constexpr CK_ULONG kStoredClass = CKO_DATA;
constexpr CK_BYTE kStoredId[] = {1, 2, 3};
constexpr CK_BYTE kStoredValue[16] = {0xde, 0xad, 0xbe, 0xef};

// Outputs are written even when the answer is an error, as a careless target might: the
// proxy must still not show them.
CK_RV new_handle(CK_OBJECT_HANDLE_PTR ph) {
  if (ph != nullptr) *ph = gOut;
  return g_case_rv;
}

CK_RV store_attributes(CK_SESSION_HANDLE, CK_OBJECT_HANDLE, CK_ATTRIBUTE_PTR t, CK_ULONG n) {
  for (CK_ULONG i = 0; t != nullptr && i < n; ++i) {
    const void *value = nullptr;
    CK_ULONG len = 0;
    switch (t[i].type) {
      case CKA_LABEL:
        value = kStoredLabel, len = 5;
        break;
      case CKA_CLASS:
        value = &kStoredClass, len = sizeof kStoredClass;
        break;
      case CKA_ID:
        value = kStoredId, len = sizeof kStoredId;
        break;
      case CKA_VALUE:
        value = kStoredValue, len = sizeof kStoredValue;
        break;
      default:
        len = CK_UNAVAILABLE_INFORMATION;
        break;
    }
    if (g_case_rv == CKR_ATTRIBUTE_SENSITIVE && t[i].type == CKA_VALUE)
      len = CK_UNAVAILABLE_INFORMATION;
    // Only a successful answer fills buffers: some of the cases' buffers cannot be written.
    if (g_case_rv == CKR_OK && t[i].pValue != nullptr && value != nullptr)
      memcpy(t[i].pValue, value, len);
    t[i].ulValueLen = len;
  }
  return g_case_rv;
}

CK_RV found_handles(CK_SESSION_HANDLE, CK_OBJECT_HANDLE_PTR ph, CK_ULONG max, CK_ULONG_PTR pc) {
  for (CK_ULONG i = 0; ph != nullptr && i < gOut && i < max; ++i) ph[i] = kFoundHandles[i];
  if (pc != nullptr) *pc = gOut;
  return g_case_rv;
}

void hook_create(MockControl *m) {
  MOCK_HOOK(m, C_CreateObject,
            [](CK_SESSION_HANDLE, CK_ATTRIBUTE_PTR, CK_ULONG, CK_OBJECT_HANDLE_PTR ph) {
              return new_handle(ph);
            });
}
void hook_copy(MockControl *m) {
  MOCK_HOOK(m, C_CopyObject,
            [](CK_SESSION_HANDLE, CK_OBJECT_HANDLE, CK_ATTRIBUTE_PTR, CK_ULONG,
               CK_OBJECT_HANDLE_PTR ph) { return new_handle(ph); });
}
void hook_size(MockControl *m) {
  MOCK_HOOK(m, C_GetObjectSize,
            [](CK_SESSION_HANDLE, CK_OBJECT_HANDLE, CK_ULONG_PTR p) { return new_handle(p); });
}
void hook_get(MockControl *m) { MOCK_HOOK(m, C_GetAttributeValue, store_attributes); }
void hook_find(MockControl *m) { MOCK_HOOK(m, C_FindObjects, found_handles); }

// The hook of a case and the new handle, size or count it stores.
std::function<void(MockControl *)> answer(CK_ULONG out, void (*hook)(MockControl *)) {
  return [out, hook](MockControl *m) {
    gOut = out;
    hook(m);
  };
}

// ---- The cases. Each calls its word with the arguments the mock must receive.

std::string fmt(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char *format, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, format);
  vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  return buf;
}

// One template line; value null: shown without its value.
std::string attr(int i, const char *type, const void *pValue, long long len, const char *value) {
  std::string line =
      fmt("%2d:  type=%s, pValue=%s, ulValueLen=%lld", i, type, ptr(pValue).c_str(), len);
  if (value != nullptr) line += std::string(" (") + value + ")";
  return line + "\n";
}

const long long kUlongLen = static_cast<long long>(sizeof(CK_ULONG));

// The lines of gCreate, with values.
std::string create_lines() {
  return attr(0, "CKA_CLASS", &gSecretKey, kUlongLen, "CKO_SECRET_KEY") +
         attr(1, "CKA_LABEL", gLabel, 5, "key-1") + attr(2, "CKA_VALUE", gKey, 16, "***");
}

std::string find_head(const void *ph, CK_ULONG max, const void *pc) {
  return fmt("hSession = 7\nphObject = %s\nulMaxObjectCount = %lld\npulObjectCount = %s\n",
             ptr(ph).c_str(), static_cast<long long>(max), ptr(pc).c_str());
}

std::vector<RecordCase> cases() {
  gUnreadableKey[0] = {CKA_VALUE, no_access_page(), 32};
  gUnreadableKey[1] = {CKA_PRIVATE_EXPONENT, no_access_page(), 128};
  gUnreadableLabel[0] = {CKA_LABEL, no_access_page(), 2};
  for (CK_ATTRIBUTE &a : gMany) a = {CKA_TOKEN, &gTrue, 1};

  const std::string create_head =
      fmt("hSession = 7\npTemplate = %s\nulCount = 3\n", ptr(gCreate).c_str()) + create_lines();
  const std::string copy_head = fmt("hSession = 7\nhObject = -2147483648\npTemplate = %s\n"
                                    "ulCount = 2\n",
                                    ptr(gChange).c_str()) +
                                attr(0, "CKA_LABEL", gLabel, 5, "key-1") +
                                attr(1, "CKA_ID", gId, 3, "0a 0b 0c ");
  const std::string set_head =
      fmt("hSession = 7\nhObject = 12\npTemplate = %s\nulCount = 2\n", ptr(gChange).c_str()) +
      attr(0, "CKA_LABEL", gLabel, 5, "key-1") + attr(1, "CKA_ID", gId, 3, "0a 0b 0c ");
  const std::string get_head =
      fmt("hSession = 7\nhObject = 12\npTemplate = %s\nulCount = 3\n", ptr(gGet).c_str());
  const std::string get_request = attr(0, "CKA_LABEL", gLabelBuf, 32, nullptr) +
                                  attr(1, "CKA_CLASS", &gClassBuf, kUlongLen, nullptr) +
                                  attr(2, "CKA_VALUE", gValueBuf, 16, nullptr);
  std::string many;
  for (int i = 0; i < 101; ++i) many += attr(i, "CKA_TOKEN", &gTrue, 1, "TRUE");
  CK_OBJECT_HANDLE *two = handles_before_guard(2);

  const uintptr_t t = raw(gCreate), ph = raw(&gHandle);
  return {
      {"CreateObject_ok",
       MOCK_C_CreateObject,
       answer(0x80000001UL, hook_create),
       nullptr,
       CKR_OK,
       create_head + "phObject = " + ptr(&gHandle) + "\n" + rv_lines("CKR_OK") +
           "*phObject = -2147483647\n",
       {7, t, 3, ph}},
      {"CreateObject_error",
       MOCK_C_CreateObject,
       answer(99, hook_create),
       nullptr,
       CKR_TEMPLATE_INCOMPLETE,
       create_head + "phObject = " + ptr(&gHandle) + "\n" + rv_lines("CKR_TEMPLATE_INCOMPLETE"),
       {7, t, 3, ph}},
      {"CreateObject_null_phObject",
       MOCK_C_CreateObject,
       nullptr,
       nullptr,
       CKR_OK,
       create_head + "phObject = 0x0\n" + rv_lines("CKR_OK") + "*phObject = NULL\n",
       {7, t, 3, 0}},
      {"CreateObject_null_template",
       MOCK_C_CreateObject,
       answer(3, hook_create),
       nullptr,
       CKR_OK,
       "hSession = 7\npTemplate = 0x0\nulCount = 2\nphObject = " + ptr(&gHandle) + "\n" +
           rv_lines("CKR_OK") + "*phObject = 3\n",
       {7, 0, 2, ph}},
      {"CreateObject_count_0",
       MOCK_C_CreateObject,
       answer(3, hook_create),
       nullptr,
       CKR_OK,
       "hSession = 7\npTemplate = " + ptr(gCreate) + "\nulCount = 0\nphObject = " + ptr(&gHandle) +
           "\n" + rv_lines("CKR_OK") + "*phObject = 3\n",
       {7, t, 0, ph}},
      {"CreateObject_unreadable_key",
       MOCK_C_CreateObject,
       answer(4, hook_create),
       nullptr,
       CKR_OK,
       "hSession = 7\npTemplate = " + ptr(gUnreadableKey) + "\nulCount = 2\n" +
           attr(0, "CKA_VALUE", no_access_page(), 32, "***") +
           attr(1, "CKA_PRIVATE_EXPONENT", no_access_page(), 128, "***") +
           "phObject = " + ptr(&gHandle) + "\n" + rv_lines("CKR_OK") + "*phObject = 4\n",
       {7, raw(gUnreadableKey), 2, ph}},

      {"CopyObject_ok",
       MOCK_C_CopyObject,
       answer(42, hook_copy),
       nullptr,
       CKR_OK,
       copy_head + "phNewObject = " + ptr(&gHandle) + "\n" + rv_lines("CKR_OK") +
           "*phNewObject = 42\n",
       {7, 0x80000000UL, raw(gChange), 2, ph}},
      {"CopyObject_error",
       MOCK_C_CopyObject,
       answer(42, hook_copy),
       nullptr,
       CKR_OBJECT_HANDLE_INVALID,
       copy_head + "phNewObject = " + ptr(&gHandle) + "\n" + rv_lines("CKR_OBJECT_HANDLE_INVALID"),
       {7, 0x80000000UL, raw(gChange), 2, ph}},
      {"CopyObject_null_phNewObject",
       MOCK_C_CopyObject,
       nullptr,
       nullptr,
       CKR_OK,
       copy_head + "phNewObject = 0x0\n" + rv_lines("CKR_OK") + "*phNewObject = NULL\n",
       {7, 0x80000000UL, raw(gChange), 2, 0}},

      {"DestroyObject_ok",
       MOCK_C_DestroyObject,
       nullptr,
       nullptr,
       CKR_OK,
       "hSession = 7\nhObject = -1\n" + rv_lines("CKR_OK"),
       {7, 0xFFFFFFFFUL}},
      {"DestroyObject_error",
       MOCK_C_DestroyObject,
       nullptr,
       nullptr,
       CKR_OBJECT_HANDLE_INVALID,
       "hSession = 7\nhObject = 12\n" + rv_lines("CKR_OBJECT_HANDLE_INVALID"),
       {7, 12}},

      {"GetObjectSize_ok",
       MOCK_C_GetObjectSize,
       answer(1234, hook_size),
       nullptr,
       CKR_OK,
       "hSession = 7\nhObject = 12\npulSize = " + ptr(&gSize) + "\n" + rv_lines("CKR_OK") +
           "*pulSize = 1234\n",
       {7, 12, raw(&gSize)}},
      {"GetObjectSize_unavailable",
       MOCK_C_GetObjectSize,
       answer(CK_UNAVAILABLE_INFORMATION, hook_size),
       nullptr,
       CKR_OK,
       "hSession = 7\nhObject = 12\npulSize = " + ptr(&gSize) + "\n" + rv_lines("CKR_OK") +
           "*pulSize = -1\n",
       {7, 12, raw(&gSize)}},
      {"GetObjectSize_error",
       MOCK_C_GetObjectSize,
       answer(1234, hook_size),
       nullptr,
       CKR_OBJECT_HANDLE_INVALID,
       "hSession = 7\nhObject = 12\npulSize = " + ptr(&gSize) + "\n" +
           rv_lines("CKR_OBJECT_HANDLE_INVALID"),
       {7, 12, raw(&gSize)}},
      {"GetObjectSize_null_pulSize",
       MOCK_C_GetObjectSize,
       nullptr,
       nullptr,
       CKR_OK,
       "hSession = 7\nhObject = 12\npulSize = 0x0\n" + rv_lines("CKR_OK") + "*pulSize = NULL\n",
       {7, 12, 0}},

      {"GetAttributeValue_ok",
       MOCK_C_GetAttributeValue,
       hook_get,
       nullptr,
       CKR_OK,
       get_head + get_request + rv_lines("CKR_OK") + attr(0, "CKA_LABEL", gLabelBuf, 5, "hello") +
           attr(1, "CKA_CLASS", &gClassBuf, kUlongLen, "CKO_DATA") +
           attr(2, "CKA_VALUE", gValueBuf, 16, "***"),
       {7, 12, raw(gGet), 3}},
      {"GetAttributeValue_length_query",
       MOCK_C_GetAttributeValue,
       hook_get,
       nullptr,
       CKR_OK,
       fmt("hSession = 7\nhObject = 12\npTemplate = %s\nulCount = 3\n", ptr(gQuery).c_str()) +
           attr(0, "CKA_LABEL", nullptr, 0, nullptr) + attr(1, "CKA_ID", nullptr, 0, nullptr) +
           attr(2, "CKA_VALUE", nullptr, 0, nullptr) + rv_lines("CKR_OK") +
           attr(0, "CKA_LABEL", nullptr, 5, "NULL") + attr(1, "CKA_ID", nullptr, 3, "NULL") +
           attr(2, "CKA_VALUE", nullptr, 16, "NULL"),
       {7, 12, raw(gQuery), 3}},
      {"GetAttributeValue_sensitive",
       MOCK_C_GetAttributeValue,
       hook_get,
       nullptr,
       CKR_ATTRIBUTE_SENSITIVE,
       fmt("hSession = 7\nhObject = 12\npTemplate = %s\nulCount = 2\n", ptr(gSensitive).c_str()) +
           attr(0, "CKA_LABEL", gLabelBuf, 32, nullptr) +
           attr(1, "CKA_VALUE", gValueBuf, 16, nullptr) + rv_lines("CKR_ATTRIBUTE_SENSITIVE"),
       {7, 12, raw(gSensitive), 2}},
      // The buffer cannot be read: the request line must not touch it, and no second pass may.
      {"GetAttributeValue_buffer_too_small",
       MOCK_C_GetAttributeValue,
       hook_get,
       nullptr,
       CKR_BUFFER_TOO_SMALL,
       fmt("hSession = 7\nhObject = 12\npTemplate = %s\nulCount = 1\n",
           ptr(gUnreadableLabel).c_str()) +
           attr(0, "CKA_LABEL", no_access_page(), 2, nullptr) + rv_lines("CKR_BUFFER_TOO_SMALL"),
       {7, 12, raw(gUnreadableLabel), 1}},
      {"GetAttributeValue_count_0",
       MOCK_C_GetAttributeValue,
       hook_get,
       nullptr,
       CKR_OK,
       fmt("hSession = 7\nhObject = 12\npTemplate = %s\nulCount = 0\n", ptr(gGet).c_str()) +
           rv_lines("CKR_OK"),
       {7, 12, raw(gGet), 0}},
      {"GetAttributeValue_null_template",
       MOCK_C_GetAttributeValue,
       hook_get,
       nullptr,
       CKR_OK,
       "hSession = 7\nhObject = 12\npTemplate = 0x0\nulCount = 3\n" + rv_lines("CKR_OK"),
       {7, 12, 0, 3}},

      {"SetAttributeValue_ok",
       MOCK_C_SetAttributeValue,
       nullptr,
       nullptr,
       CKR_OK,
       set_head + rv_lines("CKR_OK"),
       {7, 12, raw(gChange), 2}},
      {"SetAttributeValue_error",
       MOCK_C_SetAttributeValue,
       nullptr,
       nullptr,
       CKR_ATTRIBUTE_READ_ONLY,
       set_head + rv_lines("CKR_ATTRIBUTE_READ_ONLY"),
       {7, 12, raw(gChange), 2}},
      {"SetAttributeValue_null_template",
       MOCK_C_SetAttributeValue,
       nullptr,
       nullptr,
       CKR_OK,
       "hSession = 7\nhObject = 12\npTemplate = 0x0\nulCount = 2\n" + rv_lines("CKR_OK"),
       {7, 12, 0, 2}},

      {"FindObjectsInit_ok",
       MOCK_C_FindObjectsInit,
       nullptr,
       nullptr,
       CKR_OK,
       create_head + rv_lines("CKR_OK"),
       {7, t, 3}},
      {"FindObjectsInit_error",
       MOCK_C_FindObjectsInit,
       nullptr,
       nullptr,
       CKR_OPERATION_ACTIVE,
       create_head + rv_lines("CKR_OPERATION_ACTIVE"),
       {7, t, 3}},
      {"FindObjectsInit_count_0",
       MOCK_C_FindObjectsInit,
       nullptr,
       nullptr,
       CKR_OK,
       "hSession = 7\npTemplate = 0x0\nulCount = 0\n" + rv_lines("CKR_OK"),
       {7, 0, 0}},
      {"FindObjectsInit_101_attributes",
       MOCK_C_FindObjectsInit,
       nullptr,
       nullptr,
       CKR_OK,
       "hSession = 7\npTemplate = " + ptr(gMany) + "\nulCount = 101\n" + many + rv_lines("CKR_OK"),
       {7, raw(gMany), 101}},

      {"FindObjects_none",
       MOCK_C_FindObjects,
       answer(0, hook_find),
       nullptr,
       CKR_OK,
       find_head(gFound, 4, &gCount) + rv_lines("CKR_OK") + "*pulObjectCount = 0\n",
       {7, raw(gFound), 4, raw(&gCount)}},
      {"FindObjects_three",
       MOCK_C_FindObjects,
       answer(3, hook_find),
       nullptr,
       CKR_OK,
       find_head(gFound, 4, &gCount) + rv_lines("CKR_OK") +
           "*pulObjectCount = 3\nphObject[0] = 5\nphObject[1] = -2147483648\n"
           "phObject[2] = -1\n",
       {7, raw(gFound), 4, raw(&gCount)}},
      {"FindObjects_error",
       MOCK_C_FindObjects,
       answer(2, hook_find),
       nullptr,
       CKR_OPERATION_NOT_INITIALIZED,
       find_head(gFound, 4, &gCount) + rv_lines("CKR_OPERATION_NOT_INITIALIZED"),
       {7, raw(gFound), 4, raw(&gCount)}},
      // The array ends where the unreadable page begins.
      {"FindObjects_count_above_max",
       MOCK_C_FindObjects,
       answer(5, hook_find),
       nullptr,
       CKR_OK,
       find_head(two, 2, &gCount) + rv_lines("CKR_OK") +
           "*pulObjectCount = 5\nphObject[0] = 5\nphObject[1] = -2147483648\n",
       {7, raw(two), 2, raw(&gCount)}},
      {"FindObjects_null_phObject",
       MOCK_C_FindObjects,
       answer(3, hook_find),
       nullptr,
       CKR_OK,
       find_head(nullptr, 4, &gCount) + rv_lines("CKR_OK") + "*pulObjectCount = 3\n",
       {7, 0, 4, raw(&gCount)}},
      {"FindObjects_null_pulObjectCount",
       MOCK_C_FindObjects,
       answer(3, hook_find),
       nullptr,
       CKR_OK,
       find_head(gFound, 4, nullptr) + rv_lines("CKR_OK") + "*pulObjectCount = NULL\n",
       {7, raw(gFound), 4, 0}},

      {"FindObjectsFinal_ok",
       MOCK_C_FindObjectsFinal,
       nullptr,
       nullptr,
       CKR_OK,
       "hSession = -2147483646\n" + rv_lines("CKR_OK"),
       {0x80000002UL}},
      {"FindObjectsFinal_error",
       MOCK_C_FindObjectsFinal,
       nullptr,
       nullptr,
       CKR_SESSION_HANDLE_INVALID,
       "hSession = 7\n" + rv_lines("CKR_SESSION_HANDLE_INVALID"),
       {7}},
  };
}

class ObjectRecord : public ::testing::TestWithParam<RecordCase> {};

TEST_P(ObjectRecord, WholeLogAndArgumentsUnchanged) { expect_record(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Object, ObjectRecord, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<RecordCase> &i) {
                           return i.param.what;
                         });

}  // namespace
