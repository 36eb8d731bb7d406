// Runs a test body in a fresh process that loads libombrel.so the way applications do, and
// hands back what the process left: its exit status, its standard output and the whole log.
//
//     Env env;
//     env.ombrel = OMBREL_MOCK;                        // OMBREL; unset when not given
//     Outcome r = run_fresh(env, [](Proxy &p) {
//       MockControl *m = mock_open(OMBREL_MOCK);       // the instance the proxy will bind
//       printf("rv=0x%lx\n", p.C_Initialize(nullptr));
//       return 0;                                      // the child's exit status
//     });
//     EXPECT_EQ(normalize(r.log), header(OMBREL_MOCK) + ... + kFooter);
//
// The child runs in a new empty working directory (removed afterwards), dlopens libombrel.so,
// resolves the exports into the Proxy, runs the body, dlcloses the library (which writes the
// footer) and exits. The body may use printf; gtest assertions inside it are lost with the child.
// Fork keeps the address space, so pointers known before the run print the same in the log.
#pragma once

#include <stdint.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "cryptoki.h"
#include "cryptoki3.h"
#include "cryptoki32.h"
#include "support/log_text.h"

struct MockControl;

// A variable's value, or unset (the default, and what a null pointer gives).
struct Setting {
  bool set = false;
  std::string value;
  Setting() = default;
  // Implicit, so that env.ombrel = "..." reads like the variable it stands for.
  Setting(const char *v) : set(v != nullptr), value(v != nullptr ? v : "") {}
  Setting(std::string v) : set(true), value(std::move(v)) {}
};

struct Env {
  std::string library = OMBREL_LIB;  // the proxy's file: OMBREL_LIB or OMBREL3_LIB
  Setting ombrel;                    // OMBREL
  Setting format;                    // OMBRELFORMAT
  Setting options;                   // OMBRELOPTIONS
  std::string log = "ombrel.txt";    // the log read back, relative to the working directory
  std::vector<std::pair<std::string, std::string>> vars;   // more variables to set
  std::vector<std::pair<std::string, std::string>> files;  // written into the directory first
  std::function<void(const std::string &dir)> prepare;     // runs in the parent before the child
  mode_t umask = 022;
  bool exit_normally = false;  // end with exit() rather than _exit(), so LeakSanitizer runs
};

struct Outcome {
  int status = -1;                 // exit status, or 128 + the signal that ended the child
  std::string out;                 // standard output
  std::string err;                 // standard error (also passed on to the test's own)
  bool logged = false;             // the log file exists
  std::string log;                 // its whole text
  mode_t log_mode = 0;             // its permission bits
  std::vector<std::string> files;  // names in the working directory afterwards, sorted
};

// The library's exports as the child resolved them with dlsym; the two interface functions
// are null unless the library exports them.
struct Proxy : CK_FUNCTION_LIST {
  void *handle;  // libombrel.so
  CK_C_GetInterfaceList C_GetInterfaceList;
  CK_C_GetInterface C_GetInterface;
};

Outcome run_fresh(const Env &env, const std::function<int(Proxy &)> &body);
// Executes argv (argv[0] a path) in the same kind of directory and environment.
Outcome run_program(const std::vector<std::string> &argv, const Env &env);

// "log" and the words the mock recorded, in order: what the target was called with.
std::string call_log(const MockControl *m);

// The log with the ctime dates of its "LOG STARTED AT " and "LOG FINISHED AT " lines replaced
// by "<date>"; a line whose date is not a ctime text is left alone, so the compare shows it.
std::string normalize(const std::string &log);
// Replaces every "0x..." token that is exactly p's value by name.
std::string name_pointer(const std::string &text, const void *p, const std::string &name);
// The dates of the two stamp lines as time_t, or -1 when missing or malformed.
std::pair<long long, long long> stamps(const std::string &log);
// The log cut at its separators: [0] the header, then each record from its header line, and
// last the footer's "LOG FINISHED AT" line.
std::vector<std::string> split_records(const std::string &log);

// Probe arguments for calling any of the functions, the 3.0 ones included. An integer parameter
// at position i gets 3 + i, a pointer the i-th of ten zeroed 4 KiB areas, so swapped or dropped
// arguments show.
// With poison set, pointers are small invalid addresses instead: reading one crashes.
constexpr int kProbeArgs = 10;
alignas(16) extern unsigned char probe_area[kProbeArgs][4096];
template <typename T>
T probe_value(int i, bool poison) {
  if constexpr (std::is_pointer_v<T>) {
    const uintptr_t v =
        poison ? static_cast<uintptr_t>(0x10 + i) : reinterpret_cast<uintptr_t>(probe_area[i]);
    return reinterpret_cast<T>(v);
  } else {
    return static_cast<T>(3 + i);
  }
}

// One row per word, 1 to CK_FUNCTION_COUNT: the name, its number of parameters, a call of any
// pointer of the word's type with the probe arguments (their raw values go to sent[], room for
// kProbeArgs; the count is returned through nargs), a call with the given raw arguments (nargs
// of them), and the word read out of a list. kWords3 holds the 3.0 words after them, kWords32
// the 3.2 words after those; their in_list reads a list of the 3.0 or 3.2 layout.
struct WordCall {
  const char *name;
  int word;
  int nargs;
  CK_RV (*probe)(void *fn, bool poison, uintptr_t sent[], int *nargs);
  CK_RV (*with)(void *fn, const uintptr_t *args);
  void *(*in_list)(const CK_FUNCTION_LIST *list);
};
extern const WordCall kWords[CK_FUNCTION_COUNT];
extern const WordCall kWords3[CK_FUNCTION_COUNT_3_0 - CK_FUNCTION_COUNT];
extern const WordCall kWords32[CK_FUNCTION_COUNT_3_2 - CK_FUNCTION_COUNT_3_0];
