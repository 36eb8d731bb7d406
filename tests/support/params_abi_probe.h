/* A record's size and the offsets of up to six of its fields, in field order. */
#ifndef OMBREL_PARAMS_ABI_PROBE_H
#define OMBREL_PARAMS_ABI_PROBE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

struct AbiRecord {
  const char *name;
  size_t size;
  size_t offsets[6];
};

extern const struct AbiRecord kNssRecords[];
extern const size_t kNssRecordCount;
extern const struct AbiRecord kP11KitInitializeArgs;

#ifdef __cplusplus
}
#endif

#endif
