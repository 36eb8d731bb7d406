// The names of the bits of each flag word.
#include "text/flags.h"

// clang-format off
#define VN(c) {c, #c}
// clang-format on

constexpr valuename sessionflags[] = {
    VN(CKF_EXCLUSIVE_SESSION),  VN(CKF_RW_SESSION), VN(CKF_SERIAL_SESSION),
    VN(CKF_INSERTION_CALLBACK), {0, nullptr},
};

constexpr valuename slotinfoflags[] = {
    VN(CKF_TOKEN_PRESENT),
    VN(CKF_REMOVABLE_DEVICE),
    VN(CKF_HW_SLOT),
    {0, nullptr},
};

constexpr valuename tokeninfoflags[] = {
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
    {0, nullptr},
};

constexpr valuename mechanisminfoflags[] = {
    VN(CKF_HW),       VN(CKF_ENCRYPT),           VN(CKF_DECRYPT), VN(CKF_DIGEST),
    VN(CKF_SIGN),     VN(CKF_SIGN_RECOVER),      VN(CKF_VERIFY),  VN(CKF_VERIFY_RECOVER),
    VN(CKF_GENERATE), VN(CKF_GENERATE_KEY_PAIR), VN(CKF_WRAP),    VN(CKF_UNWRAP),
    VN(CKF_DERIVE),   VN(CKF_EXTENSION),         {0, nullptr},
};

constexpr valuename sloteventflags[] = {
    VN(CKF_DONT_BLOCK),
    {0, nullptr},
};

constexpr valuename interfaceflags[] = {
    VN(CKF_INTERFACE_FORK_SAFE),
    {0, nullptr},
};

constexpr valuename messageflags[] = {
    VN(CKF_END_OF_MESSAGE),
    {0, nullptr},
};

#undef VN

static_assert(fits_one_write(sessionflags) && fits_one_write(slotinfoflags) &&
                  fits_one_write(tokeninfoflags) && fits_one_write(mechanisminfoflags) &&
                  fits_one_write(sloteventflags) && fits_one_write(interfaceflags) &&
                  fits_one_write(messageflags),
              "flag line room");
static_assert(well_formed(sessionflags, "CKF_", 4) && single_ascending_bits(sessionflags),
              "sessionflags");
static_assert(well_formed(slotinfoflags, "CKF_", 3) && single_ascending_bits(slotinfoflags),
              "slotinfoflags");
static_assert(well_formed(tokeninfoflags, "CKF_", 20) && single_ascending_bits(tokeninfoflags),
              "tokeninfoflags");
static_assert(well_formed(mechanisminfoflags, "CKF_", 14) &&
                  single_ascending_bits(mechanisminfoflags),
              "mechanisminfoflags");
static_assert(well_formed(sloteventflags, "CKF_", 1) && single_ascending_bits(sloteventflags),
              "sloteventflags");
static_assert(well_formed(interfaceflags, "CKF_", 1) && single_ascending_bits(interfaceflags),
              "interfaceflags");
static_assert(well_formed(messageflags, "CKF_", 1) && single_ascending_bits(messageflags),
              "messageflags");
