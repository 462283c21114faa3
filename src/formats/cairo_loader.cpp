#define ZORP_CAIRO_LOADER
#include "formats/cairo_loader.h"

#include <dlfcn.h>

#include <mutex>
#include <stdexcept>
#include <string>

namespace zorp {

const CairoFunctions& cairo_functions() {
    static CairoFunctions f;
    static std::string error;
    static std::once_flag once;
    std::call_once(once, [] {
        void* lib = dlopen("libcairo.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            const char* why = dlerror();
            error = std::string("pictures need the cairo library (Debian libcairo2): ") + (why ? why : "not found");
            return;
        }
#define ZORP_CAIRO_FIND(name)                                                   \
    f.name##_fn = reinterpret_cast<decltype(&::name)>(dlsym(lib, #name));      \
    if (!f.name##_fn && error.empty()) error = "the cairo library has no " #name;
        ZORP_CAIRO_FUNCTIONS(ZORP_CAIRO_FIND)
#undef ZORP_CAIRO_FIND
    });
    if (!error.empty()) throw std::runtime_error(error);
    return f;
}

}  // namespace zorp
