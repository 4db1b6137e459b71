// The build switch for the evaluator's fast paths. Each fast path (listed, with the
// general path it stands for and what invalidates it, in docs/fast-paths.md) is tested
// against this constant, so a build with TAVOK_GENERAL_PATHS (CMake: TAVOK_FAST_PATHS=OFF)
// sends every evaluation through the general paths with no caches, and its results can be
// compared with the normal build's.
#pragma once

#ifdef TAVOK_GENERAL_PATHS
inline constexpr bool kFastPaths = false;
#else
inline constexpr bool kFastPaths = true;
#endif
