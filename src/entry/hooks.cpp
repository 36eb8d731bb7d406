// The library's load and unload hooks.
#include "core/log.h"
#include "entry/gate.h"

namespace {
__attribute__((constructor)) void ombrel_init() { gate_load(); }
__attribute__((destructor)) void ombrel_fini() { log_unload(); }
}  // namespace
