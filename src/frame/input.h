// Keyboard and line input: single keys, whole lines, prompted questions.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorp {

struct Pc;
struct RawKey;

std::string trim(std::string_view s);      // blanks (code 32) only
std::string to_upper(std::string_view s);  // a..z only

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
enum class ItemKind { Text, Int16, Single, Double };
struct AskValue {
    std::string text;
    double number = 0;
};

// Splits an answer into the items asked for; false when it does not fit
// (wrong count, a malformed number, a number beyond its kind's range).
bool split_answer(std::string_view line, const ItemKind* kinds, size_t count,
                  std::vector<AskValue>& out);

// The prompted question: repeats with "Redo from start" until the answer fits.
std::vector<AskValue> ask(Pc& pc, std::string_view prompt, AskForm form,
                          std::initializer_list<ItemKind> kinds, bool stay_on_line = false);
std::string ask_text(Pc& pc, std::string_view prompt, AskForm form, bool stay_on_line = false);
double ask_number(Pc& pc, std::string_view prompt, AskForm form, ItemKind kind);

// The number at the start of a text: blanks skipped, optional sign, digits,
// optional point and digits (and, with allow_exponent, an exponent); stops at
// the first character that cannot continue it. No number gives 0.
double leading_number(std::string_view s, bool allow_exponent = true);
// Rounded to the nearest integer, an exact half to the even one.
double round_half_even(double v);

}  // namespace zorp
