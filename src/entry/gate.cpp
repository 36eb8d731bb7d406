#include "entry/gate.h"

#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>

#include <atomic>

#include "core/config.h"
#include "core/log.h"
#include "entry/interface.h"
#include "text/fieldtext.h"
#include "text/names.h"

void *hPKCS11Dll = nullptr;
CK_FUNCTION_LIST_PTR dllfunc = nullptr;
int dllwords = 0;
__thread CalledList called = {nullptr, 0};
int through_calls = 0;

namespace {

std::atomic<int> dllloaded{0};
// Two first calls that race must bind the target once: binding runs under this lock, which
// no record half ever waits for.
pthread_mutex_t bindlock = PTHREAD_MUTEX_INITIALIZER;
pthread_once_t atfork_once = PTHREAD_ONCE_INIT;

// Set while this thread binds. A target that calls the proxy while it is being bound (from its
// constructors, its C_GetFunctionList or getlogbuf) would wait on the lock its own thread
// holds: such a call is refused instead.
thread_local bool binding = false;
std::atomic<bool> told_load_error{false};
// The setup mistakes said on standard error, each once a process: the log line stands for
// every refused call, the fix is told once.
std::atomic<bool> told_unset{false}, told_no_list{false}, told_self{false};

void tell_once(std::atomic<bool> &told, const char *before, const char *after) {
  if (!told.exchange(true)) fprintf(stderr, "OMBREL: %s%s%s\n", before, dllname_shown, after);
}

// The process's one fork handler. A fork must come neither in the middle of a binding (a child
// would inherit a held bind lock and hang on its first call) nor in the middle of a log write,
// and the child must not wait for a thread it does not have. So the forking thread takes, in
// this order, the bind lock and then the right to write (the order of binding itself, which
// writes its refusals with the bind lock held), and after the fork gives them back in the
// reverse order: the log's step first, then the bind lock. A target that forks while it is
// being bound holds the lock on the forking thread already.
thread_local bool fork_holds_bindlock = false;
void fork_prepare() {
  if (!binding) {
    pthread_mutex_lock(&bindlock);
    fork_holds_bindlock = true;
  }
  log_fork_prepare();
}
void release_bindlock() {
  if (!fork_holds_bindlock) return;
  fork_holds_bindlock = false;
  pthread_mutex_unlock(&bindlock);
}
void fork_parent() {
  log_fork_parent();
  release_bindlock();
}
void fork_child() {
  log_fork_child();
  release_bindlock();
}
void register_atfork() { pthread_atfork(fork_prepare, fork_parent, fork_child); }

const void *own_base() {
  Dl_info info;
  if (dladdr(reinterpret_cast<const void *>(&checkInit), &info) == 0) return nullptr;
  return info.dli_fbase;
}

bool in_proxy(const void *address) {
  Dl_info info;
  return address != nullptr && dladdr(address, &info) != 0 && info.dli_fbase == own_base();
}

// A target that is the proxy itself would send every call back into the proxy until the stack
// overflows.
bool points_back(const CK_FUNCTION_LIST *list, int count) {
  if (is_own_list(list)) return true;
  void (*const *words)() = reinterpret_cast<void (*const *)()>(&list->C_Initialize);
  for (int i = 0; i < count; ++i)
    if (in_proxy(reinterpret_cast<const void *>(words[i]))) return true;
  return false;
}

// Whether the process's global scope resolves the C_ names to the proxy: the application linked
// it, preloaded it or loaded it RTLD_GLOBAL. The main program's handle searches that scope alone;
// RTLD_DEFAULT would search the proxy's own dependencies too, and so always find the proxy.
bool globally_visible() {
  void *global = dlopen(nullptr, RTLD_NOW);
  if (global == nullptr) return false;
  const bool own = in_proxy(dlsym(global, "C_GetFunctionList"));
  dlclose(global);
  return own;
}

// A sanitizer runtime anywhere in the process, the host's or one the proxy was built with.
bool sanitizer_present() {
  static constexpr const char *kEntries[] = {"__asan_init",
                                             "__tsan_init",
                                             "__msan_init",
                                             "__hwasan_init",
                                             "__lsan_init",
                                             "__sanitizer_print_stack_trace"};
  for (const char *entry : kEntries)
    if (dlsym(RTLD_DEFAULT, entry) != nullptr) return true;
  return false;
}

// RTLD_DEEPBIND makes the target resolve its own C_ functions before the proxy's exports of the
// same names, which matters only where those exports are in the global scope. Elsewhere it
// would only hide the application's interposers (a replacement allocator) from the target.
// Sanitizer runtimes abort on the flag: there the target goes without it, and a target that
// would then call back into the proxy is refused by points_back().
int target_flags() {
  return globally_visible() && !sanitizer_present() ? RTLD_NOW | RTLD_DEEPBIND : RTLD_NOW;
}

bool refuse(const char *line) {
  LOG("%s", line);
  LOGFLUSH();
  return false;
}

// The name can be longer than a record buffer: the line goes in pieces.
bool refuse_naming(const char *before, const char *after) {
  LOG_TEXT(before);
  LOG_TEXT(dllname_shown);
  LOG_TEXT(after);
  LOGFLUSH();
  return false;
}

bool refuse_self() {
  tell_once(told_self,
            "the target \"",
            "\" is this proxy itself: give the real module's path as the first field of OMBREL");
  return refuse_naming("target \"", "\" is this logger itself!\n");
}

bool bind() {
  hPKCS11Dll = dlopen(dllname, target_flags());
  if (hPKCS11Dll == nullptr) {
    const char *why = dlerror();
    refuse_naming("dynamic loading of \"", "\" failed!\n");
    if (ombrel_unset && !told_unset.exchange(true))
      fprintf(stderr,
              "OMBREL: OMBREL is not set, so the target is \"%s\" and the log \"%s\" in the "
              "working directory; set it to TARGET,LOG[,MAXDATASIZE], for example "
              "OMBREL=/usr/lib/softhsm/libsofthsm2.so,/tmp/ombrel.log,16\n",
              kDefaultTarget,
              kDefaultLogName);
    // The log line stands for each refused call; the loader's reason is told once.
    if (!told_load_error.exchange(true)) {
      // The loader's reason names the path as given: escaped as the path is.
      char *why_shown = why != nullptr ? escaped_copy(why) : nullptr;
      fprintf(stderr,
              "OMBREL: cannot load the target \"%s\": %s\n",
              dllname_shown,
              why_shown != nullptr ? why_shown
              : why != nullptr     ? why
                                   : "unknown reason");
      free(why_shown);
    }
    return false;
  }
  CK_FUNCTION_LIST_PTR list = nullptr;
  int words = 0;
  const CK_C_GetInterface getinterface = target_getinterface(hPKCS11Dll);
  if (getinterface != nullptr) {
    if (in_proxy(reinterpret_cast<const void *>(getinterface))) return refuse_self();
    list = interface_list(getinterface, hPKCS11Dll, &words);
  }
  const bool through_interface = list != nullptr;
  if (!through_interface) {
    auto getfunctionlist =
        reinterpret_cast<CK_C_GetFunctionList>(dlsym(hPKCS11Dll, "C_GetFunctionList"));
    if (getfunctionlist == nullptr) {
      tell_once(told_no_list,
                "the target \"",
                "\" has no C_GetFunctionList, so it is no PKCS #11 module: give the module's "
                "path as the first field of OMBREL");
      return refuse("lookup of symbol \"C_GetFunctionList\" failed!\n");
    }
    if (in_proxy(reinterpret_cast<const void *>(getfunctionlist))) return refuse_self();
    if (getfunctionlist(&list) != CKR_OK || list == nullptr)
      return refuse("C_GetFunctionList() failed!\n");
  }
  dllfunc = list;
  // A 3.x list is used through its 2.x words, unless it came through C_GetInterface.
  if (list->version.major != 2 && list->version.major != 3) {
    LOG("wrong cryptoki version (DLL IS %s)!\n", versionstr(&list->version));
    LOGFLUSH();
    return false;
  }
  // A list of major 3 holds the 3.x words only when it came through C_GetInterface: the one
  // that C_GetFunctionList hands out keeps the 2.x layout, whatever its version says.
  dllwords = through_interface ? words : ck_list_words(list);
  if (points_back(list, dllwords)) return refuse_self();
  if (getinterface == nullptr) offer_own_interface(list);
  getlogbuf = reinterpret_cast<getlogbuf_fn>(dlsym(hPKCS11Dll, "getlogbuf"));
  if (getlogbuf != nullptr) getlogbuf(1);
  dllloaded.store(1, std::memory_order_release);
  return true;
}

// The gate's rare ways, kept out of its path so that a bound call pays for none of them.
__attribute__((noinline, cold)) bool refuse_without_log() {
  printf("OMBREL: internal error: _init() hasn't been called properly!\n");
  fflush(stdout);
  log_tell_failure();
  return false;
}

__attribute__((noinline)) bool bind_once() {
  if (binding) return false;
  pthread_once(&atfork_once, register_atfork);
  // The target's constructors and C_GetFunctionList run with the bind lock held: a thread
  // cancelled in there would leave it held, and every other thread's first call waiting.
  int cancel;
  pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &cancel);
  pthread_mutex_lock(&bindlock);
  binding = true;
  const bool ok = dllloaded.load(std::memory_order_relaxed) != 0 || bind();
  binding = false;
  pthread_mutex_unlock(&bindlock);
  pthread_setcancelstate(cancel, nullptr);
  return ok;
}

}  // namespace

void gate_load() {
  pthread_once(&atfork_once, register_atfork);
  log_load();
}

bool checkInit() {
  if (!log_ready()) return refuse_without_log();
  if (dllloaded.load(std::memory_order_acquire) != 0) return true;
  return bind_once();
}
