// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Counts the heap allocations of the whole process (malloc, calloc, realloc and the aligned
// forms, which operator new and OpenCV's buffers go through) while a scope is open: the C
// library's functions are replaced by counting ones that hand over to it. Include this in
// exactly one source file of a program, and only of a program that wants them replaced.
// Under a sanitizer, which owns these functions itself, its allocator's hook counts instead.

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORVANE_NO_ALLOCATION_COUNT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) ||                         \
    __has_feature(memory_sanitizer)
#define ORVANE_NO_ALLOCATION_COUNT 1
#endif
#endif

namespace OrvTest {
namespace AllocationCounter {

inline std::atomic<long> allocations{0};
inline std::atomic<int> scopes{0};

inline void note()
{
    if (scopes.load(std::memory_order_relaxed) > 0)
        allocations.fetch_add(1, std::memory_order_relaxed);
}

class Scope {
public:
    Scope() : start(allocations.load()) { scopes.fetch_add(1); }
    ~Scope() { scopes.fetch_sub(1); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

    // Allocations since the scope opened.
    long count() const { return allocations.load() - start; }

private:
    long start;
};

} // namespace AllocationCounter
} // namespace OrvTest

#if !defined(ORVANE_NO_ALLOCATION_COUNT) && defined(__GLIBC__)
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void* __libc_valloc(size_t);
void* __libc_pvalloc(size_t);

void* malloc(size_t n) __THROW
{
    OrvTest::AllocationCounter::note();
    return __libc_malloc(n);
}

void* calloc(size_t n, size_t size) __THROW
{
    OrvTest::AllocationCounter::note();
    return __libc_calloc(n, size);
}

void* realloc(void* p, size_t n) __THROW
{
    OrvTest::AllocationCounter::note();
    return __libc_realloc(p, n);
}

void* memalign(size_t alignment, size_t n) __THROW
{
    OrvTest::AllocationCounter::note();
    return __libc_memalign(alignment, n);
}

void* aligned_alloc(size_t alignment, size_t n) __THROW
{
    OrvTest::AllocationCounter::note();
    return __libc_memalign(alignment, n);
}

int posix_memalign(void** out, size_t alignment, size_t n) __THROW
{
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    OrvTest::AllocationCounter::note();
    void* p = __libc_memalign(alignment, n);
    if (!p)
        return ENOMEM;
    *out = p;
    return 0;
}

void* valloc(size_t n) __THROW
{
    OrvTest::AllocationCounter::note();
    return __libc_valloc(n);
}

void* pvalloc(size_t n) __THROW
{
    OrvTest::AllocationCounter::note();
    return __libc_pvalloc(n);
}
}

namespace OrvTest {
namespace AllocationCounter {
inline bool available()
{
    return true;
}
} // namespace AllocationCounter
} // namespace OrvTest
#elif defined(ORVANE_NO_ALLOCATION_COUNT)
// The sanitizers' allocator calls these on every allocation it makes for the program,
// operator new and the C functions alike; the header that declares them is not installed.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*,
                                                                             size_t),
                                                         void (*free_hook)(const volatile void*));

namespace OrvTest {
namespace AllocationCounter {
inline void noteSanitized(const volatile void*, size_t)
{
    note();
}
inline void ignoreFree(const volatile void*) {}
inline const bool hooked =
    __sanitizer_install_malloc_and_free_hooks(noteSanitized, ignoreFree) != 0;
inline bool available()
{
    return hooked;
}
} // namespace AllocationCounter
} // namespace OrvTest
#else
namespace OrvTest {
namespace AllocationCounter {
inline bool available()
{
    return false;
}
} // namespace AllocationCounter
} // namespace OrvTest
#endif
