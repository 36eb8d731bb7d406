// Reads a whole log back into its pieces (through the log reader) and checks that every line
// has one of the shapes the log format gives. Written for logs whose dumps use the default per-byte
// format, from targets without an extended log (its free text has no shape to check).
//
// A log is cut into halves: a first half is the separator, the header line, the underline and
// the argument lines; a second half is the return-value line (with its empty lines) and the
// result lines. Concurrent calls put other records' halves between the two halves of a record,
// but never inside one, so each half must parse on its own.
#pragma once

#include <stddef.h>

#include <optional>
#include <string>
#include <vector>

struct LogHalf {
  bool first = false;              // a record head with its argument lines
  long long number = 0;            // its call number
  std::string name;                // its function, "C_Sign"
  std::string rv;                  // second halves: the return value's text, "CKR_OK"
  std::vector<std::string> lines;  // argument or result lines
  size_t line_no = 0;              // where the half starts in the file, counted from 1
};

struct LogCheck {
  bool header = false;  // the three header lines
  bool footer = false;  // the footer ends the file
  std::vector<LogHalf> halves;
  std::vector<std::string> errors;  // one text per line that has no known shape, and more
};

LogCheck check_log(const std::string &log, size_t max_errors = 20);

// The shapes alone, for tests that check single lines.
bool known_argument_line(const std::string &line);

// Call numbers of the first halves are 1, 2, 3, ... in file order; the text says where not.
std::string numbers_in_order(const LogCheck &check);

// The value of the first line "key = value" of a half.
std::optional<std::string> line_value(const LogHalf &half, const std::string &key);
