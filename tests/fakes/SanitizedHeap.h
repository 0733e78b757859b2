#pragma once
// Whether the program runs on a sanitizer's allocator. That allocator replaces the heap: it keeps
// freed blocks in a quarantine of its own, and the heap's own figures (what it handed out, what
// it can give back) read zero. Tests of those figures hold only on the real heap.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define CLIENT_TEST_SANITIZED_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CLIENT_TEST_SANITIZED_HEAP 1
#endif

namespace fakes {
#if defined(CLIENT_TEST_SANITIZED_HEAP)
inline constexpr bool kSanitizedHeap = true;
#else
inline constexpr bool kSanitizedHeap = false;
#endif
}  // namespace fakes
