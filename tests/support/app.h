// What the applications that run on a token share: the module's function list, the run's
// verdict, and the way each call goes to standard output ("C_Name[ what]: rv=0x..."), so that
// a run through the proxy can be compared line for line with a direct run.
//
// Exit status of an application: 0 when every call had the outcome it should have, 1
// otherwise, 2 when the module cannot be used at all.
#pragma once

#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include "cryptoki.h"
#include "support/hex.h"

inline CK_FUNCTION_LIST_PTR p11;
inline bool all_ok = true;
// Not const: templates point at them.
inline CK_BBOOL kTrue = 1;
inline CK_BBOOL kFalse = 0;

// Prints the call's line; an outcome other than the expected one marks the run failed.
inline CK_RV check(const char *what, CK_RV rv, CK_RV expected = CKR_OK) {
  printf("%s: rv=0x%lx\n", what, rv);
  if (rv != expected) {
    printf("  - expected 0x%lx\n", expected);
    all_ok = false;
  }
  return rv;
}

inline CK_UTF8CHAR_PTR text(const char *s) {
  return reinterpret_cast<CK_UTF8CHAR_PTR>(const_cast<char *>(s));
}

// Checks the arguments after the program's name against usage; standard output is made line
// buffered, so that what was printed before a crash of the module is kept.
inline bool start(int argc, char **argv, int nargs, const char *usage) {
  if (argc != nargs + 1) {
    fprintf(stderr, "usage: %s %s\n", argv[0], usage);
    return false;
  }
  setvbuf(stdout, nullptr, _IOLBF, 0);
  return true;
}

// Loads the module, fetches its function list into p11 and initialises it; false (with a
// message on standard error) when the module cannot be used.
inline bool load(const char *module) {
  void *lib = dlopen(module, RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) {
    fprintf(stderr, "cannot load %s: %s\n", module, dlerror());
    return false;
  }
  auto getlist = reinterpret_cast<CK_C_GetFunctionList>(dlsym(lib, "C_GetFunctionList"));
  if (getlist == nullptr || check("C_GetFunctionList", getlist(&p11)) != CKR_OK || p11 == nullptr) {
    fprintf(stderr, "no function list in %s\n", module);
    return false;
  }
  check("C_Initialize", p11->C_Initialize(nullptr));
  return true;
}

// The first slot with a token; false when there is none.
inline bool first_slot(CK_SLOT_ID *slot) {
  CK_SLOT_ID slots[8];
  CK_ULONG n = 8;
  if (check("C_GetSlotList", p11->C_GetSlotList(kTrue, slots, &n)) != CKR_OK || n == 0)
    return false;
  *slot = slots[0];
  return true;
}

// A read-write session on the slot, with the user logged in.
inline CK_SESSION_HANDLE login(CK_SLOT_ID slot, const char *pin) {
  CK_SESSION_HANDLE s = 0;
  check("C_OpenSession",
        p11->C_OpenSession(slot, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &s));
  check("C_Login", p11->C_Login(s, CKU_USER, text(pin), strlen(pin)));
  return s;
}

// Finalises the module; the exit status of the run.
inline int finish() {
  check("C_Finalize", p11->C_Finalize(nullptr));
  return all_ok ? 0 : 1;
}

// Logs out of login()'s session and closes it first.
inline int finish(CK_SESSION_HANDLE s) {
  check("C_Logout", p11->C_Logout(s));
  check("C_CloseSession", p11->C_CloseSession(s));
  return finish();
}
