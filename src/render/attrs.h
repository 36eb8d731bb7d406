// Attribute templates.
#pragma once

#include "cryptoki.h"

// Value text of one attribute; a constant, a name, or the calling thread's print buffer.
const char *CKA_Value_String(const CK_ATTRIBUTE *attribute);
void LOG_TEMPLATE(const CK_ATTRIBUTE *pTemplate, CK_ULONG ulCount, int showValues);
