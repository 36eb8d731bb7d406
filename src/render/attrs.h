// Attribute templates.
#pragma once

#include "cryptoki.h"

// Value text of one attribute; a constant, a name, or the calling thread's print buffer. No byte
// at or past room is read from the value: an attribute the caller fills has room for its
// ulValueLen, one the target filled for the length the caller offered before the call.
const char *CKA_Value_String(const CK_ATTRIBUTE *attribute);
const char *CKA_Value_String(const CK_ATTRIBUTE *attribute, CK_ULONG room);
// One line per attribute. With rooms, rooms[i] is the room of attribute i's value (a template the
// target filled); without, each value has room for its ulValueLen.
void LOG_TEMPLATE(const CK_ATTRIBUTE *pTemplate, CK_ULONG ulCount, int showValues,
                  const CK_ULONG *rooms = nullptr);
