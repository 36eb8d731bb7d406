// Memory that ends a case with a signal when it is read: a page that may not be touched at all,
// for PINs and key material that must never be read, and bytes that end where such a page
// begins, for buffers that must not be read one byte past their end. The pages stay mapped for
// the process's life, so that a case's children find them at the same addresses and the parent
// can write the pointer lines.
#pragma once

#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

inline size_t page_size() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }

// One page per process that cannot be read or written.
inline unsigned char *no_access_page() {
  static unsigned char *const page = [] {
    void *p = mmap(nullptr, page_size(), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) abort();
    return static_cast<unsigned char *>(p);
  }();
  return page;
}

// The last n bytes (at most a page) of a readable page of their own, followed by a page that
// cannot be touched.
inline unsigned char *before_guard(size_t n) {
  const size_t page = page_size();
  if (n > page) abort();
  void *p = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) abort();
  unsigned char *guard = static_cast<unsigned char *>(p) + page;
  if (mprotect(guard, page, PROT_NONE) != 0) abort();
  return guard - n;
}

// A copy of value that ends where a page that cannot be touched begins.
template <typename T>
T *guarded_copy(const T &value) {
  T *at = reinterpret_cast<T *>(before_guard(sizeof(T)));
  memcpy(static_cast<void *>(at), &value, sizeof(T));
  return at;
}
