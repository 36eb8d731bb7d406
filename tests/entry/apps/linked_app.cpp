// An application that links libombrel.so directly, so that the proxy's C_ exports come first in
// the process's global scope. argv[1] is the mock target that OMBREL names. Prints one line per
// fault found and "done" at the end.
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include "driver/driver.h"
#include "mock/mock.h"

namespace {

int faults = 0;

void fault(const char *what, const char *name) {
  printf("%s: %s\n", what, name);
  ++faults;
}

// Whether address is the function name of the library at path.
bool is(const void *address, const char *path, const char *name) {
  Dl_info info;
  if (dladdr(address, &info) == 0 || info.dli_sname == nullptr) return false;
  void *expected = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
  const bool same =
      expected != nullptr && dlsym(expected, name) == address && strcmp(info.dli_sname, name) == 0;
  if (expected != nullptr) dlclose(expected);
  return same;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) return 2;
  const char *mock = argv[1];
  const char *self = argv[2];  // this build's libombrel.so
  // The application's own view of the exports: the linked symbols.
  void *const linked[CK_FUNCTION_COUNT] = {
#define LINKED_(name, params) reinterpret_cast<void *>(&name),
      CK_FUNCTION_TABLE(LINKED_)
#undef LINKED_
  };

  CK_FUNCTION_LIST_PTR list = nullptr;
  if (C_GetFunctionList(&list) != CKR_OK || list == nullptr) {
    printf("C_GetFunctionList failed\n");
    return 1;
  }
  MockControl *m = mock_find(mock);
  if (m == nullptr) {
    printf("target not loaded\n");
    return 1;
  }
  for (const WordCall &w : kWords) {
    // The target's list must hold its own functions, the proxy's list the proxy's.
    if (!is(w.in_list(m->list), mock, w.name))
      fault("target list word is not the target's", w.name);
    if (!is(w.in_list(list), self, w.name)) fault("proxy list word is not the proxy's", w.name);
    if (w.in_list(list) != linked[w.word - 1]) fault("proxy list word is not the export", w.name);
  }
  for (const WordCall &w : kWords) {
    if (w.word == MOCK_C_GetFunctionList) continue;
    const unsigned long before = m->word[w.word].calls;
    const size_t logged = m->nlog;
    uintptr_t sent[8];
    int nargs = 0;
    const CK_RV rv = w.probe(linked[w.word - 1], false, sent, &nargs);
    if (rv != CKR_OK) fault("return value", w.name);
    if (m->word[w.word].calls != before + 1 || m->nlog != logged + 1 || m->log[logged] != w.word)
      fault("target word not reached exactly once", w.name);
    if (memcmp(m->word[w.word].args, sent, sizeof(uintptr_t) * static_cast<size_t>(nargs)) != 0)
      fault("arguments changed", w.name);
  }
  printf("done\n");
  return faults == 0 ? 0 : 1;
}
