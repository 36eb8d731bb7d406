// The frame of every exported function but C_GetFunctionList: gate, first half of the record,
// flush, the target's call, return value, results on CKR_OK (a note on CKR_PENDING), flush. Each
// wrapper hands it the three steps, so that a wrapper reads like its line table.
#pragma once

#include "core/log.h"
#include "cryptoki.h"
#include "cryptoki32.h"
#include "entry/gate.h"

// CKR_PENDING: in an asynchronous session the call goes on in the module, which still writes
// the outputs; reading them would race it, so none is read and the record says why.
__attribute__((cold, noinline)) inline void LOG_PENDING() {
  LOG_TEXT("PENDING: the module still writes the outputs, none is shown\n");
}

template <typename Before, typename Call, typename After>
inline CK_RV frame(const char *name, Before before, Call call, After after) {
  if (!checkInit()) return CKR_CRYPTOKI_NOT_INITIALIZED;
  LOGFUNC(name);
  before();
  LOGFLUSH();  // the argument lines are on file while the target runs, or if it never returns
  const CallTimer timer;
  const CK_RV rv = call();
  LOGRV(rv, timer.elapsed());
  if (rv == CKR_OK)
    after();
  else if (rv == CKR_PENDING)
    LOG_PENDING();
  LOGFLUSH();
  return rv;
}

// A target's list may hold null words. Such a word is never called: it answers
// CKR_FUNCTION_NOT_SUPPORTED, which the record shows as the call's return value, and the
// list's other words work as ever. Each wrapper calls its word as callable(target()->C_...)(...).
template <typename... Args>
CK_RV word_missing(Args...) {
  return CKR_FUNCTION_NOT_SUPPORTED;
}
template <typename... Args>
inline auto callable(CK_RV (*word)(Args...)) -> CK_RV (*)(Args...) {
  return word != nullptr ? word : word_missing<Args...>;
}

// For a record half without lines.
inline void nothing() {}
