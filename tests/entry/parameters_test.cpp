// Mechanism parameters as the calling function reads them, through the proxy and a mock 3.2
// target in fresh processes with the word current: one AES-GCM parameter given to
// C_EncryptInit, C_MessageEncryptInit and C_WrapKey is decoded as the record of each.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

#include "cryptoki3.h"
#include "cryptoki_consts_31.h"
#include "cryptoki_params.h"
#include "driver/driver.h"
#include "mock/mock.h"
#include "support/log_text.h"

namespace {

// Lines of the log from the record of `name` to the end of its first half.
std::string first_half(const std::string &log, const char *name) {
  const size_t at = log.find(std::string("CALL ") + name + "()");
  if (at == std::string::npos) return "";
  return log.substr(at, log.find("\nRETURN VALUE:", at) - at);
}

TEST(ParametersByFunction, OneGcmParameterReadAsTheRecordOfEachFunction) {
  static_assert(sizeof(CK_GCM_PARAMS) == sizeof(CK_GCM_MESSAGE_PARAMS), "the same size");
  Env env;
  env.library = OMBREL3_LIB;
  env.ombrel = OMBREL_MOCK_V32I;
  env.options = "current";
  const Outcome r = run_fresh(env, [](Proxy &p) {
    CK_INTERFACE_PTR i = nullptr;
    if (p.C_GetInterface == nullptr || p.C_GetInterface(nullptr, nullptr, &i, 0) != CKR_OK)
      return 1;
    const auto *list = static_cast<const CK_FUNCTION_LIST_3_0 *>(i->pFunctionList);
    static unsigned char iv[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // As CK_GCM_PARAMS: no AAD. As CK_GCM_MESSAGE_PARAMS: ivGenerator 0, no tag buffer.
    CK_GCM_PARAMS gcm = {iv, sizeof iv, 96, nullptr, 0, 128};
    CK_MECHANISM m = {CKM_AES_GCM, &gcm, sizeof gcm};
    CK_ULONG len = 0;
    printf("%lx %lx %lx\n", p.C_EncryptInit(7, &m, 9), list->C_MessageEncryptInit(7, &m, 9),
           p.C_WrapKey(7, &m, 9, 10, nullptr, &len));
    return 0;
  });
  ASSERT_EQ(r.out, "0 0 0\n") << r.log;
  const std::string encrypt = first_half(r.log, "C_EncryptInit");
  EXPECT_NE(encrypt.find("  ulIvLen = 12\n  ulIvBits = 96\n  pAAD = 0x0 (NULL)\n"
                         "  ulAADLen = 0\n  ulTagBits = 128\n"),
            std::string::npos)
      << encrypt;
  const std::string message = first_half(r.log, "C_MessageEncryptInit");
  EXPECT_NE(message.find(" (01 02 03 04 05 06 07 08 ...)\n  ulIvLen = 12\n"
                         "  ulIvFixedBits = 96\n  ivGenerator = CKG_NO_GENERATE\n"
                         "  pTag = 0x0\n  ulTagBits = 128\n"),
            std::string::npos)
      << message;
  // A wrap may pass the record of encryption: its length says which.
  const std::string wrap = first_half(r.log, "C_WrapKey");
  EXPECT_NE(wrap.find("  ulIvBits = 96\n  pAAD = 0x0 (NULL)\n"), std::string::npos) << wrap;
}

}  // namespace
