// A whole C_GetSessionInfo record, from the gate to the second write, into an in-memory log
// (a memfd), with the mock module as target. It shows what the proxy itself costs per call.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "core/log.h"
#include "mock/mock.h"

namespace {

int memlog = -1;

CK_RV session_info(CK_SESSION_HANDLE, CK_SESSION_INFO_PTR info) {
  info->slotID = 1;
  info->state = 3;  // CKS_RW_USER_FUNCTIONS
  info->flags = 0x6;
  info->ulDeviceError = 0;
  return CKR_OK;
}

void BM_GetSessionInfoRecord(benchmark::State &state) {
  CK_SESSION_INFO info;
  long n = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(C_GetSessionInfo(1, &info));
    if (++n % 4096 == 0) {  // keep the in-memory log small: the writer's offset leaves a hole
      state.PauseTiming();
      if (ftruncate(memlog, 0) != 0) state.SkipWithError("ftruncate");
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetSessionInfoRecord);

}  // namespace

int main(int argc, char **argv) {
  memlog = memfd_create("ombrel-log", 0);
  const std::string setting =
      std::string(OMBREL_MOCK) + ",/proc/self/fd/" + std::to_string(memlog) + ",8";
  setenv("OMBREL", setting.c_str(), 1);
  log_load();
  MockControl *mock = mock_open(OMBREL_MOCK);
  if (mock == nullptr) return 1;
  MOCK_HOOK(mock, C_GetSessionInfo, session_info);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  log_unload();
  return 0;
}
