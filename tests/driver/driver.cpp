#include "driver/driver.h"

#include <ctype.h>
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <ftw.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <tuple>

#include "mock/mock.h"
#include "read/reader.h"
#include "support/folder.h"

#ifndef OMBREL_LIB
#error "OMBREL_LIB names the library under test"
#endif

alignas(16) unsigned char probe_area[kProbeArgs][4096];

namespace {

template <typename F>
struct Prober;
template <typename... A>
struct Prober<CK_RV (*)(A...)> {
  template <size_t... I>
  static CK_RV go(void *fn, bool poison, uintptr_t sent[], int *nargs, std::index_sequence<I...>) {
    if (!poison) memset(probe_area, 0, sizeof probe_area);
    const std::tuple<A...> args{probe_value<A>(static_cast<int>(I), poison)...};
    ((sent[I] = raw(std::get<I>(args))), ...);
    *nargs = static_cast<int>(sizeof...(A));
    return reinterpret_cast<CK_RV (*)(A...)>(fn)(std::get<I>(args)...);
  }
  static CK_RV call(void *fn, bool poison, uintptr_t sent[], int *nargs) {
    return go(fn, poison, sent, nargs, std::index_sequence_for<A...>{});
  }
  template <size_t... I>
  static CK_RV pass(void *fn, const uintptr_t *args, std::index_sequence<I...>) {
    return reinterpret_cast<CK_RV (*)(A...)>(fn)(from_raw<A>(args[I])...);
  }
  static CK_RV with(void *fn, const uintptr_t *args) {
    return pass(fn, args, std::index_sequence_for<A...>{});
  }
  static constexpr int kArgs = static_cast<int>(sizeof...(A));
};

std::string make_dir() {
  const char *tmp = getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/ombrel-run-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    perror("mkdtemp");
    abort();
  }
  return pattern;
}

int remove_entry(const char *path, const struct stat *, int, struct FTW *) {
  remove(path);
  return 0;
}

void remove_tree(const std::string &dir) {
  nftw(dir.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

void prepare_dir(const Env &env, const std::string &dir) {
  for (const auto &f : env.files) {
    std::ofstream out(dir + "/" + f.first, std::ios::binary);
    out << f.second;
  }
  if (env.prepare) env.prepare(dir);
}

// In the child, before anything of the library runs.
void enter(const Env &env, const std::string &dir, int outfd, int errfd) {
  dup2(outfd, STDOUT_FILENO);
  close(outfd);
  dup2(errfd, STDERR_FILENO);
  close(errfd);
  if (chdir(dir.c_str()) != 0) _exit(92);
  umask(env.umask);
  const std::pair<const char *, const Setting *> settings[] = {
      {"OMBREL", &env.ombrel}, {"OMBRELFORMAT", &env.format}, {"OMBRELOPTIONS", &env.options}};
  for (const auto &s : settings) {
    if (s.second->set)
      setenv(s.first, s.second->value.c_str(), 1);
    else
      unsetenv(s.first);
  }
  for (const auto &v : env.vars) setenv(v.first.c_str(), v.second.c_str(), 1);
  // A body that hangs (a wrapper that calls itself, a blocked target) ends the child.
  alarm(120);
}

std::string read_file(const std::string &path, bool *exists) {
  std::ifstream in(path, std::ios::binary);
  *exists = static_cast<bool>(in);
  std::stringstream ss;
  if (*exists) ss << in.rdbuf();
  return ss.str();
}

// Reads both pipes to their end together, so that a child that fills one is never stopped.
void drain(int outfd, int errfd, std::string *out, std::string *err) {
  pollfd fds[2] = {{outfd, POLLIN, 0}, {errfd, POLLIN, 0}};
  std::string *into[2] = {out, err};
  int open_fds = 2;
  char buf[4096];
  while (open_fds > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_fds;
        continue;
      }
      into[i]->append(buf, static_cast<size_t>(n));
    }
  }
}

Outcome finish(pid_t pid, int outfd, int errfd, const Env &env, const std::string &dir) {
  Outcome run;
  drain(outfd, errfd, &run.out, &run.err);
  // Still shown where the test's own output goes, as when the child wrote there itself.
  if (!run.err.empty()) fwrite(run.err.data(), 1, run.err.size(), stderr);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  const std::string path = env.log.compare(0, 1, "/") == 0 ? env.log : dir + "/" + env.log;
  run.log = read_file(path, &run.logged);
  struct stat st;
  if (run.logged && stat(path.c_str(), &st) == 0) run.log_mode = st.st_mode & 07777;
  run.files = folder_names(dir);
  remove_tree(dir);
  return run;
}

template <typename Child>
Outcome spawn(const Env &env, Child child) {
  const std::string dir = make_dir();
  prepare_dir(env, dir);
  int fds[2], errs[2];
  if (pipe(fds) != 0 || pipe(errs) != 0) abort();
  fflush(nullptr);  // nothing buffered in the parent is written twice
  const pid_t pid = fork();
  if (pid < 0) abort();
  if (pid == 0) {
    close(fds[0]);
    close(errs[0]);
    enter(env, dir, fds[1], errs[1]);
    child();
    _exit(93);
  }
  close(fds[1]);
  close(errs[1]);
  return finish(pid, fds[0], errs[0], env, dir);
}

bool is_ctime(const std::string &s) {
  // "Www Mmm dd hh:mm:ss yyyy": the day is blank-padded, everything else fixed.
  static const char kShape[] = "Aaa Aaa _9 99:99:99 9999";
  if (s.size() != sizeof kShape - 1) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    switch (kShape[i]) {
      case 'A':
        if (c < 'A' || c > 'Z') return false;
        break;
      case 'a':
        if (c < 'a' || c > 'z') return false;
        break;
      case '9':
        if (c < '0' || c > '9') return false;
        break;
      case '_':
        if (c != ' ' && (c < '0' || c > '9')) return false;
        break;
      default:
        if (c != kShape[i]) return false;
    }
  }
  return true;
}

const char *const kStampTitles[2] = {"LOG STARTED AT ", "LOG FINISHED AT "};

}  // namespace

Outcome run_fresh(const Env &env, const std::function<int(Proxy &)> &body) {
  return spawn(env, [&] {
    void *h = dlopen(env.library.c_str(), RTLD_NOW);
    if (h == nullptr) {
      fprintf(stderr, "%s\n", dlerror());
      _exit(90);
    }
    Proxy p{};
    p.handle = h;
#define DRIVER_RESOLVE_(name, params)                         \
  p.name = reinterpret_cast<CK_##name>(dlsym(h, #name));      \
  if (p.name == nullptr) {                                    \
    fprintf(stderr, "the proxy does not export %s\n", #name); \
    _exit(91);                                                \
  }
    CK_FUNCTION_TABLE(DRIVER_RESOLVE_)
#undef DRIVER_RESOLVE_
    p.C_GetInterfaceList = reinterpret_cast<CK_C_GetInterfaceList>(dlsym(h, "C_GetInterfaceList"));
    p.C_GetInterface = reinterpret_cast<CK_C_GetInterface>(dlsym(h, "C_GetInterface"));
    const int rc = body(p);
    fflush(stdout);
    dlclose(h);
    // A library still loaded (a target that opened it once more) writes its footer at a normal
    // exit. Otherwise the child leaves at once, unless the case wants the at-exit checks of a
    // sanitizer build.
    if (env.exit_normally || dlopen(env.library.c_str(), RTLD_NOW | RTLD_NOLOAD) != nullptr)
      exit(rc);
    _exit(rc);
  });
}

Outcome run_program(const std::vector<std::string> &argv, const Env &env) {
  return spawn(env, [&] {
    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    perror(args[0]);
    _exit(127);
  });
}

std::string call_log(const MockControl *m) {
  std::string out = "log";
  for (size_t i = 0; i < m->nlog && i < kMockLogMax; ++i) out += " " + std::to_string(m->log[i]);
  return out + "\n";
}

std::string normalize(const std::string &log) {
  std::string out;
  size_t pos = 0;
  while (pos < log.size()) {
    size_t end = log.find('\n', pos);
    end = end == std::string::npos ? log.size() : end + 1;
    std::string line = log.substr(pos, end - pos);
    for (const char *title : kStampTitles) {
      const size_t n = strlen(title);
      if (line.compare(0, n, title) == 0 && line.back() == '\n' &&
          is_ctime(line.substr(n, line.size() - n - 1)))
        line = std::string(title) + "<date>\n";
    }
    out += line;
    pos = end;
  }
  return out;
}

std::string name_pointer(const std::string &text, const void *p, const std::string &name) {
  const std::string token = ptr(p);
  const size_t n = token.size();
  std::string out;
  size_t pos = 0;
  for (size_t at; (at = text.find(token, pos)) != std::string::npos; pos = at + n) {
    const bool whole =
        (at == 0 || !isalnum(static_cast<unsigned char>(text[at - 1]))) &&
        (at + n == text.size() || !isxdigit(static_cast<unsigned char>(text[at + n])));
    out += text.substr(pos, at - pos);
    out += whole ? name : token;
  }
  return out + text.substr(pos);
}

std::pair<long long, long long> stamps(const std::string &log) {
  long long found[2] = {-1, -1};
  for (int i = 0; i < 2; ++i) {
    const size_t at = log.find(kStampTitles[i]);
    if (at == std::string::npos) continue;
    const std::string date = log.substr(at + strlen(kStampTitles[i]), 24);
    if (!is_ctime(date)) continue;
    struct tm tm = {};
    if (strptime(date.c_str(), "%a %b %e %H:%M:%S %Y", &tm) == nullptr) continue;
    tm.tm_isdst = -1;
    found[i] = static_cast<long long>(mktime(&tm));
  }
  return {found[0], found[1]};
}

std::vector<std::string> split_records(const std::string &log) {
  // Each part ends before the empty line and separator that begin the next.
  const size_t separator = 1 + strlen(kRule);
  std::vector<std::string> parts;
  size_t from = 0;
  auto cut = [&](size_t at) {
    parts.push_back(log.substr(from, at >= from + separator ? at - separator - from : 0));
    from = at;
  };
  logread::Reader reader("log", std::string_view(log));
  for (logread::Event e;
       (e = reader.next()) != logread::Event::end && e != logread::Event::error;) {
    if (e == logread::Event::first) cut(static_cast<size_t>(reader.record().offset));
    if (e == logread::Event::footer) cut(static_cast<size_t>(reader.footer_offset()));
  }
  // A log that is not well formed keeps its rest in the last part, for the compare to show.
  parts.push_back(log.substr(from));
  return parts;
}

const WordCall kWords[CK_FUNCTION_COUNT] = {
#define DRIVER_WORD_(name, params) \
  {#name,                          \
   MOCK_##name,                    \
   Prober<CK_##name>::kArgs,       \
   &Prober<CK_##name>::call,       \
   &Prober<CK_##name>::with,       \
   [](const CK_FUNCTION_LIST *l) { return reinterpret_cast<void *>(l->name); }},
    CK_FUNCTION_TABLE(DRIVER_WORD_)
#undef DRIVER_WORD_
};

const WordCall kWords3[CK_FUNCTION_COUNT_3_0 - CK_FUNCTION_COUNT] = {
#define DRIVER_WORD3_(name, params)                                                            \
  {#name,                                                                                      \
   MOCK_##name,                                                                                \
   Prober<CK_##name>::kArgs,                                                                   \
   &Prober<CK_##name>::call,                                                                   \
   &Prober<CK_##name>::with,                                                                   \
   [](const CK_FUNCTION_LIST *l) {                                                             \
     return reinterpret_cast<void *>(reinterpret_cast<const CK_FUNCTION_LIST_3_0 *>(l)->name); \
   }},
    CK_FUNCTION_TABLE_3_0(DRIVER_WORD3_)
#undef DRIVER_WORD3_
};

const WordCall kWords32[CK_FUNCTION_COUNT_3_2 - CK_FUNCTION_COUNT_3_0] = {
#define DRIVER_WORD32_(name, params)                                                           \
  {#name,                                                                                      \
   MOCK_##name,                                                                                \
   Prober<CK_##name>::kArgs,                                                                   \
   &Prober<CK_##name>::call,                                                                   \
   &Prober<CK_##name>::with,                                                                   \
   [](const CK_FUNCTION_LIST *l) {                                                             \
     return reinterpret_cast<void *>(reinterpret_cast<const CK_FUNCTION_LIST_3_2 *>(l)->name); \
   }},
    CK_FUNCTION_TABLE_3_2(DRIVER_WORD32_)
#undef DRIVER_WORD32_
};
