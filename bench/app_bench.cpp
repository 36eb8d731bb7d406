// Application-like benchmark: the same loops against a SoftHSM2 token directly and through the
// proxy, in alternating batches within one process, so that both see the same machine state.
// Both paths reach one instance of the module: the proxy binds the module the process already
// loaded. Under callgrind (--callgrind) it counts instructions of each loop instead of time.
// With --options WORDS a second copy of the proxy, loaded with OMBRELOPTIONS=WORDS, joins the
// alternation, and the table compares it with the default proxy.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <valgrind/callgrind.h>

#include <algorithm>
#include <string>
#include <vector>

#include "client.h"
#include "cryptoki.h"

namespace {

constexpr CK_ULONG kSecretKey = 4, kAesKeyGen = 0x1080, kAesCbc = 0x1082, kSha1 = 0x220;
constexpr CK_ULONG kClass = 0x0, kLabel = 0x3, kToken = 0x1, kEncrypt = 0x104, kValueLen = 0x161,
                   kPrivate = 0x2;

struct Bench {
  CK_FUNCTION_LIST_PTR f;
  CK_SESSION_HANDLE session;
  CK_OBJECT_HANDLE key;
};

std::vector<unsigned char> plain(65536, 0x5a), cipher(65536 + 16);
unsigned char iv[16] = {1, 2, 3};
const char kBenchLabel[] = "bench";

// One iteration of each workload; returns the number of PKCS #11 calls it made.
int session_info(const Bench &b) {
  CK_SESSION_INFO info;
  if (CK_RV rv = b.f->C_GetSessionInfo(b.session, &info)) die("C_GetSessionInfo", rv);
  return 1;
}

int random16(const Bench &b) {
  unsigned char out[16];
  if (CK_RV rv = b.f->C_GenerateRandom(b.session, out, sizeof out)) die("C_GenerateRandom", rv);
  return 1;
}

int digest64(const Bench &b) {
  CK_MECHANISM m = {kSha1, nullptr, 0};
  unsigned char data[64] = {7}, out[20];
  CK_ULONG len = sizeof out;
  if (CK_RV rv = b.f->C_DigestInit(b.session, &m)) die("C_DigestInit", rv);
  if (CK_RV rv = b.f->C_DigestUpdate(b.session, data, sizeof data)) die("C_DigestUpdate", rv);
  if (CK_RV rv = b.f->C_DigestFinal(b.session, out, &len)) die("C_DigestFinal", rv);
  return 3;
}

int find2(const Bench &b) {
  CK_OBJECT_CLASS cls = kSecretKey;
  CK_ATTRIBUTE t[] = {{kClass, &cls, sizeof cls},
                      {kLabel, const_cast<char *>(kBenchLabel), sizeof kBenchLabel - 1}};
  CK_OBJECT_HANDLE found[4];
  CK_ULONG count = 0;
  if (CK_RV rv = b.f->C_FindObjectsInit(b.session, t, 2)) die("C_FindObjectsInit", rv);
  if (CK_RV rv = b.f->C_FindObjects(b.session, found, 4, &count)) die("C_FindObjects", rv);
  if (CK_RV rv = b.f->C_FindObjectsFinal(b.session)) die("C_FindObjectsFinal", rv);
  return 3;
}

int encrypt64k(const Bench &b) {
  CK_MECHANISM m = {kAesCbc, iv, sizeof iv};
  CK_ULONG len = cipher.size();
  if (CK_RV rv = b.f->C_EncryptInit(b.session, &m, b.key)) die("C_EncryptInit", rv);
  if (CK_RV rv = b.f->C_Encrypt(b.session, plain.data(), plain.size(), cipher.data(), &len))
    die("C_Encrypt", rv);
  return 2;
}

struct Workload {
  const char *name;
  int (*run)(const Bench &);
  int iterations;  // per batch
};
const Workload kWorkloads[] = {
    {"C_GetSessionInfo", session_info, 2000},
    {"C_GenerateRandom(16)", random16, 2000},
    {"SHA-1 Init+Update(64)+Final", digest64, 1000},
    {"FindObjects Init(2 attrs)+Find+Final", find2, 1000},
    {"AES-CBC EncryptInit+Encrypt(64 KiB)", encrypt64k, 20},
};

double now_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e9 + ts.tv_nsec;
}

long long file_size(const char *path) {
  struct stat st;
  return stat(path, &st) == 0 ? st.st_size : 0;
}

// A second instance of the proxy, loaded from a copy of its file (the loader shares one
// instance per file) with OMBRELOPTIONS set, logging beside the first one's log.
CK_FUNCTION_LIST_PTR options_proxy(const char *proxy, const char *words, const std::string &log) {
  const std::string copy = log + ".libombrel.so";
  const int in = open(proxy, O_RDONLY);
  const int out = open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0700);
  char buf[65536];
  ssize_t n;
  while (in >= 0 && out >= 0 && (n = read(in, buf, sizeof buf)) > 0)
    if (write(out, buf, static_cast<size_t>(n)) != n) break;
  close(in);
  close(out);
  const std::string setting = getenv("OMBREL");
  const std::string saved = setting;
  std::string renamed = setting;
  renamed.replace(renamed.find(log), log.size(), log + ".options");
  setenv("OMBREL", renamed.c_str(), 1);
  setenv("OMBRELOPTIONS", words, 1);
  CK_FUNCTION_LIST_PTR f = list_of(copy.c_str());
  setenv("OMBREL", saved.c_str(), 1);
  unsetenv("OMBRELOPTIONS");
  unlink(copy.c_str());
  return f;
}

Bench setup(CK_FUNCTION_LIST_PTR f, const char *pin) {
  Bench b{f, 0, 0};
  if (CK_RV rv = f->C_Initialize(nullptr)) die("C_Initialize", rv);
  CK_SLOT_ID slots[8];
  CK_ULONG n = 8;
  if (CK_RV rv = f->C_GetSlotList(CK_TRUE, slots, &n); rv || n == 0) die("C_GetSlotList", rv);
  if (CK_RV rv = f->C_OpenSession(slots[0], 0x6, nullptr, nullptr, &b.session))
    die("C_OpenSession", rv);
  if (CK_RV rv = f->C_Login(b.session, 1, (CK_UTF8CHAR_PTR)pin, strlen(pin))) die("C_Login", rv);
  CK_BBOOL yes = CK_TRUE, no = CK_FALSE;
  CK_ULONG len = 32;
  CK_ATTRIBUTE t[] = {{kToken, &no, 1},
                      {kPrivate, &no, 1},
                      {kEncrypt, &yes, 1},
                      {kValueLen, &len, sizeof len},
                      {kLabel, const_cast<char *>(kBenchLabel), sizeof kBenchLabel - 1}};
  CK_MECHANISM m = {kAesKeyGen, nullptr, 0};
  if (CK_RV rv = f->C_GenerateKey(b.session, &m, t, 5, &b.key)) die("C_GenerateKey", rv);
  return b;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 4) {
    fprintf(stderr,
            "usage: app_bench MODULE PROXY PIN [--callgrind WORKLOAD|all] [--profile WORKLOAD]"
            " [--rounds N] [--options WORDS] [--compare OTHER_PROXY]\n");
    return 2;
  }
  const char *module = argv[1], *proxy = argv[2], *pin = argv[3];
  int rounds = 11;
  const char *callgrind = nullptr, *profile = nullptr, *options = nullptr, *other = nullptr;
  for (int i = 4; i + 1 < argc; i += 2) {
    if (strcmp(argv[i], "--compare") == 0) other = argv[i + 1];
    if (strcmp(argv[i], "--callgrind") == 0) callgrind = argv[i + 1];
    if (strcmp(argv[i], "--profile") == 0) profile = argv[i + 1];
    if (strcmp(argv[i], "--rounds") == 0) rounds = atoi(argv[i + 1]);
    if (strcmp(argv[i], "--options") == 0) options = argv[i + 1];
  }
  const char *setting = getenv("OMBREL");
  std::string logpath;
  if (setting != nullptr) {  // the second token names the log
    std::string s = setting;
    size_t a = s.find(','), b = s.find(',', a + 1);
    if (a != std::string::npos) logpath = s.substr(a + 1, b == std::string::npos ? b : b - a - 1);
  }

  if (options != nullptr) unsetenv("OMBRELOPTIONS");  // the first proxy writes the default log
  CK_FUNCTION_LIST_PTR direct = list_of(module);
  CK_FUNCTION_LIST_PTR traced = list_of(proxy);
  Bench d = setup(traced, pin);  // set up through the proxy: one module, one session
  Bench p = d;
  d.f = direct;
  Bench cmp = p;
  if (other != nullptr) {
    // Another build of the proxy in the same rounds, with a log of its own.
    const std::string s = setting != nullptr ? setting : "";
    const size_t comma = s.rfind(',');
    const std::string size = comma != std::string::npos ? s.substr(comma + 1) : "8";
    setenv("OMBREL", (std::string(module) + "," + logpath + ".compare," + size).c_str(), 1);
    cmp.f = list_of(other);
    setenv("OMBREL", s.c_str(), 1);
  }

  if (profile != nullptr) {  // a plain proxied loop, for a profiler's own collection
    for (const Workload &w : kWorkloads)
      if (strcmp(profile, w.name) == 0)
        for (int i = 0; i < w.iterations; ++i) w.run(p);
    return 0;
  }

  Bench o = p;  // the proxy with the options, when asked for
  if (options != nullptr) o.f = options_proxy(proxy, options, logpath);

  if (callgrind != nullptr) {
    // Instructions of a loop of each kind; the collection is switched on around the loop only.
    static const char *const kSides[] = {"direct ", "proxy ", "options "};
    const Bench *sides[] = {&d, &p, &o};
    for (const Workload &w : kWorkloads) {
      if (strcmp(callgrind, w.name) != 0 && strcmp(callgrind, "all") != 0) continue;
      for (int side = 0; side < (options != nullptr ? 3 : 2); ++side) {
        const Bench &b = *sides[side];
        const int n = w.iterations / 10;
        w.run(b);
        CALLGRIND_ZERO_STATS;
        CALLGRIND_TOGGLE_COLLECT;
        for (int i = 0; i < n; ++i) w.run(b);
        CALLGRIND_TOGGLE_COLLECT;
        std::string tag = std::string(kSides[side]) + w.name + " x" + std::to_string(n);
        CALLGRIND_DUMP_STATS_AT(tag.c_str());
      }
    }
    return 0;
  }

  if (options != nullptr) {
    printf("OMBRELOPTIONS=\"%s\" against the default, in alternating batches\n", options);
    printf("%-38s %5s %12s %12s %12s %9s %9s\n", "workload (ns per iteration)", "calls", "direct",
           "proxy", "options", "ratio", "vs proxy");
    for (const Workload &w : kWorkloads) {
      std::vector<double> dt, pt, ot;
      int calls = 0;
      for (int i = 0; i < w.iterations / 10 + 1; ++i) calls = w.run(d), w.run(p), w.run(o);
      for (int r = 0; r < rounds; ++r) {
        const Bench *side[3] = {&d, &p, &o};
        std::vector<double> *times[3] = {&dt, &pt, &ot};
        for (int k = 0; k < 3; ++k) {
          const double t0 = now_ns();
          for (int i = 0; i < w.iterations; ++i) w.run(*side[k]);
          times[k]->push_back((now_ns() - t0) / w.iterations);
        }
      }
      const double md = median(dt), mp = median(pt), mo = median(ot);
      printf("%-38s %5d %12.0f %12.0f %12.0f %9.2f %9.3f\n", w.name, calls, md, mp, mo, mo / md,
             mo / mp);
      fflush(stdout);
    }
    return 0;
  }

  // Floor of a traced call: the direct call plus the two writes per call that the proxy makes.
  // It writes beside the log, so that both see the same file system.
  std::string scratch = logpath.substr(0, logpath.rfind('/') + 1) + "ombrel-bench-floor-XXXXXX";
  const int floorfd = mkstemp(&scratch[0]);
  unlink(scratch.c_str());

  printf("%-38s %5s %12s %12s %12s %8s %9s %12s", "workload (ns per iteration)", "calls", "direct",
         "proxy", "floor", "ratio", "vs floor", "log B/iter");
  if (other != nullptr) printf(" %12s %9s", "compared", "vs it");
  printf("\n");
  for (const Workload &w : kWorkloads) {
    std::vector<double> dt, pt, ft, ct;
    double bytes = 0;
    int calls = 0;
    for (int i = 0; i < w.iterations / 10 + 1; ++i) {  // warm up
      calls = w.run(d);
      w.run(p);
      if (other != nullptr) w.run(cmp);
    }
    for (int r = 0; r < rounds; ++r) {
      // With another build compared, the two take turns right after the direct loop, so that
      // neither always runs after the floor's writes.
      const bool swapped = other != nullptr && r % 2 == 1;
      double t0 = now_ns();
      for (int i = 0; i < w.iterations; ++i) w.run(d);
      double t1 = now_ns();
      const long long before = file_size(logpath.c_str());
      for (int i = 0; i < w.iterations; ++i) w.run(swapped ? cmp : p);
      double t2 = now_ns();
      if (!swapped) bytes = double(file_size(logpath.c_str()) - before) / w.iterations;
      // The floor loop: the direct call and, per PKCS #11 call, two writes of half its log.
      std::vector<char> half(static_cast<size_t>(bytes / (2 * calls)) + 1, 'x');
      double t3 = now_ns();
      for (int i = 0; i < w.iterations; ++i) {
        w.run(d);
        for (int c = 0; c < 2 * calls; ++c)
          if (write(floorfd, half.data(), half.size()) < 0) break;
      }
      double t4 = now_ns();
      if (other != nullptr) {
        for (int i = 0; i < w.iterations; ++i) w.run(swapped ? p : cmp);
        (swapped ? pt : ct).push_back((now_ns() - t4) / w.iterations);
      }
      if (ftruncate(floorfd, 0) != 0 || lseek(floorfd, 0, SEEK_SET) != 0) break;
      dt.push_back((t1 - t0) / w.iterations);
      (swapped ? ct : pt).push_back((t2 - t1) / w.iterations);
      ft.push_back((t4 - t3) / w.iterations);
    }
    const double md = median(dt), mp = median(pt), mf = median(ft);
    printf("%-38s %5d %12.0f %12.0f %12.0f %8.2f %9.2f %12.0f", w.name, calls, md, mp, mf, mp / md,
           mp / mf, bytes);
    if (other != nullptr) printf(" %12.0f %9.3f", median(ct), mp / median(ct));
    printf("\n");
    fflush(stdout);
  }
  return 0;
}
