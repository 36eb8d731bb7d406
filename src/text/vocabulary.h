// The vocabulary of the log: which names, which flag names, which reading of versions, which
// attribute renderings, and whether records are decoded field by field. There are two, the
// early one of the default log (v2.10, byte for byte as the format has always been) and
// today's (the word `current`); one of them is chosen once at load, before any record, and the
// renderers ask it rather than the options.
#pragma once

#include <cstddef>

#include "cryptoki.h"
#include "text/attr_kinds.h"
#include "text/names.h"

// The flag words, by the field that holds them: each vocabulary names the bits of each.
enum class FlagWord : unsigned char {
  kSession,     // CK_SESSION_INFO and C_OpenSession
  kSlot,        // CK_SLOT_INFO
  kToken,       // CK_TOKEN_INFO
  kMechanism,   // CK_MECHANISM_INFO
  kSlotEvent,   // C_WaitForSlotEvent
  kInterface,   // CK_INTERFACE and C_GetInterface
  kMessage,     // C_EncryptMessageNext, C_DecryptMessageNext
  kInitialize,  // CK_C_INITIALIZE_ARGS
};
constexpr size_t kFlagWords = 8;

enum class VersionRule : unsigned char {
  kHundredths,  // the minor number as hundredths, a trailing zero dropped: {2, 1} is 2.01
  kAsWritten,   // both numbers as they stand, as the standard writes them: {2, 40} is 2.40
};

struct Vocabulary {
  // The tables of CKR_String() to CKH_String().
  const NameTable *ckr, *cka, *cko, *ckk, *ckc, *ckm, *cks, *cku, *ckh;
  const NameTable *flags[kFlagWords];  // by FlagWord
  VersionRule version;
  KindOf (*kind_of)(CK_ATTRIBUTE_TYPE);
  // Mechanism parameters and C_Initialize's arguments shown field by field.
  bool decodes_records;
  // The type of C_GetSessionValidationFlags by name; null: by its number.
  const NameTable *validation_types;
};

// The default log's (v2.10), and today's.
extern const Vocabulary vocabulary_v210;
extern const Vocabulary vocabulary_current;

// The vocabulary in use: the default log's until vocabulary_choose() picks one, once at load,
// before any record. Constants all of them, set before any code runs: the library's load may
// choose before the initialisation of other files has run.
extern const Vocabulary *vocabulary;
void vocabulary_choose(bool current);

inline const NameTable &flag_names(FlagWord word) {
  return *vocabulary->flags[static_cast<size_t>(word)];
}
