// Interfaces: the target's, through which the 3.0 front binds, and the proxy's own, with the
// lists they point to.
#include <dlfcn.h>
#include <link.h>
#include <string.h>

#include "entry/frame.h"
#include "entry/lines.h"
#include "entry/v3.h"
#include "render/flags.h"
#include "text/names.h"

// The 2.x front. libombrel3.so links a definition that says otherwise.
__attribute__((weak)) bool offers_interfaces() { return false; }

namespace {

CK_CHAR kInterfaceName[] = "PKCS 11";

// The proxy's interfaces: one for a target whose 3.0 words it holds, one for any other. The
// target's flags are set while the target is bound, before the binding is published; the
// target's own records are never written.
CK_INTERFACE interfaces[2] = {
    {kInterfaceName, &ftable, 0},
    {kInterfaceName, &ftable3, 0},
};

const CK_INTERFACE *offered() { return &interfaces[dllwords == CK_FUNCTION_COUNT_3_0 ? 1 : 0]; }

const CK_VERSION *version_of(const CK_INTERFACE *i) {
  return static_cast<const CK_VERSION *>(i->pFunctionList);
}

bool same_version(const CK_VERSION *a, const CK_VERSION *b) {
  return a->major == b->major && a->minor == b->minor;
}

// What the application names is text up to a NUL, its control bytes escaped; no more than
// kTextMost bytes of it are shown.
void LOG_INTERFACE_NAME(const char *title, const CK_UTF8CHAR *name) {
  if (name == nullptr) {
    LOG("%sNULL\n", title);
    return;
  }
  bool more = false;
  const char *text = caller_text(name, kTextMost, &more);
  LOG("%s\"%s\"%s\n", title, text, more ? "..." : "");
}

// The fields of one of the proxy's interfaces as the application received it.
void LOG_INTERFACE_FIELDS(const CK_INTERFACE *i) {
  LOG_INTERFACE_NAME("pInterfaceName = ", i->pInterfaceName);
  LOG("pFunctionList = 0x%llx\n", hx(i->pFunctionList));
  if (i->pFunctionList != nullptr) LOG("version = %s\n", versionstr(version_of(i)));
  LOG_FLAGS(i->flags, FlagWord::kInterface);
}

CK_RV own_interface_list(CK_INTERFACE_PTR pInterfacesList, CK_ULONG_PTR pulCount) {
  if (pulCount == nullptr) return CKR_ARGUMENTS_BAD;
  if (pInterfacesList == nullptr) {
    *pulCount = 1;
    return CKR_OK;
  }
  const CK_ULONG room = *pulCount;
  *pulCount = 1;
  if (room < 1) return CKR_BUFFER_TOO_SMALL;
  pInterfacesList[0] = *offered();
  return CKR_OK;
}

// Only the standard interface is offered: a vendor's would hand the application a list whose
// calls the log never sees.
CK_RV own_interface(CK_UTF8CHAR_PTR pInterfaceName,
                    CK_VERSION_PTR pVersion,
                    CK_INTERFACE_PTR_PTR ppInterface,
                    CK_FLAGS flags) {
  if (ppInterface == nullptr) return CKR_ARGUMENTS_BAD;
  const CK_INTERFACE *offer = offered();
  if (pInterfaceName != nullptr &&
      strncmp(reinterpret_cast<const char *>(pInterfaceName), "PKCS 11", sizeof "PKCS 11") != 0)
    return CKR_ARGUMENTS_BAD;
  if (pVersion != nullptr && !same_version(pVersion, version_of(offer))) return CKR_ARGUMENTS_BAD;
  if ((offer->flags & flags) != flags) return CKR_ARGUMENTS_BAD;
  *ppInterface = const_cast<CK_INTERFACE_PTR>(offer);
  return CKR_OK;
}

}  // namespace

bool is_own_list(const CK_FUNCTION_LIST *list) {
  return list == reinterpret_cast<const CK_FUNCTION_LIST *>(&ftable) ||
         list == reinterpret_cast<const CK_FUNCTION_LIST *>(&ftable3);
}

CK_C_GetInterface target_getinterface(void *target) {
  if (!offers_interfaces()) return nullptr;
  void *symbol = dlsym(target, "C_GetInterface");
  if (symbol == nullptr) return nullptr;
  // dlsym searches the target's dependencies too (p11-kit exports a C_GetInterface of its own).
  struct link_map *own = nullptr, *found = nullptr;
  Dl_info info;
  if (dlinfo(target, RTLD_DI_LINKMAP, &own) != 0 ||
      dladdr1(symbol, &info, reinterpret_cast<void **>(&found), RTLD_DL_LINKMAP) == 0 ||
      found != own)
    return nullptr;
  return reinterpret_cast<CK_C_GetInterface>(symbol);
}

CK_FUNCTION_LIST_PTR interface_list(CK_C_GetInterface getinterface) {
  CK_UTF8CHAR name[] = "PKCS 11";  // the parameter is not const: the target gets a copy
  CK_INTERFACE_PTR got = nullptr;
  if (getinterface(name, nullptr, &got, 0) != CKR_OK || got == nullptr ||
      got->pFunctionList == nullptr)
    return nullptr;
  interfaces[0].flags = interfaces[1].flags = got->flags;
  return static_cast<CK_FUNCTION_LIST_PTR>(got->pFunctionList);
}

CK_RV C_GetInterfaceList(CK_INTERFACE_PTR pInterfacesList, CK_ULONG_PTR pulCount) {
  CK_ULONG room = 0;
  return frame(
      "C_GetInterfaceList()",
      [&] {
        LOG("pInterfacesList = 0x%llx\n", hx(pInterfacesList));
        LOG_ULONG_AT("*pulCount = ", pulCount);
        room = value_at(pulCount);
      },
      [&] { return own_interface_list(pInterfacesList, pulCount); },
      [&] {
        LOG_ULONG_AT("*pulCount = ", pulCount);
        if (pInterfacesList != nullptr)
          for (CK_ULONG i = 0; list_has(i, pulCount, room); i++) {
            LOG("pInterfacesList[%lld]:\n", sd(i));
            LOG_INTERFACE_FIELDS(&pInterfacesList[i]);
          }
      });
}

CK_RV C_GetInterface(CK_UTF8CHAR_PTR pInterfaceName,
                     CK_VERSION_PTR pVersion,
                     CK_INTERFACE_PTR_PTR ppInterface,
                     CK_FLAGS flags) {
  return frame(
      "C_GetInterface()",
      [&] {
        LOG("pInterfaceName = 0x%llx\n", hx(pInterfaceName));
        LOG_INTERFACE_NAME("*pInterfaceName = ", pInterfaceName);
        LOG("pVersion = 0x%llx\n", hx(pVersion));
        if (pVersion != nullptr)
          LOG("*pVersion = %s\n", versionstr(pVersion));
        else
          LOG("*pVersion = NULL\n");
        LOG("ppInterface = 0x%llx\n", hx(ppInterface));
        LOG_FLAGS(flags, FlagWord::kInterface);
      },
      [&] { return own_interface(pInterfaceName, pVersion, ppInterface, flags); },
      [&] {
        LOG("*ppInterface = 0x%llx\n", hx(*ppInterface));  // CKR_OK: ppInterface was not null
        if (const CK_INTERFACE *i = record_at("CK_INTERFACE:\n", *ppInterface))
          LOG_INTERFACE_FIELDS(i);
      });
}

// The 24 words after word 68 of the 2.10 list: clients that read it as a 3.0 list get an
// ordinary record of the call and the answer of a 2.x module; the target is never called.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define OMBREL_UNSUPPORTED_(name, params)          \
  CK_RV unsupported_##name params {                \
    return frame(                                  \
        #name "()",                                \
        nothing,                                   \
        [] { return CKR_FUNCTION_NOT_SUPPORTED; }, \
        nothing);                                  \
  }
CK_FUNCTION_TABLE_3_0(OMBREL_UNSUPPORTED_)
#undef OMBREL_UNSUPPORTED_
#pragma GCC diagnostic pop

// The 3.0 list: the same 68 words as ftable, then the proxy's 24 functions of 3.0.
CK_FUNCTION_LIST_3_0 ftable3 = {
    {3, 0},
#define OMBREL_FTABLE3_WORD_(name, params) name,
    CK_FUNCTION_TABLE(OMBREL_FTABLE3_WORD_) CK_FUNCTION_TABLE_3_0(OMBREL_FTABLE3_WORD_)
#undef OMBREL_FTABLE3_WORD_
};
