// Keyboard and line input: single keys, whole lines, prompted questions.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/numbers.h"
#include "core/text.h"
#include "formats/answers.h"

namespace zorp {

struct Pc;
struct RawKey;

// A key as text, in upper case: one character, or two (code 0 + scan code)
// for an extended key; empty for no key.
std::string key_text(const RawKey& k);
// Waits for a key and returns it as key_text does.
std::string wait_key(Pc& pc);

// The greatest length of a typed line.
inline constexpr size_t kMaxLine = 255;

// Reads a line with echo and Backspace; Enter ends it. Unless stay_on_line,
// the cursor moves to the start of the next line after Enter.
std::string read_line(Pc& pc, bool stay_on_line = false);
std::string read_line_upper(Pc& pc);

enum class AskForm { Question, Plain };

// The prompted question: repeats with "Redo from start" until the answer fits.
std::vector<AskValue> ask(Pc& pc, std::string_view prompt, AskForm form,
                          std::initializer_list<ItemKind> kinds, bool stay_on_line = false);
std::string ask_text(Pc& pc, std::string_view prompt, AskForm form, bool stay_on_line = false);
double ask_number(Pc& pc, std::string_view prompt, AskForm form, ItemKind kind);

}  // namespace zorp
