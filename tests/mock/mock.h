// The scriptable mock target module, libombrel_mock*.so, and how tests drive it.
//
// Reach the control block of the instance the proxy binds by opening the same path:
//     MockControl *m = mock_open(OMBREL_MOCK);          // dlopen + dlsym("mock_control")
// Everything in it starts zeroed when the module is loaded, so every word answers CKR_OK.
//
// Per word w (MOCK_C_Initialize == 1 ... MOCK_C_WaitForSlotEvent == CK_FUNCTION_COUNT, then
// the 3.0 words MOCK_C_GetInterfaceList ... MOCK_C_MessageVerifyFinal == CK_FUNCTION_COUNT_3_0),
// m->word[w]:
//     rv     what the word returns when no hook is set
//     calls  how many times the word ran (through the export or the list, same function)
//     args   the raw arguments of its latest call, as uintptr_t, in parameter order
//     hook   when set, called with the arguments; its result is returned instead of rv
// Set a hook with the word's own signature (the CK_C_<name> pointer type), e.g.
//     MOCK_HOOK(m, C_GetSessionInfo, [](CK_SESSION_HANDLE, CK_SESSION_INFO_PTR p) -> CK_RV {
//       p->state = CKS_RW_USER_FUNCTIONS;
//       return CKR_OK;
//     });
// A lambda with captures does not convert; keep what it needs in statics.
//
// m->list is the module's own list, whatever C_GetFunctionList stores.
//
// m->log[0 .. m->nlog) is every call in call order: word numbers, and MOCK_GETLOGBUF_0 or
// MOCK_GETLOGBUF_1 for the calls of getlogbuf. Entries past kMockLogMax are counted in nlog
// but not kept.
//
// getlogbuf (exported by the _logbuf variant only) returns m->logbuf_text, which may be null,
// empty or any text; its arguments are kept in m->logbuf_args[0 .. m->nlogbuf).
//
// C_GetFunctionList (word 4) stores the module's own list (words pointing at the module's own
// exported C_ functions) and returns rv, which a variant may preset. Variants, one compile
// definition each (tests/mock/harness.cmake): list version 2.10 (plain), 2.0, 1.0, 3.2, 4.0;
// no C_GetFunctionList export; one returning CKR_GENERAL_ERROR; one storing a null list;
// getlogbuf; one whose C_Initialize frees a copy that strdup() made.
//
// The 3.0 variant (MOCK_INTERFACE, version 3.0) exports all 92 functions. Its
// C_GetFunctionList list has the 68 words of the 2.x layout and ends right before an
// inaccessible page (as in the 3.2 and 4.0 variants), so a word read past 68 crashes. It
// offers one interface, m->iface: "PKCS 11" with the 92-word list m->list3 and the flags
// CKF_INTERFACE_FORK_SAFE. The interface variant of 3.2 (MOCK_INTERFACE_32, version 3.2)
// exports all 104 functions and offers, in this order, "PKCS 11" 3.2 (the 104-word list
// m->list32, fork safe), "PKCS 11" 3.0 (m->list3, fork safe), "PKCS 11" 2.40 (m->list, no
// flags) and "Vendor ombrel mock" (m->vendor, version 1.0, no flags). The interfaces,
// m->ifaces[0 .. m->nifaces), lie on a read-only page. C_GetInterface stores the first one
// whose name (when given), version (when given) and flags match, else returns
// CKR_ARGUMENTS_BAD; C_GetInterfaceList answers them all, by the count conventions; C_GetInfo
// fills in the variant's cryptoki version and fixed texts. The words of the interfaces' lists
// (m->list3, m->list32, and the 2.40 list of the interface variant of 3.2) note which list was
// called in m->word[w].via (30, 32, 240; 0 for the export or the C_GetFunctionList list), and
// the 3.2 variant's C_GetInfo answers the version of the list it was called through. A hook
// replaces each of these, as any other word.
//
// Fragments get the variants' paths as compile definitions by linking ombrel_driver after
//     include(${CMAKE_CURRENT_LIST_DIR}/mock/harness.cmake)
#pragma once

#include <dlfcn.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <type_traits>

#include "cryptoki.h"
#include "cryptoki3.h"
#include "cryptoki32.h"

enum MockWordNo {
  MOCK_NO_WORD = 0,
#define MOCK_WORD_NO_(name, params) MOCK_##name,
  CK_FUNCTION_TABLE(MOCK_WORD_NO_) CK_FUNCTION_TABLE_3_0(MOCK_WORD_NO_)
      CK_FUNCTION_TABLE_3_2(MOCK_WORD_NO_)
#undef MOCK_WORD_NO_
          MOCK_WORD_END
};
static_assert(MOCK_C_GetFunctionList == 4 &&
                  static_cast<int>(MOCK_C_WaitForSlotEvent) == CK_FUNCTION_COUNT,
              "word numbers");
static_assert(static_cast<int>(MOCK_C_GetInterfaceList) == CK_FUNCTION_COUNT + 1 &&
                  static_cast<int>(MOCK_C_MessageVerifyFinal) == CK_FUNCTION_COUNT_3_0,
              "3.0 word numbers");
static_assert(static_cast<int>(MOCK_C_EncapsulateKey) == CK_FUNCTION_COUNT_3_0 + 1 &&
                  static_cast<int>(MOCK_C_UnwrapKeyAuthenticated) == CK_FUNCTION_COUNT_3_2,
              "3.2 word numbers");

constexpr int MOCK_GETLOGBUF_0 = 200;
constexpr int MOCK_GETLOGBUF_1 = 201;
constexpr int MOCK_VENDOR_CALL = 202;  // the vendor interface's function
constexpr size_t kMockLogMax = 4096;
constexpr int kMockArgs = 10;

struct MockWord {
  CK_RV rv;
  unsigned long calls;
  uintptr_t args[kMockArgs];
  void (*hook)();
  int via;  // the interface list of its latest call: 32, 30 or 240, 0 for the export itself
};

struct MockControl {
  MockWord word[MOCK_WORD_END];
  int log[kMockLogMax];
  size_t nlog;
  const char *logbuf_text;
  int logbuf_args[kMockLogMax];
  size_t nlogbuf;
  const CK_FUNCTION_LIST *list;        // the module's own list, also in the null-list variant
  const CK_FUNCTION_LIST_3_0 *list3;   // the 3.0 variant's 92-word list, else null
  const CK_INTERFACE *iface;           // the first interface of the interface variants
  const CK_FUNCTION_LIST_3_2 *list32;  // the 3.2 interface variant's 104-word list, else null
  const CK_INTERFACE *ifaces;          // the interfaces, on a read-only page
  int nifaces;
  const struct MockVendorList *vendor;  // the vendor interface's list
};

// The vendor interface's list: its version, and one function that notes MOCK_VENDOR_CALL.
struct MockVendorList {
  CK_VERSION version;
  CK_RV (*C_VendorCall)(CK_SESSION_HANDLE hSession);
};

// Names of the words, "C_Initialize" at index 1.
constexpr const char *kMockWordName[MOCK_WORD_END] = {
    nullptr,
#define MOCK_WORD_NAME_(name, params) #name,
    CK_FUNCTION_TABLE(MOCK_WORD_NAME_) CK_FUNCTION_TABLE_3_0(MOCK_WORD_NAME_)
        CK_FUNCTION_TABLE_3_2(MOCK_WORD_NAME_)
#undef MOCK_WORD_NAME_
};

// An argument as m->word[w].args keeps it, and back.
template <typename T>
uintptr_t raw(T v) {
  if constexpr (std::is_pointer_v<T>)
    return reinterpret_cast<uintptr_t>(v);
  else
    return static_cast<uintptr_t>(v);
}
template <typename T>
T from_raw(uintptr_t v) {
  if constexpr (std::is_pointer_v<T>)
    return reinterpret_cast<T>(v);
  else
    return static_cast<T>(v);
}

#define MOCK_HOOK(m, name, ...) \
  ((m)->word[MOCK_##name].hook = reinterpret_cast<void (*)()>(static_cast<CK_##name>(__VA_ARGS__)))

// A fixed-width text field filled as tokens fill theirs: the text, then blanks, no NUL.
template <size_t N>
void put_padded(CK_UTF8CHAR (&field)[N], const char *text) {
  memset(field, ' ', N);
  memcpy(field, text, strnlen(text, N));
}

// The control block of the module at path, loading it if need be; null when it cannot be loaded.
inline MockControl *mock_open(const char *path) {
  void *h = dlopen(path, RTLD_NOW);
  return h == nullptr ? nullptr : static_cast<MockControl *>(dlsym(h, "mock_control"));
}

// The control block of the module at path if the process has it loaded already, else null.
inline MockControl *mock_find(const char *path) {
  void *h = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
  return h == nullptr ? nullptr : static_cast<MockControl *>(dlsym(h, "mock_control"));
}
