// The slot and session application against a real SoftHSM2 token, directly and through the
// proxy: the application must see exactly the same results, and no PIN may reach the log.
#include <string>

#include "support/softhsm.h"

namespace {

class SlotSessionSoftHsm : public SoftHsmTest {};

TEST_F(SlotSessionSoftHsm, SameResultsThroughTheProxyAndNoPinInTheLog) {
  const Outcome direct = run_direct(OMBREL_SLOT_SESSION_APP, {kUserPin, kSoPin}, token("direct"));
  ASSERT_EQ(direct.status, 0) << direct.out;

  for (const ByteFormat &c : kSecretFormats) {
    SCOPED_TRACE(c.name);
    const Outcome proxied =
        run_proxied(OMBREL_SLOT_SESSION_APP, {kUserPin, kSoPin}, token(c.name), c.format);
    EXPECT_EQ(proxied.status, direct.status);
    EXPECT_EQ(proxied.out, direct.out);

    ASSERT_TRUE(proxied.logged);
    const std::string &log = proxied.log;
    for (const char *name :
         {"C_GetInfo", "C_GetSlotList", "C_GetSlotInfo", "C_GetTokenInfo", "C_GetMechanismList",
          "C_GetMechanismInfo", "C_InitToken", "C_InitPIN", "C_SetPIN", "C_WaitForSlotEvent",
          "C_OpenSession", "C_CloseSession", "C_CloseAllSessions", "C_GetSessionInfo",
          "C_GetOperationState", "C_Login", "C_Logout", "C_GetFunctionStatus", "C_CancelFunction"})
      EXPECT_NE(log.find(std::string(": CALL ") + name + "():\n"), std::string::npos) << name;
    EXPECT_NE(log.find(", ulPinLen = 8, *pPin = '***'\n"), std::string::npos);
    EXPECT_NE(log.find(", ulPinLen = 8, PIN = '***'\n"), std::string::npos);
    EXPECT_NE(log.find(", ulNewLen = 8, *pNewPin = '***'\n"), std::string::npos);
    EXPECT_NE(log.find("*pLabel = 't                               '\n"), std::string::npos);
    EXPECT_NE(log.find("CK_TOKEN_INFO:\nlabel = 't                               '\n"),
              std::string::npos);
    EXPECT_EQ(secret_in(log, {kUserPin, kSoPin}), "") << "a PIN in the log";
    EXPECT_NE(log.find("LOG FINISHED AT"), std::string::npos);
  }
}

}  // namespace
