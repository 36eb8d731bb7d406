// Asks a module for its interfaces as a 3.x client does, and prints the answers without
// pointers, so that the module and the proxy in front of it can be compared: the list, each
// listed (name, version), and the default. A module without C_GetInterface is described as a
// client sees it through C_GetFunctionList: one interface, "PKCS 11" at its list's version.
// Each standard interface's list is also asked C_GetInfo, between its own C_Initialize and
// C_Finalize: a module may answer differently through the lists of different versions.
// Usage: interfaces MODULE
#include <dlfcn.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "cryptoki.h"
#include "cryptoki3.h"

namespace {

std::string version(const void *list) {
  const CK_VERSION *v = static_cast<const CK_VERSION *>(list);
  return std::to_string(v->major) + "." + std::to_string(v->minor);
}

std::string described(const CK_INTERFACE &i) {
  char flags[24];
  snprintf(flags, sizeof flags, " flags=0x%lx", i.flags);
  return "\"" + std::string(reinterpret_cast<const char *>(i.pInterfaceName)) + "\" " +
         version(i.pFunctionList) + flags;
}

void answer(const char *what, CK_RV rv, const CK_INTERFACE *i) {
  if (rv != CKR_OK || i == nullptr)
    printf("%s: rv=0x%lx\n", what, rv);
  else
    printf("%s: %s\n", what, described(*i).c_str());
}

void info_through(const CK_FUNCTION_LIST *l) {
  CK_INFO info = {};
  const CK_RV init = l->C_Initialize(nullptr);
  const CK_RV rv = l->C_GetInfo(&info);
  if (init == CKR_OK) l->C_Finalize(nullptr);
  printf("  C_GetInfo: rv=0x%lx cryptoki %d.%d (C_Initialize rv=0x%lx)\n", rv,
         info.cryptokiVersion.major, info.cryptokiVersion.minor, init);
}

bool standard(const CK_INTERFACE &i) {
  return std::string(reinterpret_cast<const char *>(i.pInterfaceName)) == "PKCS 11";
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) return 2;
  void *module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    fprintf(stderr, "%s\n", dlerror());
    return 2;
  }
  auto get = reinterpret_cast<CK_C_GetInterface>(dlsym(module, "C_GetInterface"));
  auto list = reinterpret_cast<CK_C_GetInterfaceList>(dlsym(module, "C_GetInterfaceList"));
  if (get == nullptr || list == nullptr) {
    auto getlist = reinterpret_cast<CK_C_GetFunctionList>(dlsym(module, "C_GetFunctionList"));
    CK_FUNCTION_LIST_PTR l = nullptr;
    if (getlist == nullptr || getlist(&l) != CKR_OK || l == nullptr) return 3;
    const std::string v = version(l);
    printf("count: 1 (rv=0x0)\n\"PKCS 11\" %s flags=0x0\n", v.c_str());
    printf("\"PKCS 11\" %s: \"PKCS 11\" %s flags=0x0\n", v.c_str(), v.c_str());
    info_through(l);
    printf("default: \"PKCS 11\" %s flags=0x0\n", v.c_str());
    return 0;
  }
  CK_ULONG count = 0;
  CK_RV rv = list(nullptr, &count);
  printf("count: %lu (rv=0x%lx)\n", count, rv);
  std::vector<CK_INTERFACE> all(count);
  if (list(all.data(), &count) != CKR_OK) return 4;
  for (CK_ULONG i = 0; i < count; ++i) printf("%s\n", described(all[i]).c_str());
  for (CK_ULONG i = 0; i < count; ++i) {
    CK_INTERFACE_PTR got = nullptr;
    CK_VERSION v = *static_cast<const CK_VERSION *>(all[i].pFunctionList);
    const std::string what = "\"" +
                             std::string(reinterpret_cast<const char *>(all[i].pInterfaceName)) +
                             "\" " + version(&v);
    rv = get(all[i].pInterfaceName, &v, &got, 0);
    answer(what.c_str(), rv, got);
    if (rv == CKR_OK && got != nullptr && standard(*got))
      info_through(static_cast<const CK_FUNCTION_LIST *>(got->pFunctionList));
  }
  CK_INTERFACE_PTR got = nullptr;
  rv = get(nullptr, nullptr, &got, 0);
  answer("default", rv, got);
  return 0;
}
