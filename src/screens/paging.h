// Output to the screen that pauses before unread lines are lost: when a line
// would scroll an unread line off the top, and before a form feed would clear
// unread lines, it shows "-- MORE -- (any key; ESC: to the end)" on the
// bottom row and waits for a key; ESC lets the rest through without pauses.
// The screen report and the start-up lines go through it.
#pragma once
#include <string_view>

#include "formats/text_writer.h"
#include "pc/pc.h"

namespace zorp {

inline constexpr std::string_view kMorePrompt = "-- MORE -- (any key; ESC: to the end)";

class PagedScreen final : public TextSink {
public:
    explicit PagedScreen(Pc& pc) : pc_(&pc) {}
    // A new text begins: pauses are on again and nothing on the screen counts
    // as unread.
    void begin();
    // Pauses when unread lines are on the screen (before the caller clears it).
    void pause_if_unread();
    // How many pauses were made since begin().
    int pauses() const { return pauses_; }

    int sink_column() const override;
    void sink_put(char c) override;
    void sink_new_line() override;
    void sink_form_feed() override;
    void sink_bell() override;
    void sink_flush() override;

private:
    void written();       // a character or line end is about to go to the current row
    void before_scroll();  // a line end is about to scroll the screen
    void pause();

    Pc* pc_;
    int unread_top_ = 0;  // the row of the oldest unread line (0: none)
    bool to_the_end_ = false;
    int pauses_ = 0;
};

}  // namespace zorp
