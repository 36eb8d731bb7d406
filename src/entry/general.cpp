// Initialisation, finalisation and the function list.
#include "entry/frame.h"
#include "entry/interface.h"
#include "render/mechanism_params.h"
#include "text/vocabulary.h"

CK_RV C_Initialize(CK_VOID_PTR pInitArgs) {
  return frame(
      "C_Initialize()",
      [&] {
        LOG("pReserved = 0x%llx\n", hx(pInitArgs));
        if (vocabulary->decodes_records) LOG_INITIALIZE_ARGS(pInitArgs);
      },
      [&] { return callable(target()->C_Initialize)(pInitArgs); },
      nothing);
}

CK_RV C_Finalize(CK_VOID_PTR pReserved) {
  return frame(
      "C_Finalize()",
      [&] { LOG("pReserved = 0x%llx\n", hx(pReserved)); },
      [&] { return callable(target()->C_Finalize)(pReserved); },
      nothing);
}

// The proxy's own list: every word points at the proxy's function of the same name, whatever
// the target's list holds. It says 2.10 and has the 2.x layout; the 36 words after it answer
// clients that read a 2.x list as a 3.x one (they decide by C_GetInfo's version).
CK_FUNCTION_LIST_3_2 ftable = {{2, 10},
#define OMBREL_FTABLE_WORD_(name, params) name,
                               CK_FUNCTION_TABLE(OMBREL_FTABLE_WORD_)
#undef OMBREL_FTABLE_WORD_
#define OMBREL_FTABLE_UNSUPPORTED_(name, params) unsupported_##name,
                                   CK_FUNCTION_TABLE_3_0(OMBREL_FTABLE_UNSUPPORTED_)
                                       CK_FUNCTION_TABLE_3_2(OMBREL_FTABLE_UNSUPPORTED_)
#undef OMBREL_FTABLE_UNSUPPORTED_
};

CK_RV C_GetFunctionList(CK_FUNCTION_LIST_PTR_PTR ppFunctionList) {
  if (!checkInit()) return CKR_CRYPTOKI_NOT_INITIALIZED;
  LOGFUNC("C_GetFunctionList()");
  LOG_TEXT("RETURNING FUNCTIONLIST OF LOGGER FUNCTIONS\n");
  LOGFLUSH();
  if (ppFunctionList == nullptr) return CKR_ARGUMENTS_BAD;  // nowhere to store the list
  *ppFunctionList = reinterpret_cast<CK_FUNCTION_LIST_PTR>(&ftable);
  return CKR_OK;
}
