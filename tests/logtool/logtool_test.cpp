// ombrel-log run as a user runs it: each command on the golden logs, compared whole with the
// reviewed outputs in golden/ (the command's standard output, then its exit status and standard
// error when either says something), and bad input of every kind.
//
// OMBREL_GOLDEN_WRITE=1 writes the outputs instead of comparing: review them with git diff.
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/folder.h"
#include "support/log_text.h"

#ifndef OMBREL_LOGTOOL
#error "OMBREL_LOGTOOL names the ombrel-log program"
#endif
#ifndef OMBREL_LOGTOOL_GOLDEN
#error "OMBREL_LOGTOOL_GOLDEN names the folder of golden logs"
#endif

namespace {

// One finished run: its exit status and the whole of both output streams. tool() sets each field;
// -1 is the value before a run, which no exit status can equal.
struct Outcome {
  int status = -1;
  std::string out, err;
};

// Binary mode keeps the bytes as they are. A file that cannot be opened reads as empty text, so a
// missing golden file fails the comparison whenever the command said anything.
std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void spit(const std::string &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Inside single quotes the shell interprets nothing, so only the quote itself needs care: it
// closes the string, adds an escaped quote and opens the string again. it's becomes 'it'\''s'.
std::string quoted(const std::string &s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs ombrel-log with args in dir.
Outcome tool(const std::string &dir, const std::vector<std::string> &args) {
  // mkdtemp() replaces the six X in place, so the template has to be a writable array. A folder
  // for each run keeps one run's output out of another's.
  char scratch[] = "/tmp/ombrel-log-test-XXXXXX";
  if (mkdtemp(scratch) == nullptr) abort();
  const std::string out = std::string(scratch) + "/out", err = std::string(scratch) + "/err";
  // Starting in dir lets the tests give logs by bare name, so messages hold no path of this
  // machine. exec puts the program in the shell's place, so the wait status is the program's own.
  // The output paths are absolute, so the cd does not move them.
  std::string cmd = "cd " + quoted(dir) + " && exec " + quoted(OMBREL_LOGTOOL);
  for (const std::string &a : args) cmd += " " + quoted(a);
  cmd += " >" + quoted(out) + " 2>" + quoted(err) + " </dev/null";
  const int ws = system(cmd.c_str());
  Outcome r;
  // A run killed by a signal counts as 128 plus the signal, as in shells: SIGABRT (6) gives 134,
  // which no test can take for the expected 2.
  r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
  r.out = slurp(out);
  r.err = slurp(err);
  unlink(out.c_str());
  unlink(err.c_str());
  rmdir(scratch);
  return r;
}

std::string shown(const Outcome &r) {
  std::string s = r.out;
  // Status 2 with the message "x" adds "[exit 2]", a line break and "x" after the output. A run
  // that ends with 0 and writes no error adds nothing, so its golden file is its plain output.
  if (r.status != 0 || !r.err.empty()) s += "[exit " + std::to_string(r.status) + "]\n" + r.err;
  return s;
}

void golden(const std::string &name, const std::vector<std::string> &args) {
  const std::string dir = OMBREL_LOGTOOL_GOLDEN;
  const std::string path = dir + "/" + name;
  const std::string got = shown(tool(dir, args));
  // Writing mode returns before the comparison, so a run with the variable set, even to an empty
  // value, checks no golden file.
  if (getenv("OMBREL_GOLDEN_WRITE") != nullptr) {
    spit(path, got);
    return;
  }
  EXPECT_EQ(got, slurp(path)) << "ombrel-log output differs from " << path;
}

const char *const kLogs[] = {"single", "threads", "cut", "processes"};
const char *const kCommands[] = {"summary", "errors", "normalize", "json", "trace", "otlp"};

TEST(LogTool, EachCommandOnTheGoldenLogs) {
  for (const char *log : kLogs)
    for (const char *cmd : kCommands) {
      SCOPED_TRACE(std::string(cmd) + " " + log);
      golden(std::string(log) + "." + cmd, {cmd, std::string(log) + ".log"});
    }
}

// A default log read with today's names: the mechanisms, attributes, key types and return
// values its tables did not know, and the names they have since changed.
TEST(LogTool, NamesCurrentWhenReading) {
  for (const char *cmd : {"summary", "errors", "normalize", "json"}) {
    SCOPED_TRACE(cmd);
    golden(std::string("names.current.") + cmd, {cmd, "--names", "current", "names.log"});
  }
  const Outcome plain = tool(OMBREL_LOGTOOL_GOLDEN, {"normalize", "names.log"});
  EXPECT_NE(plain.out.find("mechanism=CKM_UNKNOWN (0x40),"), std::string::npos);
  EXPECT_EQ(tool(OMBREL_LOGTOOL_GOLDEN, {"summary", "--names", "old", "names.log"}).status, 2);
}

// errors leaves the answers to probes out and counts them; --all keeps every record that did not
// return CKR_OK.
TEST(LogTool, ErrorsAll) { golden("single.errors-all", {"errors", "--all", "single.log"}); }

// The command says what it is and how each command is used; a page goes beside its log.
TEST(LogTool, ExplainsItself) {
  const std::string dir = OMBREL_LOGTOOL_GOLDEN;
  const Outcome version = tool(dir, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.compare(0, 11, "ombrel-log "), 0) << version.out;
  for (const char *cmd : {"summary", "errors", "normalize", "diff", "json", "html", "trace"}) {
    SCOPED_TRACE(cmd);
    const Outcome help = tool(dir, {cmd, "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.compare(0, 18 + strlen(cmd), std::string("usage: ombrel-log ") + cmd), 0)
        << help.out;
    EXPECT_EQ(tool(dir, {"help", cmd}).out, help.out);
  }
  const Outcome unknown = tool(dir, {"sumary", "single.log"});
  EXPECT_EQ(unknown.status, 2);
  const std::string said = "ombrel-log: unknown command \"sumary\"\nusage: ombrel-log summary";
  EXPECT_EQ(unknown.err.compare(0, said.size(), said), 0) << unknown.err;
  const Outcome wrong = tool(dir, {"errors", "a.log", "b.log"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(wrong.err.compare(0, 24, "usage: ombrel-log errors"), 0) << wrong.err;

  char scratch[] = "/tmp/ombrel-log-html-XXXXXX";
  ASSERT_NE(mkdtemp(scratch), nullptr);
  const std::string log = std::string(scratch) + "/single.log";
  spit(log, slurp(dir + "/single.log"));
  EXPECT_EQ(tool(scratch, {"html", "single.log"}).status, 0);
  EXPECT_NE(slurp(log + ".html").find("<!DOCTYPE html>"), std::string::npos);
  EXPECT_EQ(tool(scratch, {"html", "-"}).status, 2);
  unlink((log + ".html").c_str());
  unlink(log.c_str());
  rmdir(scratch);
}

TEST(LogTool, SummaryOfSeveralLogs) {
  golden("several.summary", {"summary", "single.log", "threads.log", "processes.log"});
}

// A log against itself, and against another run of the same program with one call changed.
TEST(LogTool, Diff) {
  const Outcome same = tool(OMBREL_LOGTOOL_GOLDEN, {"diff", "single.log", "single.log"});
  EXPECT_EQ(same.status, 0);
  EXPECT_EQ(same.out, "");
  golden("single-changed.diff", {"diff", "single.log", "single-changed.log"});
}

// ---- The tool's own files: never one of its inputs, put in place only when whole, 0600.

std::string mode_of(const std::string &path) {
  struct stat s;
  if (stat(path.c_str(), &s) != 0) return "missing";
  char m[8];
  snprintf(m, sizeof m, "%04o", static_cast<unsigned>(s.st_mode & 07777));
  return m;
}

// The entries of a folder, sorted, one a line.
std::string listing(const std::string &dir) {
  std::string out;
  for (const std::string &n : folder_names(dir)) out += n + "\n";
  return out;
}

TEST(LogTool, OutputIsNeverAnInput) {
  char dir[] = "/tmp/ombrel-log-out-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string d = dir, log = slurp(std::string(OMBREL_LOGTOOL_GOLDEN) + "/single.log");
  spit(d + "/a.log", log);
  ASSERT_EQ(symlink("a.log", (d + "/link.log").c_str()), 0);
  ASSERT_EQ(link((d + "/a.log").c_str(), (d + "/hard.log").c_str()), 0);
  const std::vector<std::vector<std::string>> runs = {
      {"html", "a.log", "-o", "a.log"},
      {"html", "a.log", "-o", "link.log"},
      {"html", "-o", "hard.log", "a.log"},
      {"normalize", "link.log", "-o", "a.log"},
      {"json", "-", "-o", "a.log"},
      {"diff", "b.log", "a.log", "-o", "hard.log"},
      {"summary", "a.log", "a.log", "-o", "./a.log"},
  };
  spit(d + "/b.log", log);
  for (const auto &args : runs) {
    std::string what;
    for (const std::string &a : args) what += a + " ";
    SCOPED_TRACE(what);
    const std::string cmd = "cd " + quoted(d) + " && " + quoted(OMBREL_LOGTOOL) + [&] {
      std::string s;
      for (const std::string &a : args) s += " " + quoted(a);
      return s;
    }() + " <a.log >/dev/null 2>err";
    const int ws = system(cmd.c_str());
    EXPECT_EQ(WIFEXITED(ws) ? WEXITSTATUS(ws) : -1, 2);
    EXPECT_NE(slurp(d + "/err").find("write the output to another file"), std::string::npos)
        << slurp(d + "/err");
    EXPECT_EQ(slurp(d + "/a.log"), log);
  }
  // An output of its own: made 0600, replaced whole, no file of the tool's left beside it.
  spit(d + "/page.html", "old");
  chmod((d + "/page.html").c_str(), 0644);
  EXPECT_EQ(tool(d, {"html", "a.log", "-o", "page.html"}).status, 0);
  EXPECT_EQ(mode_of(d + "/page.html"), "0600");
  EXPECT_EQ(slurp(d + "/page.html").compare(0, 15, "<!DOCTYPE html>"), 0);
  EXPECT_EQ(tool(d, {"normalize", "a.log", "-o", "new.txt"}).status, 0);
  EXPECT_EQ(mode_of(d + "/new.txt"), "0600");
  EXPECT_EQ(slurp(d + "/new.txt"), tool(d, {"normalize", "a.log"}).out);
  EXPECT_EQ(listing(d), "a.log\nb.log\nerr\nhard.log\nlink.log\nnew.txt\npage.html\n");
  // A missing input leaves the output as it was.
  EXPECT_EQ(tool(d, {"normalize", "missing.log", "-o", "new.txt"}).status, 2);
  EXPECT_EQ(slurp(d + "/new.txt"), tool(d, {"normalize", "a.log"}).out);
  system(("rm -rf " + quoted(d)).c_str());
}

// A write that fails is bad news for every command, on a file of -o and on standard output.
TEST(LogTool, FailedWritesSayTheyFailed) {
  const std::vector<std::vector<std::string>> runs = {
      {"summary", "single.log"},   {"errors", "threads.log"},
      {"normalize", "single.log"}, {"diff", "single.log", "single-changed.log"},
      {"json", "single.log"},
  };
  for (auto args : runs) {
    SCOPED_TRACE(args[0]);
    std::string cmd = "cd " + quoted(OMBREL_LOGTOOL_GOLDEN) + " && " + quoted(OMBREL_LOGTOOL);
    for (const std::string &a : args) cmd += " " + quoted(a);
    for (const char *to : {" >/dev/full", " -o /dev/full >/dev/null"}) {
      SCOPED_TRACE(to);
      const int ws = system((cmd + to + " 2>/dev/null").c_str());
      EXPECT_EQ(WIFEXITED(ws) ? WEXITSTATUS(ws) : -1, 2);
    }
  }
  const Outcome page = tool(OMBREL_LOGTOOL_GOLDEN, {"html", "single.log", "-o", "/dev/full"});
  EXPECT_EQ(page.status, 2);
  EXPECT_EQ(page.err, "ombrel-log: /dev/full: No space left on device\n");
}

// ---- Bad input: a message naming the file and line, exit status 2, what came before still
// reported.

std::string header() { return ::header("/usr/lib/x.so", "8", "%02x ", "Thu Dec 24 17:41:55 2026"); }
std::string record(int n, const std::string &fn, const std::string &args) {
  return record_head(n, fn) + args;
}
const std::string kInit = record(1, "C_Initialize", "pReserved = 0x0\n") + rv_lines("CKR_OK");

struct BadCase {
  const char *what;
  std::string text;
  // Starts with the line number, counted from 1.
  std::string message;  // after "ombrel-log: bad.log:"
  int records;          // reported before the fault
};

TEST(LogTool, BadInput) {
  const std::string footer = ::footer("Thu Dec 24 17:41:56 2026");
  const BadCase cases[] = {
      {"empty file", "", "1: not an ombrel log: the file is empty", 0},
      {"another text", "hello\nworld\n",
       "1: not an ombrel log: it does not begin with the log header", 0},
      {"binary",
       std::string("\x7f"
                   "ELF\x02\x01\x01\0\0\0\n\xff\xfe",
                   14),
       "1: not an ombrel log: it does not begin with the log header", 0},
      {"unknown function", header() + kInit + record(2, "C_Frobnicate", "x = 1\n") + footer,
       "14: a record of an unknown function \"C_Frobnicate\"", 1},
      {"line outside any record", header() + "garbage\n" + kInit + footer,
       "4: a line outside any record: \"garbage\"", 0},
      {"text after a record", header() + kInit + "\ngarbage\n" + footer,
       "13: neither a record nor a return value after an empty line: \"garbage\"", 1},
      {"wrong underline",
       header() + kInit + "\n" + kRule + "  2: CALL C_Finalize():\n-----\n" + footer,
       "15: the underline of record 2 is not strlen(name) + 11 dashes", 1},
      {"return value of no call", header() + "\nRETURN VALUE: CKR_OK\n\n" + footer,
       "5: a return value with no call before it", 0},
      {"return of a call not begun",
       header() + kInit + "\nRETURN OF CALL: 7\nRETURN VALUE: CKR_OK\n\n" + footer,
       "13: the return of call 7, which has no first half before it", 1},
      {"cut after the header line", header() + kInit + "\n" + kRule + "  2: CALL C_Fin",
       "14: the log is cut in the middle of a line", 1},
      {"no footer", header() + kInit,
       "12: the log ends without its footer (\"LOG FINISHED AT\"): it was cut, or its process has "
       "not ended normally",
       1},
      {"line longer than any buffer",
       header() + kInit + record(2, "C_Digest", "*pData = " + std::string(17 << 20, 'a') + "\n") +
           footer,
       "16: a line longer than 16777216 bytes", 1},
  };
  char dir[] = "/tmp/ombrel-log-bad-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  for (const BadCase &c : cases) {
    SCOPED_TRACE(c.what);
    spit(std::string(dir) + "/bad.log", c.text);
    for (const char *cmd : kCommands) {
      SCOPED_TRACE(cmd);
      const Outcome r = tool(dir, {cmd, "bad.log"});
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.err, "ombrel-log: bad.log:" + c.message + "\n");
      if (std::string(cmd) == "json") {
        size_t records = 0;
        for (size_t at = 0; (at = r.out.find("{\"type\":\"record\"", at)) != std::string::npos;
             ++at)
          ++records;
        EXPECT_EQ(records, static_cast<size_t>(c.records));
      }
    }
  }
  unlink((std::string(dir) + "/bad.log").c_str());
  rmdir(dir);
}

// A target that never loaded: the gate's note is the answer, and exit status 1.
TEST(LogTool, TargetNeverLoaded) {
  char dir[] = "/tmp/ombrel-log-gate-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string note = "dynamic loading of \"/usr/lib/x.so\" failed!";
  spit(std::string(dir) + "/gate.log",
       header() + note + "\n\n" + kRule + "LOG FINISHED AT Thu Dec 24 17:41:56 2026\n");
  const Outcome summary = tool(dir, {"summary", "gate.log"});
  EXPECT_EQ(summary.status, 1);
  EXPECT_NE(summary.out.find("THE TARGET COULD NOT BE BOUND\nAT      NOTE\nline 4  " + note + "\n"),
            std::string::npos)
      << summary.out;
  const Outcome errors = tool(dir, {"errors", "gate.log"});
  EXPECT_EQ(errors.status, 1);
  EXPECT_EQ(errors.out, "\n" + note + "\n");
  unlink((std::string(dir) + "/gate.log").c_str());
  rmdir(dir);
}

// A file of several logs one after another, as the append option writes it: each command reads
// them all, log by log; a log whose process died (no footer) ends where the next begins.
TEST(LogTool, SeveralLogsInOneFile) {
  char dir[] = "/tmp/ombrel-log-several-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string d = dir, g = OMBREL_LOGTOOL_GOLDEN;
  const std::string single = slurp(g + "/single.log"), threads = slurp(g + "/threads.log");
  spit(d + "/two.log", single + threads);
  EXPECT_EQ(tool(d, {"normalize", "two.log"}).out,
            tool(g, {"normalize", "single.log"}).out + tool(g, {"normalize", "threads.log"}).out);
  const Outcome json = tool(d, {"json", "two.log"});
  EXPECT_EQ(json.status, 0);
  const size_t second = std::count(single.begin(), single.end(), '\n') + 1;
  EXPECT_NE(json.out.find("}\n{\"type\":\"footer\""), std::string::npos);
  EXPECT_NE(json.out.find("{\"type\":\"header\",\"line\":" + std::to_string(second) + ","),
            std::string::npos);
  EXPECT_EQ(tool(d, {"diff", "two.log", "two.log"}).status, 0);
  const Outcome summary = tool(d, {"summary", "two.log"});
  const Outcome apart = tool(g, {"summary", "single.log", "threads.log"});
  auto functions = [](const std::string &out) {
    const size_t at = out.find("\nFUNCTION");
    return out.substr(at, out.find("\nFIRST FAILING") - at);
  };
  EXPECT_EQ(functions(summary.out), functions(apart.out));

  // The first log cut after a call that never returned, then a new load's log.
  const std::string cut = header() + kInit + record(2, "C_Finalize", "pReserved = 0x0\n");
  spit(d + "/crashed.log", cut + single);
  const Outcome after = tool(d, {"json", "crashed.log"});
  EXPECT_EQ(after.status, 0) << after.err;
  const size_t unfinished = after.out.find("\"function\":\"C_Finalize\"");
  ASSERT_NE(unfinished, std::string::npos);
  EXPECT_LT(unfinished, after.out.find("{\"type\":\"header\",\"line\":17,"));
  EXPECT_NE(after.out.find("\"complete\":false"), std::string::npos);
  system(("rm -rf " + quoted(d)).c_str());
}

// Following a log that is already whole: what the command gives without --follow, but for
// --from, which starts after that record; otlp a span a line.
TEST(LogTool, FollowAFinishedLog) {
  const std::string g = OMBREL_LOGTOOL_GOLDEN;
  for (const char *cmd : {"json", "errors"})
    EXPECT_EQ(shown(tool(g, {cmd, "--follow", "threads.log"})),
              shown(tool(g, {cmd, "threads.log"})))
        << cmd;
  const std::string all = tool(g, {"json", "single.log"}).out;
  EXPECT_EQ(tool(g, {"json", "--from", "20", "single.log"}).out,
            all.substr(all.find("{\"type\":\"record\",\"number\":21,")));
  const Outcome otlp = tool(g, {"otlp", "--follow", "threads.log"});
  EXPECT_EQ(std::count(otlp.out.begin(), otlp.out.end(), '\n'), 16 + 3);  // and 3 sessions
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"summary", "--follow", "single.log"},
        {"json", "--follow", "single.log", "threads.log"},
        {"json", "--follow", "-"},
        {"json", "--from", "x", "single.log"}}) {
    const Outcome r = tool(g, args);
    EXPECT_EQ(r.status, 2) << args[0] << " " << args[1];
    EXPECT_FALSE(r.err.empty());
  }
}

TEST(LogTool, UsageAndMissingFiles) {
  const Outcome none = tool("/", {});
  EXPECT_EQ(none.status, 2);
  EXPECT_NE(none.err.find("usage: ombrel-log summary LOG..."), std::string::npos);
  EXPECT_EQ(tool("/", {"frobnicate", "x"}).status, 2);
  const Outcome missing = tool("/", {"summary", "/nonexistent/ombrel.txt"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("ombrel-log: /nonexistent/ombrel.txt: No such file or directory\n"),
            std::string::npos);
}

}  // namespace
