// Loads the libombrel.so beside it and makes one call; meant to run set-user-ID or
// set-group-ID, so it takes no path from its caller: the folder is the one its own file is in
// (both copied there by the test, where the user running it can reach them). Prints whether the
// process runs in secure-execution mode and the call's return value.
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>
#include <sys/auxv.h>
#include <unistd.h>

#include "cryptoki.h"

// The leak checker stops the process's threads through ptrace, which a set-user-ID or
// set-group-ID process refuses (it is not dumpable): LeakSanitizer would then fail the run by
// chance, losing its output and log. Leak checking stays on everywhere else.
extern "C" int __lsan_is_turned_off();
extern "C" __attribute__((visibility("default"), used)) int __lsan_is_turned_off() { return 1; }

int main() {
  printf("secure=%lu\n", getauxval(AT_SECURE));
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path);
  char *slash = n > 0 && static_cast<size_t>(n) < sizeof path
                    ? static_cast<char *>(memrchr(path, '/', static_cast<size_t>(n)))
                    : nullptr;
  static const char kLib[] = "/libombrel.so";
  if (slash == nullptr || static_cast<size_t>(slash - path) + sizeof kLib > sizeof path) return 1;
  memcpy(slash, kLib, sizeof kLib);
  void *h = dlopen(path, RTLD_NOW);
  if (h == nullptr) {
    printf("%s\n", dlerror());
    return 1;
  }
  auto initialize = reinterpret_cast<CK_C_Initialize>(dlsym(h, "C_Initialize"));
  if (initialize == nullptr) return 1;
  printf("rv=0x%lx\n", initialize(nullptr));
  fflush(stdout);
  dlclose(h);  // writes the footer
  _exit(0);
}
