/*
 * Exercises the element file reader from outside: text goes into read_element_text, and the tests
 * compare the format, sets, warnings and errors that come back. The reference values are two
 * satellites held as element lines, turned into an ElementSet by parse_tle_lines. An Omm starts as
 * the same ISS set in key and value form, gets edited by a test, and is then written as JSON, CSV
 * or XML. Expected messages contain line numbers, so the line breaks that the text builders emit
 * are part of what is tested.
 */
#include "formats/element_reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <utility>

#include "formats/tle.h"

namespace zorp {
namespace {

// Epoch 08264.51782528 is day 264.51782528 of 2008, and -11606-4 stands for -0.11606e-4. The last
// four digits, 2927, are element set number 292 followed by checksum 7. The default fields of Omm
// hold these same numbers, so a change here needs the same change there.
const std::string kIss1 = "1 25544U 98067A   08264.51782528 -.00002182  00000-0 -11606-4 0  2927";
// The decimal point of the eccentricity is implied, so 0006703 is 0.0006703. The mean motion runs
// straight into the revolution number: 15.72125391, then 56353, then checksum 7.
const std::string kIss2 = "2 25544  51.6416 247.4627 0006703 130.5360 325.0288 15.72125391563537";
// This line ends in checksum 0 and its catalogue number has a leading zero. The tests expect the
// satellite to appear as 7530, without that zero, wherever the number serves as a name.
const std::string kAo1 = "1 07530U 74089B   18020.92882759 -.00000031  00000-0  83259-4 0  9990";
const std::string kAo2 = "2 07530 101.6660 350.5859 0011799 260.7489 115.8236 12.53630761975916";

// Paths are relative to the source tree, so the working directory of the test run does not matter.
// Binary mode keeps CRLF and Ctrl-Z as they are on platforms whose text mode would alter them.
std::string fixture(const std::string& name) {
    std::ifstream in(std::string(ZORP_SOURCE_DIR) + "/" + name, std::ios::binary);
    // A missing file is recorded as a failure but does not stop the test: the caller goes on with
    // an empty string. Callers that index into the result therefore need their own size check.
    EXPECT_TRUE(in) << name;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Turns problems into their full message texts, so that one vector comparison checks wording, line
// number, count and order together.
std::vector<std::string> texts(const std::vector<ElementProblem>& problems) {
    std::vector<std::string> out;
    for (const ElementProblem& p : problems) out.push_back(p.text());
    return out;
}

// Keeps the order of the sets in the result, so comparing with a literal list also proves that
// nothing was swapped, dropped or added.
std::vector<std::string> names(const ElementFileResult& r) {
    std::vector<std::string> out;
    for (const ElementSet& e : r.sets) out.push_back(e.name);
    return out;
}

// Lines with the checksum column made right.
std::string with_checksum(std::string line) {
    // Index 68 is column 69, the checksum column, so the line must already have at least 69
    // characters. Whatever digit stands there in the argument is a placeholder.
    line[68] = char('0' + tle_checksum(line));
    return line;
}

// Every number of two sets, the epoch to 1e-9 day.
void expect_same_elements(const ElementSet& a, const ElementSet& b, const std::string& what) {
    // Puts the label on each failure below; without it, a mismatch found in a loop over 17 sets
    // would not tell which set it came from.
    SCOPED_TRACE(what);
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.catalog_number, b.catalog_number);
    EXPECT_EQ(a.classification, b.classification);
    EXPECT_EQ(a.international_designator, b.international_designator);
    EXPECT_EQ(a.element_set_number, b.element_set_number);
    EXPECT_EQ(a.ephemeris_type, b.ephemeris_type);
    EXPECT_EQ(a.epoch_year, b.epoch_year);
    // A date with microseconds and a day with eight decimals reach the same epoch by different
    // arithmetic, so the last bits may differ. The tolerance of 1e-9 day is about 86 microseconds,
    // a tenth of the last decimal in an element line.
    EXPECT_NEAR(a.epoch_day, b.epoch_day, 1e-9);
    // From here the numbers are compared exactly. Both readers must arrive at the identical
    // double, even where one text has an implied decimal point and the other an exponent.
    EXPECT_EQ(a.inclination, b.inclination);
    EXPECT_EQ(a.raan, b.raan);
    EXPECT_EQ(a.eccentricity, b.eccentricity);
    EXPECT_EQ(a.arg_perigee, b.arg_perigee);
    EXPECT_EQ(a.mean_anomaly, b.mean_anomaly);
    EXPECT_EQ(a.mean_motion, b.mean_motion);
    EXPECT_EQ(a.mean_motion_dot, b.mean_motion_dot);
    EXPECT_EQ(a.mean_motion_ddot, b.mean_motion_ddot);
    EXPECT_EQ(a.bstar, b.bstar);
    EXPECT_EQ(a.rev_at_epoch, b.rev_at_epoch);
    EXPECT_EQ(a.has_full_elements, b.has_full_elements);
    // The classic part repeats the elements with a two-digit epoch year, for example 20 beside
    // 2020. It is compared separately because a reader could fill one copy correctly and not the
    // other.
    EXPECT_EQ(a.classic.epoch_year, b.classic.epoch_year);
    EXPECT_NEAR(a.classic.epoch_day, b.classic.epoch_day, 1e-9);
    EXPECT_EQ(a.classic.inclination, b.classic.inclination);
    EXPECT_EQ(a.classic.raan, b.classic.raan);
    EXPECT_EQ(a.classic.eccentricity, b.classic.eccentricity);
    EXPECT_EQ(a.classic.arg_perigee, b.classic.arg_perigee);
    EXPECT_EQ(a.classic.mean_anomaly, b.classic.mean_anomaly);
    EXPECT_EQ(a.classic.mean_motion, b.classic.mean_motion);
    EXPECT_EQ(a.classic.epoch_orbit, b.classic.epoch_orbit);
}

// Builds a reference set without going through the file reader. The name is assigned after parsing
// because the two lines carry none.
ElementSet from_lines(const std::string& name, const std::string& l1, const std::string& l2) {
    ElementSet e;
    EXPECT_TRUE(parse_tle_lines(l1, l2, e).ok);
    e.name = name;
    return e;
}

// ---------------------------------------------------------------------------
// Element lines

TEST(ElementReaderLines, LayoutsOfSets) {
    // A0001 is an Alpha-5 catalogue number: the letter A counts as 10 in front of the four digits,
    // which gives 100001. The closing 0 is replaced by the computed checksum, since a wrong one
    // would produce a warning and fail the case.
    const std::string a1 = with_checksum("1 A0001U 26150A   26190.50000000  .00000000  00000-0  00000-0 0  9990");
    const std::string a2 = with_checksum("2 A0001  97.5000 100.0000 0001000  90.0000 270.0000 15.00000000   100");
    // The base text for several cases. The Ctrl-Z case removes its last line end by cutting
    // exactly one character, so the text must go on ending in a single \n.
    const std::string three = "ISS (ZARYA)\n" + kIss1 + "\n" + kIss2 + "\nOSCAR 7 (AO-7)\n" + kAo1 + "\n" + kAo2 + "\n";
    struct Case {
        const char* what;
        std::string content;
        std::vector<std::string> names;
        std::vector<int32_t> numbers;
    } cases[] = {
        {"three-line", three, {"ISS (ZARYA)", "OSCAR 7 (AO-7)"}, {25544, 7530}},
        {"names with 0 and trailing blanks",
         "0 ISS (ZARYA)    \n" + kIss1 + "\n" + kIss2 + "\n0 OSCAR 7 (AO-7)\n" + kAo1 + "\n" + kAo2 + "\n",
         {"ISS (ZARYA)", "OSCAR 7 (AO-7)"}, {25544, 7530}},
        {"CRLF", "ISS (ZARYA)\r\n" + kIss1 + "\r\n" + kIss2 + "\r\nOSCAR 7 (AO-7)\r\n" + kAo1 + "\r\n" + kAo2 + "\r\n",
         {"ISS (ZARYA)", "OSCAR 7 (AO-7)"}, {25544, 7530}},
        {"Ctrl-Z ends the file", three + "\x1a" + "garbage after the end\n", {"ISS (ZARYA)", "OSCAR 7 (AO-7)"},
         {25544, 7530}},
        {"Ctrl-Z right after the last line", three.substr(0, three.size() - 1) + "\x1a",
         {"ISS (ZARYA)", "OSCAR 7 (AO-7)"}, {25544, 7530}},
        {"blank lines between sets, no final line end",
         "\n\nISS (ZARYA)\n" + kIss1 + "\n" + kIss2 + "\n  \r\n\nOSCAR 7 (AO-7)\n" + kAo1 + "\n" + kAo2,
         {"ISS (ZARYA)", "OSCAR 7 (AO-7)"}, {25544, 7530}},
        {"two-line", kIss1 + "\n" + kIss2 + "\n" + kAo1 + "\n" + kAo2 + "\n", {"25544", "7530"}, {25544, 7530}},
        {"mixed", kIss1 + "\n" + kIss2 + "\nOSCAR 7 (AO-7)\n" + kAo1 + "\n" + kAo2 + "\n" + a1 + "\n" + a2 + "\n",
         {"25544", "OSCAR 7 (AO-7)", "100001"}, {25544, 7530, 100001}},
        {"Alpha-5 named", "NEW SAT\n" + a1 + "\n" + a2 + "\n", {"NEW SAT"}, {100001}},
        {"names looking like JSON and XML", "[ISS]\n" + kIss1 + "\n" + kIss2 + "\n<AO-7>\n" + kAo1 + "\n" + kAo2 + "\n",
         {"[ISS]", "<AO-7>"}, {25544, 7530}},
        {"a name line of only 0 ", "0 \n" + kIss1 + "\n" + kIss2 + "\n", {"25544"}, {25544}},
    };
    // Without a name line, or with one that holds nothing after its 0, the set is named by its
    // catalogue number in plain decimal. The Alpha-5 set in the mixed case is therefore called
    // 100001 and not A0001.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ElementFileResult r = read_element_text(c.content, "T.TLE");
        EXPECT_EQ(r.format, ElementFormat::Lines);
        EXPECT_EQ(names(r), c.names);
        // The loop below indexes both lists, so a differing count has to stop here. ASSERT leaves
        // the whole test function, which means that the cases after a failing one are not run.
        ASSERT_EQ(r.sets.size(), c.numbers.size());
        for (size_t k = 0; k < r.sets.size(); ++k) EXPECT_EQ(r.sets[k].catalog_number, c.numbers[k]);
        // The streamed message is evaluated only when the check fails, that is when the list has
        // an element, so the [0] is not reached on an empty list.
        EXPECT_TRUE(r.warnings.empty()) << texts(r.warnings)[0];
        EXPECT_TRUE(r.errors.empty()) << texts(r.errors)[0];
    }
    // The sets are what the line reader makes of the lines, names added.
    const ElementFileResult r = read_element_text(three, "T.TLE");
    // Guards the two fixed indexes that follow.
    ASSERT_EQ(r.sets.size(), 2u);
    expect_same_elements(r.sets[0], from_lines("ISS (ZARYA)", kIss1, kIss2), "ISS");
    expect_same_elements(r.sets[1], from_lines("OSCAR 7 (AO-7)", kAo1, kAo2), "AO-7");
}

// Separates what costs a set from what does not: a wrong checksum gives a warning and the set
// stays, while an unreadable or incomplete set gives an error and is left out. Either way the sets
// around it must still be read. Line numbers count physical lines from 1, blank ones included.
TEST(ElementReaderLines, ProblemsNameFileLineAndSatellite) {
    // The right last digit is 7, so writing 3 gives the message "checksum is 7, column 69 holds
    // 3". The replacement must differ from the true digit or there would be nothing to report.
    std::string bad_sum2 = kIss2;
    bad_sum2[68] = '3';
    std::string bad_sum1 = kAo1;
    bad_sum1[68] = '4';
    // Index 26 with length 7 covers columns 27 to 33, the eccentricity. 0011799 becomes 00 1799,
    // and the blank inside the digits makes the field unreadable. The changed digit would upset
    // the checksum too, yet just the one error is expected and no warning.
    std::string bad_ecc = kAo2;
    bad_ecc.replace(26, 7, "00 1799");
    struct Case {
        const char* what;
        std::string content;
        std::vector<std::string> names;
        std::vector<std::string> warnings, errors;
    } cases[] = {
        {"wrong checksum of line 2: warned, kept", "ISS (ZARYA)\n" + kIss1 + "\n" + bad_sum2 + "\n",
         {"ISS (ZARYA)"}, {"T.TLE:3: ISS (ZARYA): checksum is 7, column 69 holds 3"}, {}},
        {"wrong checksum in a set without name",
         kIss1 + "\n" + kIss2 + "\n" + bad_sum1 + "\n" + kAo2 + "\n", {"25544", "7530"},
         {"T.TLE:3: 7530: checksum is 0, column 69 holds 4"}, {}},
        {"unreadable field: that set left out, the others read",
         "ISS (ZARYA)\n" + kIss1 + "\n" + kIss2 + "\nOSCAR 7 (AO-7)\n" + kAo1 + "\n" + bad_ecc + "\n" + kIss1 +
             "\n" + kIss2 + "\n",
         {"ISS (ZARYA)", "25544"}, {}, {"T.TLE:6: OSCAR 7 (AO-7): eccentricity (columns 27-33) unreadable"}},
        {"catalogue numbers of the two lines differ", "ISS\n" + kIss1 + "\n" + kAo2 + "\n", {}, {},
         {"T.TLE:3: ISS: catalogue number differs from line 1"}},
        {"last set cut in line 2",
         "ISS (ZARYA)\n" + kIss1 + "\n" + kIss2 + "\nOSCAR 7 (AO-7)\n" + kAo1 + "\n" + kAo2.substr(0, 30) + "\n",
         {"ISS (ZARYA)"}, {}, {"T.TLE:6: OSCAR 7 (AO-7): line 2 has 30 columns, at least 68 needed"}},
        {"last set without line 2", "ISS (ZARYA)\n" + kIss1 + "\n" + kIss2 + "\nOSCAR 7 (AO-7)\n" + kAo1 + "\n",
         {"ISS (ZARYA)"}, {}, {"T.TLE:5: OSCAR 7 (AO-7): line 2 missing after line 1"}},
        {"two-line set without line 2, then a named set", kAo1 + "\nISS (ZARYA)\n" + kIss1 + "\n" + kIss2 + "\n",
         {"ISS (ZARYA)"}, {}, {"T.TLE:1: 7530: line 2 missing after line 1"}},
        {"line 2 alone", kAo2 + "\nISS (ZARYA)\n" + kIss1 + "\n" + kIss2 + "\n", {"ISS (ZARYA)"}, {},
         {"T.TLE:1: 7530: line 2 without line 1 before it"}},
        {"lines of no set between sets, reported once",
         "ISS (ZARYA)\n" + kIss1 + "\n" + kIss2 + "\nsome\n\nnotes\nOSCAR 7 (AO-7)\n" + kAo1 + "\n" + kAo2 + "\n",
         {"ISS (ZARYA)", "OSCAR 7 (AO-7)"}, {}, {"T.TLE:4: 2 lines that are not part of an element set"}},
        {"a name with a blank line before its lines",
         "ISS (ZARYA)\n\n" + kIss1 + "\n" + kIss2 + "\n", {"25544"}, {},
         {"T.TLE:1: not part of an element set (a name line must be followed by lines 1 and 2)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ElementFileResult r = read_element_text(c.content, "T.TLE");
        EXPECT_EQ(r.format, ElementFormat::Lines);
        // Comparing whole lists also catches extra entries, such as a second error for a set
        // already reported.
        EXPECT_EQ(names(r), c.names);
        EXPECT_EQ(texts(r.warnings), c.warnings);
        EXPECT_EQ(texts(r.errors), c.errors);
    }
}

// An empty file is not an error: blanks, line ends or an immediate Ctrl-Z give the format Empty
// and no message. Content that is present but not recognised gives Unknown and one error, which
// has no line number because it concerns the whole file.
TEST(ElementReader, EmptyAndUnrecognisedFiles) {
    struct Case {
        const char* what;
        std::string content;
        ElementFormat format;
        std::vector<std::string> errors;
    } cases[] = {
        {"nothing", "", ElementFormat::Empty, {}},
        {"blanks and line ends", " \r\n\n\t\n", ElementFormat::Empty, {}},
        {"Ctrl-Z alone", "\x1a" + kIss1, ElementFormat::Empty, {}},
        {"text", "this is\nnot an element file\n", ElementFormat::Unknown,
         {"T.TLE: not an element file: neither NORAD element lines nor an OMM in JSON, CSV or XML"}},
        {"binary", std::string("\x7f" "ELF\x02\x01\x01\0\0\0\n\xff\xfe", 13), ElementFormat::Unknown,
         {"T.TLE: not an element file: neither NORAD element lines nor an OMM in JSON, CSV or XML"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ElementFileResult r = read_element_text(c.content, "T.TLE");
        EXPECT_EQ(r.format, c.format);
        EXPECT_TRUE(r.sets.empty());
        EXPECT_TRUE(r.warnings.empty());
        EXPECT_EQ(texts(r.errors), c.errors);
    }
}

// The first character alone does not settle the format: [{ and [] are JSON, but [ISS] followed by
// element lines is a satellite name. A UTF-8 byte order mark or leading blank lines must not
// disturb the decision. For CSV a header row with known column names is enough, quoted or not.
TEST(ElementReader, FormatIsRecognisedByContent) {
    struct Case {
        std::string content;
        ElementFormat format;
    } cases[] = {
        {"  \n[{\"OBJECT_NAME\": \"X\"}]", ElementFormat::OmmJson},
        {"\xEF\xBB\xBF[]", ElementFormat::OmmJson},
        {"{\"a\": 1}", ElementFormat::OmmJson},
        {"<?xml version=\"1.0\"?><ndm/>", ElementFormat::OmmXml},
        {"OBJECT_NAME,NORAD_CAT_ID\nISS,25544\n", ElementFormat::OmmCsv},
        {"\"NORAD_CAT_ID\",\"EPOCH\"\r\n", ElementFormat::OmmCsv},
        {"ISS\n" + kIss1 + "\n" + kIss2 + "\n", ElementFormat::Lines},
        {"[ISS]\n" + kIss1 + "\n" + kIss2 + "\n", ElementFormat::Lines},
        {"\n\n" + kIss1 + "\n" + kIss2 + "\n", ElementFormat::Lines},
        {"A,B,C\n1,2,3\n", ElementFormat::Lines},
        {"\t\r\n", ElementFormat::Empty},
    };
    // The detector answers Lines for A,B,C, which has neither element lines nor known columns. It
    // does not return Unknown there, although read_element_text does so for text without any
    // element lines.
    for (const Case& c : cases) EXPECT_EQ(detect_element_format(c.content), c.format) << c.content;
}

// Runs the reader over large files, where a single false warning or a lost set shows up in the
// counts. The expected numbers belong to these fixture files and must change together with them.
TEST(ElementReaderLines, WholeCatalogues) {
    const std::string catalogue = fixture("tests/formats/fixtures/catalogue-2018.tle");
    const ElementFileResult big = read_element_text(catalogue, "catalogue-2018.tle");
    EXPECT_EQ(big.format, ElementFormat::Lines);
    EXPECT_EQ(big.sets.size(), 979u);
    EXPECT_TRUE(big.errors.empty()) << (big.errors.empty() ? "" : big.errors[0].text());
    EXPECT_TRUE(big.warnings.empty()) << (big.warnings.empty() ? "" : big.warnings[0].text());
    // The size check above does not stop the test, and front() on an empty vector is undefined, so
    // this one must.
    ASSERT_FALSE(big.sets.empty());
    EXPECT_EQ(big.sets.front().name, "ATLAS CENTAUR 2");
    EXPECT_EQ(big.sets.front().catalog_number, 694);

    const ElementFileResult sample = read_element_text(fixture("sample/ZORP.TLE"), "ZORP.TLE");
    EXPECT_EQ(sample.format, ElementFormat::Lines);
    ASSERT_EQ(sample.sets.size(), 17u);
    EXPECT_TRUE(sample.errors.empty());
    EXPECT_TRUE(sample.warnings.empty());
    EXPECT_EQ(sample.sets.front().name, "ISS (ZARYA)");
    for (const ElementSet& e : sample.sets) {
        EXPECT_TRUE(e.has_full_elements) << e.name;
        // A carriage return left over from a CRLF line end would be invisible in printed output
        // but would break comparisons by name.
        EXPECT_EQ(e.name.find('\r'), std::string::npos) << e.name;
    }
}

// ---------------------------------------------------------------------------
// OMM

// The same satellite as element lines and as the three OMM forms gives the
// same numbers: python3-sgp4's sample OMMs of VANGUARD 1 (texts with leading
// points and exponents), and the 17 sets of the sample element file as
// python3-sgp4 exports them (numbers in JSON, CSV columns reversed and quoted,
// one ndm of 17 omm in XML).
TEST(ElementReaderOmm, SameSatellitesInEveryForm) {
    // Each pair is an element file and an OMM export of it. Sets are matched by position, so both
    // files must list the satellites in the same order.
    struct Case {
        const char* tle;
        const char* omm;
        ElementFormat format;
    } cases[] = {
        {"tests/formats/fixtures/sample_omm.tle", "tests/formats/fixtures/sample_omm.json", ElementFormat::OmmJson},
        {"tests/formats/fixtures/sample_omm.tle", "tests/formats/fixtures/sample_omm.csv", ElementFormat::OmmCsv},
        {"tests/formats/fixtures/sample_omm.tle", "tests/formats/fixtures/sample_omm.xml", ElementFormat::OmmXml},
        {"sample/ZORP.TLE", "tests/formats/fixtures/elements-17.json", ElementFormat::OmmJson},
        {"sample/ZORP.TLE", "tests/formats/fixtures/elements-17.csv", ElementFormat::OmmCsv},
        {"sample/ZORP.TLE", "tests/formats/fixtures/elements-17.xml", ElementFormat::OmmXml},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.omm);
        // The element lines act as the reference, read by the same function but along the path for
        // lines.
        const ElementFileResult lines = read_element_text(fixture(c.tle), c.tle);
        const ElementFileResult omm = read_element_text(fixture(c.omm), c.omm);
        EXPECT_EQ(omm.format, c.format);
        EXPECT_TRUE(omm.errors.empty()) << (omm.errors.empty() ? "" : omm.errors[0].text());
        EXPECT_TRUE(omm.warnings.empty());
        // Must stop on a mismatch, because the loop uses one index for both results.
        ASSERT_EQ(omm.sets.size(), lines.sets.size());
        for (size_t k = 0; k < omm.sets.size(); ++k) expect_same_elements(omm.sets[k], lines.sets[k], omm.sets[k].name);
    }
    // The comparisons above are relative, and a mistake common to both readers would pass them.
    // These fixed values pin the results down: the designator in its short form, the year both as
    // 2020 and as 20, and the drag term with its sign and exponent.
    const ElementFileResult vanguard = read_element_text(fixture("tests/formats/fixtures/sample_omm.xml"), "x");
    ASSERT_EQ(vanguard.sets.size(), 1u);
    EXPECT_EQ(vanguard.sets[0].international_designator, "58002B");
    EXPECT_EQ(vanguard.sets[0].epoch_year, 2020);
    EXPECT_EQ(vanguard.sets[0].classic.epoch_year, 20);
    EXPECT_EQ(vanguard.sets[0].bstar, -0.22483e-4);
}

// The fields of an OMM as key and value text, turned into each form.
struct Omm {
    // The defaults describe the set in kIss1 and kIss2, so an unedited Omm must read back equal to
    // iss(). The order matters as well: it becomes the column order of the CSV header and rows
    // built from this list.
    std::vector<std::pair<std::string, std::string>> fields = {
        {"OBJECT_NAME", "ISS (ZARYA)"},
        {"OBJECT_ID", "1998-067A"},
        {"EPOCH", "2008-09-20T12:25:40.104192"},
        {"MEAN_MOTION", "15.72125391"},
        {"ECCENTRICITY", "0.0006703"},
        {"INCLINATION", "51.6416"},
        {"RA_OF_ASC_NODE", "247.4627"},
        {"ARG_OF_PERICENTER", "130.5360"},
        {"MEAN_ANOMALY", "325.0288"},
        {"EPHEMERIS_TYPE", "0"},
        {"CLASSIFICATION_TYPE", "U"},
        {"NORAD_CAT_ID", "25544"},
        {"ELEMENT_SET_NO", "292"},
        {"REV_AT_EPOCH", "56353"},
        {"BSTAR", "-0.11606E-4"},
        {"MEAN_MOTION_DOT", "-0.00002182"},
        {"MEAN_MOTION_DDOT", "0"},
    };
    // Replaces the value where the key stands, so the order of the fields is kept, and appends a
    // key that is not there yet. Returning the object lets calls be chained on a temporary; the
    // result has to be copied before the full expression ends, as ao7() and the vectors do.
    Omm& set(const std::string& key, const std::string& value) {
        for (auto& [k, v] : fields)
            if (k == key) {
                v = value;
                return *this;
            }
        fields.emplace_back(key, value);
        return *this;
    }
    // Removes the key altogether, which is a different case from a null value, and does nothing if
    // the key is absent.
    Omm& drop(const std::string& key) {
        std::erase_if(fields, [&](const auto& f) { return f.first == key; });
        return *this;
    }
    // Numbers as JSON numbers unless `texts`; a value starting with '@' is
    // written as it stands (true, null, [1]).
    std::string json(bool texts) const {
        // Writes the object on a single line, which is what lets json_array place each object on a
        // predictable line.
        std::string s = "{";
        for (const auto& [k, v] : fields) {
            // These four keys are quoted in both modes. Values are not escaped, so a test can give
            // a numeric key the value "fifty" with its quotes included and obtain a JSON text
            // where a number belongs.
            const bool text = k == "OBJECT_NAME" || k == "OBJECT_ID" || k == "EPOCH" || k == "CLASSIFICATION_TYPE";
            // A size above 1 means that something follows the opening brace, so a comma is due
            // before the next key.
            s += (s.size() > 1 ? ", \"" : "\"") + k + "\": ";
            if (!v.empty() && v[0] == '@') s += v.substr(1);
            else s += text || texts ? "\"" + v + "\"" : v;
        }
        return s + "}";
    }
    std::string xml_segment() const {
        // The two lists decide which XML block a key goes into. A key in neither list, EPOCH and
        // the orbital elements among them, ends up in meanElements.
        static const std::vector<std::string> metadata = {"OBJECT_NAME", "OBJECT_ID"};
        static const std::vector<std::string> tle = {"EPHEMERIS_TYPE", "CLASSIFICATION_TYPE", "NORAD_CAT_ID",
                                                     "ELEMENT_SET_NO", "REV_AT_EPOCH", "BSTAR",
                                                     "MEAN_MOTION_DOT", "MEAN_MOTION_DDOT"};
        std::string m, e, t;
        for (const auto& [k, v] : fields) {
            // The value is inserted without escaping, so it must not contain < or &.
            const std::string el = "<" + k + ">" + v + "</" + k + ">";
            if (std::find(metadata.begin(), metadata.end(), k) != metadata.end()) m += el;
            else if (std::find(tle.begin(), tle.end(), k) != tle.end()) t += el;
            else e += el;
        }
        // A segment takes exactly three lines. The line number expected for an error in a later
        // segment depends on this, so moving a \n here changes that test.
        return "<segment><metadata>" + m + "<CENTER_NAME>EARTH</CENTER_NAME></metadata>\n<data><meanElements>" + e +
               "</meanElements>\n<tleParameters>" + t + "</tleParameters></data></segment>\n";
    }
};

std::string json_array(const std::vector<Omm>& omms, bool texts = false) {
    std::string s = "[\n";
    for (size_t k = 0; k < omms.size(); ++k) s += (k ? ",\n" : "") + omms[k].json(texts);
    return s + "\n]\n";
}

std::string xml_ndm(const std::vector<std::vector<Omm>>& omms) {
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ndm>\n";
    for (const auto& segments : omms) {
        s += "<omm id=\"CCSDS_OMM_VERS\" version=\"2.0\">\n<header><CREATION_DATE/></header><body>\n";
        for (const Omm& o : segments) s += o.xml_segment();
        s += "</body></omm>\n";
    }
    return s + "</ndm>\n";
}

// The expected set comes from element lines and not from an Omm, so the OMM tests compare two
// independent readings.
ElementSet iss() { return from_lines("ISS (ZARYA)", kIss1, kIss2); }

// Overrides 14 of the 17 default fields. EPHEMERIS_TYPE, CLASSIFICATION_TYPE and MEAN_MOTION_DDOT
// keep their defaults, which agree with kAo1. The epoch is day 20.92882759 of 2018: 0.92882759 of
// a day is 80250.703776 seconds, or 22:17:30.703776.
Omm ao7() {
    return Omm()
        .set("OBJECT_NAME", "OSCAR 7 (AO-7)")
        .set("OBJECT_ID", "1974-089B")
        .set("EPOCH", "2018-01-20T22:17:30.703776")
        .set("NORAD_CAT_ID", "7530")
        .set("MEAN_MOTION", "12.53630761")
        .set("ECCENTRICITY", "0.0011799")
        .set("INCLINATION", "101.6660")
        .set("RA_OF_ASC_NODE", "350.5859")
        .set("ARG_OF_PERICENTER", "260.7489")
        .set("MEAN_ANOMALY", "115.8236")
        .set("ELEMENT_SET_NO", "999")
        .set("REV_AT_EPOCH", "97591")
        .set("BSTAR", "0.83259E-4")
        .set("MEAN_MOTION_DOT", "-0.00000031");
}

// The epoch of the ISS lines (day 264.51782528 of 2008) written as a date:
// the same set from every form, values as numbers or as texts.
TEST(ElementReaderOmm, FormsOfOneSet) {
    // Header and row are put together in the same pass, each new piece placed in front, so the
    // columns come out reversed but still paired. This shows that columns are found by their names
    // and not by position.
    std::string csv_header, csv_row;
    for (const auto& [k, v] : Omm().fields) {
        csv_header = k + (csv_header.empty() ? "" : "," + csv_header);  // reversed order
        csv_row = "\"" + v + "\"" + (csv_row.empty() ? "" : "," + csv_row);
    }
    struct Case {
        const char* what;
        std::string content;
        ElementFormat format;
    } cases[] = {
        {"JSON numbers", json_array({Omm()}), ElementFormat::OmmJson},
        {"JSON texts", json_array({Omm()}, true), ElementFormat::OmmJson},
        {"JSON texts with blanks", json_array({Omm().set("INCLINATION", " 51.6416 ")}, true), ElementFormat::OmmJson},
        {"JSON with extra and null keys",
         json_array({Omm().set("DECAY_DATE", "@null").set("USER", "@{\"a\": [1, 2]}")}), ElementFormat::OmmJson},
        {"CSV quoted, reversed columns, CRLF", csv_header + "\r\n" + csv_row + "\r\n\r\n", ElementFormat::OmmCsv},
        {"XML", xml_ndm({{Omm()}}), ElementFormat::OmmXml},
        {"XML with a namespace prefix",
         "<n:ndm xmlns:n=\"urn:x\"><n:omm><n:body>" + Omm().xml_segment() + "</n:body></n:omm></n:ndm>",
         ElementFormat::OmmXml},
        {"XML of one omm", "<omm><body>" + Omm().xml_segment() + "</body></omm>", ElementFormat::OmmXml},
    };
    // All forms must give the same set as the element lines, without any message. Unknown keys,
    // null or nested ones included, are ignored, and blanks around a number given as text do no
    // harm.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ElementFileResult r = read_element_text(c.content, "T.OMM");
        EXPECT_EQ(r.format, c.format);
        EXPECT_TRUE(r.errors.empty()) << (r.errors.empty() ? "" : r.errors[0].text());
        EXPECT_TRUE(r.warnings.empty());
        ASSERT_EQ(r.sets.size(), 1u);
        expect_same_elements(r.sets[0], iss(), c.what);
    }
}

TEST(ElementReaderOmm, SeveralSetsInEachForm) {
    // Covers the CSV quoting rules: a comma within quotes, a doubled quote that stands for one,
    // and a line break inside a name. The last row has no line end and must still count. The
    // header leaves out OBJECT_ID and REV_AT_EPOCH, among others, which shows that these columns
    // are optional.
    const std::string csv = "OBJECT_NAME,NORAD_CAT_ID,EPOCH,MEAN_MOTION,ECCENTRICITY,INCLINATION,RA_OF_ASC_NODE,"
                            "ARG_OF_PERICENTER,MEAN_ANOMALY,BSTAR,MEAN_MOTION_DOT,MEAN_MOTION_DDOT\n"
                            "\"SAT, \"\"ONE\"\"\",1,2020-01-01T00:00:00,15,0,50,0,0,0,0,0,0\n"
                            "\"SAT\nTWO\",2,2020-01-01T00:00:00,15,0,50,0,0,0,0,0,0\n"
                            "SAT THREE,3,2020-01-01T00:00:00,15,0,50,0,0,0,0,0,0";
    const ElementFileResult c = read_element_text(csv, "T.CSV");
    EXPECT_EQ(names(c), (std::vector<std::string>{"SAT, \"ONE\"", "SAT\nTWO", "SAT THREE"}));
    EXPECT_TRUE(c.errors.empty());

    // The third object has no name, so its catalogue number takes that place, just as with element
    // lines that have no name line.
    const ElementFileResult j = read_element_text(json_array({Omm(), ao7(), Omm().drop("OBJECT_NAME")}), "T.JSON");
    EXPECT_EQ(names(j), (std::vector<std::string>{"ISS (ZARYA)", "OSCAR 7 (AO-7)", "25544"}));
    EXPECT_TRUE(j.errors.empty());

    // Two omm documents, the second of two segments.
    const ElementFileResult x = read_element_text(xml_ndm({{Omm()}, {ao7(), Omm().set("OBJECT_NAME", "ZARYA")}}), "T.XML");
    EXPECT_EQ(names(x), (std::vector<std::string>{"ISS (ZARYA)", "OSCAR 7 (AO-7)", "ZARYA"}));
    EXPECT_TRUE(x.errors.empty());
    // Needed before the index below. Set 1 is the first segment of the second omm, so the
    // comparison also shows that segments do not mix their fields.
    ASSERT_EQ(x.sets.size(), 3u);
    expect_same_elements(x.sets[1], from_lines("OSCAR 7 (AO-7)", kAo1, kAo2), "AO-7");
}

// Epoch days count from 1.0 at the start of 1 January. 2000-03-01T06:00 is 31 + 29 + 1 = 61 plus a
// quarter, 61.25, which also requires 2000 to be treated as a leap year.
TEST(ElementReaderOmm, EpochAndDesignator) {
    struct Case {
        const char* epoch;
        int year;
        double day;
        int year2;
    } epochs[] = {
        {"2020-01-01T00:00:00", 2020, 1.0, 20},
        {"2020-12-31T12:00:00.000000", 2020, 366.5, 20},
        {"2019-12-31T18:00:00Z", 2019, 365.75, 19},
        {"2000-03-01T06:00:00", 2000, 61.25, 0},
        {"1999-02-01T00:00:00.5", 1999, 32.0 + 0.5 / 86400, 99},
        {"2056-12-31T23:59:59.999999", 2056, 366.0 + 86399.999999 / 86400, 56},
    };
    // The tolerance of 1e-11 day is about 0.86 microseconds, less than the last digit of the 2056
    // epoch, so a reader that dropped the final microsecond would fail.
    for (const Case& c : epochs) {
        const ElementFileResult r = read_element_text(json_array({Omm().set("EPOCH", c.epoch)}), "T");
        ASSERT_EQ(r.sets.size(), 1u) << c.epoch;
        EXPECT_EQ(r.sets[0].epoch_year, c.year) << c.epoch;
        EXPECT_NEAR(r.sets[0].epoch_day, c.day, 1e-11) << c.epoch;
        EXPECT_EQ(r.sets[0].classic.epoch_year, c.year2) << c.epoch;
        // Compared exactly, since both fields must hold the same day and not two separately
        // rounded ones.
        EXPECT_EQ(r.sets[0].classic.epoch_day, r.sets[0].epoch_day) << c.epoch;
        EXPECT_TRUE(r.warnings.empty()) << c.epoch;
    }
    // Outside the years the classic two digits can stand for: read, with a warning.
    const ElementFileResult late = read_element_text(json_array({Omm().set("EPOCH", "2060-01-01T00:00:00")}), "T");
    // The set is kept: its full epoch year is right, and only the two-digit form is ambiguous,
    // since 60 is read as 1960. Two digits from 57 to 99 mean the 1900s, and 00 to 56 the 2000s.
    ASSERT_EQ(late.sets.size(), 1u);
    EXPECT_EQ(texts(late.warnings),
              (std::vector<std::string>{
                  "T:2: ISS (ZARYA): epoch year 2060 outside 1957-2056: the classic two-digit year stands for "
                  "another century"}));

    // An identifier of the form year, dash, three digits and one to three capital letters loses
    // its century and dash, so 1998-067A becomes 98067A. Anything else passes through unchanged,
    // including one with a lower-case letter.
    const std::pair<const char*, const char*> ids[] = {
        {"1998-067A", "98067A"}, {"2020-025AB", "20025AB"}, {"1957-001ABC", "57001ABC"},
        {"UNKNOWN", "UNKNOWN"},  {"98067A", "98067A"},      {"1998-067a", "1998-067a"},
    };
    for (const auto& [id, designator] : ids) {
        const ElementFileResult r = read_element_text(json_array({Omm().set("OBJECT_ID", id)}), "T");
        ASSERT_EQ(r.sets.size(), 1u) << id;
        EXPECT_EQ(r.sets[0].international_designator, designator);
    }
    // Without the identifier the set is still read and the designator stays empty.
    const ElementFileResult none = read_element_text(json_array({Omm().drop("OBJECT_ID")}), "T");
    ASSERT_EQ(none.sets.size(), 1u);
    EXPECT_EQ(none.sets[0].international_designator, "");
    EXPECT_EQ(none.sets[0].classification, 'U');
}

// A set that cannot be read: one error with its line and satellite, the sets
// around it still read.
TEST(ElementReaderOmm, UnreadableSets) {
    // The reason leads with the name, or with the catalogue number if there is no name. If both
    // are absent it uses the position counted from 1, hence "object 2" for the middle object.
    struct Case {
        const char* what;
        Omm bad;
        std::string reason;
    } cases[] = {
        {"required keys missing", Omm().drop("MEAN_MOTION").drop("BSTAR"), "ISS (ZARYA): MEAN_MOTION, BSTAR missing"},
        {"null for a required key", Omm().set("EPOCH", "@null"), "ISS (ZARYA): EPOCH missing"},
        {"no name: the catalogue number names it", Omm().drop("OBJECT_NAME").drop("EPOCH"), "25544: EPOCH missing"},
        {"neither name nor number", Omm().drop("OBJECT_NAME").drop("NORAD_CAT_ID"),
         "object 2: NORAD_CAT_ID missing"},
        {"not a number", Omm().set("INCLINATION", "\"fifty\""), "ISS (ZARYA): INCLINATION \"fifty\" is not a number"},
        {"not a date", Omm().set("EPOCH", "2008-02-30T00:00:00"),
         "ISS (ZARYA): EPOCH \"2008-02-30T00:00:00\" is not a UTC date and time (YYYY-MM-DDThh:mm:ss.ffffff)"},
        {"eccentricity 1", Omm().set("ECCENTRICITY", "1.0"), "ISS (ZARYA): ECCENTRICITY \"1.0\" outside 0 to below 1"},
        {"mean motion 0", Omm().set("MEAN_MOTION", "0"), "ISS (ZARYA): MEAN_MOTION \"0\" is not above 0"},
        {"catalogue number with a fraction", Omm().set("NORAD_CAT_ID", "25544.5"),
         "ISS (ZARYA): NORAD_CAT_ID \"25544.5\" is not a whole number"},
        {"negative catalogue number", Omm().set("NORAD_CAT_ID", "-5"), "ISS (ZARYA): NORAD_CAT_ID \"-5\" out of range"},
        {"revolution number too large", Omm().set("REV_AT_EPOCH", "99999999999"),
         "ISS (ZARYA): REV_AT_EPOCH \"99999999999\" out of range"},
        {"a long value cut in the reason", Omm().set("INCLINATION", "\"" + std::string(60, '7') + "x\""),
         "ISS (ZARYA): INCLINATION \"" + std::string(40, '7') + "...\" is not a number"},
        {"a boolean and an array", Omm().set("BSTAR", "@true").set("MEAN_ANOMALY", "@[1]"),
         "ISS (ZARYA): BSTAR is neither a number nor a text; MEAN_ANOMALY is neither a number nor a text"},
        {"not finite", Omm().set("MEAN_MOTION_DDOT", "\"inf\""),
         "ISS (ZARYA): MEAN_MOTION_DDOT \"inf\" is not a number"},
        {"classification of two letters", Omm().set("CLASSIFICATION_TYPE", "UU"),
         "ISS (ZARYA): CLASSIFICATION_TYPE \"UU\" is not one letter"},
    };
    // Several faults in one set are joined into a single error: missing keys by commas, bad values
    // by semicolons. Quoted values are cut after 40 characters, so the 61-character one shows 40
    // sevens and three dots. A bad set must neither hide the set before it nor stop the one after
    // it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ElementFileResult r = read_element_text(json_array({ao7(), c.bad, ao7()}), "T.JSON");
        EXPECT_EQ(names(r), (std::vector<std::string>{"OSCAR 7 (AO-7)", "OSCAR 7 (AO-7)"}));
        EXPECT_EQ(texts(r.errors), (std::vector<std::string>{"T.JSON:3: " + c.reason}));
    }
    // The same in XML: the line of the segment.
    const ElementFileResult x = read_element_text(xml_ndm({{ao7(), Omm().drop("MEAN_MOTION")}}), "T.XML");
    EXPECT_EQ(names(x), (std::vector<std::string>{"OSCAR 7 (AO-7)"}));
    EXPECT_EQ(texts(x.errors), (std::vector<std::string>{"T.XML:8: ISS (ZARYA): MEAN_MOTION missing"}));
}

// How much is lost depends on the form. A syntax error in JSON or XML gives one error and no sets,
// even if complete objects came before it. In CSV a bad row costs itself alone, except that an
// unclosed quote swallows the rest of the file, including the good row after it.
TEST(ElementReaderOmm, FilesThatAreNotOmm) {
    std::string header;
    // Header and row follow the same field order. The values stay unquoted, which works because
    // none of the defaults contains a comma.
    for (const auto& [k, v] : Omm().fields) header += (header.empty() ? "" : ",") + k;
    std::string row;
    for (const auto& [k, v] : Omm().fields) row += (row.empty() ? "" : ",") + v;
    const std::string two = json_array({Omm(), Omm()});
    struct Case {
        const char* what;
        std::string content;
        std::vector<std::string> errors;
        size_t sets;
    } cases[] = {
        {"JSON object", Omm().json(false), {"T:1: not an OMM in JSON: the top level is object, not an array of objects"}, 0},
        {"JSON array of other things", "[\n1,\n\"x\", " + Omm().json(false) + "]",
         {"T:2: object 1: is number, not an object", "T:3: object 2: is string, not an object"}, 1},
        {"JSON cut off", two.substr(0, two.size() - 100),
         {"T:3: not valid JSON: parse error at line 3, column "}, 0},
        {"JSON with a stray comma", "[\n{\"OBJECT_NAME\": \"X\",,}\n]",
         {"T:2: not valid JSON: parse error at line 2, column 21: syntax error while parsing object key - unexpected ','; expected string literal"},
         0},
        {"empty JSON array", "[ ]", {}, 0},
        {"JSON number beyond a double", json_array({Omm().set("BSTAR", "3.854e777777")}),
         {"T: not valid JSON: number overflow parsing '3.854e777777'"}, 0},
        {"CSV without required columns", "OBJECT_NAME,NORAD_CAT_ID,EPOCH\nISS,25544,2020-01-01T00:00:00\n",
         {"T:1: header row without the column(s) MEAN_MOTION, ECCENTRICITY, INCLINATION, RA_OF_ASC_NODE, "
          "ARG_OF_PERICENTER, MEAN_ANOMALY, BSTAR, MEAN_MOTION_DOT, MEAN_MOTION_DDOT"},
         0},
        {"CSV row of too few fields", header + "\n" + row + "\nISS,1998-067A\n" + row + "\n",
         {"T:3: row 2: 2 fields where the header row has 17"}, 2},
        {"CSV with a quote not closed", header + "\n" + row + "\n\"ISS," + row.substr(4) + "\n" + row + "\n",
         {"T:3: row 2: quoted field not closed"}, 1},
        {"CSV with text after a closing quote", header + "\n\"ISS\"x" + row.substr(11) + "\n" + row + "\n",
         {"T:2: row 1: text after the closing quote of a field"}, 1},
        {"XML not well formed", "<ndm>\n<omm>\n<body></omm>\n</ndm>",
         {"T:3: not valid XML (column 9): Start-end tags mismatch"}, 0},
        {"XML of something else", "<?xml version=\"1.0\"?>\n<html><body/></html>",
         {"T:2: not an OMM in XML: the root element <html> holds no <omm>"}, 0},
        {"XML omm without segment", "<ndm>\n<omm><header/></omm>\n</ndm>", {"T:2: <omm> without a <body><segment>"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ElementFileResult r = read_element_text(c.content, "T");
        EXPECT_EQ(r.sets.size(), c.sets);
        const std::vector<std::string> got = texts(r.errors);
        // The number of errors must match exactly, and the loop below relies on both lists being
        // equally long.
        ASSERT_EQ(got.size(), c.errors.size()) << (got.empty() ? "" : got[0]);
        // Only the beginning is compared, so an expected text may stop early, as in the cut-off
        // JSON case, where the column and the parser's own wording are left open. If the message
        // is shorter than expected, substr returns what there is and the check fails normally.
        for (size_t k = 0; k < got.size(); ++k) EXPECT_EQ(got[k].substr(0, c.errors[k].size()), c.errors[k]);
    }
}

}  // namespace
}  // namespace zorp
