// The names of the bits of each flag word in v2.10, and of the two words of 3.0 with one bit
// each.
#include "text/flags.h"

#include "cryptoki.h"
#include "cryptoki3.h"

// clang-format off
#define VN(c) {c, #c}
// clang-format on

namespace {

constexpr valuename session_rows[] = {
    VN(CKF_EXCLUSIVE_SESSION),
    VN(CKF_RW_SESSION),
    VN(CKF_SERIAL_SESSION),
    VN(CKF_INSERTION_CALLBACK),
};

constexpr valuename slot_rows[] = {
    VN(CKF_TOKEN_PRESENT),
    VN(CKF_REMOVABLE_DEVICE),
    VN(CKF_HW_SLOT),
};

constexpr valuename token_rows[] = {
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
};

constexpr valuename mechanism_rows[] = {
    VN(CKF_HW),       VN(CKF_ENCRYPT),           VN(CKF_DECRYPT), VN(CKF_DIGEST),
    VN(CKF_SIGN),     VN(CKF_SIGN_RECOVER),      VN(CKF_VERIFY),  VN(CKF_VERIFY_RECOVER),
    VN(CKF_GENERATE), VN(CKF_GENERATE_KEY_PAIR), VN(CKF_WRAP),    VN(CKF_UNWRAP),
    VN(CKF_DERIVE),   VN(CKF_EXTENSION),
};

constexpr valuename slot_event_rows[] = {
    VN(CKF_DONT_BLOCK),
};

constexpr valuename interface_rows[] = {
    VN(CKF_INTERFACE_FORK_SAFE),
};

constexpr valuename message_rows[] = {
    VN(CKF_END_OF_MESSAGE),
};

#undef VN

static_assert(flag_table_ok(session_rows, 4), "session flags");
static_assert(flag_table_ok(slot_rows, 3), "slot flags");
static_assert(flag_table_ok(token_rows, 20), "token flags");
static_assert(flag_table_ok(mechanism_rows, 14), "mechanism flags");
static_assert(flag_table_ok(slot_event_rows, 1), "slot event flags");
static_assert(flag_table_ok(interface_rows, 1), "interface flags");
static_assert(flag_table_ok(message_rows, 1), "message flags");

}  // namespace

constexpr NameTable sessionflags = name_table(session_rows, "CKF_", kListed);
constexpr NameTable slotinfoflags = name_table(slot_rows, "CKF_", kListed);
constexpr NameTable tokeninfoflags = name_table(token_rows, "CKF_", kListed);
constexpr NameTable mechanisminfoflags = name_table(mechanism_rows, "CKF_", kListed);
constexpr NameTable sloteventflags = name_table(slot_event_rows, "CKF_", kListed);
constexpr NameTable interfaceflags = name_table(interface_rows, "CKF_", kListed);
constexpr NameTable messageflags = name_table(message_rows, "CKF_", kListed);
