// The frame of every exported function but C_GetFunctionList: gate, first half of the record,
// flush, the target's call, return value, results on CKR_OK, flush. Each wrapper hands it the
// three steps, so that a wrapper reads like its line table.
#pragma once

#include "core/log.h"
#include "cryptoki.h"
#include "entry/gate.h"

template <typename Before, typename Call, typename After>
inline CK_RV frame(const char *name, Before before, Call call, After after) {
  if (!checkInit()) return CKR_CRYPTOKI_NOT_INITIALIZED;
  LOGFUNC(name);
  before();
  LOGFLUSH();  // the argument lines are on file while the target runs, or if it never returns
  const CallTimer timer;
  const CK_RV rv = call();
  LOGRV(rv, timer.elapsed());
  if (rv == CKR_OK) after();
  LOGFLUSH();
  return rv;
}

// For a record half without lines.
inline void nothing() {}
