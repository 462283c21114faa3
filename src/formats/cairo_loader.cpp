/*
 * Opens the cairo library once per process, fills a table of function pointers from it and hands
 * out that table, or throws if anything was missing. The macro on this line must precede the
 * include: it stops the header from redirecting the cairo names, which are needed here as they are
 * to look up the symbols and take their types.
 */
#define ZORP_CAIRO_LOADER
#include "formats/cairo_loader.h"

#include <dlfcn.h>

#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>

namespace zorp {

const CairoFunctions& cairo_functions() {
    static CairoFunctions f;
    static std::string error;
    static std::once_flag once;
    // A failure is stored, not thrown, inside the lambda: an exception would leave the flag unset
    // and the next call would load again. As it is, every later call throws the same error. The
    // library is never closed, so the pointers stay valid.
    std::call_once(once, [] {
        void* lib = dlopen("libcairo.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            const char* why = dlerror();
            error = std::string("pictures need the cairo library (Debian libcairo2): ") + (why ? why : "not found");
            return;
        }
// The error keeps the first missing name only, though the search goes on through the list.
#define ZORP_CAIRO_FIND(name)                                                   \
    f.name##_fn = reinterpret_cast<decltype(&::name)>(dlsym(lib, #name));      \
    if (!f.name##_fn && error.empty()) error = "the cairo library has no " #name;
        ZORP_CAIRO_FUNCTIONS(ZORP_CAIRO_FIND)
#undef ZORP_CAIRO_FIND
        // At the end cairo's font caches and fontconfig's configuration are
        // given back, so that a leak check sees only the program's own.
        static void (*reset)() = reinterpret_cast<void (*)()>(dlsym(lib, "cairo_debug_reset_static_data"));
        // RTLD_NOLOAD gives a handle only if fontconfig is already in memory, so this loads
        // nothing new.
        void* fc = dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_NOLOAD);
        static void (*fc_fini)() = fc ? reinterpret_cast<void (*)()>(dlsym(fc, "FcFini")) : nullptr;
        if (error.empty() && reset)
            std::atexit([] {
                // cairo goes first because its font caches can still hold fontconfig objects. Both
                // pointers are static since an atexit handler can capture nothing.
                reset();
                if (fc_fini) fc_fini();
            });
    });
    if (!error.empty()) throw std::runtime_error(error);
    return f;
}

}  // namespace zorp
