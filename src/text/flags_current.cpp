// Today's flag tables: the bits that later versions added to the token and mechanism words,
// and the flags of CK_C_INITIALIZE_ARGS. The session, slot and slot-event words gained none,
// so their tables serve both vocabularies.
#include "cryptoki_consts_31.h"
#include "text/flags.h"
#include "text/names_current.h"

// clang-format off
#define VN(c) {c, #c}
// clang-format on

constexpr valuename tokeninfoflags_current[] = {
    VN(CKF_RNG),
    VN(CKF_WRITE_PROTECTED),
    VN(CKF_LOGIN_REQUIRED),
    VN(CKF_USER_PIN_INITIALIZED),
    VN(CKF_EXCLUSIVE_EXISTS),
    VN(CKF_RESTORE_KEY_NOT_NEEDED),
    VN(CKF_CLOCK_ON_TOKEN),
    VN(CKF_SUPPORTS_PARALLEL),
    VN(CKF_PROTECTED_AUTHENTICATION_PATH),
    VN(CKF_DUAL_CRYPTO_OPERATIONS),
    VN(CKF_TOKEN_INITIALIZED),
    VN(CKF_SECONDARY_AUTHENTICATION),
    VN(CKF_USER_PIN_COUNT_LOW),
    VN(CKF_USER_PIN_FINAL_TRY),
    VN(CKF_USER_PIN_LOCKED),
    VN(CKF_USER_PIN_TO_BE_CHANGED),
    VN(CKF_SO_PIN_COUNT_LOW),
    VN(CKF_SO_PIN_FINAL_TRY),
    VN(CKF_SO_PIN_LOCKED),
    VN(CKF_SO_PIN_TO_BE_CHANGED),
    VN(CKF_ERROR_STATE),
    {0, nullptr},
};

constexpr valuename mechanisminfoflags_current[] = {
    VN(CKF_HW),
    VN(CKF_MESSAGE_ENCRYPT),
    VN(CKF_MESSAGE_DECRYPT),
    VN(CKF_MESSAGE_SIGN),
    VN(CKF_MESSAGE_VERIFY),
    VN(CKF_MULTI_MESSAGE),
    VN(CKF_FIND_OBJECTS),
    VN(CKF_ENCRYPT),
    VN(CKF_DECRYPT),
    VN(CKF_DIGEST),
    VN(CKF_SIGN),
    VN(CKF_SIGN_RECOVER),
    VN(CKF_VERIFY),
    VN(CKF_VERIFY_RECOVER),
    VN(CKF_GENERATE),
    VN(CKF_GENERATE_KEY_PAIR),
    VN(CKF_WRAP),
    VN(CKF_UNWRAP),
    VN(CKF_DERIVE),
    VN(CKF_EC_F_P),
    VN(CKF_EC_F_2M),
    VN(CKF_EC_ECPARAMETERS),
    VN(CKF_EC_OID),
    VN(CKF_EC_UNCOMPRESS),
    VN(CKF_EC_COMPRESS),
    VN(CKF_EC_CURVENAME),
    VN(CKF_EXTENSION),
    {0, nullptr},
};

constexpr valuename initializeflags[] = {
    VN(CKF_LIBRARY_CANT_CREATE_OS_THREADS),
    VN(CKF_OS_LOCKING_OK),
    {0, nullptr},
};

#undef VN

static_assert(well_formed(tokeninfoflags_current, "CKF_", 21) &&
                  single_ascending_bits(tokeninfoflags_current) &&
                  fits_one_write(tokeninfoflags_current),
              "tokeninfoflags_current");
static_assert(well_formed(mechanisminfoflags_current, "CKF_", 27) &&
                  single_ascending_bits(mechanisminfoflags_current) &&
                  fits_one_write(mechanisminfoflags_current),
              "mechanisminfoflags_current");
static_assert(well_formed(initializeflags, "CKF_", 2) && single_ascending_bits(initializeflags) &&
                  fits_one_write(initializeflags),
              "initializeflags");

const valuename *flags_in_use(const valuename *table) {
  if (!names_current) return table;
  if (table == tokeninfoflags) return tokeninfoflags_current;
  if (table == mechanisminfoflags) return mechanisminfoflags_current;
  return table;
}
