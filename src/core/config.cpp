#include "core/config.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include "text/bytetext.h"

const char *dllname = kDefaultTarget;
const char *logname = kDefaultLogName;
int maxdatasize_given = kDefaultMaxDataSize;
CK_ULONG maxdatasize = kDefaultMaxDataSize;
const char *dataformat = kDefaultFormat;

namespace {

// The split copy of OMBREL, which dllname and logname point into until the unload.
char *config_copy = nullptr;

// Reads maxdatasize as a 32-bit atoi would, without its undefined behaviour on overflow: the
// number is held to the int range, so both builds read a setting alike.
int parse_count(const char *s) {
  const long long v = strtoll(s, nullptr, 10);
  return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

}  // namespace

void config_load() {
  // In a set-user-ID or set-group-ID process the environment must not choose which library is
  // loaded nor which file is cut to zero length: secure_getenv then yields nothing.
  const char *value = secure_getenv("OMBREL");
  const char *tokens[3] = {nullptr, nullptr, nullptr};
  if (value != nullptr) {
    free(config_copy);
    config_copy = strdup(value);
    char *copy = config_copy;
    if (copy != nullptr) {
      int count = 0;
      char *save = nullptr;
      for (char *t = strtok_r(copy, ", ", &save); t != nullptr && count < 3;
           t = strtok_r(nullptr, ", ", &save))
        tokens[count++] = t;
    }
  }
  dllname = tokens[0] != nullptr ? tokens[0] : kDefaultTarget;
  logname = tokens[1] != nullptr ? tokens[1] : kDefaultLogName;
  // Sign-extended: -1 gives the largest CK_ULONG, a bound no length exceeds.
  maxdatasize_given = tokens[2] != nullptr ? parse_count(tokens[2]) : kDefaultMaxDataSize;
  maxdatasize = static_cast<CK_ULONG>(static_cast<long>(maxdatasize_given));

  const char *format = secure_getenv("OMBRELFORMAT");
  dataformat = format == nullptr || !byte_format_usable(format) ? kDefaultFormat : format;
  bytetext_load(dataformat);
}

void config_unload() {
  dllname = kDefaultTarget;
  logname = kDefaultLogName;
  free(config_copy);
  config_copy = nullptr;
}
