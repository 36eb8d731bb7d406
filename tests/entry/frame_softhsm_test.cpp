// Against a real token: the proxy must hand back exactly what the module answers.
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "robust/log_check.h"
#include "support/softhsm.h"

namespace {

int report(const CK_FUNCTION_LIST *f) {
  CK_INFO info;
  memset(&info, 0, sizeof info);
  printf("C_Initialize 0x%lx\n", f->C_Initialize(nullptr));
  printf("C_GetInfo 0x%lx\n", f->C_GetInfo(&info));
  printf("C_Finalize 0x%lx\ninfo", f->C_Finalize(nullptr));
  for (size_t i = 0; i < sizeof info; ++i)
    printf(" %02x", reinterpret_cast<unsigned char *>(&info)[i]);
  printf("\n");
  return 0;
}

class SoftHsm : public SoftHsmTest {};

TEST_F(SoftHsm, SameAnswersThroughTheProxy) {
  Env env = token("run");
  const Outcome direct = run_fresh(env, [](Proxy &) {
    void *h = dlopen(OMBREL_SOFTHSM_MODULE, RTLD_NOW);
    auto get = h == nullptr ? nullptr
                            : reinterpret_cast<CK_C_GetFunctionList>(dlsym(h, "C_GetFunctionList"));
    CK_FUNCTION_LIST_PTR list = nullptr;
    if (get == nullptr || get(&list) != CKR_OK || list == nullptr) return 1;
    return report(list);
  });
  env.ombrel = std::string(OMBREL_SOFTHSM_MODULE) + ",softhsm.log";
  env.log = "softhsm.log";
  const Outcome proxied = run_fresh(env, [](Proxy &p) { return report(&p); });
  EXPECT_EQ(direct.status, 0);
  EXPECT_EQ(direct.out.rfind("C_Initialize 0x0\nC_GetInfo 0x0\nC_Finalize 0x0\n", 0), 0u)
      << direct.out;
  EXPECT_EQ(proxied.status, 0);
  EXPECT_EQ(proxied.out, direct.out);
  EXPECT_TRUE(proxied.logged);
}

#if defined(OMBREL_HOST_APP_ADDRESS) && defined(OMBREL_HOST_APP_THREAD)
// Hosts built with a sanitizer, whose runtime aborts a dlopen with RTLD_DEEPBIND: the proxy must
// load the token into them as their own dlopen would.
TEST_F(SoftHsm, SanitizerHostsLoadTheTargetThroughTheProxy) {
  const std::pair<const char *, const char *> hosts[] = {{"address", OMBREL_HOST_APP_ADDRESS},
                                                         {"thread", OMBREL_HOST_APP_THREAD}};
  for (const auto &[sanitizer, app] : hosts) {
    SCOPED_TRACE(sanitizer);
    const Outcome direct = run_direct(app, {}, token(std::string("direct-") + sanitizer));
    if (direct.err.find("unexpected memory mapping") != std::string::npos)
      GTEST_SKIP() << "this kernel's address space layout does not suit " << sanitizer;
    ASSERT_EQ(direct.status, 0) << direct.out << direct.err;
    EXPECT_EQ(direct.out,
              "C_GetFunctionList: rv=0x0\nC_Initialize: rv=0x0\nC_GetInfo: rv=0x0\n"
              "C_Finalize: rv=0x0\n");
    const Outcome proxied = run_proxied(app, {}, token(std::string("proxied-") + sanitizer));
    EXPECT_EQ(proxied.status, 0) << proxied.err;
    EXPECT_EQ(proxied.out, direct.out);
    const LogCheck check = check_log(proxied.log);
    for (const std::string &e : check.errors) ADD_FAILURE() << e;
    EXPECT_TRUE(check.footer);
    std::string calls;
    for (const LogHalf &h : check.halves) calls += h.first ? " " + h.name : " " + h.rv;
    EXPECT_EQ(calls, " C_GetFunctionList C_Initialize CKR_OK C_GetInfo CKR_OK C_Finalize CKR_OK");
  }
}
#endif

}  // namespace
