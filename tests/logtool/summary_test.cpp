// The summary's percentiles in process: exact while a function has few calls, and past that at
// most 0.8 % above the true value, also for durations at the low end of a bucket, where the
// bucket's upper bound is furthest above them.
#include <gtest/gtest.h>
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "logtool/tool.h"
#include "support/log_text.h"

namespace {

std::string micros(uint64_t ns) {
  char t[32];
  snprintf(t, sizeof t, "%" PRIu64 ".%03" PRIu64, ns / 1000, ns % 1000);
  return t;
}

// A log of C_Logout calls written with `time`, one per duration.
std::string timed_log(const std::vector<uint64_t> &durations_ns) {
  std::string log = header("x.so", "8", "%02x ", "Thu Dec 24 17:41:55 2026") + "OPTIONS: time\n";
  int n = 0;
  for (uint64_t d : durations_ns)
    log += record_head(++n, "C_Logout") + "STARTED AT: 2026-12-24T17:41:55.000000Z\n" +
           "hSession = 1\n\nDURATION: " + micros(d) + " us\nRETURN VALUE: CKR_OK\n\n";
  return log + footer("Thu Dec 24 17:41:56 2026");
}

// The P50 and P99 columns of the function's row, in nanoseconds.
std::vector<uint64_t> p50_p99(const std::string &log) {
  char path[] = "/tmp/ombrel-summary-XXXXXX";
  const int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, log.data(), log.size()), static_cast<ssize_t>(log.size()));
  close(fd);
  FILE *out = tmpfile();
  EXPECT_EQ(logtool::summary({path}, out), 0);
  unlink(path);
  std::string text(static_cast<size_t>(ftell(out)), '\0');
  rewind(out);
  EXPECT_EQ(fread(&text[0], 1, text.size(), out), text.size());
  fclose(out);
  std::istringstream in(text.substr(text.find("\nC_Logout ") + 1));
  std::string cell[9];
  for (std::string &c : cell) in >> c;  // name, calls, failed, probes, total, mean, p50, p99
  std::vector<uint64_t> ns;
  for (const std::string &c : {cell[6], cell[7]}) {
    const size_t dot = c.find('.');
    ns.push_back(std::stoull(c.substr(0, dot)) * 1000 + std::stoull(c.substr(dot + 1)));
  }
  return ns;
}

TEST(SummaryPercentiles, ExactForFewCallsAtMostPoint8PercentHighForMany) {
  const struct {
    const char *what;
    uint64_t value_ns;  // the duration of every call but the slowest
    size_t calls;
    bool exact;
  } cases[] = {
      {"as many calls as are kept", 65536, 4096, true},
      {"a bucket's low end, 2^9 ns", 512, 5000, false},
      {"a bucket's low end, 2^16 ns", 65536, 5000, false},
      {"a bucket's low end, 2^33 ns", 1ULL << 33, 5000, false},
      {"inside a bucket", 100003, 5000, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint64_t> durations(c.calls - 1, c.value_ns);
    durations.push_back(4 * c.value_ns);  // a larger maximum, which caps no bucket
    for (uint64_t got : p50_p99(timed_log(durations))) {
      EXPECT_GE(got, c.value_ns);
      if (c.exact)
        EXPECT_EQ(got, c.value_ns);
      else
        EXPECT_LE(static_cast<double>(got), static_cast<double>(c.value_ns) * 1.008);
    }
  }
}

}  // namespace
