// What an attribute's value holds, by its type: the rendering of each kind is CKA_Value_String's.
#pragma once

#include <stddef.h>

#include "cryptoki.h"

struct NameTable;

enum class Kind : unsigned char {
  kNone,  // no rendering: "???", the value never read
  kBool,
  kClass,
  kKeyType,
  kCertType,
  kHwFeature,
  kInteger,
  kPinFlags,
  kText,
  kBytes,
  kSecret,  // private or secret key material: masked, never read
  // Kinds of today's vocabulary only.
  kEnum,          // a CK_ULONG named through the row's table
  kMechanisms,    // an array of mechanism types, by name
  kTemplate,      // an array of attributes, written as lines of their own
  kEcParams,      // a byte string, then the curve's name when it names one
  kParameterSet,  // a CK_ULONG named by the table of the key type in the same template
  kVersion,       // a CK_VERSION
  kHexFlags,      // a CK_FLAGS whose bits no table names (the validations'), in hex
  kUtf8,          // UTF-8 text, its control bytes escaped as in the token's texts
};

struct KindOf {
  Kind kind;
  const NameTable *names;  // of a kEnum value
};

// The kind of a type in the early vocabulary (every attribute type of v2.10) and in today's
// (every attribute type of 3.1); a type without a row is kNone.
KindOf kind_v210(CK_ATTRIBUTE_TYPE type);
KindOf kind_current(CK_ATTRIBUTE_TYPE type);

// The names of CKA_PARAMETER_SET for a key of this type, or null: XMSS and XMSS^MT keys have
// numbered parameter sets without names, and other keys none.
const NameTable *parameter_sets_of(CK_ULONG key_type);

// Writes the name of the curve that an EC parameter value names (a known named-curve object
// identifier, or a curve given by name as a printable string) into out and returns its length;
// 0 when the value names no curve that is known. out has room for kCurveNameRoom bytes.
constexpr size_t kCurveNameRoom = 40;
size_t curve_name(const unsigned char *value, CK_ULONG len, char *out);
