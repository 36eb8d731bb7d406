// The commands of ombrel-log. Each returns the exit status: 0, 1 (diff: the logs differ) or 2
// (bad input, said on standard error with the file and line).
#pragma once

#include <stdio.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "read/reader.h"

namespace logtool {

// With --names current: records of a log written without `current` are read with today's
// names (the log is not changed).
extern bool names_current_on_read;
// Today's names in place of the default ones in one line of such a log.
void current_names(std::string *line);

int summary(const std::vector<std::string> &logs, FILE *out);
int errors(const std::string &log, FILE *out, bool all);
int normalize(const std::string &log, FILE *out);
int diff(const std::string &a, const std::string &b, FILE *out);
int json(const std::string &log, FILE *out);
int html(const std::string &log, FILE *out);
int trace(const std::vector<std::string> &logs, FILE *out);
int otlp(const std::vector<std::string> &logs, FILE *out);

// Reads a whole log, handing each event to f; says on standard error what went wrong.
// Returns 0, or 2 when the file cannot be opened or is not a well-formed log.
int read_log(const std::string &path, const logread::Options &options,
             const std::function<void(logread::Event, logread::Reader &)> &f);

// The text of a record as the log has it (the halves put together), from its separator on.
void record_text(const logread::Record &r, std::string *out);

// The length of the well-formed UTF-8 sequence of two to four bytes at s[i], or 0.
size_t utf8_sequence(std::string_view s, size_t i);

// JSON string literal of any bytes: valid UTF-8 is kept, other bytes become \u00XX.
void json_string(std::string_view s, std::string *out);

// One argument or result line as name/value pairs (name empty for a line without a name):
// "hSession = 42" is {"hSession", "42"}; template rows and mechanism lines get their fields.
struct Field {
  std::string_view name, value;
};
struct LineFields {
  std::string_view name;     // "hSession", "[0]" for a template row, empty: no name
  std::string_view value;    // the whole value, or the line when it has no name
  std::vector<Field> parts;  // the fields of a template row or mechanism line
};
void split_line(std::string_view line, std::vector<LineFields> *out);

// How a call ended: CKR_OK (or no return value), an answer the caller asked for (an attribute
// probe, the length after a size query), a failure, or no return at all. Records are handed in
// log order: an answer may depend on the call before it in the same session.
enum class Outcome { ok, answer, failed, open };
struct Outcomes {
  std::map<std::string, std::set<std::string>> queried;  // session: functions asked for a size
  Outcome of(const logread::Record &r);
  // A new log of the same file (another load): its sessions are not the last log's.
  void new_log() { queried.clear(); }
};

// The session a record is about: its hSession argument, or the handle C_OpenSession returned.
std::string session_of(const logread::Record &r);

}  // namespace logtool
