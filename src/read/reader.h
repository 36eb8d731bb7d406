// Reads an ombrel log back, half by half, in file order: the header, the gate's lines, the
// first half of each record (its header line and argument lines) and its second half (return
// value and results), and the footer. Memory stays bounded whatever the size of the log: lines
// are read through one buffer, and a record is held only until its second half has come.
//
//     logread::Reader r("ombrel.txt", fd);
//     for (logread::Event e; (e = r.next()) != logread::Event::end && e != logread::Event::error;)
//       if (e == logread::Event::finished) use(r.record());
//     if (!r.error().empty()) fprintf(stderr, "%s\n", r.error().c_str());
//
// Pairing: a second half that says which call it returns from (the `thread` option) goes to
// that call; otherwise to the most recent call still waiting for one, which is always right in
// a single-threaded log and keeps a call that never returned (a crash, a hang) apart from the
// calls around it.
#pragma once

#include <stddef.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace logread {

struct Header {
  size_t line = 0;                   // the line of its separator: 1 for the first log of a file
  std::string started;               // the ctime text of "LOG STARTED AT ", without its line end
  std::string target;                // the name between the quotes of "USING TARGET DLL"
  long long maxdatasize = 0;         // as printed (-1: no bound)
  std::string format;                // the per-byte format
  bool has_options = false;          // an "OPTIONS:" line
  std::vector<std::string> options;  // the words in effect
  std::vector<std::string> ignored;  // the words the logger did not know
  long long pid = -1;                // "PROCESS: 12345 (name)" in the header, else -1
  std::string program;
};

struct Record {
  long long number = 0;
  std::string function;           // "C_Sign"
  size_t line = 0;                // the header line "  7: CALL C_Sign():"
  unsigned long long offset = 0;  // where that line begins in the file
  // First half. The option lines, -1 or empty when absent.
  long long process = -1;  // "PROCESS:": written by another process than the header's
  long long thread = -1;   // "THREAD:"
  std::string started;     // "STARTED AT:", ISO 8601 in UTC
  // The lines of the first half after the underline (option lines included), and the index of
  // the first argument line. Empty unless the reader keeps lines.
  std::vector<std::string> first;
  size_t args_at = 0;

  // Second half.
  bool complete = false;     // the second half came (C_GetFunctionList has none: always complete)
  size_t return_line = 0;    // the "RETURN VALUE:" line
  long long return_of = -1;  // "RETURN OF CALL:"
  long long return_thread = -1;  // "THREAD:" of the second half
  bool has_duration = false;
  double duration_us = 0;  // "DURATION: 12.345 us"
  std::string rv;          // "CKR_OK", "CKR_UNKNOWN (0x1b0)"; empty without a return value
  bool rv_known = false;   // rv_value holds the number of rv
  unsigned long long rv_value = 0;
  bool has_extended = false;
  // The lines of the second half after its opening empty line: option lines, the extended log,
  // the return-value line, its empty line and the result lines. results_at indexes the first
  // result line, extended_at/extended_end the target's text. Empty unless lines are kept.
  std::vector<std::string> second;
  size_t extended_at = 0, extended_end = 0, results_at = 0;

  bool returned() const { return !rv.empty(); }
  bool failed() const { return returned() && rv != "CKR_OK"; }
};

enum class Event {
  header,      // header(): the log header was read; again for each log appended after it
  note,        // note(): a line of the gate between records ("dynamic loading of ... failed!")
  first,       // record(): a first half; complete already for C_GetFunctionList
  second,      // record(): the second half of a record, which is now complete
  finished,    // record(): the record just completed, whole (right after its second half, or
               // after the first of C_GetFunctionList); with unfinished, each record once
  footer,      // footer(): "LOG FINISHED AT"
  unfinished,  // record(): at the end, a call whose second half never came
  end,         // the whole log was read
  error,       // error(): the log is not well formed here; what came before was reported
};

struct Options {
  bool keep_lines = true;        // fill Record::first and Record::second
  bool keep_results = true;      // and Record::second (with keep_lines)
  size_t max_line = 16 << 20;    // longer lines are an error
  size_t max_record = 64 << 20;  // so are records with more text
  size_t max_waiting = 4096;     // calls waiting for their second half; the oldest goes first
  size_t chunk = 1 << 20;        // bytes read from a file at a time
  // A log still being written: called where the file has no more data for now. may_stop says
  // that the data so far ends where a half may end (a record's last line, say). True: read
  // again; false: the data so far is all (where may_stop was false, the end of the file).
  std::function<bool(bool may_stop)> more;
};

class Reader {
 public:
  // Reads the open file fd (not closed here); name is what messages call it.
  Reader(std::string name, int fd, Options options = {});
  // Reads text in memory, which must outlive the reader.
  Reader(std::string name, std::string_view text, Options options = {});
  ~Reader();
  Reader(const Reader &) = delete;
  Reader &operator=(const Reader &) = delete;

  // The next event; end and error repeat once reached. The record of an event stays valid until
  // the next call.
  Event next();

  const Header &header() const { return header_; }
  const Record &record() const { return *current_; }
  Record &record_to_edit() { return *current_; }  // for a reading that renames (--names)
  const std::string &note() const { return note_; }
  size_t note_line() const { return note_line_; }
  const std::string &footer() const { return footer_; }  // the ctime text
  size_t footer_line() const { return footer_line_; }
  unsigned long long footer_offset() const { return footer_offset_; }  // of "LOG FINISHED AT"
  bool has_footer() const { return footer_line_ != 0; }
  // "FILE:LINE: what is wrong", once the error event came.
  const std::string &error() const { return error_; }
  // The error is only that the log ends, well formed, before its footer.
  bool footer_missing() const { return footer_missing_; }
  const std::string &name() const { return name_; }
  size_t lines() const { return line_no_; }  // lines read so far
  size_t logs() const { return logs_; }      // headers read so far
  unsigned long long bytes() const { return consumed_; }

 private:
  bool read_line(std::string_view &line);
  bool stoppable_line(std::string_view &line);
  void unread();
  bool fill();
  Event fail(size_t line, const std::string &what);
  Event finish();
  Event read_header();
  Event read_first(std::string_view head);
  Event read_second(std::string_view line);
  Event step();
  Record *take();
  void give(Record *r);
  void keep(std::vector<std::string> &to, std::string_view line);
  Event flush_waiting();
  bool next_unfinished();

  std::string name_;
  Options opt_;
  int fd_ = -1;
  std::vector<char> own_;  // the buffer of a file
  const char *buf_ = nullptr;
  size_t len_ = 0, pos_ = 0, last_ = 0;
  bool eof_ = false;
  bool cut_ = false;  // the last line has no line end
  size_t line_no_ = 0;
  unsigned long long consumed_ = 0, base_ = 0;

  // between: a new log's header is next, once the calls still waiting are handed out.
  enum class State { start, body, between, draining, done } state_ = State::start;
  bool may_stop_ = false;  // the line read next may be missing without harm
  size_t logs_ = 0;
  Event final_ = Event::end;
  bool read_error_ = false;
  bool footer_missing_ = false;
  bool finished_due_ = false;  // the next event is finished, of current_
  Header header_;
  std::string note_;
  size_t note_line_ = 0;
  std::string footer_;
  size_t footer_line_ = 0;
  unsigned long long footer_offset_ = 0;
  std::string error_;
  Record *current_ = nullptr;
  std::vector<Record *> waiting_;   // first halves without their second, oldest first
  std::vector<Record *> given_up_;  // waited too long: handed out as unfinished next
  std::vector<std::unique_ptr<Record>> all_;
  std::vector<Record *> free_;
};

// The functions a record may name: the 68 of the 2.x list and the 24 of the 3.0 interface.
bool known_function(std::string_view name);
// The number of a return value's text: a name of the table, "CKR_UNKNOWN (0x1b0)" or
// "CKR_VENDOR_DEFINED (0x80000001)". False when the text has no number this reader knows.
bool rv_number(std::string_view text, unsigned long long *value);

}  // namespace logread
