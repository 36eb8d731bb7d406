// The OTLP form's one setting.
#pragma once

#include <stddef.h>

namespace logtool {

// Spans a line holds at most; 1 when each call must go out as soon as it is read.
extern size_t otlp_batch;

}  // namespace logtool
