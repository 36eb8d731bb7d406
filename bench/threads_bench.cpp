// Many threads at once against a SoftHSM2 token, directly and through the proxy in alternating
// rounds within one process: each thread its own session, all started together at a barrier,
// each round a fixed time. Prints the calls per second of all threads (medians) and the ratio
// to the direct calls at the same thread count. The log of every proxied round is read back and
// checked: every half whole, every call of the round in it, numbers distinct and in file order.
// In the same rounds, the file alone: as many threads writing lines as long as the round's
// halves to one file, a write(2) each, two a call: what a write path that writes one half at a
// time can reach at best.
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "client.h"
#include "cryptoki.h"
#include "robust/log_check.h"

namespace {

constexpr CK_FLAGS kOsLockingOk = 0x2;
constexpr CK_ULONG kPrivateKey = 3, kPublicKey = 2, kKeyTypeEc = 3, kEcKeyPairGen = 0x1040,
                   kEcdsa = 0x1041;
constexpr CK_ULONG kClass = 0x0, kToken = 0x1, kPrivate = 0x2, kKeyType = 0x100, kSign = 0x108,
                   kVerify = 0x10a, kEcParams = 0x180;
const unsigned char kP256[] = {0x06, 0x08, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x03, 0x01, 0x07};

CK_OBJECT_HANDLE signing_key;

// One iteration of each workload on a session; returns the PKCS #11 calls it made.
int session_info(CK_FUNCTION_LIST_PTR f, CK_SESSION_HANDLE s) {
  CK_SESSION_INFO info;
  if (CK_RV rv = f->C_GetSessionInfo(s, &info)) die("C_GetSessionInfo", rv);
  return 1;
}

int random16(CK_FUNCTION_LIST_PTR f, CK_SESSION_HANDLE s) {
  unsigned char out[16];
  if (CK_RV rv = f->C_GenerateRandom(s, out, sizeof out)) die("C_GenerateRandom", rv);
  return 1;
}

int ecdsa_sign(CK_FUNCTION_LIST_PTR f, CK_SESSION_HANDLE s) {
  CK_MECHANISM m = {kEcdsa, nullptr, 0};
  unsigned char hash[32] = {1, 2, 3}, sig[64];
  CK_ULONG len = sizeof sig;
  if (CK_RV rv = f->C_SignInit(s, &m, signing_key)) die("C_SignInit", rv);
  if (CK_RV rv = f->C_Sign(s, hash, sizeof hash, sig, &len)) die("C_Sign", rv);
  return 2;
}

struct Workload {
  const char *name;
  int (*run)(CK_FUNCTION_LIST_PTR, CK_SESSION_HANDLE);
};
const Workload kWorkloads[] = {
    {"C_GetSessionInfo", session_info},
    {"C_GenerateRandom(16)", random16},
    {"ECDSA P-256 SignInit+Sign(32)", ecdsa_sign},
};

double now_s() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

// A round: n threads start together at a barrier and each runs body(its index, the stop flag),
// which returns what it counted, until the time is up. Returns the count of all threads, and
// in *rate the count per second.
template <typename Body>
long timed_round(int n, double seconds, const Body &body, double *rate) {
  pthread_barrier_t start;
  pthread_barrier_init(&start, nullptr, static_cast<unsigned>(n + 1));
  std::atomic<bool> stop{false};
  std::atomic<long> count{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < n; ++t)
    threads.emplace_back([&, t] {
      pthread_barrier_wait(&start);
      count += body(t, stop);
    });
  pthread_barrier_wait(&start);
  const double t0 = now_s();
  const timespec wait = {static_cast<time_t>(seconds),
                         static_cast<long>((seconds - static_cast<long>(seconds)) * 1e9)};
  nanosleep(&wait, nullptr);
  stop = true;
  for (std::thread &t : threads) t.join();
  const double t1 = now_s();
  pthread_barrier_destroy(&start);
  *rate = count / (t1 - t0);
  return count;
}

// The workload on n threads, each on its own session. Returns the calls made.
long run_round(const Workload &w, CK_FUNCTION_LIST_PTR f, const CK_SESSION_HANDLE *sessions, int n,
               double seconds, double *rate) {
  return timed_round(
      n, seconds,
      [&](int t, const std::atomic<bool> &stop) {
        long calls = 0;
        while (!stop.load(std::memory_order_relaxed)) calls += w.run(f, sessions[t]);
        return calls;
      },
      rate);
}

// The log's text from `from` to its end; the part read is then given back to the file system
// (its offsets stay: the proxy writes on at its own offset).
std::string read_from(int fd, off_t from) {
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_size < from) return std::string();
  std::string text(static_cast<size_t>(st.st_size - from), '\0');
  size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = pread(fd, &text[got], text.size() - got, from + static_cast<off_t>(got));
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  text.resize(got);
  if (got > 0) fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, from, got);
  return text;
}

// Checks the part of the log one proxied round wrote: the round's calls, each half whole (its
// lines of a known shape, and as many as every other half of its kind has), the numbers one
// after the other from where the last round ended. Returns an empty text when all is well.
std::string check_round(const std::string &head, const std::string &text, long calls,
                        long long *next_number) {
  // The check wants the log's header; this part of the log starts with the round's first record.
  const LogCheck check = check_log(head + text);
  if (!check.errors.empty()) return check.errors[0];
  const size_t head_lines = static_cast<size_t>(std::count(head.begin(), head.end(), '\n'));
  std::map<std::string, size_t> lines_of_kind;
  long firsts = 0, seconds = 0;
  for (const LogHalf &h : check.halves) {
    const std::string kind =
        h.first ? h.name : h.rv + "|" + (h.lines.empty() ? std::string() : h.lines[0]);
    const auto known = lines_of_kind.emplace(kind, h.lines.size());
    if (known.first->second != h.lines.size())
      return "line " + std::to_string(h.line_no - head_lines) + ": a half of " +
             std::to_string(h.lines.size()) + " lines where its kind has " +
             std::to_string(known.first->second);
    if (!h.first) {
      ++seconds;
      continue;
    }
    ++firsts;
    if (h.number != *next_number)
      return "line " + std::to_string(h.line_no - head_lines) + ": call number " +
             std::to_string(h.number) + " where " + std::to_string(*next_number) + " comes next";
    ++*next_number;
  }
  if (firsts != calls || seconds != calls)
    return std::to_string(calls) + " calls made, " + std::to_string(firsts) + " first and " +
           std::to_string(seconds) + " second halves in the log";
  return std::string();
}

std::vector<int> parse_counts(const char *list) {
  std::vector<int> counts;
  for (const char *p = list; *p != '\0';) {
    char *end;
    const long n = strtol(p, &end, 10);
    if (end == p || n < 1 || n > 256) {
      fprintf(stderr, "threads_bench: bad thread count list \"%s\"\n", list);
      exit(2);
    }
    counts.push_back(static_cast<int>(n));
    p = *end == ',' ? end + 1 : end;
  }
  return counts;
}

// A proxy measured in the rounds: its list, its log, and what the rounds found.
struct Traced {
  CK_FUNCTION_LIST_PTR f;
  int logfd;
  std::string head;            // the log's header lines
  long long next_number = -1;  // the first round's first record tells
  std::vector<double> rates;
  std::string verdict;
  long checked = 0;
  double half_bytes = 0;  // the mean length of a half in the last round checked
};

// One proxied round, and the check of what it wrote.
void traced_round(Traced &t, const Workload &w, const CK_SESSION_HANDLE *sessions, int n,
                  double seconds) {
  struct stat st;
  fstat(t.logfd, &st);
  const off_t before = st.st_size;
  double rate;
  const long calls = run_round(w, t.f, sessions, n, seconds, &rate);
  t.rates.push_back(rate);
  // Checked off the clock; the records of the set-up and of the warm-up are left out.
  const std::string text = read_from(t.logfd, before);
  auto number_at = [&](size_t at) {
    return strtoll(text.c_str() + text.rfind('\n', at) + 1, nullptr, 10);
  };
  if (t.next_number < 0) {
    const size_t at = text.find(": CALL ");
    t.next_number = at == std::string::npos ? 0 : number_at(at);
  }
  if (t.verdict.empty()) {
    t.verdict = check_round(t.head, text, calls, &t.next_number);
    t.checked += calls;
    if (calls > 0) t.half_bytes = static_cast<double>(text.size()) / (2.0 * calls);
  }
  if (!t.verdict.empty()) {  // later rounds go on from the last record on file
    const size_t last = text.rfind(": CALL ");
    if (last != std::string::npos) t.next_number = number_at(last) + 1;
  }
}

// The file alone: n threads, each writing `len` bytes at a time with write(2) to one file
// opened with O_APPEND, as the log is. Returns the writes per second of all threads.
double alone_round(const std::string &path, size_t len, int n, double seconds) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) {
    fprintf(stderr, "threads_bench: cannot open %s\n", path.c_str());
    exit(1);
  }
  std::string line(len, 'x');
  line.back() = '\n';
  double rate;
  timed_round(
      n, seconds,
      [&](int, const std::atomic<bool> &stop) {
        long writes = 0;
        while (!stop.load(std::memory_order_relaxed))
          writes += write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
        return writes;
      },
      &rate);
  close(fd);
  unlink(path.c_str());
  return rate;
}

// Opens the log for reading, and takes its header (the lines before the first record).
void open_log(Traced &t, const std::string &path) {
  t.logfd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (t.logfd < 0) {
    fprintf(stderr, "threads_bench: cannot read the log %s\n", path.c_str());
    exit(1);
  }
  char start[4096];
  const ssize_t n = pread(t.logfd, start, sizeof start, 0);
  t.head.assign(start, n > 0 ? static_cast<size_t>(n) : 0);
  const size_t first_record = t.head.find("\n\n=====");
  if (first_record != std::string::npos) t.head.resize(first_record + 1);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 5) {
    fprintf(stderr,
            "usage: threads_bench MODULE PROXY PIN LOG [--threads 1,2,4,8,16] [--rounds N]"
            " [--seconds S] [--workload NAME] [--compare OTHER_PROXY]\n");
    return 2;
  }
  const char *module = argv[1], *proxy = argv[2], *pin = argv[3], *logpath = argv[4];
  std::vector<int> counts = {1, 2, 4, 8, 16};
  int rounds = 5;
  double seconds = 0.2;
  const char *only = nullptr, *other = nullptr;
  for (int i = 5; i + 1 < argc; i += 2) {
    if (strcmp(argv[i], "--threads") == 0) counts = parse_counts(argv[i + 1]);
    if (strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, atoi(argv[i + 1]));
    if (strcmp(argv[i], "--seconds") == 0) seconds = std::max(0.01, atof(argv[i + 1]));
    if (strcmp(argv[i], "--workload") == 0) only = argv[i + 1];
    if (strcmp(argv[i], "--compare") == 0) other = argv[i + 1];
  }
  const int most = *std::max_element(counts.begin(), counts.end());

  // All lists reach one instance of the module: a proxy binds the module already loaded.
  CK_FUNCTION_LIST_PTR direct = list_of(module);
  std::vector<Traced> traced(1);
  traced[0].f = list_of(proxy);
  if (other != nullptr) {
    // Another build of the proxy in the same rounds, with a log of its own.
    const char *setting = getenv("OMBREL");
    std::string s = setting != nullptr ? setting : "";
    const size_t comma = s.rfind(',');
    const std::string size = comma != std::string::npos ? s.substr(comma + 1) : "8";
    setenv("OMBREL", (std::string(module) + "," + logpath + ".compare," + size).c_str(), 1);
    traced.emplace_back();
    traced[1].f = list_of(other);
  }
  CK_FUNCTION_LIST_PTR f = traced[0].f;
  CK_C_INITIALIZE_ARGS args{};
  args.flags = kOsLockingOk;
  if (CK_RV rv = f->C_Initialize(&args)) die("C_Initialize", rv);
  CK_SLOT_ID slots[8];
  CK_ULONG nslots = 8;
  if (CK_RV rv = f->C_GetSlotList(CK_TRUE, slots, &nslots); rv || nslots == 0)
    die("C_GetSlotList", rv);
  std::vector<CK_SESSION_HANDLE> sessions(static_cast<size_t>(most));
  for (CK_SESSION_HANDLE &s : sessions)
    if (CK_RV rv = f->C_OpenSession(slots[0], 0x6, nullptr, nullptr, &s)) die("C_OpenSession", rv);
  if (CK_RV rv = f->C_Login(sessions[0], 1, (CK_UTF8CHAR_PTR)pin, strlen(pin))) die("C_Login", rv);
  CK_BBOOL yes = CK_TRUE, no = CK_FALSE;
  CK_OBJECT_CLASS pubclass = kPublicKey, privclass = kPrivateKey;
  CK_ULONG keytype = kKeyTypeEc;
  CK_ATTRIBUTE pub[] = {{kClass, &pubclass, sizeof pubclass},
                        {kKeyType, &keytype, sizeof keytype},
                        {kToken, &no, 1},
                        {kVerify, &yes, 1},
                        {kEcParams, const_cast<unsigned char *>(kP256), sizeof kP256}};
  CK_ATTRIBUTE priv[] = {{kClass, &privclass, sizeof privclass},
                         {kKeyType, &keytype, sizeof keytype},
                         {kToken, &no, 1},
                         {kPrivate, &yes, 1},
                         {kSign, &yes, 1}};
  CK_MECHANISM gen = {kEcKeyPairGen, nullptr, 0};
  CK_OBJECT_HANDLE pubkey;
  if (CK_RV rv = f->C_GenerateKeyPair(sessions[0], &gen, pub, 5, priv, 5, &pubkey, &signing_key))
    die("C_GenerateKeyPair", rv);
  open_log(traced[0], logpath);
  if (other != nullptr) open_log(traced[1], std::string(logpath) + ".compare");

  printf("%-30s %7s %12s %12s %7s", "workload (calls/s, all threads)", "threads", "direct", "proxy",
         "ratio");
  if (other != nullptr) printf(" %12s %7s", "compared", "ratio");
  printf(" %12s  log\n", "file alone");
  int bad = 0;
  for (const Workload &w : kWorkloads) {
    if (only != nullptr && strcmp(only, w.name) != 0) continue;
    for (int n : counts) {
      std::vector<double> dr;
      double rate;
      run_round(w, direct, sessions.data(), n, seconds / 4, &rate);  // warm up
      for (Traced &t : traced) {
        read_from(t.logfd, 0);
        t.rates.clear();
        t.verdict.clear();
        t.checked = 0;
      }
      std::vector<double> alone;
      for (int r = 0; r < rounds; ++r) {
        run_round(w, direct, sessions.data(), n, seconds, &rate);
        dr.push_back(rate);
        // Each proxy first in every other round, so that neither always comes second.
        for (size_t k = 0; k < traced.size(); ++k)
          traced_round(traced[(k + r) % traced.size()], w, sessions.data(), n, seconds);
        // The file alone, with lines as long as the round's halves: two writes a call.
        const size_t len = static_cast<size_t>(traced[0].half_bytes + 0.5);
        alone.push_back(
            alone_round(std::string(logpath) + ".alone", len > 0 ? len : 1, n, seconds) / 2);
      }
      const double md = median(dr);
      printf("%-30s %7d %12.0f", w.name, n, md);
      std::string log;
      for (Traced &t : traced) {
        const double mp = median(t.rates);
        printf(" %12.0f %7.2f", mp, mp / md);
        log += (log.empty() ? "" : "; ") +
               (t.verdict.empty() ? "ok, " + std::to_string(t.checked) + " calls checked"
                                  : "BAD: " + t.verdict);
        bad += !t.verdict.empty();
      }
      printf(" %12.0f  %s\n", median(alone), log.c_str());
      fflush(stdout);
    }
  }
  for (CK_SESSION_HANDLE s : sessions) f->C_CloseSession(s);
  f->C_Finalize(nullptr);
  return bad == 0 ? 0 : 1;
}
