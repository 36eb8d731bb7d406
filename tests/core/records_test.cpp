// The record options thread, time and process through the mock target, in fresh processes:
// the header's lines, whole records with each word, halves paired across threads, durations
// against a target call of known length, and a forked child writing to its parent's log.
#include <errno.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "cryptoki_consts.h"
#include "driver/driver.h"
#include "mock/mock.h"

namespace {

const std::string kMock = OMBREL_MOCK;

long long now_ns(clockid_t clock) {
  timespec t;
  clock_gettime(clock, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// "key=value" from the child's standard output, or -1.
long long field(const std::string &out, const std::string &key) {
  const std::string tag = key + "=";
  for (size_t at = out.find(tag); at != std::string::npos; at = out.find(tag, at + 1))
    if (at == 0 || out[at - 1] == '\n' || out[at - 1] == ' ')
      return strtoll(out.c_str() + at + tag.size(), nullptr, 10);
  return -1;
}

std::string replace_all(std::string s, const std::string &from, const std::string &to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

// An ISO 8601 UTC stamp with microseconds as microseconds since the epoch, read by the C
// library's own calendar; -1 when the text has another shape.
long long stamp_us(const std::string &s) {
  static const char kShape[] = "9999-99-99T99:99:99.999999Z";
  if (s.size() != sizeof kShape - 1) return -1;
  for (size_t i = 0; i < s.size(); ++i)
    if (kShape[i] == '9' ? s[i] < '0' || s[i] > '9' : s[i] != kShape[i]) return -1;
  tm t{};
  t.tm_year = atoi(s.substr(0, 4).c_str()) - 1900;
  t.tm_mon = atoi(s.substr(5, 2).c_str()) - 1;
  t.tm_mday = atoi(s.substr(8, 2).c_str());
  t.tm_hour = atoi(s.substr(11, 2).c_str());
  t.tm_min = atoi(s.substr(14, 2).c_str());
  t.tm_sec = atoi(s.substr(17, 2).c_str());
  return static_cast<long long>(timegm(&t)) * 1000000 + atoll(s.substr(20, 6).c_str());
}

// "12.345 us" as nanoseconds; -1 when the text has another shape.
long long duration_ns(const std::string &s) {
  const size_t dot = s.find('.');
  if (dot == 0 || dot == std::string::npos || s.size() != dot + 7 ||
      s.compare(dot + 4, 3, " us") != 0)
    return -1;
  for (size_t i = 0; i < dot + 4; ++i)
    if (i != dot && (s[i] < '0' || s[i] > '9')) return -1;
  return atoll(s.substr(0, dot).c_str()) * 1000 + atoll(s.substr(dot + 1, 3).c_str());
}

// The log with the value of every "STARTED AT: " line replaced by <time> and of every
// "DURATION: " line by <duration>; the values, read back, are kept in order (-1 for a
// malformed one, so that a check on it fails).
struct Times {
  std::vector<long long> started_us;
  std::vector<long long> durations_ns;
};
std::string fill_times(const std::string &log, Times *times) {
  std::string out;
  size_t pos = 0;
  while (pos < log.size()) {
    size_t end = log.find('\n', pos);
    end = end == std::string::npos ? log.size() : end + 1;
    std::string line = log.substr(pos, end - pos);
    const std::string text = line.back() == '\n' ? line.substr(0, line.size() - 1) : line;
    if (text.rfind("STARTED AT: ", 0) == 0) {
      times->started_us.push_back(stamp_us(text.substr(12)));
      line = "STARTED AT: <time>\n";
    } else if (text.rfind("DURATION: ", 0) == 0) {
      times->durations_ns.push_back(duration_ns(text.substr(10)));
      line = "DURATION: <duration>\n";
    }
    out += line;
    pos = end;
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// The header

struct HeaderCase {
  const char *value;    // OMBRELOPTIONS, null for unset
  const char *program;  // the program's short name, null to leave it as it is
  const char *lines;    // after the target line; <pid> is the process's id
};

char kHostileName[] = "app\n  9: CALL C_Login():\x1b]0;x\x07\x7f";

const HeaderCase kHeaderCases[] = {
    {nullptr, nullptr, ""},
    {"", nullptr, ""},
    {" ,, , ", nullptr, ""},
    {"thread", nullptr, "OPTIONS: thread\n"},
    {"current", nullptr, "OPTIONS: current\n"},
    {"thread current,current", nullptr, "OPTIONS: thread current\n"},
    {"time,thread, ,time thread", nullptr, "OPTIONS: time thread\n"},
    {"foo thread bar,foo", nullptr, "OPTIONS: thread (ignored: foo bar foo)\n"},
    // Words are compared exactly; commas, blanks, tabs and line ends separate them, and the
    // control bytes of an unknown word are escaped: the header keeps its lines.
    {"Thread", nullptr, "OPTIONS: (ignored: Thread)\n"},
    {"thread\ttime\r\nprocess\n", nullptr,
     "OPTIONS: thread time process\nPROCESS: <pid> (records_test)\n"},
    {"thread\nfoo\x1b]0;x\x07\x7f,\x01(ignored: x)", nullptr,
     "OPTIONS: thread (ignored: foo\\x1b]0;x\\x07\\x7f \\x01(ignored: x))\n"},
    {"process", nullptr, "OPTIONS: process\nPROCESS: <pid> (records_test)\n"},
    {"time process thread", nullptr,
     "OPTIONS: time process thread\nPROCESS: <pid> (records_test)\n"},
    // A name with line ends and terminal controls stays on its line.
    {"process", kHostileName,
     "OPTIONS: process\nPROCESS: <pid> (app\\x0a  9: CALL C_Login():\\x1b]0;x\\x07\\x7f)\n"},
};

TEST(RecordOptions, HeaderNamesTheWordsAndTheProcess) {
  for (const HeaderCase &c : kHeaderCases) {
    SCOPED_TRACE(c.value != nullptr ? c.value : "(unset)");
    Env env;
    env.ombrel = kMock;
    env.options = c.value;
    char *const program = program_invocation_short_name;
    if (c.program != nullptr) program_invocation_short_name = const_cast<char *>(c.program);
    const Outcome r = run_fresh(env, [](Proxy &) {
      printf("pid=%d\n", static_cast<int>(getpid()));
      return 0;
    });
    program_invocation_short_name = program;
    EXPECT_EQ(normalize(r.log),
              header(kMock) + replace_all(c.lines, "<pid>", std::to_string(field(r.out, "pid"))) +
                  kFooter);
  }
}

TEST(RecordOptions, LongIgnoredWordIsWrittenWhole) {
  const std::string word(40000, 'w');
  Env env;
  env.ombrel = kMock;
  env.options = "thread " + word + " time";
  const Outcome r = run_fresh(env, [](Proxy &) { return 0; });
  EXPECT_EQ(normalize(r.log),
            header(kMock) + "OPTIONS: thread time (ignored: " + word + ")\n" + kFooter);
}

// ---------------------------------------------------------------------------------------------
// Whole records

// A short session: the function list (a record without a second half), a session opened, and
// a failed close whose target has an extended log for it.
MockControl *session_mock = nullptr;
CK_SESSION_HANDLE session_handle;  // at the same address in the child
CK_RV open_session(CK_SLOT_ID, CK_FLAGS, CK_VOID_PTR, CK_NOTIFY, CK_SESSION_HANDLE_PTR ph) {
  *ph = 7;
  return CKR_OK;
}
CK_RV close_session(CK_SESSION_HANDLE) {
  session_mock->logbuf_text = "closing";
  return CKR_SESSION_HANDLE_INVALID;
}

int run_session(Proxy &p) {
  session_mock = mock_open(OMBREL_MOCK_LOGBUF);
  MOCK_HOOK(session_mock, C_OpenSession, open_session);
  MOCK_HOOK(session_mock, C_CloseSession, close_session);
  printf("tid=%d pid=%d\n", static_cast<int>(gettid()), static_cast<int>(getpid()));
  printf("before=%lld\n", now_ns(CLOCK_REALTIME) / 1000);
  CK_FUNCTION_LIST_PTR list = nullptr;
  p.C_GetFunctionList(&list);
  p.C_OpenSession(1, CKF_SERIAL_SESSION, nullptr, nullptr, &session_handle);
  p.C_CloseSession(session_handle);
  printf("after=%lld\n", now_ns(CLOCK_REALTIME) / 1000);
  return 0;
}

// The session's log from the header's end on; <first> stands for a first half's option lines,
// <second> for a second half's, <n> for the record's number.
const char kSessionLog[] =
    "\n==============================================================================\n"
    "  1: CALL C_GetFunctionList():\n"
    "------------------------------\n"
    "<first>"
    "RETURNING FUNCTIONLIST OF LOGGER FUNCTIONS\n"
    "\n==============================================================================\n"
    "  2: CALL C_OpenSession():\n"
    "--------------------------\n"
    "<first>"
    "slotID = 1\n"
    "flags = 0x4   ( CKF_SERIAL_SESSION )\n"
    "pApplication = 0x0\n"
    "Notify = 0x0\n"
    "phSession = <ph>\n"
    "\n"
    "<second 2>"
    "RETURN VALUE: CKR_OK\n"
    "\n"
    "*phSession = 7\n"
    "\n==============================================================================\n"
    "  3: CALL C_CloseSession():\n"
    "---------------------------\n"
    "<first>"
    "hSession = 7\n"
    "\n"
    "<second 3>"
    "EXTENDED LOG:\n"
    "closing\n"
    "\n"
    "RETURN VALUE: CKR_SESSION_HANDLE_INVALID\n"
    "\n";

struct SessionCase {
  const char *options;
  const char *header;  // the lines after the target line
  const char *first;   // the option lines of each first half
  const char *second;  // and of each second half
};

const SessionCase kSessionCases[] = {
    {nullptr, "", "", ""},
    {"thread", "OPTIONS: thread\n", "THREAD: <tid>\n", "RETURN OF CALL: <n>\nTHREAD: <tid>\n"},
    {"time", "OPTIONS: time\n", "STARTED AT: <time>\n", "DURATION: <duration>\n"},
    // The process that wrote the header writes the records: they name no process.
    {"process", "OPTIONS: process\nPROCESS: <pid> (records_test)\n", "", ""},
    {"process,time thread", "OPTIONS: process time thread\nPROCESS: <pid> (records_test)\n",
     "THREAD: <tid>\nSTARTED AT: <time>\n",
     "RETURN OF CALL: <n>\nTHREAD: <tid>\nDURATION: <duration>\n"},
};

TEST(RecordOptions, WholeRecordsWithEachWordAndAllThree) {
  for (const SessionCase &c : kSessionCases) {
    SCOPED_TRACE(c.options != nullptr ? c.options : "(unset)");
    Env env;
    env.ombrel = OMBREL_MOCK_LOGBUF;
    env.options = c.options;
    const Outcome r = run_fresh(env, run_session);
    ASSERT_EQ(r.status, 0);
    Times times;
    const std::string log = fill_times(normalize(r.log), &times);
    std::string expected = replace_all(kSessionLog, "<first>", c.first);
    for (const char *n : {"2", "3"})
      expected =
          replace_all(expected, std::string("<second ") + n + ">", replace_all(c.second, "<n>", n));
    expected = replace_all(c.header + expected, "<tid>", std::to_string(field(r.out, "tid")));
    expected = replace_all(expected, "<pid>", std::to_string(field(r.out, "pid")));
    expected = replace_all(expected, "<ph>", ptr(&session_handle));
    EXPECT_EQ(log, header(OMBREL_MOCK_LOGBUF) + expected + kFooter);

    // Each start lies within the run, in call order; each duration within the run too.
    const bool timed = c.options != nullptr && strstr(c.options, "time") != nullptr;
    EXPECT_EQ(times.started_us.size(), timed ? 3u : 0u);
    EXPECT_EQ(times.durations_ns.size(), timed ? 2u : 0u);
    const long long before = field(r.out, "before"), after = field(r.out, "after");
    long long last = before;
    for (long long t : times.started_us) {
      EXPECT_GE(t, last);
      EXPECT_LE(t, after);
      last = t;
    }
    for (long long d : times.durations_ns) {
      EXPECT_GE(d, 0);
      EXPECT_LE(d, (after - before + 1) * 1000);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Threads: every second half names its call and thread

constexpr int kThreads = 8;
constexpr int kCallsPerThread = 400;

CK_SESSION_HANDLE handle_of(int t, int i) { return 1000000UL * (t + 1) + i; }

CK_RV session_info(CK_SESSION_HANDLE h, CK_SESSION_INFO_PTR info) {
  info->slotID = 1;
  info->state = CKS_RW_USER_FUNCTIONS;
  info->flags = CKF_SERIAL_SESSION;
  info->ulDeviceError = h;
  // Now and then a call that lasts: other threads' halves come in between its two.
  if (h % 7 == 0) usleep(50);
  return CKR_OK;
}

struct Half {
  long long number = -1;  // the record's, or the one its second half names
  long long thread = -1;
  long long handle = -1;  // hSession, or ulDeviceError of the results
  size_t order = 0;       // position among the halves of the file
};

// The halves of a log whose records are all C_GetSessionInfo with `thread`.
void read_halves(const std::string &log, std::vector<Half> *firsts, std::vector<Half> *seconds) {
  Half *cur = nullptr;
  size_t order = 0;
  size_t pos = 0;
  while (pos < log.size()) {
    size_t end = log.find('\n', pos);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(pos, end - pos);
    pos = end + 1;
    long long v;
    char name[64];
    if (sscanf(line.c_str(), "%lld: CALL %63[^(]():", &v, name) == 2) {
      firsts->emplace_back();
      cur = &firsts->back();
      cur->number = v;
      cur->order = order++;
    } else if (sscanf(line.c_str(), "RETURN OF CALL: %lld", &v) == 1) {
      seconds->emplace_back();
      cur = &seconds->back();
      cur->number = v;
      cur->order = order++;
    } else if (cur != nullptr && sscanf(line.c_str(), "THREAD: %lld", &v) == 1) {
      cur->thread = v;
    } else if (cur != nullptr && (sscanf(line.c_str(), "hSession = %lld", &v) == 1 ||
                                  sscanf(line.c_str(), "ulDeviceError = %lld", &v) == 1)) {
      cur->handle = v;
    }
  }
}

TEST(RecordOptions, EightThreadsEverySecondHalfPairsWithItsFirst) {
  Env env;
  env.ombrel = kMock;
  env.options = "thread";
  const Outcome r = run_fresh(env, [](Proxy &p) {
    MOCK_HOOK(mock_open(OMBREL_MOCK), C_GetSessionInfo, session_info);
    CK_SESSION_INFO info;
    p.C_GetSessionInfo(handle_of(-1, 0), &info);  // binds the target before the threads start
    pid_t tids[kThreads];
    int wrong[kThreads] = {};
    pthread_barrier_t start;
    pthread_barrier_init(&start, nullptr, kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        tids[t] = gettid();
        pthread_barrier_wait(&start);
        for (int i = 0; i < kCallsPerThread; ++i) {
          CK_SESSION_INFO mine{};
          wrong[t] += p.C_GetSessionInfo(handle_of(t, i), &mine) != CKR_OK ||
                      mine.ulDeviceError != handle_of(t, i);
        }
      });
    for (std::thread &th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) printf("t%d=%d wrong%d=%d\n", t, tids[t], t, wrong[t]);
    return 0;
  });
  ASSERT_EQ(r.status, 0);
  std::vector<Half> firsts, seconds;
  read_halves(r.log, &firsts, &seconds);
  ASSERT_EQ(firsts.size(), 1u + kThreads * kCallsPerThread);
  ASSERT_EQ(seconds.size(), firsts.size());

  std::map<long long, int> thread_no;  // kernel id -> application thread
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(field(r.out, "wrong" + std::to_string(t)), 0);
    thread_no[field(r.out, "t" + std::to_string(t))] = t;
  }
  ASSERT_EQ(thread_no.size(), static_cast<size_t>(kThreads));

  std::map<long long, const Half *> first_of;
  for (const Half &f : firsts) EXPECT_TRUE(first_of.emplace(f.number, &f).second) << f.number;
  size_t apart = 0;  // second halves with another half between them and their first
  for (const Half &s : seconds) {
    SCOPED_TRACE("second half of call " + std::to_string(s.number));
    const auto it = first_of.find(s.number);
    ASSERT_NE(it, first_of.end());
    const Half &f = *it->second;
    EXPECT_LT(f.order, s.order);
    EXPECT_EQ(s.thread, f.thread);
    EXPECT_EQ(s.handle, f.handle);  // the results are the call's own
    if (f.handle >= static_cast<long long>(handle_of(0, 0))) {
      // The thread named is the kernel's id of the thread that made the call.
      const auto t = thread_no.find(f.thread);
      ASSERT_NE(t, thread_no.end());
      EXPECT_EQ(f.handle / 1000000 - 1, t->second);
    }
    first_of.erase(it);  // paired once
    apart += s.order != f.order + 1;
  }
  EXPECT_TRUE(first_of.empty());
  EXPECT_GT(apart, 0u) << "no halves were interleaved: the run proves nothing";
}

// ---------------------------------------------------------------------------------------------
// Durations: the target's call only

constexpr long long kSleepNs = 20000000;  // 20 ms
constexpr CK_ULONG kBigLen = 1 << 20;     // dumped whole in both halves: slow to write
long long entered_ns, left_ns;

CK_RV slow_encrypt(CK_SESSION_HANDLE, CK_BYTE_PTR in, CK_ULONG n, CK_BYTE_PTR out,
                   CK_ULONG_PTR len) {
  entered_ns = now_ns(CLOCK_MONOTONIC);
  timespec sleep = {0, kSleepNs};
  while (nanosleep(&sleep, &sleep) != 0 && errno == EINTR) {
  }
  memcpy(out, in, n);
  *len = n;
  left_ns = now_ns(CLOCK_MONOTONIC);
  return CKR_OK;
}

TEST(RecordOptions, DurationBracketsTheTargetsCallAndLeavesOutTheWriting) {
  Env env;
  env.ombrel = kMock + ",ombrel.txt,-1";
  env.options = "time";
  const Outcome r = run_fresh(env, [](Proxy &p) {
    MOCK_HOOK(mock_open(OMBREL_MOCK), C_Encrypt, slow_encrypt);
    std::vector<unsigned char> in(kBigLen, 0x5a), out(kBigLen);
    CK_ULONG len = kBigLen;
    p.C_Initialize(nullptr);  // binds the target
    const long long before = now_ns(CLOCK_MONOTONIC);
    const CK_RV rv = p.C_Encrypt(1, in.data(), kBigLen, out.data(), &len);
    const long long after = now_ns(CLOCK_MONOTONIC);
    printf("rv=%lu before=%lld entered=%lld left=%lld after=%lld\n", rv, before, entered_ns,
           left_ns, after);
    return 0;
  });
  ASSERT_EQ(field(r.out, "rv"), 0);
  Times times;
  fill_times(r.log, &times);
  ASSERT_EQ(times.durations_ns.size(), 2u);
  const long long took = times.durations_ns[1];
  const long long before = field(r.out, "before"), entered = field(r.out, "entered");
  const long long left = field(r.out, "left"), after = field(r.out, "after");
  // The target's own time lies inside the duration, the duration inside the application's call.
  EXPECT_GE(left - entered, kSleepNs);
  EXPECT_GE(took, left - entered);
  EXPECT_LE(took, after - before);
  // Each half writes megabytes of dump around the call: none of that time is counted. (Taken
  // in the frame, the clock reads lie a few instructions from the target's call.)
  EXPECT_LT(took - (left - entered), (entered - before) / 2);
  EXPECT_LT(took - (left - entered), (after - left) / 2);
}

// ---------------------------------------------------------------------------------------------
// A forked child on its parent's log

TEST(RecordOptions, ForkedChildNamesItsProcessAndThreadInEveryRecord) {
  Env env;
  env.ombrel = kMock;
  env.options = "process thread";
  const Outcome r = run_fresh(env, [](Proxy &p) {
    printf("parent=%d\n", static_cast<int>(getpid()));
    p.C_Initialize(nullptr);
    fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
      p.C_CloseSession(5);
      p.C_CloseSession(6);
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    printf("child=%d status=%d\n", static_cast<int>(child), status);
    p.C_Finalize(nullptr);
    return 0;
  });
  ASSERT_EQ(field(r.out, "status"), 0);
  const std::string parent = std::to_string(field(r.out, "parent"));
  const std::string child = std::to_string(field(r.out, "child"));
  // Each process runs on its main thread, whose id is the process's. Both processes count on
  // from the number they shared at the fork.
  EXPECT_EQ(normalize(r.log),
            header(kMock) + "OPTIONS: process thread\nPROCESS: " + parent + " (records_test)\n" +
                record_head(1, "C_Initialize") + "THREAD: " + parent +
                "\npReserved = 0x0\n\nRETURN OF CALL: 1\nTHREAD: " + parent +
                "\nRETURN VALUE: CKR_OK\n\n" +  //
                record_head(2, "C_CloseSession") + "PROCESS: " + child + "\nTHREAD: " + child +
                "\nhSession = 5\n\nRETURN OF CALL: 2\nTHREAD: " + child +
                "\nRETURN VALUE: CKR_OK\n\n" +  //
                record_head(3, "C_CloseSession") + "PROCESS: " + child + "\nTHREAD: " + child +
                "\nhSession = 6\n\nRETURN OF CALL: 3\nTHREAD: " + child +
                "\nRETURN VALUE: CKR_OK\n\n" +  //
                record_head(2, "C_Finalize") + "THREAD: " + parent +
                "\npReserved = 0x0\n\nRETURN OF CALL: 2\nTHREAD: " + parent +
                "\nRETURN VALUE: CKR_OK\n\n" + kFooter);
}

// With %p in the log name the child writes a log of its own: its header names the child, and
// its records, written by the process of their header, name none.
TEST(RecordOptions, ChildWithItsOwnLogNamesItselfInItsHeader) {
  Env env;
  env.ombrel = kMock + ",log-%p.txt";
  env.options = "process";
  const Outcome r = run_fresh(env, [](Proxy &p) {
    p.C_Initialize(nullptr);
    fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
      p.C_CloseSession(5);
      _exit(0);
    }
    waitpid(child, nullptr, 0);
    printf("child=%d\n", static_cast<int>(child));
    std::string log;
    if (FILE *f = fopen(("log-" + std::to_string(child) + ".txt").c_str(), "r")) {
      for (int c; (c = fgetc(f)) != EOF;) log += static_cast<char>(c);
      fclose(f);
    }
    printf("--\n%s", log.c_str());
    return 0;
  });
  const std::string child = std::to_string(field(r.out, "child"));
  const size_t at = r.out.find("--\n");
  ASSERT_NE(at, std::string::npos);
  // The child leaves with _exit: its log has no footer.
  EXPECT_EQ(normalize(r.out.substr(at + 3)),
            header(kMock) + "OPTIONS: process\nPROCESS: " + child + " (records_test)\n" +
                record_head(1, "C_CloseSession") + "hSession = 5\n" + rv_lines("CKR_OK"));
}

}  // namespace
