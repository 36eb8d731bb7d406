// The frame as applications meet it: every case loads libombrel.so in a fresh process against
// the mock target and compares the whole log.
#include <dirent.h>
#include <dlfcn.h>
#include <grp.h>
#include <pwd.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "gtest/gtest.h"
#include "mock/mock.h"

namespace {

const std::string kMock = OMBREL_MOCK;
const std::string kNoLog = "OMBREL: internal error: _init() hasn't been called properly!\n";

std::string repeat(const std::string &s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// ---------------------------------------------------------------------------------------------
// Log file

TEST(Log, WholeLogOfOneCall) {
  Env env;
  env.ombrel = kMock;
  const long long before = time(nullptr);
  const Outcome r = run_fresh(env, [](Proxy &p) {
    MockControl *m = mock_open(OMBREL_MOCK);
    const CK_RV rv = p.C_Initialize(nullptr);
    printf("rv=0x%lx calls=%lu\n", rv, m->word[MOCK_C_Initialize].calls);
    return 0;
  });
  const long long after = time(nullptr);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "rv=0x0 calls=1\n");
  EXPECT_EQ(r.files, std::vector<std::string>{"ombrel.txt"});
  // clang-format off
  EXPECT_EQ(normalize(r.log),
            "==============================================================================\n"
            "LOG STARTED AT <date>\n"
            "USING TARGET DLL \"" + kMock + "\" (maxdatasize=8, format=\"%02x \")\n"
            "\n"
            "==============================================================================\n"
            "  1: CALL C_Initialize():\n"
            "-------------------------\n"
            "pReserved = 0x0\n"
            "\n"
            "RETURN VALUE: CKR_OK\n"
            "\n"
            "\n"
            "==============================================================================\n"
            "LOG FINISHED AT <date>\n");
  // clang-format on
  const auto [started, finished] = stamps(r.log);
  EXPECT_LE(before, started);
  EXPECT_LE(started, finished);
  EXPECT_LE(finished, after);
}

TEST(Log, DefaultTargetIsKeyrill) {
  const Outcome r = run_fresh(Env{}, [](Proxy &p) {
    printf("rv=0x%lx\n", p.C_Initialize(nullptr));
    return 0;
  });
  EXPECT_EQ(r.out, "rv=0x190\n");
  EXPECT_EQ(normalize(r.log),
            header("keyrill") + "dynamic loading of \"keyrill\" failed!\n" + kFooter);
}

struct HeaderCase {
  const char *what;
  const char *ombrel;  // null: unset
  const char *format;  // null: unset
  const char *logname;
  const char *target;
  const char *maxdatasize;
  const char *shown_format;
};

const HeaderCase kHeaderCases[] = {
    {"neither set", nullptr, nullptr, "ombrel.txt", "keyrill", "8", "%02x "},
    {"empty", "", nullptr, "ombrel.txt", "keyrill", "8", "%02x "},
    {"separators only", " ,, , ", nullptr, "ombrel.txt", "keyrill", "8", "%02x "},
    {"three tokens", "libt.so,t.log,16", nullptr, "t.log", "libt.so", "16", "%02x "},
    {"blanks around commas", "  libt.so , t.log ,  16 ", nullptr, "t.log", "libt.so", "16",
     "%02x "},
    {"blanks alone", "libt.so t.log 16", nullptr, "t.log", "libt.so", "16", "%02x "},
    {"fourth token", "libt.so,t.log,16,u.log", nullptr, "t.log", "libt.so", "16", "%02x "},
    {"one token", "libt.so", nullptr, "ombrel.txt", "libt.so", "8", "%02x "},
    {"two tokens", "libt.so,t.log", nullptr, "t.log", "libt.so", "8", "%02x "},
    {"leading comma", ",t.log", nullptr, "ombrel.txt", "t.log", "8", "%02x "},
    // One field, shown escaped as every control byte of a setting is.
    {"tab is no separator", "lib\tt.so,t.log", nullptr, "t.log", "lib\\tt.so", "8", "%02x "},
    {"not a number", "libt.so,t.log,abc", nullptr, "t.log", "libt.so", "0", "%02x "},
    {"minus one", "libt.so,t.log,-1", nullptr, "t.log", "libt.so", "-1", "%02x "},
    {"digits then text", "libt.so,t.log,12ab", nullptr, "t.log", "libt.so", "12", "%02x "},
    {"plus sign", "libt.so,t.log,+5", nullptr, "t.log", "libt.so", "5", "%02x "},
    // Read as a 32-bit atoi would, held to its range: both builds show the same number.
    {"above the int range", "libt.so,t.log,4294967295", nullptr, "t.log", "libt.so", "2147483647",
     "%02x "},
    {"below the int range", "libt.so,t.log,-99999999999", nullptr, "t.log", "libt.so",
     "-2147483648", "%02x "},
    {"empty format", nullptr, "", "ombrel.txt", "keyrill", "8", ""},
    {"format with blanks", nullptr, " [%02X], ", "ombrel.txt", "keyrill", "8", " [%02X], "},
};

TEST(Log, HeaderOfEachSetting) {
  for (const HeaderCase &c : kHeaderCases) {
    SCOPED_TRACE(c.what);
    Env env;
    env.ombrel = c.ombrel;
    env.format = c.format;
    env.log = c.logname;
    const Outcome r = run_fresh(env, [](Proxy &) { return 0; });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.files, std::vector<std::string>{c.logname});
    EXPECT_EQ(normalize(r.log), header(c.target, c.maxdatasize, c.shown_format) + kFooter);
  }
}

TEST(Log, UnopenableLogRefusesEveryCall) {
  Env env;
  env.ombrel = kMock + ",missing/ombrel.txt";
  env.log = "missing/ombrel.txt";
  const Outcome r = run_fresh(env, [](Proxy &p) {
    for (const WordCall &w : kWords) {
      uintptr_t sent[8];
      int n = 0;
      const CK_RV rv = w.probe(w.in_list(&p), true, sent, &n);
      if (rv != CKR_CRYPTOKI_NOT_INITIALIZED) printf("%s returned 0x%lx\n", w.name, rv);
    }
    if (mock_find(OMBREL_MOCK) != nullptr) printf("target loaded\n");
    return 0;
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, repeat(kNoLog, CK_FUNCTION_COUNT));
  // The reason, once for all the refusals.
  EXPECT_EQ(r.err,
            "OMBREL: cannot open the log file \"missing/ombrel.txt\": No such file or directory\n");
  EXPECT_FALSE(r.logged);
  EXPECT_TRUE(r.files.empty());
}

TEST(Log, NewFileIsPrivate) {
  Env env;
  env.umask = 0;
  const Outcome r = run_fresh(env, [](Proxy &) { return 0; });
  EXPECT_EQ(r.log_mode, 0600u);
  EXPECT_EQ(normalize(r.log), header("keyrill") + kFooter);
}

TEST(Log, ExistingFileIsCutToZeroAndMadePrivate) {
  Env env;
  env.files = {{"ombrel.txt", std::string(100000, 'x') + "\n"}};
  env.prepare = [](const std::string &dir) { chmod((dir + "/ombrel.txt").c_str(), 0644); };
  const Outcome r = run_fresh(env, [](Proxy &) { return 0; });
  EXPECT_EQ(normalize(r.log), header("keyrill") + kFooter);
  EXPECT_EQ(r.log_mode, 0600u);
}

// A pipe is written as it is, never cut nor given other permissions.
TEST(Log, StandardErrorAsTheLog) {
  Env env;
  env.ombrel = kMock + ",/dev/stderr";
  env.log = "none";
  const Outcome r = run_fresh(env, [](Proxy &p) {
    printf("rv=0x%lx\n", p.C_Initialize(nullptr));
    return 0;
  });
  EXPECT_EQ(r.out, "rv=0x0\n");
  EXPECT_EQ(normalize(r.err),
            header(kMock) + ok_record(1, "C_Initialize", "pReserved = 0x0\n") + kFooter);
  EXPECT_TRUE(r.files.empty());
}

// %p is the process id, %% one %, and any other % is kept.
TEST(Log, ProcessIdInTheName) {
  Env env;
  env.ombrel = kMock + ",p%p_%%p_%x_%%%p_%";
  const Outcome r = run_fresh(env, [](Proxy &) {
    printf("%ld", static_cast<long>(getpid()));
    return 0;
  });
  EXPECT_EQ(r.files, std::vector<std::string>{"p" + r.out + "_%p_%x_%" + r.out + "_%"});
}

TEST(Log, ThousandthRecord) {
  Env env;
  env.ombrel = kMock;
  const Outcome r = run_fresh(env, [](Proxy &p) {
    for (int i = 0; i < 999; ++i) p.C_Finalize(nullptr);
    p.C_Initialize(nullptr);
    return 0;
  });
  std::string expected = header(kMock);
  for (int n = 1; n <= 999; ++n) expected += ok_record(n, "C_Finalize", "pReserved = 0x0\n");
  expected += "\n" + std::string(kRule) +
              "1000: CALL C_Initialize():\n"
              "-------------------------\n"
              "pReserved = 0x0\n"
              "\n"
              "RETURN VALUE: CKR_OK\n"
              "\n";
  EXPECT_EQ(normalize(r.log), expected + kFooter);
}

// A process that loads and unloads the library is left with nothing the library allocated;
// the sanitizer build's leak check at exit shows it.
TEST(Log, UnloadLeavesNothingAllocated) {
  Env env;
  env.ombrel = kMock + ",t.log,16";
  env.format = "%02X:";
  env.log = "t.log";
  env.exit_normally = true;
  const Outcome r = run_fresh(env, [](Proxy &p) {
    p.C_Initialize(nullptr);
    p.C_Finalize(nullptr);
    return 0;
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.logged);
}

// ---------------------------------------------------------------------------------------------
// Extended log of the target

struct ExtendedCase {
  const char *what;
  const char *text;
  const char *calls;  // the mock's call log
  const char *lines;  // what stands between the argument line and the return value
};

const ExtendedCase kExtendedCases[] = {
    {"null text", nullptr, "log 4 201 1 200 2 200\n", ""},
    {"empty text", "", "log 4 201 1 200 2 200\n", ""},
    {"text", "first line\nsecond line", "log 4 201 1 200 200 201 2 200 200 201\n",
     "\nEXTENDED LOG:\nfirst line\nsecond line\n"},
};

TEST(ExtendedLog, CallsAndText) {
  for (const ExtendedCase &c : kExtendedCases) {
    SCOPED_TRACE(c.what);
    Env env;
    env.ombrel = OMBREL_MOCK_LOGBUF;
    const Outcome r = run_fresh(env, [&c](Proxy &p) {
      MockControl *m = mock_open(OMBREL_MOCK_LOGBUF);
      m->logbuf_text = c.text;
      p.C_Initialize(nullptr);
      p.C_Finalize(nullptr);
      printf("%s", call_log(m).c_str());
      return 0;
    });
    EXPECT_EQ(r.out, c.calls);
    const std::string lines = std::string("pReserved = 0x0\n") + c.lines;
    EXPECT_EQ(normalize(r.log), header(OMBREL_MOCK_LOGBUF) + ok_record(1, "C_Initialize", lines) +
                                    ok_record(2, "C_Finalize", lines) + kFooter);
  }
}

// A text larger than a record buffer: it still stands whole in its record, and the call with 1
// still follows the two calls with 0.
TEST(ExtendedLog, TextLargerThanTheBuffer) {
  static const std::string text(100000, 'e');
  Env env;
  env.ombrel = OMBREL_MOCK_LOGBUF;
  const Outcome r = run_fresh(env, [](Proxy &p) {
    MockControl *m = mock_open(OMBREL_MOCK_LOGBUF);
    m->logbuf_text = text.c_str();
    p.C_Initialize(nullptr);
    printf("%s", call_log(m).c_str());
    return 0;
  });
  EXPECT_EQ(r.out, "log 4 201 1 200 200 201\n");
  EXPECT_EQ(normalize(r.log),
            header(OMBREL_MOCK_LOGBUF) +
                ok_record(1, "C_Initialize", "pReserved = 0x0\n\nEXTENDED LOG:\n" + text + "\n") +
                kFooter);
}

// ---------------------------------------------------------------------------------------------
// The gate

// A target that calls the proxy while it is being bound (here from its C_GetFunctionList) gets
// 0x190 for that call instead of waiting forever on the binding of its own thread.
Proxy *reentering_proxy = nullptr;
CK_RV reentered_rv = 0;
CK_RV reentering_list(CK_FUNCTION_LIST_PTR_PTR pp) {
  CK_INFO info;
  reentered_rv = reentering_proxy->C_GetInfo(&info);
  *pp = const_cast<CK_FUNCTION_LIST_PTR>(mock_find(OMBREL_MOCK)->list);
  return CKR_OK;
}

TEST(Gate, TargetCallingBackWhileBoundIsRefused) {
  Env env;
  env.ombrel = OMBREL_MOCK;
  const Outcome r = run_fresh(env, [](Proxy &p) {
    reentering_proxy = &p;
    MockControl *m = mock_open(OMBREL_MOCK);
    MOCK_HOOK(m, C_GetFunctionList, reentering_list);
    const CK_RV rv = p.C_Initialize(nullptr);
    printf("0x%lx 0x%lx\n", rv, reentered_rv);
    return 0;
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "0x0 0x190\n");
  EXPECT_EQ(normalize(r.log),
            header(OMBREL_MOCK) + ok_record(1, "C_Initialize", "pReserved = 0x0\n") + kFooter);
}

struct GateCase {
  const char *what;
  std::string target;
  std::string line;
  const char *attempts;  // what the target saw, when it is a mock
  std::string told;      // the fix said on standard error, once, when the mistake is the setup's
};

TEST(Gate, EachBindingFailureIsWrittenPerCall) {
  const GateCase cases[] = {
      {"no such library", "/nonexistent/libnothing.so",
       "dynamic loading of \"/nonexistent/libnothing.so\" failed!\n", "", ""},
      {"no C_GetFunctionList", OMBREL_MOCK_NOGFL,
       "lookup of symbol \"C_GetFunctionList\" failed!\n", "log\n",
       "OMBREL: the target \"" OMBREL_MOCK_NOGFL
       "\" has no C_GetFunctionList, so it is no PKCS #11 "
       "module: give the module's path as the first field of OMBREL\n"},
      {"C_GetFunctionList fails", OMBREL_MOCK_GFLFAIL, "C_GetFunctionList() failed!\n",
       "log 4 4 4\n", ""},
      {"null list", OMBREL_MOCK_GFLNULL, "C_GetFunctionList() failed!\n", "log 4 4 4\n", ""},
      {"major 1", OMBREL_MOCK_V1, "wrong cryptoki version (DLL IS 1.0)!\n", "log 4 4 4\n", ""},
      {"major 4", OMBREL_MOCK_V4, "wrong cryptoki version (DLL IS 4.0)!\n", "log 4 4 4\n", ""},
      {"the proxy itself", OMBREL_LIB, "target \"" OMBREL_LIB "\" is this logger itself!\n", "",
       "OMBREL: the target \"" OMBREL_LIB "\" is this proxy itself: give the real module's path "
       "as the first field of OMBREL\n"},
      // Longer than a record buffer: the line must still be whole.
      {"a very long name", "/nonexistent/" + std::string(40000, 'x'),
       "dynamic loading of \"/nonexistent/" + std::string(40000, 'x') + "\" failed!\n", "", ""},
  };
  for (const GateCase &c : cases) {
    SCOPED_TRACE(c.what);
    Env env;
    env.ombrel = c.target;
    const Outcome r = run_fresh(env, [&c](Proxy &p) {
      CK_FUNCTION_LIST_PTR list = reinterpret_cast<CK_FUNCTION_LIST_PTR>(probe_area);
      printf("0x%lx", p.C_Initialize(nullptr));
      printf(" 0x%lx", p.C_GetFunctionList(&list));
      printf(" 0x%lx", p.C_Finalize(nullptr));
      printf(" %s\n",
             list == reinterpret_cast<CK_FUNCTION_LIST_PTR>(probe_area) ? "kept" : "stored");
      if (const MockControl *m = mock_find(c.target.c_str())) printf("%s", call_log(m).c_str());
      return 0;
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string("0x190 0x190 0x190 kept\n") + c.attempts);
    EXPECT_EQ(normalize(r.log), header(c.target) + repeat(c.line, 3) + kFooter);
    // A library that cannot be loaded: the loader's reason, once.
    const std::string told = "OMBREL: cannot load the target \"" + c.target + "\": " + c.target;
    if (c.line.rfind("dynamic loading", 0) == 0) {
      EXPECT_EQ(r.err.rfind(told + ": ", 0), 0u) << r.err;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
      EXPECT_EQ(r.err.back(), '\n');
    } else {
      EXPECT_EQ(r.err, c.told);
    }
  }
}

// The target's path and the byte format come from the environment: control bytes in them are
// escaped where the log and standard error show them, so that the header keeps its lines (and
// the log stays readable by the log tool) and no escape sequence reaches a terminal.
TEST(Gate, SettingsWithControlBytesAreShownEscaped) {
  Env env;
  // (A blank or a comma would end the field.)
  env.ombrel = std::string("/nonexistent/lib\n1:CALL\tC_Forged():\x1b]0;t\x07.so");
  env.format = std::string("%02x\t");
  const Outcome r = run_fresh(env, [](Proxy &p) {
    printf("0x%lx\n", p.C_Initialize(nullptr));
    return 0;
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "0x190\n");
  const std::string shown = "/nonexistent/lib\\n1:CALL\\tC_Forged():\\x1b]0;t\\x07.so";
  EXPECT_EQ(normalize(r.log), header(shown, "8", "%02x\\t") + "dynamic loading of \"" + shown +
                                  "\" failed!\n" + kFooter);
  // The loader's reason names the path too.
  EXPECT_EQ(r.err.rfind("OMBREL: cannot load the target \"" + shown + "\": " + shown + ": ", 0), 0u)
      << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
}

// Mistakes of the setting, each explained once on standard error with its fix; the log and
// standard output stay as they are without the explanation.
TEST(Gate, SetupMistakesAreExplainedOnce) {
  struct Case {
    const char *what;
    Setting ombrel, options;
    std::string log, told;
  };
  const std::string missing = "/nonexistent/libtoken.so";
  const Case cases[] = {
      {"OMBREL unset", Setting(), Setting(), "ombrel.txt",
       "OMBREL: OMBREL is not set, so the target is \"keyrill\" and the log \"ombrel.txt\" in the "
       "working directory; set it to TARGET,LOG[,MAXDATASIZE], for example "
       "OMBREL=/usr/lib/softhsm/libsofthsm2.so,/tmp/ombrel.log,16\n"
       "OMBREL: cannot load the target \"keyrill\": keyrill: "},
      {"unknown option words", OMBREL_MOCK, "thread,colour\ttme\x1b", "ombrel.txt",
       "OMBREL: OMBRELOPTIONS: unknown words ignored: \"colour\", \"tme\\x1b\"; the words are "
       "current, thread, time, process and append\n"},
      {"a blank in the log path", std::string(OMBREL_MOCK) + ",my log.txt", Setting(), "my",
       "OMBREL: the log path \"my log.txt\" in OMBREL has blanks, which separate its fields as "
       "commas do: the log is \"my\"; a path may hold no blank and no comma\n"},
      {"blanks around the log path", std::string(OMBREL_MOCK) + ", log.txt ,16", Setting(),
       "log.txt",
       "OMBREL: the log path \" log.txt \" in OMBREL has blanks, which separate its fields as "
       "commas do: the log is \"log.txt\"; a path may hold no blank and no comma\n"},
      {"none of these", std::string(OMBREL_MOCK) + ",log.txt,16", "thread", "log.txt", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Env env;
    env.ombrel = c.ombrel;
    env.options = c.options;
    env.log = c.log;
    const Outcome r = run_fresh(env, [](Proxy &p) {
      printf("0x%lx", p.C_Initialize(nullptr));
      printf(" 0x%lx\n", p.C_Finalize(nullptr));
      return 0;
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.logged);
    EXPECT_EQ(r.err.compare(0, c.told.size(), c.told), 0) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'),
              std::count(c.told.begin(), c.told.end(), '\n') + (c.ombrel.set ? 0 : 1))
        << r.err;
    if (c.ombrel.set) {
      EXPECT_EQ(r.out, "0x0 0x0\n");
      EXPECT_NE(r.log.find(" 2: CALL C_Finalize():"), std::string::npos) << r.log;
    } else {
      EXPECT_EQ(r.out, "0x190 0x190\n");
      EXPECT_NE(r.log.find("dynamic loading of \"keyrill\" failed!\n"), std::string::npos);
    }
  }
}

TEST(Gate, FailedBindingIsRetriedAndTakesNoNumber) {
  const std::string record1 = ok_record(1, "C_Initialize", "pReserved = 0x0\n");
  {
    SCOPED_TRACE("library that appears later");
    Env env;
    env.ombrel = "./late.so";
    const Outcome r = run_fresh(env, [](Proxy &p) {
      printf("0x%lx", p.C_Initialize(nullptr));
      if (symlink(OMBREL_MOCK, "late.so") != 0) return 1;
      printf(" 0x%lx\n", p.C_Initialize(nullptr));
      return 0;
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "0x190 0x0\n");
    EXPECT_EQ(normalize(r.log), header("./late.so") + "dynamic loading of \"./late.so\" failed!\n" +
                                    record1 + kFooter);
  }
  {
    SCOPED_TRACE("C_GetFunctionList that recovers");
    Env env;
    env.ombrel = OMBREL_MOCK_GFLFAIL;
    const Outcome r = run_fresh(env, [](Proxy &p) {
      MockControl *m = mock_open(OMBREL_MOCK_GFLFAIL);
      printf("0x%lx", p.C_Finalize(nullptr));
      m->word[MOCK_C_GetFunctionList].rv = CKR_OK;
      printf(" 0x%lx\n", p.C_Initialize(nullptr));
      printf("%s", call_log(m).c_str());
      return 0;
    });
    EXPECT_EQ(r.out, "0x190 0x0\nlog 4 4 1\n");
    EXPECT_EQ(normalize(r.log),
              header(OMBREL_MOCK_GFLFAIL) + "C_GetFunctionList() failed!\n" + record1 + kFooter);
  }
}

TEST(Gate, Version20ListBinds) {
  Env env;
  env.ombrel = OMBREL_MOCK_V20;
  const Outcome r = run_fresh(env, [](Proxy &p) {
    printf("0x%lx\n", p.C_Initialize(nullptr));
    return 0;
  });
  EXPECT_EQ(r.out, "0x0\n");
  EXPECT_EQ(normalize(r.log),
            header(OMBREL_MOCK_V20) + ok_record(1, "C_Initialize", "pReserved = 0x0\n") + kFooter);
}

// ---------------------------------------------------------------------------------------------
// C_GetFunctionList, C_Initialize and C_Finalize

TEST(GetFunctionList, FirstCallBindsAndHandsOutTheProxyList) {
  Env env;
  env.ombrel = OMBREL_MOCK_LOGBUF;
  const Outcome r = run_fresh(env, [](Proxy &p) {
    MockControl *m = mock_open(OMBREL_MOCK_LOGBUF);
    m->logbuf_text = "note";
    CK_FUNCTION_LIST_PTR first = nullptr, second = nullptr;
    const CK_RV rv1 = p.C_GetFunctionList(&first);
    const CK_RV rv2 = p.C_GetFunctionList(&second);
    if (first == nullptr) return 1;
    printf("0x%lx 0x%lx same=%d version=%d.%d target's=%d\n", rv1, rv2, first == second,
           first->version.major, first->version.minor, first == m->list);
    for (const WordCall &w : kWords)
      if (w.in_list(first) != w.in_list(&p)) printf("word %d is not the export\n", w.word);
    first->C_Initialize(nullptr);
    printf("%s", call_log(m).c_str());
    return 0;
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "0x0 0x0 same=1 version=2.10 target's=0\nlog 4 201 1 200 200 201\n");
  const std::string list_record = "RETURNING FUNCTIONLIST OF LOGGER FUNCTIONS\n";
  EXPECT_EQ(normalize(r.log),
            header(OMBREL_MOCK_LOGBUF) + record_head(1, "C_GetFunctionList") + list_record +
                record_head(2, "C_GetFunctionList") + list_record +
                ok_record(3, "C_Initialize", "pReserved = 0x0\n\nEXTENDED LOG:\nnote\n") + kFooter);
}

TEST(GetFunctionList, NullPointerIsRefused) {
  Env env;
  env.ombrel = kMock;
  const Outcome r = run_fresh(env, [](Proxy &p) {
    printf("%s\n", p.C_GetFunctionList(nullptr) != CKR_OK ? "refused" : "CKR_OK");
    return 0;
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "refused\n");
}

TEST(Initialize, ArgumentForwardedAndBindingKept) {
  static CK_C_INITIALIZE_ARGS args = {};  // the child has it at the same address
  Env env;
  env.ombrel = kMock;
  const Outcome r = run_fresh(env, [](Proxy &p) {
    MockControl *m = mock_open(OMBREL_MOCK);
    printf("0x%lx", p.C_Initialize(&args));
    const bool same = m->word[MOCK_C_Initialize].args[0] == reinterpret_cast<uintptr_t>(&args);
    printf(" 0x%lx", p.C_Finalize(nullptr));
    printf(" 0x%lx %s\n", p.C_Initialize(nullptr), same ? "same" : "changed");
    printf("%s", call_log(m).c_str());
    return 0;
  });
  EXPECT_EQ(r.out, "0x0 0x0 0x0 same\nlog 4 1 2 1\n");
  EXPECT_EQ(name_pointer(normalize(r.log), &args, "<args>"),
            header(kMock) + ok_record(1, "C_Initialize", "pReserved = <args>\n") +
                ok_record(2, "C_Finalize", "pReserved = 0x0\n") +
                ok_record(3, "C_Initialize", "pReserved = 0x0\n") + kFooter);
}

// ---------------------------------------------------------------------------------------------
// All words

// Per word: the export and the list's word give the same record and result, the target's word
// of the same number runs once per call with the arguments unchanged, and the record after
// CKR_OK and after an error carries that return value. Argument and result lines belong to
// each function's own tests; here they only have to agree between the calls.
TEST(Words, EachWordReachesTheTargetWordOfItsNumber) {
  Env env;
  env.ombrel = kMock;
  for (const WordCall &w : kWords) {
    SCOPED_TRACE(w.name);
    const bool own = w.word == MOCK_C_GetFunctionList;  // answered by the proxy
    const Outcome r = run_fresh(env, [&w, own](Proxy &p) {
      MockControl *m = mock_open(OMBREL_MOCK);
      CK_FUNCTION_LIST_PTR list = nullptr;
      if (p.C_GetFunctionList(&list) != CKR_OK || list == nullptr) return 1;
      if (w.in_list(list) != w.in_list(&p)) printf("list word is not the export\n");
      const CK_RV scripted[3] = {CKR_OK, CKR_OK, CKR_DEVICE_ERROR};
      void *const fn[3] = {w.in_list(&p), w.in_list(list), w.in_list(&p)};
      for (int i = 0; i < (own ? 2 : 3); ++i) {
        m->word[w.word].rv = scripted[i];
        const unsigned long calls = m->word[w.word].calls;
        const size_t logged = m->nlog;
        uintptr_t sent[8];
        int n = 0;
        printf("%s0x%lx", i == 0 ? "" : " ", w.probe(fn[i], false, sent, &n));
        if (own) {
          if (*reinterpret_cast<CK_FUNCTION_LIST_PTR *>(probe_area[0]) != list)
            printf(" (other list)");
          continue;
        }
        if (m->word[w.word].calls != calls + 1)
          printf(" (word ran %lu times)", m->word[w.word].calls - calls);
        if (m->nlog != logged + 1) printf(" (%zu target calls)", m->nlog - logged);
        for (int a = 0; a < n; ++a)
          if (m->word[w.word].args[a] != sent[a]) printf(" (argument %d changed)", a);
      }
      printf("\n%s", call_log(m).c_str());
      return 0;
    });
    EXPECT_EQ(r.status, 0);
    const std::string word = std::to_string(w.word);
    EXPECT_EQ(r.out, own ? "0x0 0x0\nlog 4\n"
                         : "0x0 0x0 0x30\nlog 4 " + word + " " + word + " " + word + "\n");
    const std::vector<std::string> parts = split_records(normalize(r.log));
    ASSERT_EQ(parts.size(), own ? 5u : 6u) << r.log;
    EXPECT_EQ(parts[0], header(kMock));
    EXPECT_EQ(parts[1],
              record_text(1, "C_GetFunctionList") + "RETURNING FUNCTIONLIST OF LOGGER FUNCTIONS\n");
    const std::string &by_export = parts[2], &by_list = parts[3];
    EXPECT_EQ(by_export.substr(0, record_text(2, w.name).size()), record_text(2, w.name));
    EXPECT_EQ(by_list.substr(0, 3), "  3");
    EXPECT_EQ(by_list.substr(3), by_export.substr(3));
    EXPECT_EQ(parts.back(), "LOG FINISHED AT <date>\n");
    if (own) continue;
    const std::string ok = rv_lines("CKR_OK"), error = rv_lines("CKR_DEVICE_ERROR");
    const std::string &failed = parts[4];
    ASSERT_GE(failed.size(), error.size());
    EXPECT_EQ(failed.substr(0, record_text(4, w.name).size()), record_text(4, w.name));
    EXPECT_EQ(failed.substr(failed.size() - error.size()), error);
    const size_t at = by_export.find(ok);
    ASSERT_NE(at, std::string::npos) << by_export;
    EXPECT_EQ(by_export.substr(3, at - 3), failed.substr(3, failed.size() - error.size() - 3));
  }
}

TEST(Words, GateRefusesEveryWordWithoutARecord) {
  Env env;
  env.ombrel = "/nonexistent/libnothing.so";
  const Outcome r = run_fresh(env, [](Proxy &p) {
    for (const WordCall &w : kWords) {
      uintptr_t sent[8];
      int n = 0;
      // Poisoned pointers: a refused call must not read its arguments.
      const CK_RV rv = w.probe(w.in_list(&p), true, sent, &n);
      if (rv != CKR_CRYPTOKI_NOT_INITIALIZED) printf("%s returned 0x%lx\n", w.name, rv);
    }
    return 0;
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(
      normalize(r.log),
      header("/nonexistent/libnothing.so") +
          repeat("dynamic loading of \"/nonexistent/libnothing.so\" failed!\n", CK_FUNCTION_COUNT) +
          kFooter);
}

// ---------------------------------------------------------------------------------------------
// The library as the system sees it

// libombrel.so exports the 68 functions, libombrel3.so also the two interface functions.
TEST(Exports, ExactlyTheFunctionsOfEachFront) {
  std::set<std::string> v2;
  for (const WordCall &w : kWords) v2.insert(w.name);
  std::set<std::string> v3 = v2;
  v3.insert({"C_GetInterfaceList", "C_GetInterface"});
  const std::pair<const char *, std::set<std::string>> fronts[] = {{OMBREL_LIB, v2},
                                                                   {OMBREL3_LIB, v3}};
  for (const auto &front : fronts) {
    SCOPED_TRACE(front.first);
    FILE *nm = popen(("nm -D --defined-only '" + std::string(front.first) + "'").c_str(), "r");
    ASSERT_NE(nm, nullptr);
    std::set<std::string> functions, others;
    char line[512];
    while (fgets(line, sizeof line, nm) != nullptr) {
      char address[64], type[8], name[256];
      if (sscanf(line, "%63s %7s %255s", address, type, name) != 3) {
        others.insert(line);
        continue;
      }
      std::string symbol = name;
      symbol = symbol.substr(0, symbol.find('@'));
      if (strcmp(type, "A") == 0) continue;  // version nodes
      (strcmp(type, "T") == 0 ? functions : others).insert(symbol);
    }
    ASSERT_EQ(pclose(nm), 0);
    EXPECT_EQ(functions, front.second);
    EXPECT_TRUE(others.empty()) << *others.begin();
  }
}

// The application links the proxy, so the C_ names of the global scope are the proxy's.
TEST(Interposition, LinkedApplicationReachesTheTargetOnce) {
  Env env;
  env.ombrel = kMock + ",linked.txt";
  env.log = "linked.txt";
  const Outcome r = run_program({OMBREL_LINKED_APP, OMBREL_MOCK, OMBREL_LIB}, env);
  EXPECT_TRUE(r.logged);
#ifdef OMBREL_SANITIZE
  // The sanitizer runtime in this process forbids RTLD_DEEPBIND, so the target's list resolves
  // to the proxy's exports: it is refused rather than sending every call back into the proxy.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "C_GetFunctionList failed\n");
  EXPECT_EQ(normalize(r.log),
            header(kMock) + "target \"" + kMock + "\" is this logger itself!\n" + kFooter);
#else
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "done\n");
#endif
}

#ifdef OMBREL_ARENA_MALLOC
// The application preloads its own allocator, and the target frees what the C library allocated
// for it: both must reach the same allocator, as they do when the application loads the target
// itself.
TEST(Interposition, PreloadedAllocatorServesTheTarget) {
  const std::string mock = OMBREL_MOCK_LIBCMEM;
  Env env;
  env.vars = {{"LD_PRELOAD", OMBREL_ARENA_MALLOC}};
  const Outcome direct = run_program({OMBREL_HOST_APP, mock}, env);
  const std::string calls =
      "C_GetFunctionList: rv=0x0\nC_Initialize: rv=0x0\nC_GetInfo: rv=0x0\nC_Finalize: rv=0x0\n";
  EXPECT_EQ(direct.status, 0);
  EXPECT_EQ(direct.out, calls);
  env.ombrel = mock;
  const Outcome proxied = run_program({OMBREL_HOST_APP, OMBREL_LIB}, env);
  EXPECT_EQ(proxied.status, 0) << proxied.err;
  EXPECT_EQ(proxied.out, calls);
  EXPECT_EQ(split_records(proxied.log).size(), 6u) << proxied.log;
}
#endif

bool user_id(const char *name, uid_t *id) {
  const passwd *p = getpwnam(name);
  if (p != nullptr) *id = p->pw_uid;
  return p != nullptr;
}

bool group_id(const char *name, gid_t *id) {
  const group *g = getgrnam(name);
  if (g != nullptr) *id = g->gr_gid;
  return g != nullptr;
}

// Copies of the secure application, set-user-ID or set-group-ID, run by the user nobody in a
// working directory of nobody's. The application loads the proxy beside it: both are copied into
// a folder of the test's that nobody can reach, wherever the build is (a private folder too).
class SecureExecution : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "making a set-user-ID program needs root";
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is missing";
    // Each lookup overwrites the one before: the numbers are taken at once.
    const bool found = user_id("nobody", &uid_) && user_id("daemon", &owner_) &&
                       group_id("nogroup", &gid_) && group_id("daemon", &other_group_);
    if (!found)
      GTEST_SKIP() << "needs the users nobody and daemon and the groups nogroup and daemon";
    char base[] = "/tmp/ombrel-secure-XXXXXX";
    ASSERT_NE(mkdtemp(base), nullptr);
    base_ = base;
    chmod(base, 0755);
  }
  void TearDown() override {
    if (!base_.empty()) run_program({"/bin/rm", "-rf", base_}, Env());
  }

  // Runs a copy owned by uid:gid with the given mode; the working directory is nobody's.
  Outcome run(uid_t uid, gid_t gid, mode_t mode, Env env) {
    const std::string app = base_ + "/secure_app";
    for (const auto &copy : {std::make_pair(OMBREL_SECURE_APP, app),
                             std::make_pair(OMBREL_LIB, base_ + "/libombrel.so")}) {
      std::ifstream in(copy.first, std::ios::binary);
      std::ofstream out(copy.second, std::ios::binary);
      out << in.rdbuf();
    }
    chmod((base_ + "/libombrel.so").c_str(), 0644);
    chown(app.c_str(), uid, gid);
    chmod(app.c_str(), mode);  // after chown, which clears the bits
    // No leak check in the set-ID program (see secure_app.cpp): ptrace is refused there.
    env.vars.push_back({"ASAN_OPTIONS", "detect_leaks=0"});
    const auto prepare = env.prepare;
    env.prepare = [this, prepare](const std::string &dir) {
      if (chown(dir.c_str(), uid_, gid_) != 0 || chmod(dir.c_str(), 0755) != 0) perror(dir.c_str());
      if (prepare) prepare(dir);
    };
    return run_program(
        {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", app}, env);
  }

  std::string base_;
  uid_t uid_ = 0, owner_ = 0;
  gid_t gid_ = 0, other_group_ = 0;
};

std::string file_text(const std::string &path) {
  std::stringstream text;
  text << std::ifstream(path).rdbuf();
  return text.str();
}

// In a set-group-ID process the environment must choose neither the target nor the file that is
// cut to zero length: the defaults apply.
TEST_F(SecureExecution, EnvironmentIsIgnored) {
  const std::string elsewhere = base_ + "/elsewhere";
  const std::string kept = elsewhere + "/keep.txt";
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
  std::ofstream(kept) << "precious\n";
  // Both writable by the unprivileged user, so that only the proxy's choice keeps them intact.
  ASSERT_EQ(chown(elsewhere.c_str(), uid_, gid_), 0);
  ASSERT_EQ(chown(kept.c_str(), uid_, gid_), 0);

  Env env;
  env.ombrel = kMock + "," + kept + ",5";
  env.format = "%d";
  env.options = "current thread time process";  // ignored as well: the header shows no option
  const Outcome r = run(0, other_group_, 02755, env);
  std::vector<std::string> names;
  if (DIR *d = opendir(elsewhere.c_str())) {
    while (const dirent *e = readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
  }
  if (r.out.rfind("secure=0", 0) == 0) GTEST_SKIP() << "set-group-ID is not honoured here";
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "secure=1\nrv=0x190\n");
  EXPECT_EQ(file_text(kept), "precious\n");
  EXPECT_EQ(names, std::vector<std::string>{"keep.txt"});
  EXPECT_EQ(normalize(r.log),
            header("keyrill") + "dynamic loading of \"keyrill\" failed!\n" + kFooter);
}

// Whoever runs a set-user-ID program chooses its working directory: a link planted there in the
// log's place must not make the program overwrite a file of the program's owner.
TEST_F(SecureExecution, LinkInTheLogsPlaceIsNotFollowed) {
  const std::string owned = base_ + "/owned.txt";
  std::ofstream(owned) << "precious\n";
  ASSERT_EQ(chown(owned.c_str(), owner_, gid_), 0);
  Env env;
  env.log = "owned.txt";  // never there: the run directory is read through the link
  env.prepare = [owned](const std::string &dir) {
    if (symlink(owned.c_str(), (dir + "/ombrel.txt").c_str()) != 0) perror(dir.c_str());
  };
  const Outcome r = run(owner_, gid_, 04755, env);
  if (r.out.rfind("secure=0", 0) == 0) GTEST_SKIP() << "set-user-ID is not honoured here";
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "secure=1\n" + kNoLog + "rv=0x190\n");
  EXPECT_EQ(r.err,
            "OMBREL: cannot open the log file \"ombrel.txt\": Too many levels of symbolic links\n");
  EXPECT_EQ(file_text(owned), "precious\n");
  EXPECT_EQ(r.files, std::vector<std::string>{"ombrel.txt"});
}

}  // namespace
