// Whole records, from the gate to the second write, into an in-memory log (a memfd), with the
// mock module as target: what the proxy itself costs per call. C_GetSessionInfo is the plain
// frame; C_Sign adds an input and an output dump, C_GetAttributeValue a template read back with
// values, C_GetTokenInfo the token's text fields; the Init records a template and a mechanism
// with and without a parameter record. Each runs with the default vocabulary (argument 0) and
// with today's (argument 1, as OMBRELOPTIONS=current sets it).
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "core/config.h"
#include "core/log.h"
#include "cryptoki_consts_31.h"
#include "cryptoki_params.h"
#include "mock/mock.h"
#include "text/names_current.h"
#include "text/vocabulary.h"

namespace {

int memlog = -1;

// Every so many records the in-memory log is cut back, untimed: the writer's offset leaves a
// hole, so the file stays small.
void keep_small(benchmark::State &state, long *n) {
  if (++*n % 4096 != 0) return;
  state.PauseTiming();
  if (ftruncate(memlog, 0) != 0) state.SkipWithError("ftruncate");
  state.ResumeTiming();
}

// The vocabulary of the benchmark's argument, for the records of its run.
void use_vocabulary(const benchmark::State &state) {
  opt_current = state.range(0) != 0;
  vocabulary_choose(opt_current);
}

CK_RV session_info(CK_SESSION_HANDLE, CK_SESSION_INFO_PTR info) {
  info->slotID = 1;
  info->state = 3;  // CKS_RW_USER_FUNCTIONS
  info->flags = 0x6;
  info->ulDeviceError = 0;
  return CKR_OK;
}

void BM_GetSessionInfoRecord(benchmark::State &state) {
  use_vocabulary(state);
  CK_SESSION_INFO info;
  long n = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(C_GetSessionInfo(1, &info));
    keep_small(state, &n);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetSessionInfoRecord)->Arg(0)->Arg(1);

CK_RV sign(CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR sig, CK_ULONG_PTR len) {
  for (CK_ULONG i = 0; i < 32; ++i) sig[i] = static_cast<CK_BYTE>(i);
  *len = 32;
  return CKR_OK;
}

void BM_SignRecord(benchmark::State &state) {
  use_vocabulary(state);
  unsigned char data[64] = {1, 2, 3};
  unsigned char sig[256];
  long n = 0;
  for (auto _ : state) {
    CK_ULONG len = sizeof sig;
    benchmark::DoNotOptimize(C_Sign(1, data, sizeof data, sig, &len));
    keep_small(state, &n);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SignRecord)->Arg(0)->Arg(1);

// What a key lookup reads back: a class, a label, an identifier.
CK_RV get_attributes(CK_SESSION_HANDLE, CK_OBJECT_HANDLE, CK_ATTRIBUTE_PTR t, CK_ULONG count) {
  for (CK_ULONG i = 0; i < count; ++i) {
    if (t[i].pValue == nullptr) continue;
    memset(t[i].pValue, 'k', t[i].ulValueLen);
    t[i].ulValueLen = t[i].type == 0 ? sizeof(CK_ULONG) : t[i].ulValueLen / 2;
  }
  return CKR_OK;
}

void BM_GetAttributeValueRecord(benchmark::State &state) {
  use_vocabulary(state);
  CK_ULONG cls = 0;
  unsigned char label[32], id[20];
  long n = 0;
  for (auto _ : state) {
    CK_ATTRIBUTE t[] = {
        {0x0, &cls, sizeof cls}, {0x3, label, sizeof label}, {0x102, id, sizeof id}};
    benchmark::DoNotOptimize(C_GetAttributeValue(1, 2, t, 3));
    keep_small(state, &n);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetAttributeValueRecord)->Arg(0)->Arg(1);

CK_RV token_info(CK_SLOT_ID, CK_TOKEN_INFO_PTR info) {
  memset(info, 0, sizeof *info);
  put_padded(info->label, "bench token");
  put_padded(info->manufacturerID, "ombrel bench");
  put_padded(info->model, "mock");
  put_padded(info->serialNumber, "0123456789");
  info->flags = 0x40d;
  put_padded(info->utcTime, "2024010112000000");
  return CKR_OK;
}

void BM_GetTokenInfoRecord(benchmark::State &state) {
  use_vocabulary(state);
  CK_TOKEN_INFO info;
  long n = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(C_GetTokenInfo(1, &info));
    keep_small(state, &n);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetTokenInfoRecord)->Arg(0)->Arg(1);

template <typename Call>
void init_records(benchmark::State &state, Call call) {
  use_vocabulary(state);
  long n = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(call());
    keep_small(state, &n);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_FindObjectsInitRecord(benchmark::State &state) {
  CK_OBJECT_CLASS cls = CKO_SECRET_KEY;
  char label[] = "bench";
  CK_ATTRIBUTE t[2] = {{CKA_CLASS, &cls, sizeof cls}, {CKA_LABEL, label, 5}};
  init_records(state, [&] { return C_FindObjectsInit(1, t, 2); });
}
BENCHMARK(BM_FindObjectsInitRecord)->Arg(0)->Arg(1);

void BM_DigestInitRecord(benchmark::State &state) {
  CK_MECHANISM m = {CKM_SHA_1, nullptr, 0};
  init_records(state, [&] { return C_DigestInit(1, &m); });
}
BENCHMARK(BM_DigestInitRecord)->Arg(0)->Arg(1);

void BM_SignInitPssRecord(benchmark::State &state) {
  CK_RSA_PKCS_PSS_PARAMS pss = {CKM_SHA256, CKG_MGF1_SHA256, 32};
  CK_MECHANISM m = {CKM_SHA256_RSA_PKCS_PSS, &pss, sizeof pss};
  init_records(state, [&] { return C_SignInit(1, &m, 2); });
}
BENCHMARK(BM_SignInitPssRecord)->Arg(0)->Arg(1);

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
  MOCK_HOOK(mock, C_Sign, sign);
  MOCK_HOOK(mock, C_GetAttributeValue, get_attributes);
  MOCK_HOOK(mock, C_GetTokenInfo, token_info);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  log_unload();
  return 0;
}
