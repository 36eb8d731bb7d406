// The log reader on any bytes: it must never crash, read out of bounds or hang, and a file read
// through a small buffer in pieces must give exactly the events of the same text in memory.
// The line helpers of ombrel-log run on every line it hands out.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "logtool/tool.h"
#include "read/reader.h"

namespace {

// Everything an event says, as text.
void describe(logread::Event e, const logread::Reader &r, std::string *out) {
  *out += std::to_string(static_cast<int>(e)) + ":";
  switch (e) {
    case logread::Event::header:
      *out += r.header().target + "|" + r.header().format + "|" + std::to_string(r.header().pid);
      break;
    case logread::Event::note:
      *out += r.note();
      break;
    case logread::Event::first:
    case logread::Event::second:
    case logread::Event::finished:
    case logread::Event::unfinished: {
      const logread::Record &rec = r.record();
      *out += std::to_string(rec.number) + rec.function + "|" + rec.rv + "|" +
              std::to_string(rec.thread) + "|" + std::to_string(rec.offset);
      for (const std::string &l : rec.first) *out += "|" + l;
      for (const std::string &l : rec.second) *out += "|" + l;
      std::vector<logtool::LineFields> fields;
      std::string sink;
      for (const auto *lines : {&rec.first, &rec.second})
        for (const std::string &l : *lines) {
          logtool::split_line(l, &fields);
          for (const logtool::LineFields &f : fields) logtool::json_string(f.value, &sink);
        }
      logtool::record_text(rec, &sink);
      break;
    }
    case logread::Event::footer:
      *out += r.footer();
      break;
    case logread::Event::end:
      break;
    case logread::Event::error:
      *out += r.error();
      break;
  }
  *out += "\n";
}

std::string events(logread::Reader &r) {
  std::string out;
  for (;;) {
    const logread::Event e = r.next();
    describe(e, r, &out);
    if (e == logread::Event::end || e == logread::Event::error) break;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  logread::Options opt;
  opt.max_line = 64 + data[0] % 512;
  opt.max_record = 4096;
  opt.max_waiting = 1 + data[0] % 5;
  opt.chunk = 1 + data[0] % 37;
  const std::string_view text(reinterpret_cast<const char *>(data) + 1, size - 1);
  logread::Reader memory("log", text, opt);
  const std::string in_memory = events(memory);

  const int fd = memfd_create("log", 0);
  if (fd < 0) abort();
  if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) abort();
  lseek(fd, 0, SEEK_SET);
  std::string from_file;
  {
    logread::Reader file("log", fd, opt);
    from_file = events(file);
  }
  close(fd);
  if (in_memory != from_file) {
    fprintf(stderr, "in memory:\n%s\nfrom the file:\n%s\n", in_memory.c_str(), from_file.c_str());
    abort();
  }
  return 0;
}
