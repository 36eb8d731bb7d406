// Cost of the dump and template writers, log included: every iteration's text reaches the log
// file (OMBREL_BENCH_LOG, /dev/null by default) before the next one starts.
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/log.h"
#include "render/attrs.h"
#include "render/bytes.h"

namespace {

const char *log_path() {
  const char *path = getenv("OMBREL_BENCH_LOG");
  return path != nullptr ? path : "/dev/null";
}

// Opens the log afresh (a file on disk is cut to zero length) with these settings.
void open_log(const char *maxdatasize, const char *format) {
  log_unload();
  const std::string setting = std::string("ombrel-bench,") + log_path() + "," + maxdatasize;
  setenv("OMBREL", setting.c_str(), 1);
  if (format != nullptr)
    setenv("OMBRELFORMAT", format, 1);
  else
    unsetenv("OMBRELFORMAT");
  log_load();
}

void dump(benchmark::State &state, const char *format) {
  open_log("-1", format);
  if (format != nullptr && strcmp(dataformat, format) != 0) {
    state.SkipWithError("format refused");
    return;
  }
  std::vector<unsigned char> data(64 * 1024);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 7919 >> 3);
  size_t since_open = 0;
  for (auto _ : state) {
    LOG_BYTES("*pData = ", data.data(), data.size());
    LOGFLUSH();
    // Keep a log on disk from growing without end; the reopen is not timed.
    if (++since_open == 4096) {
      state.PauseTiming();
      open_log("-1", format);
      since_open = 0;
      state.ResumeTiming();
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
  log_unload();
}

void BM_LogBytesDefault(benchmark::State &state) { dump(state, nullptr); }
void BM_LogBytesDecimal(benchmark::State &state) { dump(state, "%3d"); }
void BM_LogBytesVariable(benchmark::State &state) { dump(state, "%d,"); }

void BM_LogTemplate(benchmark::State &state) {
  open_log("8", nullptr);
  alignas(8) unsigned char modulus[256], id[20], exponent[3] = {1, 0, 1}, secret[32];
  for (size_t i = 0; i < sizeof modulus; ++i) modulus[i] = static_cast<unsigned char>(i);
  memset(id, 0x42, sizeof id);
  memset(secret, 0x5a, sizeof secret);
  CK_ULONG cls = 3, type = 0, bits = 2048;
  CK_BBOOL yes = 1, no = 0;
  char label[] = "a private key with a label";
  const CK_ATTRIBUTE t[10] = {
      {0x000, &cls, sizeof cls},          {0x100, &type, sizeof type},
      {0x001, &yes, 1},                   {0x002, &yes, 1},
      {0x003, label, sizeof label - 1},   {0x102, id, sizeof id},
      {0x120, modulus, sizeof modulus},   {0x122, exponent, sizeof exponent},
      {0x121, &bits, sizeof bits},        {0x123, secret, sizeof secret},
  };
  (void)no;
  for (auto _ : state) {
    LOG_TEMPLATE(t, 10, 1);
    LOGFLUSH();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * 10));
  log_unload();
}

BENCHMARK(BM_LogBytesDefault);
BENCHMARK(BM_LogBytesDecimal);
BENCHMARK(BM_LogBytesVariable);
BENCHMARK(BM_LogTemplate);

}  // namespace

BENCHMARK_MAIN();
