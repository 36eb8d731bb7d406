// Binding of the target library on first use.
#pragma once

#include "cryptoki.h"

extern void *hPKCS11Dll;
extern CK_FUNCTION_LIST_PTR dllfunc;
// How many words of the target's list may be called: 67 (a 2.0 list), 68, 92 (a 3.0 or 3.1
// list) or 104 (a 3.2 list), the 3.x ones only for a list that came through the target's
// C_GetInterface. Set before the binding is published.
extern int dllwords;

// The library's load: registers the process's fork handler (once), then opens the log.
void gate_load();
// True when the call may go on; binds the target on the first call that gets this far.
bool checkInit();
