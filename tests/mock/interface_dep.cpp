// A library that exports C_GetInterface, as p11-kit does, for a mock variant that depends on
// it: the loader finds this symbol through the variant's handle, but it is not the variant's
// own, and a proxy that called it would end here.
#include <stdlib.h>

#include "cryptoki3.h"

extern "C" __attribute__((visibility("default")))
CK_RV C_GetInterface(CK_UTF8CHAR_PTR, CK_VERSION_PTR, CK_INTERFACE_PTR_PTR, CK_FLAGS);
CK_RV C_GetInterface(CK_UTF8CHAR_PTR, CK_VERSION_PTR, CK_INTERFACE_PTR_PTR, CK_FLAGS) { abort(); }
