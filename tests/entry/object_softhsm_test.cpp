// The object application against a real SoftHSM2 token, directly and through the proxy: the
// application must see exactly the same results, and no secret key byte may reach the log.
#include <string>

#include "support/object_keys.h"
#include "support/softhsm.h"

namespace {

class ObjectSoftHsm : public SoftHsmTest {};

TEST_F(ObjectSoftHsm, SameResultsThroughTheProxyAndNoKeyInTheLog) {
  const Outcome direct = run_direct(OMBREL_OBJECT_APP, {kUserPin}, token("direct"));
  ASSERT_EQ(direct.status, 0) << direct.out;

  // A key value the renderer failed to mask would show whole; a run of six of its bytes is
  // enough to tell.
  const std::vector<std::string> secrets = {
      std::string(reinterpret_cast<const char *>(kKeyValue), sizeof kKeyValue),
      std::string(reinterpret_cast<const char *>(kSensitiveValue), sizeof kSensitiveValue)};
  for (const ByteFormat &c : kSecretFormats) {
    SCOPED_TRACE(c.name);
    const Outcome proxied = run_proxied(OMBREL_OBJECT_APP, {kUserPin}, token(c.name), c.format);
    EXPECT_EQ(proxied.status, direct.status);
    EXPECT_EQ(proxied.out, direct.out);

    ASSERT_TRUE(proxied.logged);
    const std::string &text = proxied.log;
    for (const char *name : {"C_CreateObject()", "C_CopyObject()", "C_DestroyObject()",
                             "C_GetObjectSize()", "C_GetAttributeValue()", "C_SetAttributeValue()",
                             "C_FindObjectsInit()", "C_FindObjects()", "C_FindObjectsFinal()"})
      EXPECT_NE(text.find(std::string(": CALL ") + name + ":\n"), std::string::npos) << name;
    // The key's own record shows its label and masks its value, before and after reading it.
    EXPECT_NE(text.find("type=CKA_LABEL, pValue="), std::string::npos);
    EXPECT_NE(text.find(", ulValueLen=7 (app-key)\n"), std::string::npos);
    EXPECT_NE(text.find(", ulValueLen=24 (***)\n"), std::string::npos);
    EXPECT_NE(text.find("*pulSize = -1\n"), std::string::npos);
    EXPECT_EQ(secret_in(text, secrets, 6), "") << "secret key bytes in the log";
    EXPECT_NE(text.find("LOG FINISHED AT"), std::string::npos);
  }
}

}  // namespace
