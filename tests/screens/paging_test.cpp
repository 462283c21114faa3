// A report on the screen can be read: it pauses with a prompt on the bottom
// row before a line that has not been read would scroll off, and before a
// form feed would clear unread lines; Escape lets the rest through.
#include <gtest/gtest.h>

#include "prediction_fixture.h"
#include "core/text.h"
#include "screens/paging.h"

namespace zorp {
namespace {

using test::kMunich;
using test::kNoaaTle;
using test::Session;

void screen_request(Session& s) {
    test::set_request(s.prediction, "05-01-91", "00:00", "02:00", 1, -90);
    set_text_mode(s.p().dev.pc);
    open_report_channel(s.handed(), false);
}

std::string row(Session& s, int r) {
    std::string text = screen_row(s.p().dev.pc, r);
    for (char& c : text)
        if (c == 0) c = ' ';
    return trim(text);
}

TEST(ScreenReport, PausesBeforeThePageClearsTheElementBlock) {
    Session s(kNoaaTle, kMunich, "0\n");  // the keys end at the first pause
    screen_request(s);
    Next next;
    EXPECT_FALSE(s.run(run_prediction_report, next));
    EXPECT_EQ(row(s, 25), kMorePrompt);
    EXPECT_EQ(row(s, 5), "Orbital ELEMENTS for NOAA-11");
    EXPECT_EQ(row(s, 10), "Parameter          Reference           Starting");
    EXPECT_EQ(row(s, 19), "Freq.,MHz           0");
}

TEST(ScreenReport, PausesWhenTheScreenIsFull) {
    Session s(kNoaaTle, kMunich, "0\n ");  // one key: on to the first page
    screen_request(s);
    Next next;
    EXPECT_FALSE(s.run(run_prediction_report, next));
    // The page from its header: 24 lines, none of them lost, the prompt below.
    EXPECT_EQ(row(s, 1).substr(0, 18), "DL0ABC Munich Obse");
    EXPECT_EQ(row(s, 2).substr(0, 28), "- - - Minimum Elevation = -9");
    EXPECT_EQ(row(s, 6), "U.T.C.    AZ    EL  DOPPLER   RANGE   HEIGHT  LAT.  LONG.  PHASE");
    EXPECT_EQ(row(s, 8).substr(0, 13), "- - - ORBIT #");
    EXPECT_EQ(row(s, 9).substr(0, 7), "0001:00");
    EXPECT_EQ(row(s, 24).substr(0, 7), "0015:00");
    EXPECT_EQ(row(s, 25), kMorePrompt);

    // The next key shows a whole screen of new lines, from the first unread one.
    Session t(kNoaaTle, kMunich, "0\n  ");
    screen_request(t);
    EXPECT_FALSE(t.run(run_prediction_report, next));
    EXPECT_EQ(row(t, 1).substr(0, 7), "0016:00");
    EXPECT_EQ(row(t, 24).substr(0, 7), "0039:00");  // an orbit line lies between
    EXPECT_EQ(row(t, 25), kMorePrompt);
}

TEST(ScreenReport, EscapeRunsToTheEndAndItsKeyIsNotTheAnswer) {
    Session s(kNoaaTle, kMunich, "0\n<Esc>N");
    screen_request(s);
    Next next;
    ASSERT_TRUE(s.run(run_prediction_report, next));
    EXPECT_EQ(next, Next::MainMenu);
    EXPECT_EQ(row(s, 2), "Do YOU have another INQUIRY  ?  (Y/N)");
    EXPECT_EQ(row(s, 25), "");

    // A key taken at a pause does not answer the closing question.
    Session n(kNoaaTle, kMunich, "0\nN");
    screen_request(n);
    EXPECT_FALSE(n.run(run_prediction_report, next));  // waits at the next pause
    EXPECT_EQ(row(n, 25), kMorePrompt);
}

TEST(ScreenReport, ThePrinterDoesNotPause) {
    Session s(kNoaaTle, kMunich, "0\nN");
    s.p().data.paths.printer_dest = "/dev/null";
    screen_request(s);
    open_report_channel(s.handed(), true);
    Next next;
    ASSERT_TRUE(s.run(run_prediction_report, next));
    EXPECT_EQ(next, Next::MainMenu);
}

TEST(PagedScreen, LinesThatFitNeverPauseAndTheBottomRowComesBack) {
    Pc pc;
    set_text_mode(pc);
    locate(pc, 25, 1);
    put_text(pc, "HELP LINE");
    locate(pc, 1, 1);
    PagedScreen paged(pc);
    paged.begin();
    Output o = screen_output(paged);
    for (int i = 1; i <= 24; ++i) print_text(o, "line " + std::to_string(i), i < 24 ? Sep::Eol : Sep::None);
    EXPECT_EQ(paged.pauses(), 0);
    EXPECT_EQ(trim(screen_row(pc, 25)), "HELP LINE");
}

}  // namespace
}  // namespace zorp
