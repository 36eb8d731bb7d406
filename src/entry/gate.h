// Binding of the target library on first use.
#pragma once

#include "cryptoki.h"

extern void *hPKCS11Dll;
extern CK_FUNCTION_LIST_PTR dllfunc;

// Nonzero when the call may go on; binds the target on the first call that gets this far.
bool checkInit();
