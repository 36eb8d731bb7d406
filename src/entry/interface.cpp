// Interfaces: the target's, through which the 3.0 front binds, and the proxy's own, with the
// lists they point to.
#include "entry/interface.h"

#include <dlfcn.h>
#include <link.h>
#include <string.h>

#include <array>
#include <utility>

#include "entry/frame.h"
#include "entry/lines.h"
#include "render/flags.h"
#include "text/names.h"

// The 2.x front. libombrel3.so links a definition that says otherwise.
__attribute__((weak)) bool offers_interfaces() { return false; }

namespace {

CK_UTF8CHAR kInterfaceName[] = "PKCS 11";

// Every function of the proxy, in the order of the 3.2 list: the words of its interfaces' lists.
const CK_FUNCTION_LIST_3_2 kOwnWords = {
    {3, 2},
#define OMBREL_OWN_WORD_(name, params) name,
    CK_FUNCTION_TABLE(OMBREL_OWN_WORD_) CK_FUNCTION_TABLE_3_0(OMBREL_OWN_WORD_)
        CK_FUNCTION_TABLE_3_2(OMBREL_OWN_WORD_)
#undef OMBREL_OWN_WORD_
};

// The proxy's interfaces, one for each standard interface of the target: the target's name and
// flags, and a list of the proxy's that carries the target's version. They are made while the
// target is bound, before the binding is published, and never change after; the target's own
// records are never written.
struct Mirror {
  CK_INTERFACE offer;
  CK_FUNCTION_LIST_3_2 list;
  // The target's list of the interface, which the words of the proxy's list call.
  CalledList target;
};
constexpr int kMirrors = 8;
Mirror mirrors[kMirrors];
int nmirrors = 0;

// The words of mirrors[K].list where the target's list of that interface is not the bound one:
// each runs the proxy's word with that list as the one called, and gives back the one that was
// called before (a target may call the proxy again from within a word).
template <int K, auto word>
struct Through;
template <int K, typename... A, CK_RV (*word)(A...)>
struct Through<K, word> {
  static CK_RV call(A... a) {
    const CalledList outer = called;
    called = mirrors[K].target;
    __atomic_fetch_add(&through_calls, 1, __ATOMIC_RELAXED);
    const CK_RV rv = word(a...);
    __atomic_fetch_sub(&through_calls, 1, __ATOMIC_RELAXED);
    called = outer;
    return rv;
  }
};
template <int K>
constexpr CK_FUNCTION_LIST_3_2 kThroughWords = {
    {3, 2},
#define OMBREL_THROUGH_WORD_(name, params) Through<K, name>::call,
    CK_FUNCTION_TABLE(OMBREL_THROUGH_WORD_) CK_FUNCTION_TABLE_3_0(OMBREL_THROUGH_WORD_)
        CK_FUNCTION_TABLE_3_2(OMBREL_THROUGH_WORD_)
#undef OMBREL_THROUGH_WORD_
};
template <size_t... K>
constexpr std::array<const CK_FUNCTION_LIST_3_2 *, kMirrors> through_lists(
    std::index_sequence<K...>) {
  return {&kThroughWords<K>...};
}
constexpr auto kThrough = through_lists(std::make_index_sequence<kMirrors>());
// The target's interface functions, which answer every interface call; both null for a target
// without C_GetInterface, whose one interface the proxy describes itself.
CK_C_GetInterface target_get = nullptr;
CK_C_GetInterfaceList target_list = nullptr;

const CK_VERSION *version_of(const CK_INTERFACE *i) {
  return static_cast<const CK_VERSION *>(i->pFunctionList);
}

bool same_version(const CK_VERSION *a, const CK_VERSION *b) {
  return a->major == b->major && a->minor == b->minor;
}

// The words of the layout of a version: those of 2.x, of 3.0 (3.1 added no function) and of
// 3.2. A later version may have words after these, which a list of the proxy's could not
// answer: its interface goes to the application as the target gave it.
int layout_words(const CK_VERSION &v) {
  if (v.major == 2) return CK_FUNCTION_COUNT;
  if (v.major == 3 && v.minor < 2) return CK_FUNCTION_COUNT_3_0;
  if (v.major == 3 && v.minor == 2) return CK_FUNCTION_COUNT_3_2;
  return 0;
}

// The standard interface, by its name (the target's text, read up to its NUL).
bool is_standard(const CK_INTERFACE *i) {
  return i->pInterfaceName != nullptr && i->pFunctionList != nullptr &&
         strncmp(reinterpret_cast<const char *>(i->pInterfaceName),
                 reinterpret_cast<const char *>(kInterfaceName),
                 sizeof kInterfaceName) == 0;
}

void (**words_of(CK_FUNCTION_LIST_3_2 *list))() {
  return reinterpret_cast<void (**)()>(&list->C_Initialize);
}

// A standard interface of the target, whose list is target: a list of the proxy's of its
// version that calls that list, straight where it is the bound one (bound).
void add_mirror(const CK_INTERFACE &i, const CK_FUNCTION_LIST *bound) {
  const CK_VERSION &version = *version_of(&i);
  const int words = layout_words(version);
  if (words == 0 || nmirrors == kMirrors) return;
  for (int k = 0; k < nmirrors; ++k)
    if (same_version(&mirrors[k].list.version, &version) && mirrors[k].offer.flags == i.flags)
      return;
  const int k = nmirrors++;
  Mirror &m = mirrors[k];
  const auto target = static_cast<CK_FUNCTION_LIST_PTR>(i.pFunctionList);
  // A 2.0 list ends before word 68.
  m.target = {target, version.major == 2 ? ck_list_words(target) : words};
  // The words of the version's layout, then those of ftable that answer as a module of that
  // version would, for clients that read further.
  m.list = target == bound ? kOwnWords : *kThrough[static_cast<size_t>(k)];
  m.list.version = version;
  memcpy(words_of(&m.list) + words,
         words_of(&ftable) + words,
         static_cast<size_t>(CK_FUNCTION_COUNT_3_2 - words) * sizeof(void (*)()));
  m.offer = {i.pInterfaceName, &m.list, i.flags};
}

// The proxy's interface in place of a target's standard one of the same version, and flags too
// when they must match; null for an interface that passes as the target gave it.
const Mirror *mirror_of(const CK_INTERFACE *i, bool same_flags) {
  if (!is_standard(i)) return nullptr;
  for (int k = 0; k < nmirrors; ++k)
    if (same_version(&mirrors[k].list.version, version_of(i)) &&
        (!same_flags || mirrors[k].offer.flags == i->flags))
      return &mirrors[k];
  return nullptr;
}

// A symbol of the target itself: dlsym searches the target's dependencies too (p11-kit exports
// a C_GetInterface of its own).
void *own_symbol(void *target, const char *name) {
  void *symbol = dlsym(target, name);
  if (symbol == nullptr) return nullptr;
  struct link_map *own = nullptr, *found = nullptr;
  Dl_info info;
  if (dlinfo(target, RTLD_DI_LINKMAP, &own) != 0 ||
      dladdr1(symbol, &info, reinterpret_cast<void **>(&found), RTLD_DL_LINKMAP) == 0 ||
      found != own)
    return nullptr;
  return symbol;
}

// The fields of an interface as the application received it. An interface whose list is the
// target's (a vendor's, or a version whose layout the proxy does not know) says so: the calls
// made through it are not logged.
void LOG_INTERFACE_FIELDS(const CK_INTERFACE *i) {
  LOG_TEXT_TO_NUL("pInterfaceName = ", i->pInterfaceName);
  LOG("pFunctionList = 0x%llx\n", hx(i->pFunctionList));
  if (i->pFunctionList != nullptr) LOG("version = %s\n", versionstr(version_of(i)));
  LOG_FLAGS(i->flags, FlagWord::kInterface);
  if (i->pFunctionList != nullptr &&
      !is_own_list(static_cast<const CK_FUNCTION_LIST *>(i->pFunctionList)))
    LOG_TEXT("UNTRACED: the target's own list, calls through it are not logged\n");
}

// The interface list of a target without C_GetInterface: its one interface.
CK_RV own_interface_list(CK_INTERFACE_PTR pInterfacesList, CK_ULONG_PTR pulCount) {
  if (pulCount == nullptr) return CKR_ARGUMENTS_BAD;
  const CK_ULONG offered = static_cast<CK_ULONG>(nmirrors);
  if (pInterfacesList == nullptr) {
    *pulCount = offered;
    return CKR_OK;
  }
  const CK_ULONG room = *pulCount;
  *pulCount = offered;
  if (room < offered) return CKR_BUFFER_TOO_SMALL;
  for (int k = 0; k < nmirrors; ++k) pInterfacesList[k] = mirrors[k].offer;
  return CKR_OK;
}

CK_RV own_interface(CK_UTF8CHAR_PTR pInterfaceName,
                    CK_VERSION_PTR pVersion,
                    CK_INTERFACE_PTR_PTR ppInterface,
                    CK_FLAGS flags) {
  if (ppInterface == nullptr) return CKR_ARGUMENTS_BAD;
  for (int k = 0; k < nmirrors; ++k) {
    const CK_INTERFACE *offer = &mirrors[k].offer;
    if (pInterfaceName != nullptr && strncmp(reinterpret_cast<const char *>(pInterfaceName),
                                             reinterpret_cast<const char *>(kInterfaceName),
                                             sizeof kInterfaceName) != 0)
      continue;
    if (pVersion != nullptr && !same_version(pVersion, version_of(offer))) continue;
    if ((offer->flags & flags) != flags) continue;
    *ppInterface = const_cast<CK_INTERFACE_PTR>(offer);
    return CKR_OK;
  }
  return CKR_ARGUMENTS_BAD;
}

// The target's answers, with the proxy's interfaces in place of the standard ones. Only the
// entries the application had room for are looked at.
CK_RV mirrored_list(CK_INTERFACE_PTR pInterfacesList, CK_ULONG_PTR pulCount, CK_ULONG room) {
  const CK_RV rv = target_list(pInterfacesList, pulCount);
  if (rv == CKR_OK && pInterfacesList != nullptr && pulCount != nullptr)
    for (CK_ULONG i = 0; i < *pulCount && i < room; ++i)
      if (const Mirror *m = mirror_of(&pInterfacesList[i], false))
        pInterfacesList[i].pFunctionList = const_cast<CK_FUNCTION_LIST_3_2 *>(&m->list);
  return rv;
}

CK_RV mirrored_interface(CK_UTF8CHAR_PTR pInterfaceName,
                         CK_VERSION_PTR pVersion,
                         CK_INTERFACE_PTR_PTR ppInterface,
                         CK_FLAGS flags) {
  const CK_RV rv = target_get(pInterfaceName, pVersion, ppInterface, flags);
  if (rv == CKR_OK && ppInterface != nullptr && *ppInterface != nullptr)
    if (const Mirror *m = mirror_of(*ppInterface, true))
      *ppInterface = const_cast<CK_INTERFACE_PTR>(&m->offer);
  return rv;
}

bool usable(const CK_INTERFACE *i) { return i != nullptr && i->pFunctionList != nullptr; }

}  // namespace

bool is_own_list(const CK_FUNCTION_LIST *list) {
  if (list == reinterpret_cast<const CK_FUNCTION_LIST *>(&ftable)) return true;
  for (const Mirror &m : mirrors)
    if (list == reinterpret_cast<const CK_FUNCTION_LIST *>(&m.list)) return true;
  return false;
}

CK_C_GetInterface target_getinterface(void *target) {
  if (!offers_interfaces()) return nullptr;
  return reinterpret_cast<CK_C_GetInterface>(own_symbol(target, "C_GetInterface"));
}

CK_FUNCTION_LIST_PTR interface_list(CK_C_GetInterface getinterface, void *target, int *words) {
  nmirrors = 0;
  target_get = getinterface;
  target_list = reinterpret_cast<CK_C_GetInterfaceList>(own_symbol(target, "C_GetInterfaceList"));
  CK_INTERFACE found[2 * kMirrors];
  CK_ULONG count = 0;
  if (target_list != nullptr) {
    count = 2 * kMirrors;
    if (target_list(found, &count) != CKR_OK) count = 0;
  }
  CK_UTF8CHAR name[] = "PKCS 11";  // the parameter is not const: the target gets a copy
  CK_VERSION newest = {3, 2};
  CK_INTERFACE_PTR got = nullptr;
  if (getinterface(name, &newest, &got, 0) != CKR_OK || !usable(got)) {
    got = nullptr;
    if (getinterface(name, nullptr, &got, 0) != CKR_OK || !usable(got)) return nullptr;
  }
  const CK_FUNCTION_LIST_PTR list = static_cast<CK_FUNCTION_LIST_PTR>(got->pFunctionList);
  for (CK_ULONG i = 0; i < count && i < 2 * kMirrors; ++i)
    if (is_standard(&found[i])) add_mirror(found[i], list);
  if (is_standard(got)) add_mirror(*got, list);
  if (list->version.major != 3)
    *words = ck_list_words(list);
  else
    *words = list->version.minor < 2 ? int{CK_FUNCTION_COUNT_3_0} : int{CK_FUNCTION_COUNT_3_2};
  return list;
}

void offer_own_interface(const CK_FUNCTION_LIST *list) {
  nmirrors = 0;
  target_get = nullptr;
  target_list = nullptr;
  const CK_INTERFACE own = {kInterfaceName, const_cast<CK_FUNCTION_LIST *>(list), 0};
  add_mirror(own, list);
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
      [&] {
        if (target_list != nullptr) return mirrored_list(pInterfacesList, pulCount, room);
        // A target with C_GetInterface alone has no list to give.
        if (target_get != nullptr) return CKR_FUNCTION_NOT_SUPPORTED;
        return own_interface_list(pInterfacesList, pulCount);
      },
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
        LOG_TEXT_TO_NUL("*pInterfaceName = ", pInterfaceName);
        LOG("pVersion = 0x%llx\n", hx(pVersion));
        if (pVersion != nullptr)
          LOG("*pVersion = %s\n", versionstr(pVersion));
        else
          LOG("*pVersion = NULL\n");
        LOG("ppInterface = 0x%llx\n", hx(ppInterface));
        LOG_FLAGS(flags, FlagWord::kInterface);
      },
      [&] {
        if (target_get != nullptr)
          return mirrored_interface(pInterfaceName, pVersion, ppInterface, flags);
        return own_interface(pInterfaceName, pVersion, ppInterface, flags);
      },
      [&] {
        if (ppInterface == nullptr) {  // a target's CKR_OK without a place to store
          LOG("*ppInterface = NULL\n");
          return;
        }
        LOG("*ppInterface = 0x%llx\n", hx(*ppInterface));
        if (const CK_INTERFACE *i = record_at("CK_INTERFACE:\n", *ppInterface))
          LOG_INTERFACE_FIELDS(i);
      });
}

// The 36 words after word 68 of the 2.10 list: clients that read it as a 3.0 list get an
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
CK_FUNCTION_TABLE_3_2(OMBREL_UNSUPPORTED_)
#undef OMBREL_UNSUPPORTED_
#pragma GCC diagnostic pop
