// The 3.0 front: binding through the target's C_GetInterface, the interfaces and lists the
// proxy hands out, and the 24 words after word 68.
#pragma once

#include "cryptoki3.h"

// The proxy's lists: ftable (2.10, the 2.x layout followed by 24 words that answer
// CKR_FUNCTION_NOT_SUPPORTED) and ftable3 (3.0, the 92 words, for a target whose 3.0 words
// the proxy holds).
extern CK_FUNCTION_LIST_3_0 ftable;
extern CK_FUNCTION_LIST_3_0 ftable3;
bool is_own_list(const CK_FUNCTION_LIST *list);

// Whether this library file is the 3.0 front (libombrel3.so, which exports C_GetInterface) or
// the 2.x front, which never asks the target for an interface.
bool offers_interfaces();

// The target's own C_GetInterface, or null: always null in the 2.x front, and a symbol that the
// loader finds in one of the target's dependencies is not the target's.
CK_C_GetInterface target_getinterface(void *target);
// The function list of the target's default "PKCS 11" interface, or null when it offers none;
// the interface's flags are kept for the proxy's own interface.
CK_FUNCTION_LIST_PTR interface_list(CK_C_GetInterface getinterface);

// The words after 68 of the 2.10 list: each writes its record and answers
// CKR_FUNCTION_NOT_SUPPORTED without calling the target.
#define OMBREL_DECLARE_UNSUPPORTED_(name, params) CK_RV unsupported_##name params;
CK_FUNCTION_TABLE_3_0(OMBREL_DECLARE_UNSUPPORTED_)
#undef OMBREL_DECLARE_UNSUPPORTED_
