#include "core/config.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "text/bytetext.h"
#include "text/fieldtext.h"
#include "text/logwords.h"
#include "text/vocabulary.h"

const char *dllname = kDefaultTarget;
const char *logname = kDefaultLogName;
int maxdatasize_given = kDefaultMaxDataSize;
CK_ULONG maxdatasize = kDefaultMaxDataSize;
const char *dataformat = kDefaultFormat;
const char *dllname_shown = kDefaultTarget;
const char *dataformat_shown = kDefaultFormat;
bool opt_current = false;
bool opt_thread = false;
bool opt_time = false;
bool opt_process = false;
bool opt_append = false;
const char *options_line = nullptr;
bool ombrel_unset = false;

namespace {

// The split copy of OMBREL, which dllname and logname point into until the unload.
char *config_copy = nullptr;

// Reads maxdatasize as a 32-bit atoi would, without its undefined behaviour on overflow: the
// number is held to the int range, so both builds read a setting alike.
int parse_count(const char *s) {
  const long long v = strtoll(s, nullptr, 10);
  return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

// The known words of OMBRELOPTIONS, each with the flag it sets.
struct OptionWord {
  const char *word;
  bool *flag;
};
constexpr OptionWord kOptionWords[] = {
    {"current", &opt_current}, {"thread", &opt_thread}, {"time", &opt_time},
    {"process", &opt_process}, {"append", &opt_append},
};
constexpr size_t kOptionCount = sizeof kOptionWords / sizeof kOptionWords[0];

char *options_copy = nullptr;  // the text options_line points at

// The escaped copies behind dllname_shown and dataformat_shown, when one was needed.
char *shown_copies[2] = {nullptr, nullptr};

// s itself when it holds no control byte, else its escaped copy, kept in *copy.
const char *shown(const char *s, char **copy) {
  free(*copy);
  *copy = escaped_copy(s);
  return *copy != nullptr ? *copy : s;
}

// A comma, a blank, or a line end or tab from a value written over several lines.
bool option_separator(char c) {
  return c == ',' || c == ' ' || c == '\n' || c == '\t' || c == '\r';
}

// Calls each(word, length) for every word of s, in order.
template <typename Each>
void for_each_word(const char *s, Each each) {
  while (*s != '\0') {
    while (option_separator(*s)) ++s;
    const char *start = s;
    while (*s != '\0' && !option_separator(*s)) ++s;
    if (s > start) each(start, static_cast<size_t>(s - start));
  }
}

// The row of a known word, or kOptionCount.
size_t option_row(const char *w, size_t n) {
  for (size_t i = 0; i < kOptionCount; ++i)
    if (strlen(kOptionWords[i].word) == n && memcmp(kOptionWords[i].word, w, n) == 0) return i;
  return kOptionCount;
}

// Says on standard error, in one write, which words of OMBRELOPTIONS are no option words (the
// first few, escaped as in the header) and which words there are.
void tell_ignored(const char *value) {
  char text[512];
  size_t at = 0;
  auto add = [&](const char *part, size_t n) {
    if (at + n < sizeof text) memcpy(text + at, part, n), at += n;
  };
  auto put = [&](const char *part) { add(part, strlen(part)); };
  put("OMBREL: OMBRELOPTIONS: unknown words ignored:");
  const char *sep = " \"";
  for_each_word(value, [&](const char *w, size_t n) {
    if (option_row(w, n) != kOptionCount) return;
    char shown[4 * 32];
    const size_t part = n < 32 ? n : 32;
    put(sep);
    add(shown, static_cast<size_t>(escape_text(shown, w, part) - shown));
    put(part < n ? "...\"" : "\"");
    sep = ", \"";
  });
  put("; the words are");
  for (size_t i = 0; i < kOptionCount; ++i) {
    put(i == 0 ? " " : i + 1 == kOptionCount ? " and " : ", ");
    put(kOptionWords[i].word);
  }
  put("\n");
  fwrite(text, 1, at, stderr);
}

// A log path written with blanks in it or around it ("lib.so, /tmp/my logs/ombrel.log"): the
// blanks separate fields as the commas do, so the log is not where it seems. Said on standard
// error, with where the log is.
void tell_blank_path(const char *value) {
  const char *comma = strchr(value, ',');
  if (comma == nullptr) return;
  const char *start = comma + 1, *end = strchr(start, ',');
  if (end == nullptr) end = start + strlen(start);
  const char *blank =
      static_cast<const char *>(memchr(start, ' ', static_cast<size_t>(end - start)));
  if (blank == nullptr || logname == kDefaultLogName) return;
  fprintf(stderr,
          "OMBREL: the log path \"%.*s\" in OMBREL has blanks, which separate its fields as "
          "commas do: the log is \"%s\"; a path may hold no blank and no comma\n",
          static_cast<int>(end - start), start, logname);
}

// Sets the flags from the value and builds its header line: the known words once each in the
// order given, then every other word as given.
void options_load(const char *value) {
  for (const OptionWord &o : kOptionWords) *o.flag = false;
  free(options_copy);
  options_copy = nullptr;
  options_line = nullptr;
  if (value == nullptr) return;
  bool any = false, ignored = false;
  for_each_word(value, [&](const char *w, size_t n) {
    any = true;
    const size_t row = option_row(w, n);
    if (row < kOptionCount)
      *kOptionWords[row].flag = true;
    else
      ignored = true;
  });
  if (!any) return;
  // Each word with one blank before it, its bytes escaped (four characters at most each), and
  // the frame.
  const size_t room =
      4 * strlen(value) + sizeof kLogOptions + sizeof kLogIgnored + sizeof ")\n" + 1;
  char *line = static_cast<char *>(malloc(room));
  if (line == nullptr) return;
  char *p = line;
  auto put = [&](const char *text, size_t n) {
    memcpy(p, text, n);
    p += n;
  };
  put(kLogOptions, sizeof kLogOptions - 1);
  bool named[kOptionCount] = {};
  for_each_word(value, [&](const char *w, size_t n) {
    const size_t row = option_row(w, n);
    if (row == kOptionCount || named[row]) return;
    named[row] = true;
    put(" ", 1);
    put(w, n);
  });
  if (ignored) tell_ignored(value);
  if (ignored) {
    // An unknown word is shown with its control bytes escaped, so that it cannot end the
    // header's line nor drive the reader's terminal.
    put(kLogIgnored, sizeof kLogIgnored - 1);
    for_each_word(value, [&](const char *w, size_t n) {
      if (option_row(w, n) != kOptionCount) return;
      put(" ", 1);
      p = escape_text(p, w, n);
    });
    put(")", 1);
  }
  put("\n", 2);  // with its NUL
  options_copy = line;
  options_line = line;
}

}  // namespace

void config_load() {
  // In a set-user-ID or set-group-ID process the environment must not choose which library is
  // loaded nor which file is cut to zero length: secure_getenv then yields nothing.
  const char *value = secure_getenv("OMBREL");
  const char *tokens[3] = {nullptr, nullptr, nullptr};
  if (value != nullptr) {
    free(config_copy);
    config_copy = strdup(value);
    char *copy = config_copy;
    if (copy != nullptr) {
      int count = 0;
      char *save = nullptr;
      for (char *t = strtok_r(copy, ", ", &save); t != nullptr && count < 3;
           t = strtok_r(nullptr, ", ", &save))
        tokens[count++] = t;
    }
  }
  dllname = tokens[0] != nullptr ? tokens[0] : kDefaultTarget;
  logname = tokens[1] != nullptr ? tokens[1] : kDefaultLogName;
  // Sign-extended: -1 gives the largest CK_ULONG, a bound no length exceeds.
  maxdatasize_given = tokens[2] != nullptr ? parse_count(tokens[2]) : kDefaultMaxDataSize;
  maxdatasize = static_cast<CK_ULONG>(static_cast<long>(maxdatasize_given));
  // Unset: the gate says so when the default target cannot be loaded. (In a set-ID process the
  // variable may be set and ignored: that is not said.)
  ombrel_unset = getenv("OMBREL") == nullptr;
  if (value != nullptr) tell_blank_path(value);

  const char *format = secure_getenv("OMBRELFORMAT");
  dataformat = format == nullptr || !byte_format_usable(format) ? kDefaultFormat : format;
  bytetext_load(dataformat);
  dllname_shown = shown(dllname, &shown_copies[0]);
  dataformat_shown = shown(dataformat, &shown_copies[1]);

  options_load(secure_getenv("OMBRELOPTIONS"));
  vocabulary_choose(opt_current);
}

void config_unload() {
  dllname = kDefaultTarget;
  logname = kDefaultLogName;
  dllname_shown = kDefaultTarget;
  dataformat_shown = kDefaultFormat;
  for (char *&copy : shown_copies) {
    free(copy);
    copy = nullptr;
  }
  free(config_copy);
  config_copy = nullptr;
  // The flags stay as they are: a call still on its way out may read them.
  options_line = nullptr;
  free(options_copy);
  options_copy = nullptr;
}
