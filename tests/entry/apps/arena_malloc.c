// A replacement allocator for LD_PRELOAD, of the kind applications bring along: blocks from one
// static arena, never reused. The word in front of each block, where the C library's allocator
// keeps a chunk's size, is zero, so a block of this allocator handed to the C library's free()
// ends the process at once ("invalid size") rather than by chance.
#include <errno.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#define ARENA_SIZE ((size_t)64 << 20)

struct head {
  size_t size;
  size_t zero;
};

static _Alignas(64) unsigned char arena[ARENA_SIZE];
static size_t used;

static void *take(size_t align, size_t size) {
  if (align < 16) align = 16;
  if ((align & (align - 1)) != 0 || size > ARENA_SIZE) {
    errno = align & (align - 1) ? EINVAL : ENOMEM;
    return NULL;
  }
  size_t at = __atomic_load_n(&used, __ATOMIC_RELAXED);
  for (;;) {
    const size_t start = (at + sizeof(struct head) + align - 1) & ~(align - 1);
    if (start > ARENA_SIZE - size) {
      errno = ENOMEM;
      return NULL;
    }
    if (__atomic_compare_exchange_n(&used, &at, start + size, 0, __ATOMIC_RELAXED,
                                    __ATOMIC_RELAXED)) {
      struct head *h = (struct head *)(arena + start) - 1;
      h->size = size;
      h->zero = 0;
      return arena + start;
    }
  }
}

static int ours(const void *p) {
  return (const unsigned char *)p >= arena && (const unsigned char *)p < arena + ARENA_SIZE;
}

void *malloc(size_t size);
void free(void *p);
void *calloc(size_t n, size_t size);
void *realloc(void *p, size_t size);
void *memalign(size_t align, size_t size);
void *aligned_alloc(size_t align, size_t size);
int posix_memalign(void **out, size_t align, size_t size);
void *valloc(size_t size);
void *pvalloc(size_t size);
size_t malloc_usable_size(void *p);

void *malloc(size_t size) { return take(16, size); }

// A block of another allocator is left alone: this one cannot give it back.
void free(void *p) { (void)p; }

void *calloc(size_t n, size_t size) {
  if (size != 0 && n > SIZE_MAX / size) {
    errno = ENOMEM;
    return NULL;
  }
  void *p = take(16, n * size);
  if (p != NULL) memset(p, 0, n * size);
  return p;
}

void *realloc(void *p, size_t size) {
  void *q = take(16, size);
  if (q != NULL && p != NULL && ours(p)) {
    const size_t old = ((struct head *)p - 1)->size;
    memcpy(q, p, old < size ? old : size);
  }
  return q;
}

void *memalign(size_t align, size_t size) { return take(align, size); }
void *aligned_alloc(size_t align, size_t size) { return take(align, size); }
void *valloc(size_t size) { return take(4096, size); }
void *pvalloc(size_t size) { return take(4096, (size + 4095) & ~(size_t)4095); }

int posix_memalign(void **out, size_t align, size_t size) {
  void *p = take(align, size);
  if (p == NULL) return errno;
  *out = p;
  return 0;
}

size_t malloc_usable_size(void *p) {
  return p != NULL && ours(p) ? ((struct head *)p - 1)->size : 0;
}
