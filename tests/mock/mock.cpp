// The mock target module. Every word is one instance of play(); the exported C_ functions are
// stamped out of the function table by arity, so no word is written by hand.
#include "mock/mock.h"

#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <tuple>
#include <type_traits>

#include "support/guard.h"

#ifndef MOCK_VERSION_MAJOR
#define MOCK_VERSION_MAJOR 2
#endif
#ifndef MOCK_VERSION_MINOR
#define MOCK_VERSION_MINOR 10
#endif
#ifndef MOCK_GETFUNCTIONLIST_RV
#define MOCK_GETFUNCTIONLIST_RV CKR_OK
#endif

extern "C" {
__attribute__((visibility("default"))) MockControl mock_control;
}

namespace {

template <typename F>
struct Params;
template <typename... A>
struct Params<CK_RV (*)(A...)> {
  using type = std::tuple<A...>;
};
template <typename F, size_t I>
using Param = std::tuple_element_t<I, typename Params<F>::type>;

void note(int entry) {
  // Threads call the mock at once: each call takes its own place in the log.
  const size_t at = __atomic_fetch_add(&mock_control.nlog, 1, __ATOMIC_RELAXED);
  if (at < kMockLogMax) mock_control.log[at] = entry;
}

CK_FUNCTION_LIST_PTR own_list();

// The interface list whose word is running (MockWord::via), set by that list's words.
thread_local int via_list = 0;

#ifdef MOCK_INTERFACE
void blank_padded(CK_UTF8CHAR *field, size_t n, const char *text) {
  memset(field, ' ', n);
  memcpy(field, text, strlen(text));
}

void describe(CK_INFO *info) {
  *info = {};
#ifdef MOCK_INTERFACE_32
  // Each interface's list answers its own version, as modules with separate lists do.
  info->cryptokiVersion = via_list == 30    ? CK_VERSION{3, 0}
                          : via_list == 240 ? CK_VERSION{2, 40}
                                            : CK_VERSION{3, 2};
  blank_padded(info->libraryDescription, sizeof info->libraryDescription, "mock 3.2 target");
#else
  info->cryptokiVersion = {3, 0};
  blank_padded(info->libraryDescription, sizeof info->libraryDescription, "mock 3.0 target");
#endif
  blank_padded(info->manufacturerID, sizeof info->manufacturerID, "ombrel tests");
  info->libraryVersion = {1, 0};
}

CK_RV interface_list(CK_INTERFACE_PTR list, CK_ULONG_PTR count) {
  if (count == nullptr) return CKR_ARGUMENTS_BAD;
  const CK_ULONG offered = static_cast<CK_ULONG>(mock_control.nifaces);
  if (list == nullptr) {
    *count = offered;
    return mock_control.word[MOCK_C_GetInterfaceList].rv;
  }
  const CK_ULONG room = *count;
  *count = offered;
  if (room < offered) return CKR_BUFFER_TOO_SMALL;
  for (int i = 0; i < mock_control.nifaces; ++i) list[i] = mock_control.ifaces[i];
  return mock_control.word[MOCK_C_GetInterfaceList].rv;
}

CK_RV interface(CK_UTF8CHAR_PTR name, CK_VERSION_PTR version, CK_INTERFACE_PTR_PTR pp,
                CK_FLAGS flags) {
  if (pp == nullptr) return CKR_ARGUMENTS_BAD;
  for (int i = 0; i < mock_control.nifaces; ++i) {
    const CK_INTERFACE *offer = &mock_control.ifaces[i];
    const CK_VERSION *v = static_cast<const CK_VERSION *>(offer->pFunctionList);
    if (name != nullptr && strcmp(reinterpret_cast<const char *>(name),
                                  reinterpret_cast<const char *>(offer->pInterfaceName)) != 0)
      continue;
    if (version != nullptr && (version->major != v->major || version->minor != v->minor)) continue;
    if ((offer->flags & flags) != flags) continue;
    *pp = const_cast<CK_INTERFACE_PTR>(offer);
    return mock_control.word[MOCK_C_GetInterface].rv;
  }
  return CKR_ARGUMENTS_BAD;
}

#endif
#ifdef MOCK_INTERFACE_32
CK_RV vendor_call(CK_SESSION_HANDLE) {
  note(MOCK_VENDOR_CALL);
  return CKR_OK;
}
#endif

template <int W, typename F, typename... A>
CK_RV play(A... a) {
  static_assert(sizeof...(A) <= kMockArgs, "room for the arguments");
  MockWord &w = mock_control.word[W];
  __atomic_fetch_add(&w.calls, 1, __ATOMIC_RELAXED);
  note(W);
  __atomic_store_n(&w.via, via_list, __ATOMIC_RELAXED);
  // Threads call the same word at once: each argument is stored whole, the latest call's
  // winning, and tests read them once the calls are over.
  const uintptr_t got[kMockArgs] = {raw(a)...};
  for (int i = 0; i < kMockArgs; ++i) __atomic_store_n(&w.args[i], got[i], __ATOMIC_RELAXED);
  if (w.hook != nullptr) return reinterpret_cast<F>(w.hook)(a...);
#ifdef MOCK_FREES_LIBC_MEMORY
  if constexpr (W == MOCK_C_Initialize) {
    // Memory the C library allocated, freed by the module, as modules do with strdup().
    char *volatile copy = strdup("set up");
    free(copy);
  }
#endif
  if constexpr (W == MOCK_C_GetFunctionList) {
    // The binding's call: the one word whose default is more than its return value.
    auto pp = std::get<0>(std::make_tuple(a...));
    if (pp != nullptr) *pp = own_list();
  }
#ifdef MOCK_INTERFACE
  // The 3.0 variant answers like a 3.0 module where clients look first.
  if constexpr (W == MOCK_C_GetInfo) {
    auto info = std::get<0>(std::make_tuple(a...));
    if (info != nullptr) describe(info);
  }
  if constexpr (W == MOCK_C_GetInterfaceList) return interface_list(a...);
  if constexpr (W == MOCK_C_GetInterface) return interface(a...);
#endif
  return w.rv;
}

}  // namespace

#define MOCK_NARGS_(...) MOCK_NARGS_PICK_(__VA_ARGS__, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0)
#define MOCK_NARGS_PICK_(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, n, ...) n
#define MOCK_CAT_(a, b) MOCK_CAT2_(a, b)
#define MOCK_CAT2_(a, b) a##b
#define MOCK_P_(name, i) Param<CK_##name, i> a##i
#define MOCK_PARAMS_1(name) MOCK_P_(name, 0)
#define MOCK_PARAMS_2(name) MOCK_PARAMS_1(name), MOCK_P_(name, 1)
#define MOCK_PARAMS_3(name) MOCK_PARAMS_2(name), MOCK_P_(name, 2)
#define MOCK_PARAMS_4(name) MOCK_PARAMS_3(name), MOCK_P_(name, 3)
#define MOCK_PARAMS_5(name) MOCK_PARAMS_4(name), MOCK_P_(name, 4)
#define MOCK_PARAMS_6(name) MOCK_PARAMS_5(name), MOCK_P_(name, 5)
#define MOCK_PARAMS_7(name) MOCK_PARAMS_6(name), MOCK_P_(name, 6)
#define MOCK_PARAMS_8(name) MOCK_PARAMS_7(name), MOCK_P_(name, 7)
#define MOCK_PARAMS_9(name) MOCK_PARAMS_8(name), MOCK_P_(name, 8)
#define MOCK_PARAMS_10(name) MOCK_PARAMS_9(name), MOCK_P_(name, 9)
#define MOCK_ARGS_1 a0
#define MOCK_ARGS_2 MOCK_ARGS_1, a1
#define MOCK_ARGS_3 MOCK_ARGS_2, a2
#define MOCK_ARGS_4 MOCK_ARGS_3, a3
#define MOCK_ARGS_5 MOCK_ARGS_4, a4
#define MOCK_ARGS_6 MOCK_ARGS_5, a5
#define MOCK_ARGS_7 MOCK_ARGS_6, a6
#define MOCK_ARGS_8 MOCK_ARGS_7, a7
#define MOCK_ARGS_9 MOCK_ARGS_8, a8
#define MOCK_ARGS_10 MOCK_ARGS_9, a9
#define MOCK_DEFINE_N_(name, n)                                    \
  extern "C" CK_RV name(MOCK_CAT_(MOCK_PARAMS_, n)(name)) {        \
    return play<MOCK_##name, CK_##name>(MOCK_CAT_(MOCK_ARGS_, n)); \
  }
#define MOCK_DEFINE_(name, params) MOCK_DEFINE_N_(name, MOCK_NARGS_ params)
CK_FUNCTION_TABLE(MOCK_DEFINE_)
#ifdef MOCK_INTERFACE
CK_FUNCTION_TABLE_3_0(MOCK_DEFINE_)
#endif
#ifdef MOCK_INTERFACE_32
CK_FUNCTION_TABLE_3_2(MOCK_DEFINE_)
#endif

namespace {

// The words of an interface's list: the exported function, with the list noted as the one called.
template <int L, auto word>
struct Via;
template <int L, typename... A, CK_RV (*word)(A...)>
struct Via<L, word> {
  static CK_RV call(A... a) {
    const int outer = via_list;
    via_list = L;
    const CK_RV rv = word(a...);
    via_list = outer;
    return rv;
  }
};

// The words are the exported functions themselves, bound through the dynamic symbol table like
// any module's list: an application that exports the same names could capture them.
CK_FUNCTION_LIST list = {{MOCK_VERSION_MAJOR, MOCK_VERSION_MINOR},
#define MOCK_LIST_WORD_(name, params) name,
                         CK_FUNCTION_TABLE(MOCK_LIST_WORD_)};
CK_FUNCTION_LIST *listed = &list;

#undef MOCK_LIST_WORD_
#define MOCK_VIA_WORD_30_(name, params) Via<30, name>::call,
#define MOCK_VIA_WORD_32_(name, params) Via<32, name>::call,
#define MOCK_VIA_WORD_240_(name, params) Via<240, name>::call,

#ifdef MOCK_INTERFACE
const CK_FUNCTION_LIST_3_0 list3 = {
    {3, 0}, CK_FUNCTION_TABLE(MOCK_VIA_WORD_30_) CK_FUNCTION_TABLE_3_0(MOCK_VIA_WORD_30_)};
#endif
#ifdef MOCK_INTERFACE_32
const CK_FUNCTION_LIST_3_2 list32 = {{3, 2},
                                     CK_FUNCTION_TABLE(MOCK_VIA_WORD_32_)
                                         CK_FUNCTION_TABLE_3_0(MOCK_VIA_WORD_32_)
                                             CK_FUNCTION_TABLE_3_2(MOCK_VIA_WORD_32_)};
CK_FUNCTION_LIST list240 = {{2, 40}, CK_FUNCTION_TABLE(MOCK_VIA_WORD_240_)};
const MockVendorList vendor = {{1, 0}, vendor_call};
#endif
#undef MOCK_VIA_WORD_30_
#undef MOCK_VIA_WORD_32_
#undef MOCK_VIA_WORD_240_

CK_FUNCTION_LIST_PTR own_list() {
#ifdef MOCK_NULL_LIST
  return nullptr;
#else
  return listed;
#endif
}

__attribute__((constructor)) void preset() {
  mock_control.word[MOCK_C_GetFunctionList].rv = MOCK_GETFUNCTIONLIST_RV;
  // A 3.x module's C_GetFunctionList list has the 2.x layout: nothing after word 68.
  if (MOCK_VERSION_MAJOR >= 3) listed = guarded_copy(list);
  mock_control.list = listed;
#ifdef MOCK_INTERFACE
  CK_FUNCTION_LIST_3_0 *full = guarded_copy(list3);
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  void *area = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (area == MAP_FAILED) abort();
  static CK_UTF8CHAR name[] = "PKCS 11";
  CK_INTERFACE *offers = static_cast<CK_INTERFACE *>(area);
  int n = 0;
#ifdef MOCK_INTERFACE_32
  static CK_UTF8CHAR vendor_name[] = "Vendor ombrel mock";
  CK_FUNCTION_LIST_3_2 *full32 = guarded_copy(list32);
  offers[n++] = {name, full32, CKF_INTERFACE_FORK_SAFE};
  offers[n++] = {name, full, CKF_INTERFACE_FORK_SAFE};
  offers[n++] = {name, guarded_copy(list240), 0};
  const MockVendorList *own_vendor = guarded_copy(vendor);
  offers[n++] = {vendor_name, const_cast<MockVendorList *>(own_vendor), 0};
  mock_control.list32 = full32;
  mock_control.vendor = own_vendor;
#else
  offers[n++] = {name, full, CKF_INTERFACE_FORK_SAFE};
#endif
  // Modules keep their interfaces in read-only memory.
  if (mprotect(area, page, PROT_READ) != 0) abort();
  mock_control.list3 = full;
  mock_control.iface = offers;
  mock_control.ifaces = offers;
  mock_control.nifaces = n;
#endif
}

}  // namespace

#ifdef MOCK_GETLOGBUF
extern "C" __attribute__((visibility("default"))) const char *getlogbuf(int which);
const char *getlogbuf(int which) {
  const size_t at = __atomic_fetch_add(&mock_control.nlogbuf, 1, __ATOMIC_RELAXED);
  if (at < kMockLogMax) mock_control.logbuf_args[at] = which;
  note(which == 0 ? MOCK_GETLOGBUF_0 : MOCK_GETLOGBUF_1);
  return mock_control.logbuf_text;
}
#endif
