// What the timeline forms (trace, otlp) tell of a call: its session, slot, object handles,
// mechanism and lengths, read off its argument and result lines. Never a byte value, never a
// PIN: a line that shows data is passed over.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "read/reader.h"

namespace logtool {

struct CallFacts {
  long long session = -1;      // hSession, or *phSession of C_OpenSession
  long long slot = -1;         // slotID
  std::string_view mechanism;  // "CKM_SHA256_RSA_PKCS", "CKM_UNKNOWN (0x40)"
  // "hKey", "*phObject", ...: the names as the log writes them.
  std::vector<std::pair<std::string_view, unsigned long long>> handles;
  // "ulDataLen", "*pulSignatureLen", "ulCount", ...
  std::vector<std::pair<std::string_view, unsigned long long>> lengths;
};

// The facts of a record (read with its lines kept); the views point into the record.
void call_facts(const logread::Record &r, CallFacts *f);

// Numbers into JSON text without printf: v, and thousandths as "12.345".
void append_decimal(long long v, std::string *out);
void append_thousandths(long long v, std::string *out);

// "2026-12-24T17:41:55.123456Z" as microseconds since 1970; false for another text.
bool iso_micros(std::string_view iso, long long *us);

// A synthetic clock for logs written without the time option: a call's place in the log.
constexpr long long kOrderStepUs = 1000;

}  // namespace logtool
