// Line and key readers: arbitrary bytes as keys (0xE0 followed by a byte is an
// extended key) through wait_key, read_line and ask until the keys run out.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pc/input.h"
#include "formats/errors.h"
#include "pc/pc.h"
#include "frontends/scripted.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zorp;
    std::vector<ScriptKey> keys;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0xE0 && i + 1 < size) {
            keys.push_back({ScriptKey::Extended, data[++i], 0});
        } else {
            keys.push_back({ScriptKey::Char, data[i], 0});
        }
    }
    auto fe = make_scripted_frontend(std::move(keys));
    Pc pc;
    pc.frontend = fe.get();
    set_text_mode(pc);
    set_latch(pc, scan::F9, LatchState::Held);
    try {
        for (int round = 0;; ++round) {
            switch (round % 4) {
                case 0: (void)wait_key(pc); break;
                case 1: (void)read_line(pc); break;
                case 2: (void)ask_text(pc, "Which satellite", AskForm::Question); break;
                case 3: (void)ask_number(pc, "", AskForm::Question, ItemKind::Int16); break;
            }
        }
    } catch (const ProgramExit&) {
    }
    if (pc.text.row < 1 || pc.text.row > kRows || pc.text.col < 1 || pc.text.col > kCols) __builtin_trap();
    return 0;
}
