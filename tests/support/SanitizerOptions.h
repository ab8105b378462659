#pragma once

// The run-time options of a test program built with sanitizers (TABVORA_SANITIZE; see
// scripts/check-memory.sh and scripts/check-threads.sh). Included by the test mains only: the
// sanitizer run-times look these functions up by name when the program starts, so they are in the
// program whichever way it is run (ctest, its test listing, by hand). ASAN_OPTIONS, UBSAN_OPTIONS and
// TSAN_OPTIONS set by hand still add to them and win.
//
// - AddressSanitizer: the first error ends the program (it cannot go on), and leak detection is off.
//   GLib, GStreamer, fontconfig and Qt's platform plugin keep allocations on purpose until the process
//   ends (type system, plugin registry, caches, the GLib main context), and an end-of-process leak list
//   of those would bury anything of ours.
// - UndefinedBehaviorSanitizer: built with -fno-sanitize-recover=undefined, so the first report ends
//   the program too; the stack says where.
// - ThreadSanitizer: every race is reported, not just the first, and the program ends with a failing
//   code when there was one. Once a test has started a program through QProcess (which clones the
//   process sharing its memory, then runs exec), ThreadSanitizer takes the test program for the child
//   of a multi-threaded fork and would end it at its next new thread: die_after_fork=0.

#ifdef TABVORA_SANITIZE

#include <cstdlib>
#include <string>

namespace sanitizer_options {

inline constexpr const char *address = "detect_leaks=0:halt_on_error=1:check_initialization_order=1:"
                                       "detect_stack_use_after_return=1";
inline constexpr const char *undefined = "print_stacktrace=1:halt_on_error=1";
inline constexpr const char *thread = "halt_on_error=0:second_deadlock_stack=1:die_after_fork=0";

} // namespace sanitizer_options

extern "C" __attribute__((visibility("default"), used)) const char *__asan_default_options() {
    return sanitizer_options::address;
}
extern "C" __attribute__((visibility("default"), used)) const char *__ubsan_default_options() {
    return sanitizer_options::undefined;
}
extern "C" __attribute__((visibility("default"), used)) const char *__tsan_default_options() {
    return sanitizer_options::thread;
}

// Programs the tests start (the recording and rekeying children, GStreamer's plugin scanner) get the
// same options through the environment, the ones set by hand still last.
inline void handSanitizerOptionsToChildren() {
    const auto handOn = [](const char *name, const char *defaults) {
        std::string value = defaults;
        if (const char *own = std::getenv(name); own && *own)
            value += std::string(":") + own;
        setenv(name, value.c_str(), 1);
    };
    handOn("ASAN_OPTIONS", sanitizer_options::address);
    handOn("UBSAN_OPTIONS", sanitizer_options::undefined);
    handOn("TSAN_OPTIONS", sanitizer_options::thread);
}

#else

inline void handSanitizerOptionsToChildren() {}

#endif
