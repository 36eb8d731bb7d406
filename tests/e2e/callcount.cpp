// A module for the end-to-end tests that sits between the proxy and the real module: it hands
// every call on unchanged and counts them per function, so that a test knows how many calls
// of each function the application really made and can hold the log's records against that.
//
//   OMBREL_E2E_TARGET  the real module (loaded on the first C_GetFunctionList)
//   OMBREL_E2E_COUNTS  file that receives "<function> <count>" lines when this module unloads
#include <dlfcn.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>

#include <atomic>

#include "cryptoki.h"

namespace {

constexpr int kWords = CK_FUNCTION_COUNT;
CK_FUNCTION_LIST *real = nullptr;
CK_FUNCTION_LIST counted;
std::atomic<unsigned long> counts[kWords + 1];

constexpr const char *kNames[kWords + 1] = {"",
#define NAME_(name, params) #name,
                                            CK_FUNCTION_TABLE(NAME_)
#undef NAME_
};

// The word number of a member of the list, 1 for C_Initialize.
constexpr int word(size_t offset) {
  return static_cast<int>((offset - offsetof(CK_FUNCTION_LIST, C_Initialize)) /
                          sizeof(CK_C_Initialize)) +
         1;
}

// Generic lambdas without captures convert to a function pointer of each member's exact type,
// so every word forwards with its own signature.
void fill() {
#define FORWARD_(name, params)                                   \
  counted.name = [](auto... a) -> CK_RV {                        \
    counts[word(offsetof(CK_FUNCTION_LIST, name))].fetch_add(1); \
    return real->name(a...);                                     \
  };
  CK_FUNCTION_TABLE(FORWARD_)
#undef FORWARD_
  counted.version = real->version;
  counted.C_GetFunctionList = C_GetFunctionList;
}

__attribute__((destructor)) void write_counts() {
  const char *path = getenv("OMBREL_E2E_COUNTS");
  if (path == nullptr || *path == '\0') return;
  FILE *f = fopen(path, "w");
  if (f == nullptr) return;
  for (int i = 1; i <= kWords; ++i) fprintf(f, "%s %lu\n", kNames[i], counts[i].load());
  fclose(f);
}

}  // namespace

extern "C" CK_RV C_GetFunctionList(CK_FUNCTION_LIST_PTR_PTR ppFunctionList) {
  counts[word(offsetof(CK_FUNCTION_LIST, C_GetFunctionList))].fetch_add(1);
  if (ppFunctionList == nullptr) return CKR_ARGUMENTS_BAD;
  if (real == nullptr) {
    const char *target = getenv("OMBREL_E2E_TARGET");
    void *h = target != nullptr ? dlopen(target, RTLD_NOW | RTLD_LOCAL) : nullptr;
    auto get = h != nullptr ? reinterpret_cast<CK_C_GetFunctionList>(dlsym(h, "C_GetFunctionList"))
                            : nullptr;
    CK_FUNCTION_LIST_PTR list = nullptr;
    if (get == nullptr || get(&list) != CKR_OK || list == nullptr) return CKR_GENERAL_ERROR;
    real = list;
    fill();
  }
  *ppFunctionList = &counted;
  return CKR_OK;
}
