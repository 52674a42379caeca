#pragma once

namespace velmo::test {

// True in the build under AddressSanitizer (GCC and clang define __SANITIZE_ADDRESS__ for
// -fsanitize=address, clang answers __has_feature).
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitizedBuild = true;
#else
inline constexpr bool kSanitizedBuild = false;
#endif
#else
inline constexpr bool kSanitizedBuild = false;
#endif

// The number of rounds of a long randomised loop: `full` in the normal build, `sanitized` under
// the sanitizers. Every step there costs several times as much, and what the sanitizers look for
// (a bad access, a leak, undefined behaviour) shows in the first rounds as surely as in the last;
// the normal build keeps covering the whole range.
constexpr int sanitizerScale(int full, int sanitized) { return kSanitizedBuild ? sanitized : full; }

}  // namespace velmo::test
