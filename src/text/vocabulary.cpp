// The two vocabularies, and the one in use.
#include "text/vocabulary.h"

#include "text/flags.h"
#include "text/names_current.h"
#include "text/names_v210.h"

// Its initialisation flags are never written: the default log does not decode C_Initialize's
// arguments.
constexpr Vocabulary vocabulary_v210 = {
    &ckr_v210,
    &cka_v210,
    &cko_v210,
    &ckk_v210,
    &ckc_v210,
    &ckm_v210,
    &cks_v210,
    &cku_v210,
    &ckh_v210,
    {
        &sessionflags,
        &slotinfoflags,
        &tokeninfoflags,
        &mechanisminfoflags,
        &sloteventflags,
        &interfaceflags,
        &messageflags,
        &initialize_flags_current,
    },
    VersionRule::kHundredths,
    kind_v210,
    false,
    nullptr,
};

constexpr Vocabulary vocabulary_current = {
    &ckr_table,
    &cka_table,
    &cko_table,
    &ckk_table,
    &ckc_table,
    &ckm_table,
    &cks_table,
    &cku_table,
    &ckh_table,
    {
        &session_flags_current,
        &slot_flags_current,
        &token_flags_current,
        &mechanism_flags_current,
        &slot_event_flags_current,
        &interface_flags_current,
        &message_flags_current,
        &initialize_flags_current,
    },
    VersionRule::kAsWritten,
    kind_current,
    true,
    &cks_validation_table,
};

const Vocabulary *vocabulary = &vocabulary_v210;

void vocabulary_choose(bool current) {
  vocabulary = current ? &vocabulary_current : &vocabulary_v210;
}
