#include "pc/input.h"

#include "core/text.h"
#include "formats/text_writer.h"
#include "pc/pc.h"

namespace zorp {

std::string key_text(const RawKey& k) {
    switch (k.kind) {
        case RawKey::None: return {};
        case RawKey::Extended: return std::string{'\0', char(k.code)};
        case RawKey::Char: break;
    }
    return to_upper(std::string(1, char(k.code)));
}

std::string wait_key(Pc& pc) {
    present(pc);
    return key_text(read_key(pc, true));
}

std::string read_line(Pc& pc, bool stay_on_line) {
    std::string line;
    // A line that stays on its row takes only what fits on the row: one more
    // character would wrap and scroll the screen.
    const size_t max_len = stay_on_line ? size_t(kCols - pc.text.col + 1) : kMaxLine;
    for (;;) {
        present(pc);
        const RawKey k = read_key(pc, true);
        if (k.kind != RawKey::Char) continue;  // extended keys do not edit the line
        const char c = char(k.code);
        if (c == kEnter || c == '\n') break;
        if (c == kBackspace || c == 127) {
            if (!line.empty()) {
                line.pop_back();
                if (pc.text.pending_wrap) {
                    pc.text.pending_wrap = false;
                } else if (pc.text.col > 1) {
                    --pc.text.col;
                } else if (pc.text.row > 1) {
                    --pc.text.row;
                    pc.text.col = kCols;
                }
                put_char(pc, ' ');
                if (pc.text.pending_wrap) {
                    pc.text.pending_wrap = false;
                } else {
                    --pc.text.col;
                }
            }
            continue;
        }
        // Other control characters are not taken into the line: a code 26
        // would end the station file it is saved in.
        if (static_cast<unsigned char>(c) < 32 && c != kTab) continue;
        if (line.size() >= max_len) {
            beep(pc);
            continue;
        }
        line += c;
        put_char(pc, c == kTab ? ' ' : c);
    }
    if (!stay_on_line) new_line(pc);
    present(pc);
    return line;
}

std::string read_line_upper(Pc& pc) { return to_upper(trim(read_line(pc))); }

std::vector<AskValue> ask(Pc& pc, std::string_view prompt, AskForm form,
                          std::initializer_list<ItemKind> kinds, bool stay_on_line) {
    Output o = screen_output(pc);
    std::vector<AskValue> values;
    for (;;) {
        print_text(o, prompt);
        if (form == AskForm::Question) emit(o, "? ");
        const std::string line = read_line(pc, stay_on_line);
        if (split_answer(line, kinds.begin(), kinds.size(), values)) return values;
        if (stay_on_line) {
            // The question stays on its row (the bottom row of the map view,
            // which must not scroll): the message stands in front of it.
            const int row = pc.text.row;
            locate(pc, row, 1);
            put_text(pc, "Redo from start");
            put_text(pc, std::string(kCols - 1 - 15, ' '));
            locate(pc, row, 17);
            continue;
        }
        print_text(o, "Redo from start", Sep::Eol);
    }
}

std::string ask_text(Pc& pc, std::string_view prompt, AskForm form, bool stay_on_line) {
    return ask(pc, prompt, form, {ItemKind::Text}, stay_on_line)[0].text;
}

double ask_number(Pc& pc, std::string_view prompt, AskForm form, ItemKind kind) {
    return ask(pc, prompt, form, {kind})[0].number;
}

}  // namespace zorp
