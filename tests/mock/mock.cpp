// The mock target module. Every word is one instance of play(); the exported C_ functions are
// stamped out of the function table by arity, so no word is written by hand.
#include "mock/mock.h"

#include <stdlib.h>
#include <string.h>

#include <tuple>
#include <type_traits>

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

template <int W, typename F, typename... A>
CK_RV play(A... a) {
  static_assert(sizeof...(A) <= kMockArgs, "room for the arguments");
  MockWord &w = mock_control.word[W];
  __atomic_fetch_add(&w.calls, 1, __ATOMIC_RELAXED);
  note(W);
  const uintptr_t got[kMockArgs] = {raw(a)...};
  memcpy(w.args, got, sizeof got);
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
  return w.rv;
}

}  // namespace

#define MOCK_NARGS_(...) MOCK_NARGS_PICK_(__VA_ARGS__, 8, 7, 6, 5, 4, 3, 2, 1, 0)
#define MOCK_NARGS_PICK_(a1, a2, a3, a4, a5, a6, a7, a8, n, ...) n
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
#define MOCK_ARGS_1 a0
#define MOCK_ARGS_2 MOCK_ARGS_1, a1
#define MOCK_ARGS_3 MOCK_ARGS_2, a2
#define MOCK_ARGS_4 MOCK_ARGS_3, a3
#define MOCK_ARGS_5 MOCK_ARGS_4, a4
#define MOCK_ARGS_6 MOCK_ARGS_5, a5
#define MOCK_ARGS_7 MOCK_ARGS_6, a6
#define MOCK_ARGS_8 MOCK_ARGS_7, a7
#define MOCK_DEFINE_N_(name, n)                                    \
  extern "C" CK_RV name(MOCK_CAT_(MOCK_PARAMS_, n)(name)) {        \
    return play<MOCK_##name, CK_##name>(MOCK_CAT_(MOCK_ARGS_, n)); \
  }
#define MOCK_DEFINE_(name, params) MOCK_DEFINE_N_(name, MOCK_NARGS_ params)
CK_FUNCTION_TABLE(MOCK_DEFINE_)

namespace {

// The words are the exported functions themselves, bound through the dynamic symbol table like
// any module's list: an application that exports the same names could capture them.
CK_FUNCTION_LIST list = {{MOCK_VERSION_MAJOR, MOCK_VERSION_MINOR},
#define MOCK_LIST_WORD_(name, params) name,
                         CK_FUNCTION_TABLE(MOCK_LIST_WORD_)
#undef MOCK_LIST_WORD_
};

CK_FUNCTION_LIST_PTR own_list() {
#ifdef MOCK_NULL_LIST
  return nullptr;
#else
  return &list;
#endif
}

__attribute__((constructor)) void preset() {
  mock_control.word[MOCK_C_GetFunctionList].rv = MOCK_GETFUNCTIONLIST_RV;
  mock_control.list = &list;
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
