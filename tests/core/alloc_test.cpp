// The proxy allocates nothing per call: every record, with templates, flags and dumps of any
// size, is built in the calling thread's fixed buffer. The test counts the process's mallocs
// around a run of calls through the entry points linked into it, with the mock as target.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/log.h"
#include "cryptoki.h"
#include "mock/mock.h"

extern "C" void *__libc_malloc(size_t);
extern "C" void *__libc_calloc(size_t, size_t);
extern "C" void *__libc_realloc(void *, size_t);

namespace {
unsigned long allocations = 0;
}  // namespace

extern "C" void *malloc(size_t n) {
  ++allocations;
  return __libc_malloc(n);
}
extern "C" void *calloc(size_t n, size_t m) {
  ++allocations;
  return __libc_calloc(n, m);
}
extern "C" void *realloc(void *p, size_t n) {
  ++allocations;
  return __libc_realloc(p, n);
}

namespace {

CK_RV session_info(CK_SESSION_HANDLE, CK_SESSION_INFO_PTR info) {
  memset(info, 0, sizeof *info);
  info->state = 3;
  info->flags = 0x6;
  return CKR_OK;
}

CK_RV token_info(CK_SLOT_ID, CK_TOKEN_INFO_PTR info) {
  memset(info, ' ', sizeof *info);
  info->flags = 0x40d;
  return CKR_OK;
}

CK_RV encrypt(CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG len, CK_BYTE_PTR out, CK_ULONG_PTR outlen) {
  memset(out, 0xab, len);
  *outlen = len;
  return CKR_OK;
}

void calls(std::vector<unsigned char> &data, std::vector<unsigned char> &out) {
  CK_SESSION_INFO si;
  CK_TOKEN_INFO ti;
  C_GetSessionInfo(1, &si);
  C_GetTokenInfo(1, &ti);
  CK_ULONG cls = 4;
  unsigned char label[6000];
  memset(label, 'a', sizeof label);
  CK_ATTRIBUTE t[] = {{0x0, &cls, sizeof cls}, {0x3, label, sizeof label}, {0x102, label, 5000}};
  C_FindObjectsInit(1, t, 3);
  CK_ULONG outlen = out.size();
  C_Encrypt(1, data.data(), data.size(), out.data(), &outlen);
  CK_RV unnamed = C_GetSessionInfo(0x80000001, &si);  // an unnamed return value's fallback text
  (void)unnamed;
}

TEST(Allocation, NoneWhileCalling) {
  // The record options too: the thread id, the clocks and the process add lines, not memory.
  for (const char *options : {"", "thread time process"}) {
    SCOPED_TRACE(options);
    setenv("OMBREL", (std::string(OMBREL_MOCK) + ",/dev/null,-1").c_str(), 1);
    unsetenv("OMBRELFORMAT");
    setenv("OMBRELOPTIONS", options, 1);
    log_load();
    MockControl *m = mock_open(OMBREL_MOCK);
    ASSERT_NE(m, nullptr);
    MOCK_HOOK(m, C_GetSessionInfo, session_info);
    MOCK_HOOK(m, C_GetTokenInfo, token_info);
    MOCK_HOOK(m, C_Encrypt, encrypt);
    std::vector<unsigned char> data(1 << 20, 0x5a), out(1 << 20);
    calls(data, out);  // binds the target; this thread's buffers come into being
    const unsigned long before = allocations;
    for (int i = 0; i < 20; ++i) calls(data, out);
    EXPECT_EQ(allocations - before, 0u);
    log_unload();
  }
}

}  // namespace
