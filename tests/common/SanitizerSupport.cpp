// Built into every test program of a sanitizer build (LEAFRUN_SANITIZE).
//
// SANE's dll backend unloads its backends at sane_exit. LeakSanitizer checks
// at process exit, when an unloaded backend's code can no longer be named and
// its globals no longer count as roots: what it still held shows up as leaks
// of "<unknown module>", which no suppression can tell from our own. Loading
// SANE's test backend once more with RTLD_NODELETE keeps it resident, so its
// blocks stay reachable and its real leaks carry its library's name
// (cmake/lsan.supp).

#include <dlfcn.h>

namespace {

[[maybe_unused]] void* const saneTestBackend =
    dlopen(LEAFRUN_SANE_TEST_BACKEND, RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);

} // namespace
