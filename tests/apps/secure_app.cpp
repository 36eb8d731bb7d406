// Loads this build's libombrel.so and makes one call; meant to run set-group-ID, so it takes
// no path from its caller. Prints whether the process runs in secure-execution mode and the
// call's return value.
#include <dlfcn.h>
#include <stdio.h>
#include <sys/auxv.h>
#include <unistd.h>

#include "cryptoki.h"

int main() {
  printf("secure=%lu\n", getauxval(AT_SECURE));
  void *h = dlopen(OMBREL_LIB, RTLD_NOW);
  if (h == nullptr) {
    printf("%s\n", dlerror());
    return 1;
  }
  auto initialize = reinterpret_cast<CK_C_Initialize>(dlsym(h, "C_Initialize"));
  if (initialize == nullptr) return 1;
  printf("rv=0x%lx\n", initialize(nullptr));
  fflush(stdout);
  dlclose(h);  // writes the footer
  // LeakSanitizer cannot inspect a set-group-ID process and would fail the exit.
  _exit(0);
}
