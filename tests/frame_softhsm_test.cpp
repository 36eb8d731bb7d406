// Against a real token: the proxy must hand back exactly what the module answers.
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "driver/driver.h"
#include "gtest/gtest.h"

namespace {

const char kModule[] = "/usr/lib/softhsm/libsofthsm2.so";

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

TEST(SoftHsm, SameAnswersThroughTheProxy) {
  if (access(kModule, R_OK) != 0) GTEST_SKIP() << kModule << " is not installed";
  char base[] = "/tmp/ombrel-softhsm-XXXXXX";
  ASSERT_NE(mkdtemp(base), nullptr);
  const std::string conf = std::string(base) + "/softhsm2.conf";
  const std::string tokens = std::string(base) + "/tokens";
  ASSERT_EQ(mkdir(tokens.c_str(), 0700), 0);
  std::ofstream(conf) << "directories.tokendir = " << tokens
                      << "\nobjectstore.backend = file\nlog.level = ERROR\n";
  Env env;
  env.vars = {{"SOFTHSM2_CONF", conf}};
  const Outcome direct = run_fresh(env, [](Proxy &) {
    void *h = dlopen(kModule, RTLD_NOW);
    auto get = h == nullptr ? nullptr
                            : reinterpret_cast<CK_C_GetFunctionList>(dlsym(h, "C_GetFunctionList"));
    CK_FUNCTION_LIST_PTR list = nullptr;
    if (get == nullptr || get(&list) != CKR_OK || list == nullptr) return 1;
    return report(list);
  });
  env.ombrel = std::string(kModule) + ",softhsm.log";
  env.log = "softhsm.log";
  const Outcome proxied = run_fresh(env, [](Proxy &p) { return report(&p); });
  remove(conf.c_str());
  rmdir(tokens.c_str());
  rmdir(base);
  EXPECT_EQ(direct.status, 0);
  EXPECT_EQ(direct.out.rfind("C_Initialize 0x0\nC_GetInfo 0x0\nC_Finalize 0x0\n", 0), 0u)
      << direct.out;
  EXPECT_EQ(proxied.status, 0);
  EXPECT_EQ(proxied.out, direct.out);
  EXPECT_TRUE(proxied.logged);
}

}  // namespace
