// What the benchmark clients share: loading a module's function list, failing loudly, medians.
#pragma once

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <vector>

#include "cryptoki.h"

// Any failed load or call ends the process with status 1, so callers use what they get back
// without checking it.
[[noreturn]] inline void die(const char *what, CK_RV rv) {
  fprintf(stderr, "bench: %s failed: 0x%lx\n", what, rv);
  exit(1);
}

// Sorts its own copy, so the caller's order stays; needs at least one value. Of four values it
// takes index 2, the upper middle one.
inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

inline CK_FUNCTION_LIST_PTR list_of(const char *path) {
  // The handle is never closed, which keeps the returned list's functions mapped until exit.
  void *h = dlopen(path, RTLD_NOW);
  if (h == nullptr) {
    fprintf(stderr, "bench: cannot load %s: %s\n", path, dlerror());
    exit(1);
  }
  auto gfl = reinterpret_cast<CK_C_GetFunctionList>(dlsym(h, "C_GetFunctionList"));
  CK_FUNCTION_LIST_PTR f = nullptr;
  if (gfl == nullptr || gfl(&f) != CKR_OK) die("C_GetFunctionList", 0);
  return f;
}
