// Cost of the dump and template writers, log included: every iteration's text reaches the log
// file (OMBREL_BENCH_LOG, /dev/null by default) before the next one starts.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/log.h"
#include "render/attrs.h"
#include "render/bytes.h"
#include "text/names.h"
#include "text/names_current.h"
#include "text/vocabulary.h"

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
      {0x000, &cls, sizeof cls},
      {0x100, &type, sizeof type},
      {0x001, &yes, 1},
      {0x002, &yes, 1},
      {0x003, label, sizeof label - 1},
      {0x102, id, sizeof id},
      {0x120, modulus, sizeof modulus},
      {0x122, exponent, sizeof exponent},
      {0x121, &bits, sizeof bits},
      {0x123, secret, sizeof secret},
  };
  (void)no;
  for (auto _ : state) {
    LOG_TEMPLATE(t, 10, 1);
    LOGFLUSH();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * 10));
  log_unload();
}

// Name lookups. The return value of every record is looked up, and mechanisms often: the
// values are those of a session (mostly CKR_OK; the mechanisms a client uses today).
const CK_ULONG kReturnValues[] = {0x0, 0x0, 0x0, 0x0, 0x0, 0x0, 0x150, 0x0, 0x12, 0x0, 0x0, 0xa0};
const CK_ULONG kMechanisms[] = {0x1,    0x40,   0x1041, 0x1044, 0x1087, 0x1082, 0x9,    0x43,
                                0x1050, 0x1057, 0x250,  0x1080, 0x1040, 0x1055, 0x2109, 0x1085};

template <size_t N>
void lookups(benchmark::State &state, const CK_ULONG (&values)[N],
             const char *(*lookup)(CK_ULONG)) {
  size_t i = 0, total = 0;
  for (auto _ : state) {
    const char *name = lookup(values[i]);
    benchmark::DoNotOptimize(name);
    total += name[4];
    i = i + 1 == N ? 0 : i + 1;
  }
  benchmark::DoNotOptimize(total);
}

// A scan over today's mechanism table, as an unsorted table of that size would be searched.
const char *CKM_scan(CK_ULONG v) {
  static const NameTable scanned = {ckm_table.rows, ckm_table.count, "CKM_", kListed};
  return name_in(v, scanned);
}

void BM_ReturnValueDefault(benchmark::State &state) {
  vocabulary_choose(false);
  lookups(state, kReturnValues, CKR_String);
}
void BM_ReturnValueCurrent(benchmark::State &state) {
  vocabulary_choose(true);
  lookups(state, kReturnValues, CKR_String);
  vocabulary_choose(false);
}
void BM_MechanismCurrentScanned(benchmark::State &state) { lookups(state, kMechanisms, CKM_scan); }
void BM_MechanismCurrent(benchmark::State &state) {
  vocabulary_choose(true);
  lookups(state, kMechanisms, CKM_String);
  vocabulary_choose(false);
}
void BM_MechanismDefault(benchmark::State &state) {
  vocabulary_choose(false);
  lookups(state, kMechanisms, CKM_String);
}

BENCHMARK(BM_ReturnValueDefault);
BENCHMARK(BM_ReturnValueCurrent);
BENCHMARK(BM_MechanismDefault);
BENCHMARK(BM_MechanismCurrentScanned);
BENCHMARK(BM_MechanismCurrent);
BENCHMARK(BM_LogBytesDefault);
BENCHMARK(BM_LogBytesDecimal);
BENCHMARK(BM_LogBytesVariable);
BENCHMARK(BM_LogTemplate);

}  // namespace

BENCHMARK_MAIN();
