// The prediction dialogue: which answers it takes, what it makes of them and
// what it says when it refuses one.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "screens/prediction.h"
#include "prediction_fixture.h"

namespace zorp {
namespace {

using test::kMunich;
using test::kNoaaTle;
using test::Session;

// One start-date answer and what it should become. The number fields count only when accepted is
// true; refused rows fill them with zeros that are not compared.
struct DateCase {
    const char* answer;
    bool accepted;
    int month, day, year2, full_year;
    // Counted from 1 January as day 1 within full_year, so it depends on whether that year is a
    // leap year: 1 March is day 60 in 1991 and 61 in 1992.
    double day_of_year;
};

// Each answer goes through two steps: parse_start_date splits and checks the text, then
// set_start_date derives the full year and the day of the year from the parts.
TEST(PredictionDialogue, StartDateAcceptAndRefuse) {
    // The day is added to the days before its month without a look at the month's length: 02-31-92
    // gives 31 + 31 = 62, one past 03-01-92, which gives 31 + 29 + 1 = 61.
    const DateCase cases[] = {
        {"05-12-91", true, 5, 12, 91, 1991, 132},
        {"12-25-1991", true, 12, 25, 91, 1991, 359},  // four-digit year: the last two count
        {"02-31-92", true, 2, 31, 92, 1992, 62},      // not checked against the month
        {"03-01-92", true, 3, 1, 92, 1992, 61},
        {"03-01-91", true, 3, 1, 91, 1991, 60},
        {"12-31-99", true, 12, 31, 99, 1999, 365},
        {"01-01-00", true, 1, 1, 0, 2000, 1},         // 00..56 are 2000..2056
        {"12-25-25", true, 12, 25, 25, 2025, 359},
        {"03-01-24", true, 3, 1, 24, 2024, 61},       // 2024 is a leap year
        {"06-30-56", true, 6, 30, 56, 2056, 182},
        {"01-01-57", false, 0, 0, 0, 0, 0},           // 1957
        {"12-31-90", false, 0, 0, 0, 0, 0},           // 1990
        {"12/25/91", false, 0, 0, 0, 0, 0},           // only "-" separates
        {"12-25/91", false, 0, 0, 0, 0, 0},
        {"13-01-91", false, 0, 0, 0, 0, 0},
        {"00-01-91", false, 0, 0, 0, 0, 0},
        {"01-32-91", false, 0, 0, 0, 0, 0},
        {"01-00-91", false, 0, 0, 0, 0, 0},
        {"1-01-91", false, 0, 0, 0, 0, 0},            // character 3 is not "-"
        {"01-01", false, 0, 0, 0, 0, 0},              // no character 6
        {"01-01-", false, 0, 0, 0, 0, 0},
        {"", false, 0, 0, 0, 0, 0},
        {"AB-CD-EF", false, 0, 0, 0, 0, 0},
        // An answer must have exactly its form.
        {" 01-20-18 ", true, 1, 20, 18, 2018, 20},      // blanks around it are fine
        {"12-21-2026", true, 12, 21, 26, 2026, 355},
        {"01-20-18x", false, 0, 0, 0, 0, 0},
        {"01-20-18 extra", false, 0, 0, 0, 0, 0},
        {"12-21-1926", false, 0, 0, 0, 0, 0},         // 26 stands for 2026
        {"12-21-2091", false, 0, 0, 0, 0, 0},         // 91 stands for 1991
        {"12-21-026", false, 0, 0, 0, 0, 0},
        {"+1-21-26", false, 0, 0, 0, 0, 0},
    };
    for (const DateCase& c : cases) {
        SCOPED_TRACE(c.answer);
        StartDate d;
        const bool ok = parse_start_date(c.answer, d);
        // A wrong verdict ends the whole test here, because the checks below would compare fields
        // that the parser may not have filled.
        ASSERT_EQ(ok, c.accepted);
        if (!ok) continue;
        EXPECT_EQ(d.month, c.month);
        EXPECT_EQ(d.day, c.day);
        EXPECT_EQ(d.year2, c.year2);
        PredictionState r;
        set_start_date(r, d);
        EXPECT_EQ(r.start_year2, c.year2);
        EXPECT_EQ(r.start_year4, c.full_year);
        // Exact comparison of doubles is fine here, as the expected values are small whole
        // numbers.
        EXPECT_EQ(r.start_day_of_year, c.day_of_year);
    }
}

// One hh:mm answer with a verdict for each of its two readings. Hours and minutes are shared,
// since both readings must yield the same numbers when they are accepted.
struct HhMmCase {
    const char* answer;
    bool as_time, as_duration;
    int hours, minutes;
};

// The two parsers ask for the same form and differ in the range of the hours: a time of day ends
// at 23:59, a duration may go up to 99:59. Minutes stop at 59 in both, so 12:60 is refused twice.
TEST(PredictionDialogue, TimeAndDurationAcceptAndRefuse) {
    const HhMmCase cases[] = {
        {"09:30", true, true, 9, 30},
        {"00:00", true, true, 0, 0},
        {"23:59", true, true, 23, 59},
        {"24:00", false, true, 24, 0},
        {"99:59", false, true, 99, 59},
        {" 12:30 ", true, true, 12, 30},  // blanks around it are fine
        {"12:5", false, false, 0, 0},     // an answer must have exactly its form
        {"12:30:00", false, false, 0, 0},
        {"100:00", false, false, 0, 0},
        {"9:30", false, false, 0, 0},
        {"12-30", false, false, 0, 0},
        {"12:60", false, false, 0, 0},
        {"-1:00", false, false, 0, 0},
        {"12:", false, false, 0, 0},
        {"", false, false, 0, 0},
        {"AB:CD", false, false, 0, 0},
        {"1 :30", false, false, 0, 0},
    };
    for (const HhMmCase& c : cases) {
        SCOPED_TRACE(c.answer);
        // Fresh objects for every answer, so numbers from an earlier row cannot make a later one
        // pass.
        HoursMinutes t, d;
        const bool time_ok = parse_start_time(c.answer, t);
        const bool dur_ok = parse_duration(c.answer, d);
        EXPECT_EQ(time_ok, c.as_time);
        EXPECT_EQ(dur_ok, c.as_duration);
        if (time_ok) {
            EXPECT_EQ(t.hours, c.hours);
            EXPECT_EQ(t.minutes, c.minutes);
        }
        if (dur_ok) {
            EXPECT_EQ(d.hours, c.hours);
            EXPECT_EQ(d.minutes, c.minutes);
        }
    }
}

// The lines are compared as the functions return them, including the blank at the end of the day
// line, which the screen transcripts below do not show because Session::screen trims it.
TEST(PredictionDialogue, DayAndPeriodLines) {
    struct Case {
        const char* date;
        const char* time;
        const char* duration;
        const char* day_line;
        const char* period;
        const char* label;
    };
    // Times are fractions of a day added to the day of the year: 14:30 on day 132 is 132 + 14.5 /
    // 24 = 132.6041667, and 24:00 adds exactly 1. In the last row 99:59 adds 4.1659722 to
    // 1.2548611, giving 5.4208333. The whole part is padded to three places.
    const Case cases[] = {
        {"05-12-91", "14:30", "24:00", "    Day # 132 ", "    From 132.6041667 to 133.6041667",
         "91/05/12 at 1430:00 H"},
        {"03-01-92", "00:00", "00:00", "    Day # 61 ", "    From  61.0000000 to  61.0000000",
         "92/03/01 at 0000:00 H"},
        {"01-01-00", "06:07", "99:59", "    Day # 1 ", "    From   1.2548611 to   5.4208333",
         "00/01/01 at 0607:00 H"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        StartDate d;
        HoursMinutes t, u;
        ASSERT_TRUE(parse_start_date(c.date, d));
        ASSERT_TRUE(parse_start_time(c.time, t));
        ASSERT_TRUE(parse_duration(c.duration, u));
        PredictionState r;
        // The setters run in the order in which the dialogue asks: date, time, duration. The
        // period's end is the start plus the duration, and the label joins date and time.
        set_start_date(r, d);
        set_start_time(r, t);
        set_duration(r, u);
        EXPECT_EQ(day_of_year_line(r), c.day_line);
        EXPECT_EQ(period_line(r), c.period);
        EXPECT_EQ(r.start_label, c.label);
    }
}

// The second argument, 137, is the frequency in force before the question. An answer of 0 returns
// it, and other answers are rounded to a whole number that must fit in 32 bits.
TEST(PredictionDialogue, FrequencyAnswers) {
    struct Case {
        double answer;
        bool ok;
        int32_t result;
    };
    // Halves go to the even neighbour, so 145.5 and 146.5 both give 146. The limit applies after
    // rounding: 2147483647.6 would become 2147483648, one too many. The lowest value is written as
    // a subtraction because 2147483648 does not fit in an int before the minus sign is applied.
    const Case cases[] = {
        {0, true, 137},  // keeps the value shown
        {145.5, true, 146},
        {146.5, true, 146},
        {435.2, true, 435},
        {-145.6, true, -146},
        {2147483647.0, true, 2147483647},
        {2147483647.6, false, 0},
        {-2147483648.0, true, -2147483647 - 1},
        {-2147483649.0, false, 0},
        {1e12, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        int32_t out = 0;
        ASSERT_EQ(frequency_from_answer(c.answer, 137, out), c.ok);
        if (c.ok) {
            EXPECT_EQ(out, c.result);
        }
    }
}

// The whole screen transcript of the first questions, with every refusal.
TEST(PredictionDialogue, RefusedAnswersOnTheScreen) {
    // 24:00 comes twice on purpose: it is refused as a start time and accepted as a duration. The
    // increment is refused in two ways: 0 and -5 simply bring the question back, while abc, not a
    // number, gets "Redo from start".
    Session s(kNoaaTle, kMunich,
              "12/25/91\n01-01-90\n05-12-91\n9:30\n24:00\n14:30\n1:00\n24:00\n0\n-5\nabc\n5\n");
    Next next;
    // Running out of keys ends the dialogue by an exception that Session::run turns into false.
    // The screen and the answers taken so far stay in the session, so both can be checked below.
    EXPECT_FALSE(s.run(run_prediction_dialogue, next));  // the keys end at the elevation question
    const std::vector<std::string> expected = {
        "Enter start date (mm-dd-yy):  12/25/91",
        "Enter start date (mm-dd-yy):  01-01-90",
        "Enter start date (mm-dd-yy):  05-12-91",
        "    Day # 132",
        "",
        "Enter start time (hh:mm):  9:30",
        "Valid format is:  hh:mm",
        "Re-enter:  24:00",
        "Valid format is:  hh:mm",
        "Re-enter:  14:30",
        "Enter duration in hours and minutes (hh:mm):  1:00",
        "Valid format is:  hh:mm",
        "Re-enter:  24:00",
        "    From 132.6041667 to 133.6041667",
        "Enter time increment (minutes):  ? 0",
        "Enter time increment (minutes):  ? -5",
        "Enter time increment (minutes):  ? abc",
        "Redo from start",
        "? 5",
        "",
        "MINIMUM ELEVATION ? (DEFAULT 0) Deg. =",
    };
    EXPECT_EQ(s.screen(), expected);
    const PredictionState& r = s.prediction;
    // The comparison is exact to the last bit, and a floating-point sum can depend on the order of
    // its terms, so regrouping this expression may break the test. The value is about 132.6041667.
    EXPECT_EQ(r.start_day_number, 14 / 24.0 + 132 + 30 / 1440.0);
    EXPECT_EQ(r.end_day_number, 24 / 24.0 + r.start_day_number + 0 / 1440.0);
    EXPECT_EQ(r.step_days, 5 / 1440.0);
}

// Names differ in blanks and case to test the matching: AO-10 has blanks after it, and the last
// name has two before it. The second and third match once trimmed and compared without case, yet
// have different catalogue numbers, so the menu lists both.
constexpr std::string_view kThreeSats =
    "AO-10  \n"
    "1 14129U 83058B   91119.83611234  .00000000  00000-0  00000-0 0  9991\n"
    "2 14129  26.0000 143.2208 6000000 187.3671 172.7125  2.05000000 10001\n"
    "FO-20\n"
    "1 20480U 90013C   91119.83611234  .00000000  00000-0  00000-0 0  9991\n"
    "2 20480  99.0000 143.2208 0540000 187.3671 172.7125 12.83000000 10001\n"
    "  fo-20 \n"
    "1 20481U 90013C   91119.83611234  .00000000  00000-0  00000-0 0  9991\n"
    "2 20481  99.0000 143.2208 0540000 187.3671 172.7125 12.83000000 10001\n";

// Runs the dialogue to its end for each set of answers, then checks the chosen satellite, the
// opened channel and the menu as it stands on the screen.
TEST(PredictionDialogue, DeviceAndSatelliteQuestions) {
    struct Case {
        const char* answers;  // device answers, then satellite answers
        int selected;
        // One beep for each refused device answer: PRINTER and x make two. The satellite question
        // refuses without a beep.
        long long beeps;
        std::vector<std::string> menu_screen;
    };
    // Answers up to the device question: date, time, duration, increment, and an empty line that
    // leaves the minimum elevation at 0.
    const std::string head = "05-12-91\n14:30\n24:00\n5\n\n";
    const Case cases[] = {
        // A device answer other than P or S beeps and asks again; small letters count.
        {"PRINTER\nx\ns\nAO-10\n", 1, 2,
         {"SATELLITE SELECTION MENU", "", "AO-10         FO-20           fo-20", "",
          "SELECT satellite >AO-10"}},
        // The beginning of a name selects nothing; blanks and case do not matter.
        {"S\nAO\n  ao-10  \n", 1, 0,
         {"SATELLITE SELECTION MENU", "", "AO-10         FO-20           fo-20", "",
          "SELECT satellite >AO", "Satellite not found.", "", "SELECT satellite >  ao-10"}},
        // Two satellites of one trimmed name: the lower number wins.
        {" s \n fo-20\n", 2, 0,
         {"SATELLITE SELECTION MENU", "", "AO-10         FO-20           fo-20", "",
          "SELECT satellite > fo-20"}},
        // A comma in a name cannot be split into one item.
        {"S\nFO,20\n\"FO-20\"\n", 2, 0,
         {"SATELLITE SELECTION MENU", "", "AO-10         FO-20           fo-20", "",
          "SELECT satellite >FO,20", "Redo from start", "SELECT satellite >\"FO-20\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers);
        Session s(kThreeSats, kMunich, head + c.answers);
        Next next;
        ASSERT_TRUE(s.run(run_prediction_dialogue, next));
        EXPECT_EQ(next, Next::PredictionReport);
        EXPECT_EQ(s.prediction.selected_sat, c.selected);
        EXPECT_EQ(s.p().dev.pc.beeps, c.beeps);
        EXPECT_TRUE(s.p().dev.report.open);
        EXPECT_FALSE(s.p().dev.report.is_printer);
        EXPECT_EQ(s.p().dev.report.out.kind, Output::Kind::Screen);
        // The menu starts on a cleared screen, so the device question and its refusals cannot be
        // seen here; the beep count above stands in for them.
        EXPECT_EQ(s.screen(), c.menu_screen);
    }
}

TEST(PredictionDialogue, MinimumElevationAnswers) {
    struct Case {
        const char* answer;
        double value;
    };
    // No range is enforced: 95 is accepted although no satellite can stand higher than 90 degrees.
    // An empty answer means 0, and exponent form is read as a number.
    const Case cases[] = {{"", 0}, {"95", 95}, {"-90", -90}, {"7.25", 7.25}, {"1e1", 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        Session s(kNoaaTle, kMunich, std::string("05-12-91\n14:30\n24:00\n5\n") + c.answer + "\nS\n");
        Next next;
        // The result is left unchecked because only the stored elevation matters, and that is set
        // before the device question.
        s.run(run_prediction_dialogue, next);
        EXPECT_EQ(s.prediction.min_elevation, c.value);
    }
}

// The same name gives the same path within a test, so each test needs a name of its own.
std::string temp_path(const char* name) {
    return testing::TempDir() + "zorp_pred_" + name + "_" +
           std::to_string(testing::UnitTest::GetInstance()->random_seed());
}

TEST(PredictionDialogue, PrinterChoiceOpensThePrinterAndWaitsForAKey) {
    const std::string path = temp_path("open");
    // A file left by an earlier run would satisfy the existence check below even if the dialogue
    // created nothing.
    std::remove(path.c_str());
    Session s(kNoaaTle, kMunich, "05-12-91\n14:30\n24:00\n5\n\nP\n");
    // Must be set before the run, since answering P opens the destination during the dialogue.
    s.p().data.paths.printer_dest = path;
    Next next;
    EXPECT_FALSE(s.run(run_prediction_dialogue, next));  // waits for the key after the notice
    const std::vector<std::string> rows = s.screen();
    // Without this check, size() - 2 would wrap round to a huge index on a screen with fewer than
    // two rows.
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[rows.size() - 2], "Put the printer on-line and align the page,");
    EXPECT_EQ(rows.back(), "then press any key when ready.");
    EXPECT_TRUE(s.p().dev.report.is_printer);
    EXPECT_TRUE(std::ifstream(path).good());
    // The run stopped at the notice with the channel still open, so the test closes it itself
    // before removing the file.
    close_report_channel(s.handed());
    EXPECT_FALSE(s.p().dev.report.open);
    std::remove(path.c_str());
}

TEST(PredictionDialogue, PrinterThatCannotBeOpenedReturnsToTheMenu) {
    // The blank after P is the key that answers the failure message; without it the run would stop
    // there and return false.
    Session s(kNoaaTle, kMunich, "05-12-91\n14:30\n24:00\n5\n\nP\n ");
    s.p().data.paths.printer_dest = "/nonexistent-zorp-folder/ZORP.PRN";
    Next next;
    ASSERT_TRUE(s.run(run_prediction_dialogue, next));  // the one key is read
    EXPECT_EQ(next, Next::MainMenu);
    EXPECT_FALSE(s.p().dev.report.open);
    const std::vector<std::string> rows = s.screen();
    ASSERT_GE(rows.size(), 2u);
    // The rows are joined so that the search does not depend on which row the message stands on.
    std::string all;
    for (const std::string& row : rows) all += row;
    EXPECT_NE(all.find("Printer file /nonexistent-zorp-folder/ZORP.PRN cannot be opened"),
              std::string::npos);
    EXPECT_EQ(rows.back(), "Press any key to return to the MAIN MENU.");
}

// With nothing to select, the dialogue asks none of its questions: it shows one line, takes one
// key and goes back to the menu.
TEST(PredictionDialogue, EmptyCatalogueGoesBackAfterAKey) {
    Session s("", kMunich, "x");
    Next next;
    ASSERT_TRUE(s.run(run_prediction_dialogue, next));
    EXPECT_EQ(next, Next::MainMenu);
    EXPECT_EQ(s.screen(), std::vector<std::string>{"No satellites in ZORP.TLE."});

    // The first session would also pass if its key were never read; this one, with no keys, proves
    // that the dialogue waits.
    Session waits("", kMunich, "");
    EXPECT_FALSE(waits.run(run_prediction_dialogue, next));  // it does wait for that key
}

}  // namespace
}  // namespace zorp
