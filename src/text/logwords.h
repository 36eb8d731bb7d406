// The log's own words: the separator, the record header and its dash rule, the header and
// footer lines, the return-value line and the titles of the option lines. The writer (core)
// puts them into the log, the reader (read) and the tool's commands (logtool) look for them
// there and write them again; all three take them from here, so that none can drift from the
// others. Each is a char array, so that sizeof gives its length at compile time (plus the NUL).
// The tests keep literal texts of their own, which check these.
#pragma once

#include <stddef.h>

// 78 '=' and a line end: the line before the header, before each record and before the footer.
constexpr char kLogSeparator[] =
    "==============================================================================\n";
constexpr size_t kLogSeparatorWidth = sizeof kLogSeparator - 2;  // without the line end

// The header: the separator, the start line with its ctime date (which ends the line), the
// target line, then the options line and the process line when OMBRELOPTIONS asks for them.
constexpr char kLogStarted[] = "LOG STARTED AT ";
constexpr char kLogTarget[] = "USING TARGET DLL \"";    // then the target's name
constexpr char kLogMaxDataSize[] = "\" (maxdatasize=";  // then the number
constexpr char kLogFormat[] = ", format=\"";            // then the byte format
constexpr char kLogTargetEnd[] = "\")";                 // then the line end
constexpr char kLogOptions[] = "OPTIONS:";              // then " word" for each word in effect
constexpr char kLogIgnored[] = " (ignored:";            // then " word" each, and ")"
constexpr char kLogProcess[] = "PROCESS: ";             // then the process id (and " (name)")

// A record's header line: the number right-aligned in three columns, kLogCall, the function's
// name and kLogCallEnd; under it the dash rule, as many dashes as the name with its "()" and
// kLogDashesBeyondName more (so that for numbers below 1000 it is as long as the line above).
constexpr char kLogCall[] = ": CALL ";
constexpr char kLogCallEnd[] = "():";
constexpr size_t kLogDashesBeyondName = 11;
// The longest function name ("C_Name()") a header is written with; a longer one is cut.
constexpr size_t kLogLongestName = 80;
constexpr char kLogDashes[] =
    "----------------------------------------------------------------------------------------"
    "----------------------------------------";
static_assert(sizeof kLogDashes - 1 >= kLogLongestName + kLogDashesBeyondName,
              "dashes for the longest name");

// The option lines of a first half, in this order.
constexpr char kLogThread[] = "THREAD: ";         // then the thread's id
constexpr char kLogStartedAt[] = "STARTED AT: ";  // then the UTC time, to the microsecond

// A second half: its option lines, the extended log of a target that has one, the return
// value, then the result lines.
constexpr char kLogReturnOf[] = "RETURN OF CALL: ";  // then the record's number
constexpr char kLogDuration[] = "DURATION: ";        // then the call's time
constexpr char kLogExtended[] = "EXTENDED LOG:";
constexpr char kLogReturnValue[] = "RETURN VALUE: ";  // then the return value's name

// The footer: the separator and the end line with its ctime date.
constexpr char kLogFinished[] = "LOG FINISHED AT ";

// Two texts joined at compile time, for a writer that puts a word and its line end (or the
// empty line before it) with one copy: join("\n", kLogReturnValue).text.
template <size_t N>
struct LogText {
  char text[N];
};
template <size_t N, size_t M>
constexpr LogText<N + M - 1> join(const char (&a)[N], const char (&b)[M]) {
  LogText<N + M - 1> t{};
  for (size_t i = 0; i + 1 < N; ++i) t.text[i] = a[i];
  for (size_t i = 0; i < M; ++i) t.text[N - 1 + i] = b[i];
  return t;
}
