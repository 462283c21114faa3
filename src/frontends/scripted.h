// The scripted front-end: keys from a key file, no terminal.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pc/pc.h"

namespace zorp {

struct ScriptKey {
    enum Kind : uint8_t { Char, Extended, Idle } kind = Char;
    uint8_t code = 0;
    int32_t idle = 0;  // polls that find no key
};

// Parses the key-script notation: every byte is one key, LF is Enter (a CR
// right before it is ignored), and named keys stand in angle brackets:
// <Enter> <Esc> <BS> <Tab> <F1>..<F10> <Up> <Down> <Left> <Right> <lt> <Idle N>.
// Returns false with a message in `error` for anything else after a "<".
bool parse_key_script(std::string_view text, std::vector<ScriptKey>& out, std::string& error);

// A front-end that plays the keys; when they run out and the program wants
// another key, it throws ProgramExit{0}.
std::unique_ptr<Frontend> make_scripted_frontend(std::vector<ScriptKey> keys);
// Convenience for tests: parses the notation (throws std::invalid_argument).
std::unique_ptr<Frontend> make_scripted_frontend(std::string_view notation);

}  // namespace zorp
