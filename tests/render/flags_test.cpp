// Flag lines.
#include "render/flags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/log.h"
#include "support/capture.h"

namespace {

constexpr FlagWord kSession = FlagWord::kSession, kSlot = FlagWord::kSlot,
                   kToken = FlagWord::kToken, kMechanism = FlagWord::kMechanism,
                   kSlotEvent = FlagWord::kSlotEvent;

struct FlagsCase {
  const FlagWord *word;  // null: through LOG_SESSION_FLAGS
  CK_ULONG flags;
  const char *line;
};

TEST(Flags, LineShowsTheWordAndTheNamesOfItsBitsInTableOrder) {
  std::vector<FlagsCase> cases = {
      {nullptr, 0x6, "flags = 0x6   ( CKF_RW_SESSION CKF_SERIAL_SESSION )\n"},
      {&kSession, 0xF,
       "flags = 0xf   ( CKF_EXCLUSIVE_SESSION CKF_RW_SESSION CKF_SERIAL_SESSION "
       "CKF_INSERTION_CALLBACK )\n"},
      {nullptr, 0x0, "flags = 0x0\n"},
      {&kToken, 0x0, "flags = 0x0\n"},
      // Bits that no row names show only in the number, but the parentheses stay.
      {nullptr, 0x100, "flags = 0x100   ( )\n"},
      {&kToken, 0x1001, "flags = 0x1001   ( CKF_RNG )\n"},
      {&kToken, 0x40D,
       "flags = 0x40d   ( CKF_RNG CKF_LOGIN_REQUIRED CKF_USER_PIN_INITIALIZED "
       "CKF_TOKEN_INITIALIZED )\n"},
      {&kToken, 0xFFFFFFFF,
       "flags = 0xffffffff   ( CKF_RNG CKF_WRITE_PROTECTED CKF_LOGIN_REQUIRED "
       "CKF_USER_PIN_INITIALIZED CKF_EXCLUSIVE_EXISTS CKF_RESTORE_KEY_NOT_NEEDED "
       "CKF_CLOCK_ON_TOKEN CKF_SUPPORTS_PARALLEL CKF_PROTECTED_AUTHENTICATION_PATH "
       "CKF_DUAL_CRYPTO_OPERATIONS CKF_TOKEN_INITIALIZED CKF_SECONDARY_AUTHENTICATION "
       "CKF_USER_PIN_COUNT_LOW CKF_USER_PIN_FINAL_TRY CKF_USER_PIN_LOCKED "
       "CKF_USER_PIN_TO_BE_CHANGED CKF_SO_PIN_COUNT_LOW CKF_SO_PIN_FINAL_TRY "
       "CKF_SO_PIN_LOCKED CKF_SO_PIN_TO_BE_CHANGED )\n"},
      {&kSlot, 0x5, "flags = 0x5   ( CKF_TOKEN_PRESENT CKF_HW_SLOT )\n"},
      {&kMechanism, 0x80000801, "flags = 0x80000801   ( CKF_HW CKF_SIGN CKF_EXTENSION )\n"},
      {&kMechanism, 0xFE, "flags = 0xfe   ( )\n"},
      {&kSlotEvent, 0x1, "flags = 0x1   ( CKF_DONT_BLOCK )\n"},
      {&kSlotEvent, 0x2, "flags = 0x2   ( )\n"},
  };
  if (sizeof(CK_ULONG) > 4)
    cases.push_back({nullptr, static_cast<CK_ULONG>(0x100000002ULL),
                     "flags = 0x100000002   ( CKF_RW_SESSION )\n"});
  for (const FlagsCase &c : cases) {
    SCOPED_TRACE(c.line);
    const std::string text = capture_log([&] {
      if (c.word == nullptr)
        LOG_SESSION_FLAGS(c.flags);
      else
        LOG_FLAGS(c.flags, *c.word);
    });
    EXPECT_EQ(text, c.line);
  }
}

// One bit is named by the word it stands in, and by the vocabulary: 0x8 of a session is 3.2's
// asynchronous session, but the early insertion callback in the default log.
TEST(Flags, BitsAreNamedByTheirWordInEachVocabulary) {
  const struct {
    FlagWord word;
    CK_ULONG flags;
    const char *options;
    const char *line;
  } cases[] = {
      {kSession, 0x8, "current", "flags = 0x8   ( CKF_ASYNC_SESSION )\n"},
      {kSession, 0x8, nullptr, "flags = 0x8   ( CKF_INSERTION_CALLBACK )\n"},
      {kToken, 0x06000008, "current",
       "flags = 0x6000008   ( CKF_USER_PIN_INITIALIZED CKF_SEED_RANDOM_REQUIRED "
       "CKF_ASYNC_SESSION_SUPPORTED )\n"},
      {kMechanism, 0x36000008, "current",
       "flags = 0x36000008   ( CKF_MESSAGE_SIGN CKF_EC_COMPRESS CKF_EC_CURVENAME CKF_ENCAPSULATE "
       "CKF_DECAPSULATE )\n"},
      {kMechanism, 0x30000000, nullptr, "flags = 0x30000000   ( )\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(capture_log([&] { LOG_FLAGS(c.flags, c.word); }, "8", nullptr, c.options), c.line);
  }
}

TEST(Flags, LineStandsBetweenTheCallersLines) {
  const std::string text = capture_log([] {
    LOG("hSession = %lld\n", sd(5));
    LOG_SESSION_FLAGS(0x4);
    LOG("ulDeviceError = %lld\n", sd(0));
  });
  EXPECT_EQ(text, "hSession = 5\nflags = 0x4   ( CKF_SERIAL_SESSION )\nulDeviceError = 0\n");
}

TEST(Flags, NothingIsWrittenOrKeptWithoutALog) {
  ASSERT_FALSE(log_is_open());
  LOG_SESSION_FLAGS(0x6);
  LOG_FLAGS(0x1, FlagWord::kSlotEvent);
  EXPECT_EQ(capture_log([] { LOG_SESSION_FLAGS(0x2); }), "flags = 0x2   ( CKF_RW_SESSION )\n");
}

}  // namespace
