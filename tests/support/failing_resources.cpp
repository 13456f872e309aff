// A build-time hook for a copy of the program, to make resources fail:
// - the Nth allocation made through operator new, N given by
//   TEST_SKIN_FAIL_ALLOCATION, fails as it would when memory is exhausted;
// - from the Nth new thread on, N given by TEST_SKIN_FAIL_THREADS, no
//   thread can be made, the library's included, as when a process has run
//   out of them;
// - with TEST_SKIN_FAIL_WRITER set, the library's BMP writer writes nothing
//   and fails, as on a file that cannot be written;
// - with TEST_SKIN_FAIL_MEMFD set, no memory file can be made, as on a
//   kernel without them, so that the encoded file is held in memory.
// When a failure has been made, the file named by TEST_SKIN_FAILED_MARK is
// created, so a test knows that the run got that far.
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <new>
#include <pthread.h>
#include <unistd.h>

#include <allegro.h>

namespace {

std::atomic<long> allocations{0};
std::atomic<long> threads{0};

void mark_failure()
{
   if (const char *mark = getenv("TEST_SKIN_FAILED_MARK"))
      close(open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
}

// Whether this allocation is the one to fail.
bool fails()
{
   static const char *chosen = getenv("TEST_SKIN_FAIL_ALLOCATION");
   if (!chosen || ++allocations != atol(chosen))
      return false;
   mark_failure();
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

extern "C" int pthread_create(pthread_t *thread, const pthread_attr_t *attributes,
                              void *(*start)(void *), void *argument)
{
   static const char *first_failing = getenv("TEST_SKIN_FAIL_THREADS");
   if (first_failing && ++threads >= atol(first_failing)) {
      mark_failure();
      return EAGAIN;
   }
   using Create = int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);
   static const auto real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
   return real(thread, attributes, start, argument);
}

extern "C" int memfd_create(const char *name, unsigned int flags)
{
   if (getenv("TEST_SKIN_FAIL_MEMFD")) {
      errno = ENOSYS;
      return -1;
   }
   using Create = int (*)(const char *, unsigned int);
   static const auto real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "memfd_create"));
   return real(name, flags);
}

extern "C" int save_bmp_pf(PACKFILE *f, BITMAP *bmp, AL_CONST RGB *pal)
{
   if (getenv("TEST_SKIN_FAIL_WRITER")) {
      mark_failure();
      *allegro_errno = EIO;
      return -1;
   }
   using Writer = int (*)(PACKFILE *, BITMAP *, AL_CONST RGB *);
   static const auto real = reinterpret_cast<Writer>(dlsym(RTLD_NEXT, "save_bmp_pf"));
   return real(f, bmp, pal);
}
