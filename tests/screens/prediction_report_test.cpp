// The prediction report: row times, the stepping, the day pages and the
// closing question, on small hand-made requests.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "pc/input.h"
#include "screens/prediction.h"
#include "prediction_fixture.h"

namespace zorp {
namespace {

using test::kMunich;
using test::kNoaaTle;
using test::Session;

// The NOAA-11 element set with another epoch year in its first line.
std::string noaa_with_epoch_year(const char* yy) {
    std::string t(kNoaaTle);
    const size_t at = t.find("91119.83611234");
    t.replace(at, 2, yy);
    return t;
}

// Sets the request as the dialogue would from its answers, with the report
// written into a plain buffer.
void request(Session& s, const char* date, const char* time, const char* duration,
             int increment_minutes, double min_elevation, int sat = 1) {
    test::set_request(s.prediction, date, time, duration, increment_minutes, min_elevation, sat);
    s.p().dev.report.out = stream_output();
}

std::vector<std::string> lines_of(const std::string& bytes) {
    std::vector<std::string> out;
    size_t from = 0;
    for (size_t at; (at = bytes.find("\r\n", from)) != std::string::npos; from = at + 2)
        out.push_back(bytes.substr(from, at - from));
    if (from < bytes.size()) out.push_back(bytes.substr(from));
    return out;
}

bool is_row(const std::string& l) {
    return l.size() >= 7 && l[4] == ':' && std::isdigit((unsigned char)l[0]) &&
           std::isdigit((unsigned char)l[6]);
}

std::vector<std::string> row_times(const std::string& bytes) {
    std::vector<std::string> out;
    for (const std::string& l : lines_of(bytes))
        if (is_row(l)) out.push_back(l.substr(0, 7));
    return out;
}

std::vector<std::string> lines_containing(const std::string& bytes, std::string_view what) {
    std::vector<std::string> out;
    for (const std::string& l : lines_of(bytes))
        if (l.find(what) != std::string::npos) out.push_back(l);
    return out;
}

TEST(PredictionReport, RowTimeRoundsToTheSecond) {
    struct Case {
        double day_number;
        int day, h, m, s;
    };
    const Case cases[] = {
        {1.5, 1, 12, 0, 0},
        {1.5 + 30 / 1440.0, 1, 12, 30, 0},
        {1.5 + 30 / 1440.0 - 1e-9, 1, 12, 30, 0},  // a hair below the minute
        {1.5 + 0.4 / 86400, 1, 12, 0, 0},
        {1.5 + 0.6 / 86400, 1, 12, 0, 1},
        {1.9999999, 2, 0, 0, 0},                   // rounds over midnight: the next day
        {367.999988425926, 367, 23, 59, 59},
        {132.6041667, 132, 14, 30, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.day_number);
        const RowTime t = row_time(c.day_number);
        EXPECT_EQ(t.whole_day, c.day);
        EXPECT_EQ(t.hour, c.h);
        EXPECT_EQ(t.minute, c.m);
        EXPECT_EQ(t.second, c.s);
    }
}

TEST(PredictionReport, DayLineDateCountsOnFromTheFirstYear) {
    struct Case {
        int day, year;
        const char* text;
    };
    const Case cases[] = {
        {1, 1991, "01-01-1991"},   {60, 1991, "03-01-1991"},  {60, 1992, "02-29-1992"},
        {359, 2025, "12-25-2025"}, {365, 1991, "12-31-1991"}, {366, 1991, "01-01-1992"},
        {367, 1991, "01-02-1992"}, {366, 1992, "12-31-1992"}, {367, 1992, "01-01-1993"},
        {731, 1991, "12-31-1992"}, {732, 1991, "01-01-1993"}, {366, 1999, "01-01-2000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.day);
        EXPECT_EQ(day_line_date(c.day, c.year), c.text);
    }
}

TEST(PredictionReport, StepsLieWholeIncrementsAfterTheStart) {
    struct Case {
        const char* date;
        const char* time;
        const char* duration;
        int increment;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        // Day number 1.5: a running sum of increments would fall short of the
        // whole minutes and admit a third step.
        {"01-01-91", "12:00", "01:00", 30, {"1230:00", "1300:00"}},
        {"05-01-91", "12:00", "01:00", 30, {"1230:00", "1300:00"}},
        {"01-01-91", "00:00", "01:00", 6,
         {"0006:00", "0012:00", "0018:00", "0024:00", "0030:00", "0036:00", "0042:00", "0048:00",
          "0054:00", "0100:00"}},
        {"05-01-91", "12:00", "00:00", 5, {"1205:00"}},  // one step, one increment after the start
        {"05-01-91", "12:00", "01:00", 25, {"1225:00", "1250:00", "1315:00"}},  // past the end
        {"05-01-91", "23:59", "00:03", 1, {"0000:00", "0001:00", "0002:00"}},
        {"05-01-91", "00:00", "03:00", 7,
         {"0007:00", "0014:00", "0021:00", "0028:00", "0035:00", "0042:00", "0049:00", "0056:00",
          "0103:00", "0110:00", "0117:00", "0124:00", "0131:00", "0138:00", "0145:00", "0152:00",
          "0159:00", "0206:00", "0213:00", "0220:00", "0227:00", "0234:00", "0241:00", "0248:00",
          "0255:00", "0302:00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.date) + " " + c.time + " " + c.duration);
        Session s(kNoaaTle, kMunich);
        request(s, c.date, c.time, c.duration, c.increment, -90);
        write_report(s.handed(), s.prediction);
        EXPECT_EQ(row_times(s.p().dev.report.out.buffer), c.rows);
    }
}

TEST(PredictionReport, LongRunKeepsWholeMinutes) {
    // 99:59 in 1-minute steps: every row on a whole minute, 5999 of them.
    Session s(kNoaaTle, kMunich);
    request(s, "05-01-91", "00:00", "99:59", 1, -90);
    write_report(s.handed(), s.prediction);
    const std::vector<std::string> rows = row_times(s.p().dev.report.out.buffer);
    ASSERT_EQ(rows.size(), 5999u);
    for (const std::string& r : rows) ASSERT_EQ(r.substr(4), ":00");
    EXPECT_EQ(rows.back(), "0359:00");
    EXPECT_EQ(lines_containing(s.p().dev.report.out.buffer, "Page #").size(), 5u);  // days 121 to 125
}

struct DayLineCase {
    const char* epoch_year;
    const char* date;
    const char* time;
    std::vector<std::string> day_lines;
};

TEST(PredictionReport, DayLinesAndTheEpochYearStep) {
    const DayLineCase cases[] = {
        // Start in the year after the epoch year: the epoch year's count goes on.
        {"91", "01-02-92", "00:00",
         {"             - - - DAY # 367 - - -  01-02-1992  - - -"}},
        // The epoch year a leap year: one day more.
        {"92", "01-02-93", "00:00",
         {"             - - - DAY # 368 - - -  01-02-1993  - - -"}},
        // Over the century: 2000 follows 1999.
        {"99", "01-01-00", "00:00",
         {"             - - - DAY # 366 - - -  01-01-2000  - - -"}},
        // Two years on: the count goes on over both years.
        {"91", "01-02-93", "00:00",
         {"             - - - DAY # 733 - - -  01-02-1993  - - -"}},
        // 2026 from elements of 2024 (a leap year), and the year before the epoch.
        {"24", "12-21-26", "00:00",
         {"             - - - DAY # 1086 - - -  12-21-2026  - - -"}},
        {"93", "01-02-92", "00:00",
         {"             - - - DAY #-364 - - -  01-02-1992  - - -"}},
        // From 31 December without the step: day 366 is 1 January of the next year.
        {"91", "12-31-91", "23:50",
         {"             - - - DAY # 365 - - -  12-31-1991  - - -",
          "             - - - DAY # 366 - - -  01-01-1992  - - -"}},
        // A start in 2026 shows 2026.
        {"26", "03-01-26", "00:00",
         {"             - - - DAY # 60 - - -  03-01-2026  - - -"}},
    };
    for (const DayLineCase& c : cases) {
        SCOPED_TRACE(std::string(c.epoch_year) + " " + c.date);
        Session s(noaa_with_epoch_year(c.epoch_year), kMunich);
        request(s, c.date, c.time, "00:10", 5, -90);
        write_report(s.handed(), s.prediction);
        EXPECT_EQ(lines_containing(s.p().dev.report.out.buffer, "DAY #"), c.day_lines);
    }
}

TEST(PredictionReport, EpochYearStepMovesTheEndToo) {
    Session s(noaa_with_epoch_year("91"), kMunich);
    request(s, "01-02-92", "12:00", "01:00", 30, -90);
    write_report(s.handed(), s.prediction);
    EXPECT_EQ(row_times(s.p().dev.report.out.buffer), (std::vector<std::string>{"1230:00", "1300:00"}));
    // The starting epoch line keeps the start's own day number and label.
    EXPECT_EQ(lines_containing(s.p().dev.report.out.buffer, "Starting  epoch"),
              std::vector<std::string>{"Starting  epoch =  92  + 2.5  = 92/01/02 at 1200:00 H"});
}

TEST(PredictionReport, NoRowsGivesElementBlockAndFinalMarkOnly) {
    Session s(kNoaaTle, kMunich);
    s.p().dev.report.page_number = 4;
    request(s, "05-01-91", "00:00", "24:00", 5, 95);
    write_report(s.handed(), s.prediction);
    const std::string& out = s.p().dev.report.out.buffer;
    EXPECT_EQ(out.find("Page #"), std::string::npos);
    EXPECT_EQ(s.p().dev.report.page_number, 4);
    EXPECT_EQ(out.find('\f'), out.size() - 4);
    EXPECT_EQ(out.substr(out.size() - 4), "\f\a\r\n");
    EXPECT_EQ(lines_of(out).size(), 17u);  // the element block's 16 lines and the mark
}

TEST(PredictionReport, PageNumbersContinueOverInquiries) {
    Session s(kNoaaTle, kMunich);
    request(s, "05-01-91", "22:00", "04:00", 5, -90);
    write_report(s.handed(), s.prediction);
    request(s, "05-01-91", "00:00", "00:05", 5, -90);
    write_report(s.handed(), s.prediction);
    const std::vector<std::string> pages = lines_containing(s.p().dev.report.out.buffer, "Page #");
    ASSERT_EQ(pages.size(), 1u);  // the buffer holds the second report only
    EXPECT_EQ(pages[0].substr(pages[0].find("Page #")), "Page #  3 ");
}

TEST(PredictionReport, FirstRowRateIsTakenOverItsOwnIncrement) {
    // The row at 00:10 is the same whether the run starts at 00:05 or 00:00,
    // and whatever the model observed before the run.
    Session a(kNoaaTle, kMunich);
    a.p().data.cat.at(1).beacon_mhz = 137;
    request(a, "05-01-91", "00:05", "00:05", 5, -90);
    write_report(a.handed(), a.prediction);
    Session b(kNoaaTle, kMunich);
    b.p().data.cat.at(1).beacon_mhz = 137;
    request(b, "05-01-91", "00:00", "00:10", 5, -90);
    write_report(b.handed(), b.prediction);
    const std::vector<std::string> ra = lines_of(a.p().dev.report.out.buffer);
    const std::vector<std::string> rb = lines_of(b.p().dev.report.out.buffer);
    std::string row_a, row_b;
    for (const std::string& l : ra)
        if (l.rfind("0010:00", 0) == 0) row_a = l;
    for (const std::string& l : rb)
        if (l.rfind("0010:00", 0) == 0) row_b = l;
    ASSERT_FALSE(row_a.empty());
    EXPECT_EQ(row_a, row_b);
    EXPECT_NE(row_a.substr(21, 5), "    0");
}

TEST(PredictionReport, BeaconZeroGivesNoShift) {
    Session s(kNoaaTle, kMunich);
    s.p().data.cat.at(1).beacon_mhz = 0;
    request(s, "05-01-91", "00:00", "00:30", 5, -90);
    write_report(s.handed(), s.prediction);
    int rows = 0;
    for (const std::string& l : lines_of(s.p().dev.report.out.buffer)) {
        if (!is_row(l)) continue;
        ++rows;
        EXPECT_EQ(l.substr(19, 7), "      0") << l;
    }
    EXPECT_EQ(rows, 6);
}

// ---- The questions around the report, on the screen -------------------------

TEST(PredictionReport, FrequencyQuestionRoundsAndRefusesHugeAnswers) {
    Session s(kNoaaTle, kMunich, "3e9\nabc\n145.5\nN");
    request(s, "05-01-91", "00:00", "00:05", 5, 95);
    s.p().dev.report.out = screen_output(s.p().dev.pc);
    s.p().dev.report.open = true;
    const long long beeps = s.p().dev.pc.beeps;
    Next next;
    ASSERT_TRUE(s.run(run_prediction_report, next));
    EXPECT_EQ(next, Next::MainMenu);
    EXPECT_EQ(s.p().data.cat.at(1).beacon_mhz, 146);
    // The report on the screen: its closing mark cleared the screen and beeped.
    EXPECT_EQ(s.p().dev.pc.beeps, beeps + 1);
    const std::vector<std::string> expected = {
        "",
        "Do YOU have another INQUIRY  ?  (Y/N)",
        "",
        "Else you return to the MAIN MENU !",
    };
    EXPECT_EQ(s.screen(), expected);
    EXPECT_FALSE(s.p().dev.report.open);
}

TEST(PredictionReport, FrequencyQuestionTranscript) {
    Session s(kNoaaTle, kMunich, "3e9\nabc\n\n");
    request(s, "05-01-91", "00:00", "00:05", 5, 95);
    s.p().data.cat.at(1).beacon_mhz = 137;
    s.p().dev.report.out = stream_output();  // the report itself elsewhere
    Next next;
    EXPECT_FALSE(s.run(run_prediction_report, next));  // waits at the closing question
    const std::vector<std::string> expected = {
        "",
        "Doppler calculated for frequ. =  137  MHz",
        " Change frequency to: (0 for default) 3e9",
        "Redo from start",
        " Change frequency to: (0 for default) abc",
        "Redo from start",
        " Change frequency to: (0 for default)",
        "Do YOU have another INQUIRY  ?  (Y/N)",
        "",
        "Else you return to the MAIN MENU !",
    };
    EXPECT_EQ(s.screen(), expected);
    EXPECT_EQ(s.p().data.cat.at(1).beacon_mhz, 137);
}

TEST(PredictionReport, ClosingQuestion) {
    struct Case {
        const char* keys;
        Next next;
        long long beeps;
    };
    const Case cases[] = {
        {"y", Next::PredictionDialogue, 0},
        {"Y", Next::PredictionDialogue, 0},
        {"n", Next::MainMenu, 0},
        {"x<F1> N", Next::MainMenu, 3},
        {"<Esc>Y", Next::PredictionDialogue, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        Session s(kNoaaTle, kMunich, std::string("0\n") + c.keys);
        request(s, "05-01-91", "00:00", "00:05", 5, 95);
        s.p().dev.report.open = true;  // a plain buffer stands for the channel
        Next next;
        ASSERT_TRUE(s.run(run_prediction_report, next));
        EXPECT_EQ(next, c.next);
        EXPECT_EQ(s.p().dev.pc.beeps, c.beeps);
        EXPECT_EQ(s.p().dev.report.open, c.next == Next::PredictionDialogue);
    }
}

std::string temp_path(const char* name) {
    return testing::TempDir() + "zorp_report_" + name + "_" +
           std::to_string(testing::UnitTest::GetInstance()->random_seed());
}

std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(PredictionReport, PrinterGetsTheReportAndIsAppendedTo) {
    const std::string path = temp_path("append");
    std::remove(path.c_str());
    Session s(kNoaaTle, kMunich, "0\ny0\nn");
    s.p().data.paths.printer_dest = path;
    for (int i = 0; i < 2; ++i) {
        request(s, "05-01-91", "00:00", "02:00", 1, -90);
        open_report_channel(s.handed(), true);
        Next next;
        ASSERT_TRUE(s.run(run_prediction_report, next));
    }
    EXPECT_FALSE(s.p().dev.report.open);
    const std::string out = file_text(path);
    const std::vector<std::string> rows = row_times(out);
    EXPECT_EQ(rows.size(), 240u);
    EXPECT_EQ(lines_containing(out, "Page #").size(), 2u);
    EXPECT_EQ(out.substr(out.size() - 4), "\f\a\r\n");
    std::remove(path.c_str());
}

TEST(PredictionReport, PrinterFailuresShowAMessageAndReturnToTheMenu) {
    struct Case {
        const char* dest;
        const char* duration;  // long enough to fill the write buffer, or short
        const char* message;
    };
    const Case cases[] = {
        {"/dev/full", "24:00", "Printer write failed (/dev/full)"},
        {"/dev/full", "00:05", "Printer write failed (/dev/full)"},  // found when closing
        {"|cat >/dev/null; exit 3", "00:05", "exit status 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dest) + " " + c.duration);
        Session s(kNoaaTle, kMunich, "0\nn ");
        s.p().data.paths.printer_dest = c.dest;
        request(s, "05-01-91", "00:00", c.duration, 1, -90);
        open_report_channel(s.handed(), true);
        Next next;
        ASSERT_TRUE(s.run(run_prediction_report, next));  // the key after the message is read
        EXPECT_EQ(next, Next::MainMenu);
        EXPECT_FALSE(s.p().dev.report.open);
        EXPECT_EQ(s.p().dev.report.out.kind, Output::Kind::Screen);
        std::string all;
        for (const std::string& row : s.screen()) all += row;
        EXPECT_NE(all.find(c.message), std::string::npos) << all;
        EXPECT_NE(all.find("Press any key to return to the MAIN MENU."), std::string::npos);
    }
}

}  // namespace
}  // namespace zorp

namespace zorp {
namespace {

using test::kMunich;
using test::Session;

// A report in 2026 from elements of 2024 shows 2026's sky: its rows are those
// of the same orbit with its epoch restated on 2026's day count.
TEST(PredictionReport, AnyYearShowsThatYearsSky) {
    const auto rows_for = [](int16_t epoch_year, double epoch_day) {
        Session s("", kMunich);
        ElementSet set;
        set.name = "LEO";
        set.classic = {epoch_year, epoch_day, 97.5, 120.0, 0.0012, 80.0, 200.0, 15.2, 5000};
        std::vector<ElementSet> sets{set};
        s.p().data.cat = make_catalogue(std::move(sets));
        request(s, "12-21-26", "00:00", "24:00", 1, 0);
        write_report(s.handed(), s.prediction);
        std::vector<std::string> rows;
        for (const std::string& l : lines_of(s.p().dev.report.out.buffer))
            if (is_row(l)) rows.push_back(l.substr(0, 19));  // time, azimuth, elevation
        return rows;
    };
    // Epoch 2024 day 350.5; 2024 has 366 days and 2025 365, so on 2026's count it is day -380.5.
    const std::vector<std::string> from_2024 = rows_for(24, 350.5);
    const std::vector<std::string> restated = rows_for(26, 350.5 - 366 - 365);
    ASSERT_GT(from_2024.size(), 20u);
    ASSERT_EQ(from_2024.size(), restated.size());
    int same = 0;
    for (size_t i = 0; i < from_2024.size(); ++i) {
        EXPECT_EQ(from_2024[i].substr(0, 7), restated[i].substr(0, 7));
        // The two epoch years' sidereal start angles differ by a few hundredths
        // of a degree, so a rounded angle may differ by one.
        const int az1 = std::stoi(from_2024[i].substr(7, 6)), az2 = std::stoi(restated[i].substr(7, 6));
        const int el1 = std::stoi(from_2024[i].substr(13, 6)), el2 = std::stoi(restated[i].substr(13, 6));
        EXPECT_LE(std::abs(az1 - az2) % 359, 1) << from_2024[i] << " / " << restated[i];
        EXPECT_LE(std::abs(el1 - el2), 1) << from_2024[i] << " / " << restated[i];
        same += from_2024[i] == restated[i];
    }
    EXPECT_GT(same, int(from_2024.size()) / 2);
}

}  // namespace
}  // namespace zorp

namespace zorp {
namespace {

using test::kMunich;
using test::kNoaaTle;
using test::Session;

// While the closing question waits, the printer already has the whole report.
TEST(PredictionReport, PrinterHasTheWholeReportAtTheClosingQuestion) {
    const std::string path = testing::TempDir() + "zorp_report_flushed.prn";
    std::remove(path.c_str());
    Session s(kNoaaTle, kMunich, "0\n");  // the keys end at the closing question
    s.p().data.paths.printer_dest = path;
    test::set_request(s.prediction, "05-01-91", "00:00", "00:30", 5, -90);
    open_report_channel(s.handed(), true);
    Next next;
    EXPECT_FALSE(s.run(run_prediction_report, next));  // waiting at the question
    ASSERT_TRUE(s.p().dev.report.open);                    // the channel is not closed yet
    std::ifstream in(path, std::ios::binary);
    const std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(out.substr(out.size() - 4), "\f\a\r\n");
    EXPECT_EQ(row_times(out).size(), 6u);
    (void)finish_report_channel(s.handed());
    std::remove(path.c_str());
}

}  // namespace
}  // namespace zorp

namespace zorp {
namespace {

using test::kMunich;
using test::Session;

constexpr std::string_view kDecaying =
    "SL-14 DEB\n"
    "1 28872U 05037B   05333.02012661  .25992681  00000-0  24476-3 0  1534\n"
    "2 28872  96.4736 157.9986 0303955 244.0492 110.6523 16.46015938 10708\n";

// With SGP4 the report keeps its layout; a model that stops giving states
// says why in a line of its own, and no row follows.
TEST(PredictionReport, Sgp4ReportAndADecayedSatellite) {
    Session s(kDecaying, kMunich);
    s.p().data.model = ModelKind::Sgp4;
    s.p().data.cat = make_catalogue(read_elements_text(kDecaying, "ZORP.TLE").sets, ModelKind::Sgp4);
    s.p().data.cat.at(1).beacon_mhz = 145;
    request(s, "11-29-05", "00:30", "01:00", 5, -90);
    write_report(s.handed(), s.prediction);
    const std::vector<std::string> lines = lines_of(s.p().dev.report.out.buffer);
    // The starting values are SGP4's mean elements at the start.
    EXPECT_EQ(lines_containing(s.p().dev.report.out.buffer, "Orbit Number").at(0).substr(0, 27),
              "Orbit Number        1070   ");
    const std::vector<std::string> rows = row_times(s.p().dev.report.out.buffer);
    ASSERT_FALSE(rows.empty());
    EXPECT_LE(rows.back(), "0125:00");  // the set decays 55 minutes after its epoch (00:29)
    EXPECT_EQ(lines_containing(s.p().dev.report.out.buffer, "decayed"),
              std::vector<std::string>{"                    - - - decayed (decayed) - - -"});
    EXPECT_EQ(lines.back(), "\f\a");
}

}  // namespace
}  // namespace zorp
