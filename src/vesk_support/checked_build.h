// Whether this build checks the invariants whose test would cost a hot path
// of the shipped module something.
#pragma once

namespace vesk {

/// True in debug builds and wherever the build sets VESK_CHECKED: the builds
/// with the tests, sanitizer and fuzz builds. Code guarded by it stops a
/// broken invariant there with its fixed message, as it would everywhere
/// were the test free.
#if defined(VESK_CHECKED) || !defined(NDEBUG)
inline constexpr bool kCheckedBuild = true;
#else
inline constexpr bool kCheckedBuild = false;
#endif

}  // namespace vesk
