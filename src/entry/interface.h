// The interfaces the proxy hands out, mirroring the target's, the lists they point to, and the
// words after word 68.
#pragma once

#include "cryptoki32.h"
#include "entry/frame.h"
#include "entry/gate.h"

// The proxy's list of C_GetFunctionList: 2.10, the 2.x layout followed by the 36 words of the
// 3.0 and 3.2 layouts, which answer CKR_FUNCTION_NOT_SUPPORTED.
extern CK_FUNCTION_LIST_3_2 ftable;
// Whether a list is one of the proxy's: ftable or the list of one of its interfaces.
bool is_own_list(const CK_FUNCTION_LIST *list);

// Whether this library file is the 3.0 front (libombrel3.so, which exports C_GetInterface) or
// the 2.x front, which never asks the target for an interface.
bool offers_interfaces();

// The target's own C_GetInterface, or null: always null in the 2.x front, and a symbol that the
// loader finds in one of the target's dependencies is not the target's.
CK_C_GetInterface target_getinterface(void *target);
// Binding through the target's interfaces: the list of its "PKCS 11" 3.2 interface, or else of
// its default one, with the number of its words that may be called; null when it offers none.
// The target's interfaces are mirrored: each standard one of a version whose layout the proxy
// knows gets a list of the proxy's of that version.
CK_FUNCTION_LIST_PTR interface_list(CK_C_GetInterface getinterface, void *target, int *words);
// For a target without C_GetInterface: the one interface it is taken to offer, "PKCS 11" at
// the version of its list.
void offer_own_interface(const CK_FUNCTION_LIST *list);

// The target's word after word 68, or CKR_FUNCTION_NOT_SUPPORTED when the target's list does
// not reach it, as a module of that list's version answers.
template <typename List, typename... P, typename... A>
CK_RV call_beyond(CK_RV (*List::*word)(P...), int needs, A... args) {
  if (target_words() < needs) return CKR_FUNCTION_NOT_SUPPORTED;
  return callable(reinterpret_cast<const List *>(target())->*word)(args...);
}
template <typename... P, typename... A>
CK_RV call3(CK_RV (*CK_FUNCTION_LIST_3_0::*word)(P...), A... args) {
  return call_beyond(word, CK_FUNCTION_COUNT_3_0, args...);
}
template <typename... P, typename... A>
CK_RV call32(CK_RV (*CK_FUNCTION_LIST_3_2::*word)(P...), A... args) {
  return call_beyond(word, CK_FUNCTION_COUNT_3_2, args...);
}

// The words after 68 of the 2.10 list: each writes its record and answers
// CKR_FUNCTION_NOT_SUPPORTED without calling the target.
#define OMBREL_DECLARE_UNSUPPORTED_(name, params) CK_RV unsupported_##name params;
CK_FUNCTION_TABLE_3_0(OMBREL_DECLARE_UNSUPPORTED_)
CK_FUNCTION_TABLE_3_2(OMBREL_DECLARE_UNSUPPORTED_)
#undef OMBREL_DECLARE_UNSUPPORTED_
