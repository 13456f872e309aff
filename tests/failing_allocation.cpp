// A build-time hook for a copy of the program: the Nth allocation made
// through operator new, N given by TEST_SKIN_FAIL_ALLOCATION, fails as it
// would when memory is exhausted. When it has failed, the file named by
// TEST_SKIN_FAILED_MARK is created, so a test knows that the run got that
// far.
#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <new>
#include <unistd.h>

namespace {

std::atomic<long> allocations{0};

// Whether this allocation is the one to fail.
bool fails()
{
   static const char *chosen = getenv("TEST_SKIN_FAIL_ALLOCATION");
   if (!chosen || ++allocations != atol(chosen))
      return false;
   if (const char *mark = getenv("TEST_SKIN_FAILED_MARK"))
      close(open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
   return true;
}

void *allocate(size_t size)
{
   void *p = fails() ? nullptr : malloc(size ? size : 1);
   if (!p)
      throw std::bad_alloc();
   return p;
}

void *allocate(size_t size, const std::nothrow_t &) noexcept
{
   return fails() ? nullptr : malloc(size ? size : 1);
}

}  // namespace

void *operator new(size_t size) { return allocate(size); }
void *operator new[](size_t size) { return allocate(size); }
void *operator new(size_t size, const std::nothrow_t &t) noexcept { return allocate(size, t); }
void *operator new[](size_t size, const std::nothrow_t &t) noexcept { return allocate(size, t); }
void operator delete(void *p) noexcept { free(p); }
void operator delete[](void *p) noexcept { free(p); }
void operator delete(void *p, size_t) noexcept { free(p); }
void operator delete[](void *p, size_t) noexcept { free(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { free(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { free(p); }
