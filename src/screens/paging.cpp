#include "screens/paging.h"

#include <string>

#include "pc/input.h"

namespace zorp {

namespace {
// Text output scrolls rows 1 to 24; a line end on row 24 scrolls.
constexpr int kLastScrolledRow = kRows - 1;
}  // namespace

void PagedScreen::begin() {
    unread_top_ = 0;
    to_the_end_ = false;
    pauses_ = 0;
}

void PagedScreen::written() {
    if (unread_top_ == 0) unread_top_ = pc_->text.pending_wrap ? pc_->text.row + 1 : pc_->text.row;
    if (unread_top_ > kLastScrolledRow) unread_top_ = kLastScrolledRow;
}

void PagedScreen::before_scroll() {
    if (pc_->text.row < kLastScrolledRow) return;  // no scroll
    if (unread_top_ == 1 && !to_the_end_) pause();
    if (unread_top_ > 1) --unread_top_;
}

void PagedScreen::pause() {
    ++pauses_;
    BottomRowNotice prompt(*pc_, kMorePrompt);
    const std::string key = wait_key(*pc_);
    if (key == std::string(1, kEsc)) to_the_end_ = true;
    prompt.restore();  // the row shows what it showed before
    unread_top_ = 0;  // everything on the screen has been read
}

void PagedScreen::pause_if_unread() {
    if (unread_top_ != 0 && !to_the_end_) pause();
    unread_top_ = 0;
}

int PagedScreen::sink_column() const { return cursor_column(*pc_); }

void PagedScreen::sink_put(char c) {
    if (pc_->text.pending_wrap) before_scroll();
    written();
    put_char(*pc_, c);
}

void PagedScreen::sink_new_line() {
    written();
    before_scroll();
    new_line(*pc_);
}

void PagedScreen::sink_form_feed() {
    pause_if_unread();
    form_feed(*pc_);
}

void PagedScreen::sink_bell() { beep(*pc_); }

void PagedScreen::sink_flush() { present(*pc_); }

}  // namespace zorp
