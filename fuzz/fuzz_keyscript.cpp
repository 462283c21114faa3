// The key-script notation.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frontends/scripted.h"

// Parses the input as a key script and checks the verdict against the error text and the key
// count.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<zorp::ScriptKey> keys;
    std::string error;
    const bool ok = zorp::parse_key_script(std::string_view(reinterpret_cast<const char*>(data), size), keys, error);
    // Fires just for a refusal with an empty error.
    if (ok == !error.empty() && !ok) __builtin_trap();
    if (ok && keys.size() > size + 1) __builtin_trap();
    return 0;
}
