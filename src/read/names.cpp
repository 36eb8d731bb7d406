// What the reader needs to know of PKCS #11: the function names a record may carry and the
// numbers of the return values' names.
#include "text/names.h"

#include <string.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "cryptoki.h"
#include "cryptoki3.h"
#include "cryptoki32.h"
#include "read/reader.h"
#include "text/names_current.h"
#include "text/names_v210.h"

namespace logread {
namespace {

constexpr const char *kFunctions[] = {
#define READ_NAME_(name, params) #name,
    CK_FUNCTION_TABLE(READ_NAME_) CK_FUNCTION_TABLE_3_0(READ_NAME_)
        CK_FUNCTION_TABLE_3_2(READ_NAME_)
#undef READ_NAME_
};

}  // namespace

bool known_function(std::string_view name) {
  for (const char *f : kFunctions)
    if (name == f) return true;
  return false;
}

bool rv_number(std::string_view text, unsigned long long *value) {
  if (text == "CKR_OK") return *value = 0, true;
  // The text built for a value without a name: "CKR_UNKNOWN (0x1b0)".
  const size_t open = text.find(" (0x");
  if (open != std::string_view::npos && text.back() == ')') {
    unsigned long long v = 0;
    size_t i = open + 4;
    if (i + 1 >= text.size() || text.size() - i > 17) return false;
    for (; i + 1 < text.size(); ++i) {
      const char c = text[i];
      if (c >= '0' && c <= '9')
        v = v << 4 | static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f')
        v = v << 4 | static_cast<unsigned>(c - 'a' + 10);
      else
        return false;
    }
    return *value = v, true;
  }
  // A log written with OMBRELOPTIONS=current names the return values of today.
  for (const NameTable *table : {&ckr_v210, &ckr_table})
    for (size_t i = 0; i < table->count; ++i)
      if (text == table->rows[i].name) return *value = table->rows[i].value, true;
  return false;
}

}  // namespace logread
