// The log's texts as the tests expect them, written out here from the log's formats rather than
// taken from the writer, so that a change of the writer's words shows as a difference. "<date>"
// stands for a date where normalize() (driver/driver.h) puts it.
#pragma once

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>

// 78 '=' and a line end: the line before the header and before each record.
inline constexpr char kRule[] =
    "==============================================================================\n";
// The log's last lines.
inline constexpr char kFooter[] =
    "\n==============================================================================\n"
    "LOG FINISHED AT <date>\n";

inline std::string header(const std::string &target, const std::string &max_data = "8",
                          const std::string &format = "%02x ", const std::string &date = "<date>") {
  return std::string(kRule) + "LOG STARTED AT " + date + "\nUSING TARGET DLL \"" + target +
         "\" (maxdatasize=" + max_data + ", format=\"" + format + "\")\n";
}

inline std::string footer(const std::string &date) {
  return "\n" + std::string(kRule) + "LOG FINISHED AT " + date + "\n";
}

// What begins record n of function name ("C_Sign"): the empty line, the separator, the header
// line and the underline.
inline std::string record_head(int n, const std::string &name) {
  char line[160];
  snprintf(line, sizeof line, "%3d: CALL %s():\n", n, name.c_str());
  return "\n" + std::string(kRule) + line + std::string(name.size() + 2 + 11, '-') + "\n";
}

// The same from the header line on, as split_records() (driver/driver.h) gives a record.
inline std::string record_text(int n, const std::string &name) {
  return record_head(n, name).substr(1 + strlen(kRule));
}

// The return-value line with the empty lines around it.
inline std::string rv_lines(const std::string &name) { return "\nRETURN VALUE: " + name + "\n\n"; }

// Record n of a call that the target answered with CKR_OK, with no result lines.
inline std::string ok_record(int n, const std::string &name, const std::string &lines) {
  return record_head(n, name) + lines + rv_lines("CKR_OK");
}

// One line: its title ("ulDataLen = ") and its value.
inline std::string line(const std::string &title, const std::string &value) {
  return title + value + "\n";
}

// A CK_ULONG as the log's "%d" shows it: the signed 32-bit reading of a value that fits in 32
// bits, the signed 64-bit reading of one above.
inline std::string num(unsigned long v) {
  const unsigned long long u = v;
  return std::to_string(u >> 32 == 0 ? static_cast<long long>(static_cast<int32_t>(u))
                                     : static_cast<long long>(u));
}

// A pointer as the log writes it: "0x" and lowercase hex digits, "0x0" for null.
inline std::string ptr(const void *p) {
  char text[32];
  snprintf(text, sizeof text, "0x%llx",
           static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
  return text;
}
