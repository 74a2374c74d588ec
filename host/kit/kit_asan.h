// Whether this build runs under AddressSanitizer, asked one way for the kit and its tests:
// TORVANE_ASAN is 1 in a build with it (gcc says so with __SANITIZE_ADDRESS__, clang with
// __has_feature(address_sanitizer)), 0 otherwise. With it, the sanitizer's interface for
// poisoning memory is included.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define TORVANE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TORVANE_ASAN 1
#endif
#endif
#ifndef TORVANE_ASAN
#define TORVANE_ASAN 0
#endif

#if TORVANE_ASAN
#include <sanitizer/asan_interface.h>
#endif
