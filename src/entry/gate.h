// Binding of the target library on first use.
#pragma once

#include "cryptoki.h"

extern void *hPKCS11Dll;
// Hidden: the library reaches them directly, not through its global offset table.
#define OMBREL_HIDDEN __attribute__((visibility("hidden")))
extern OMBREL_HIDDEN CK_FUNCTION_LIST_PTR dllfunc;
// How many words of the target's list may be called: 67 (a 2.0 list), 68, 92 (a 3.0 or 3.1
// list) or 104 (a 3.2 list), the 3.x ones only for a list that came through the target's
// C_GetInterface. Set before the binding is published.
extern OMBREL_HIDDEN int dllwords;

// The target's list that the word being called belongs to, with its word count: set by the
// words of an interface's list whose target list is not the bound one (interface.cpp), for the
// duration of the wrapper, and null on the default path, which calls dllfunc. Those words count
// themselves in through_calls while they run, so that a call finds the thread's own setting only
// while some thread is in such a word: the default path pays for one shared load.
struct CalledList {
  CK_FUNCTION_LIST_PTR list;
  int words;
};
extern OMBREL_HIDDEN __thread CalledList called;
extern OMBREL_HIDDEN int through_calls;
inline bool called_through() {
  return __builtin_expect(__atomic_load_n(&through_calls, __ATOMIC_RELAXED) != 0, 0) &&
         called.list != nullptr;
}
inline CK_FUNCTION_LIST_PTR target() { return called_through() ? called.list : dllfunc; }
inline int target_words() { return called_through() ? called.words : dllwords; }

// The library's load: registers the process's fork handler (once), then opens the log.
void gate_load();
// True when the call may go on; binds the target on the first call that gets this far.
bool checkInit();
