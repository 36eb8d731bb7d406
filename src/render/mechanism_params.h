// Mechanisms, and their parameters and the initialisation arguments decoded.
#pragma once

#include "cryptoki.h"

// What the calling function does with the mechanism, where one mechanism takes a record of
// another layout in each (AES-GCM's CK_GCM_PARAMS and CK_GCM_MESSAGE_PARAMS are even of one
// size): encrypt, decrypt, sign, digest, derive and the rest; wrap and unwrap; the message
// functions and the authenticated wrap, whose IV and tag the target may write (their bytes are
// not shown), and the same records once their IV and tag hold data (filled): after an
// authenticated wrap, before an authenticated unwrap, whose tag is its input.
enum class MechanismUse : unsigned char { kOperation, kWrap, kMessage, kMessageFilled };

// The mechanism line ("mechanism=..., pParameter=..., ulParameterLen=...  (bytes)"), or NULL;
// in a vocabulary that decodes records, the parameter's fields after it.
void LOG_MECHANISM(const CK_MECHANISM *mechanism, MechanismUse use = MechanismUse::kOperation);

// After the mechanism line: one line per field of the parameter record, when the mechanism is
// one whose record is known and ulParameterLen is exactly that record's size on this ABI. An
// inner buffer shows at most maxdatasize bytes; a null inner pointer is never read.
void LOG_MECHANISM_PARAMETER(const CK_MECHANISM *mechanism,
                             MechanismUse use = MechanismUse::kOperation);
// The size of the record that a parameter of this mechanism and length is read as, or 0 when
// it is not decoded.
CK_ULONG mechanism_record_size(CK_MECHANISM_TYPE mechanism, CK_ULONG ulParameterLen,
                               MechanismUse use = MechanismUse::kOperation);

// The fields of C_Initialize's CK_C_INITIALIZE_ARGS, when the argument is not null.
void LOG_INITIALIZE_ARGS(const void *pInitArgs);
