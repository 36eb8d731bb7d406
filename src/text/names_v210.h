// The names of v2.10, the vocabulary of the default log: each table in the order that version
// lists its names, scanned row by row.
#pragma once

#include "text/names.h"

extern const NameTable ckr_v210, cka_v210, cko_v210, ckk_v210, ckc_v210, ckm_v210, cks_v210,
    cku_v210, ckh_v210;
