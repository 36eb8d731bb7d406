// A threaded application, as people build theirs to look for races with a thread checker: the
// module initialised for threads, then THREADS threads at once, each with a session of its own,
// asking for session information and random bytes (some of them more than a record buffer
// holds, so that their dumps go in pieces). argv: MODULE THREADS ROUNDS.
#include <pthread.h>
#include <stdlib.h>

#include <atomic>
#include <vector>

#include "support/app.h"

namespace {

constexpr CK_FLAGS kOsLockingOk = 0x2;  // CKF_OS_LOCKING_OK

CK_SLOT_ID slot;
int rounds;
std::atomic<int> wrong{0};

void *worker(void *) {
  CK_SESSION_HANDLE s = 0;
  if (p11->C_OpenSession(slot, CKF_SERIAL_SESSION, nullptr, nullptr, &s) != CKR_OK) {
    ++wrong;
    return nullptr;
  }
  std::vector<unsigned char> bytes(40000);
  for (int i = 0; i < rounds; ++i) {
    CK_SESSION_INFO info{};
    wrong += p11->C_GetSessionInfo(s, &info) != CKR_OK || info.slotID != slot;
    const CK_ULONG n = i % 8 == 7 ? bytes.size() : 16;
    wrong += p11->C_GenerateRandom(s, bytes.data(), n) != CKR_OK;
  }
  wrong += p11->C_CloseSession(s) != CKR_OK;
  return nullptr;
}

}  // namespace

int main(int argc, char **argv) {
  if (!start(argc, argv, 3, "MODULE THREADS ROUNDS")) return 2;
  void *lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  auto getlist = lib == nullptr
                     ? nullptr
                     : reinterpret_cast<CK_C_GetFunctionList>(dlsym(lib, "C_GetFunctionList"));
  if (getlist == nullptr || getlist(&p11) != CKR_OK || p11 == nullptr) {
    fprintf(stderr, "cannot use %s\n", argv[1]);
    return 2;
  }
  const int threads = atoi(argv[2]);
  rounds = atoi(argv[3]);
  CK_C_INITIALIZE_ARGS init{};
  init.flags = kOsLockingOk;
  check("C_Initialize", p11->C_Initialize(&init));
  if (!first_slot(&slot)) return 2;
  std::vector<pthread_t> ids(static_cast<size_t>(threads));
  for (pthread_t &t : ids)
    if (pthread_create(&t, nullptr, worker, nullptr) != 0) return 2;
  for (pthread_t &t : ids) pthread_join(t, nullptr);
  printf("%d threads x %d rounds: %d wrong\n", threads, rounds, wrong.load());
  if (wrong.load() != 0) all_ok = false;
  return finish();
}
