/*
 * Checks two text readers on literal input: one turns a line-based source list into URLs with a
 * kind and name, the other turns a JSON array into transmitter records. Both return a result
 * object that carries faults as text beside the data, which the tests compare word for word. The
 * records read from one shared JSON constant then feed the tests of picking and labelling. Merging
 * is tested by reading its output back with the same reader.
 */
#include <gtest/gtest.h>

#include "formats/sources.h"
#include "formats/transmitters.h"

namespace zorp {
namespace {

// One text mixes good and bad lines, to show that a refused line costs an error message but leaves
// the sources around it in place.
TEST(SourceList, LinesKindsNamesAndComments) {
    const SourceList list = read_source_list(
        "# the daily sources\r\n"
        "https://example.invalid/gp.php?GROUP=amateur&FORMAT=json elements Amateur satellites\r\n"
        "\r\n"
        "   http://127.0.0.1:8000/tx.json   TRANSMITTERS   # the frequencies\n"
        "file:///srv/mirror/weather.txt Weather  groups\n"
        "ftp://example.invalid/x\n"
        "notaurl elements\n"
        "https://example.invalid/a\x01z\n"
        "HTTPS://EXAMPLE.INVALID/B",
        "ZORP.SRC");
    ASSERT_EQ(list.sources.size(), 4u);
    EXPECT_EQ(list.sources[0].url, "https://example.invalid/gp.php?GROUP=amateur&FORMAT=json");
    // The kind word matches without regard to case: "elements" here and "TRANSMITTERS" two entries
    // on.
    EXPECT_EQ(list.sources[0].kind, SourceKind::Elements);
    EXPECT_EQ(list.sources[0].name, "Amateur satellites");
    EXPECT_EQ(list.sources[0].line, 2);
    EXPECT_EQ(list.sources[1].url, "http://127.0.0.1:8000/tx.json");
    EXPECT_EQ(list.sources[1].kind, SourceKind::Transmitters);
    // The text from "#" on is dropped, which leaves no name after the kind word, so label() falls
    // back to the URL.
    EXPECT_EQ(list.sources[1].name, "");
    EXPECT_EQ(list.sources[1].label(), "http://127.0.0.1:8000/tx.json");
    // No kind word: the rest of the line is the name.
    EXPECT_EQ(list.sources[2].kind, SourceKind::Guess);
    // The two blanks inside the name survive; the blanks around it do not.
    EXPECT_EQ(list.sources[2].name, "Weather  groups");
    EXPECT_EQ(list.sources[3].url, "HTTPS://EXAMPLE.INVALID/B");
    // Messages come in line order as file:line: text. The control byte \x01 makes an otherwise
    // good https URL invalid, and the message repeats that byte unchanged.
    const std::vector<std::string> errors{
        "ZORP.SRC:6: \"ftp://example.invalid/x\" is not an http, https or file URL",
        "ZORP.SRC:7: \"notaurl\" is not an http, https or file URL",
        "ZORP.SRC:8: \"https://example.invalid/a\x01z\" is not an http, https or file URL",
    };
    EXPECT_EQ(list.errors, errors);
}

// Entries a1, b2 and c3 share satellite 43017: an alive FM transmitter, an alive transponder and a
// beacon that is not alive. Entry d4 has a null norad_cat_id. Later tests rely on this order and
// on these differences.
const char* kTwoTransmitters = R"([
 {"uuid": "a1", "description": "Mode V/U FM", "alive": true, "type": "Transmitter",
  "uplink_low": 145850000, "uplink_high": null, "downlink_low": 435250000, "downlink_high": null,
  "mode": "FM", "invert": false, "norad_cat_id": 43017, "status": "active", "baud": null},
 {"uuid": "b2", "description": "Linear transponder", "alive": true, "type": "Transponder",
  "uplink_low": 435030000, "uplink_high": 435050000, "downlink_low": 145910000, "downlink_high": 145930000,
  "mode": "SSB", "invert": true, "norad_cat_id": 43017, "status": "active"},
 {"uuid": "c3", "description": "Beacon", "alive": false, "type": "Transmitter",
  "uplink_low": null, "uplink_high": null, "downlink_low": 145960000, "downlink_high": null,
  "mode": "CW", "invert": false, "norad_cat_id": 43017, "status": "inactive"},
 {"uuid": "d4", "description": "unknown object", "alive": true, "type": "Transmitter",
  "uplink_low": null, "uplink_high": null, "downlink_low": 437000000, "downlink_high": null,
  "mode": "FM", "invert": false, "norad_cat_id": null, "status": "active"}
])";

TEST(TransmitterList, ReadsTheDatabaseFields) {
    const TransmitterList list = read_transmitter_list(kTwoTransmitters);
    ASSERT_TRUE(list.ok) << list.error;
    ASSERT_EQ(list.transmitters.size(), 3u);  // the one of no satellite left out
    // Index 1 is b2, the one entry with both band edges set for uplink and downlink. It is linear,
    // while a1 with its null high edges is not.
    const Transmitter& t = list.transmitters[1];
    EXPECT_EQ(t.uuid, "b2");
    EXPECT_EQ(t.description, "Linear transponder");
    EXPECT_TRUE(t.alive);
    EXPECT_EQ(t.type, "Transponder");
    EXPECT_EQ(t.mode, "SSB");
    EXPECT_EQ(t.status, "active");
    EXPECT_TRUE(t.invert);
    EXPECT_EQ(t.norad_cat_id, 43017);
    EXPECT_EQ(t.uplink_low_hz, 435030000);
    EXPECT_EQ(t.uplink_high_hz, 435050000);
    EXPECT_EQ(t.downlink_low_hz, 145910000);
    EXPECT_EQ(t.downlink_high_hz, 145930000);
    EXPECT_TRUE(t.is_linear());
    EXPECT_EQ(list.transmitters[0].uplink_high_hz, 0);  // null: none
    EXPECT_FALSE(list.transmitters[0].is_linear());
    EXPECT_TRUE(looks_like_transmitter_list(kTwoTransmitters));
}

// A refused text gives ok == false, an exact message and an empty list. The quick check
// looks_like_transmitter_list must refuse the same texts, so that the two functions agree.
TEST(TransmitterList, OtherShapesAreRefused) {
    struct Case {
        const char* content;
        const char* error;
    };
    // Entries are numbered from 1 in the messages. One fault refuses the whole list: where entry 2
    // is the number 7, the good entry 1 is not returned either. The ISS case needs the raw string
    // delimiter j because its text contains )" and would end a plain raw string early.
    const Case cases[] = {
        {"<html><body>502 Bad Gateway</body></html>", "not JSON"},
        {R"([{"uuid": "a", "description": "x", "alive": tr)", "not JSON"},  // cut short
        {"[]", "an empty list"},
        {R"({"detail": "Not found."})", "JSON of another shape (not an array)"},
        {R"j([{"OBJECT_NAME": "ISS (ZARYA)", "NORAD_CAT_ID": 25544}])j", "JSON of another shape (entry 1 has no \"uuid\")"},
        {R"([{"uuid": "a", "description": "x", "alive": "yes", "norad_cat_id": 1}])",
         "JSON of another shape (entry 1 has an alive that is not true or false)"},
        {R"([{"uuid": "a", "description": "x", "alive": true, "norad_cat_id": 1}, 7])",
         "JSON of another shape (entry 2 is not an object)"},
        {R"([{"uuid": "a", "description": "x", "alive": true, "norad_cat_id": 1, "downlink_low": "145.9"}])",
         "JSON of another shape (entry 1 has a frequency that is not a number of Hz)"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.content);
        const TransmitterList list = read_transmitter_list(k.content);
        EXPECT_FALSE(list.ok);
        EXPECT_EQ(list.error, k.error);
        EXPECT_TRUE(list.transmitters.empty());
        EXPECT_FALSE(looks_like_transmitter_list(k.content));
    }
}

// Covers the order of preference: alive entries of the satellite, narrowed by the word if there is
// one, and among those a transponder before a plain transmitter.
TEST(TransmitterList, PickTheOneToTune) {
    const std::vector<Transmitter> list = read_transmitter_list(kTwoTransmitters).transmitters;
    std::string why;
    struct Case {
        int64_t norad;
        const char* word;
        const char* uuid;  // nullptr: none
        const char* why;
    };
    // With no word, b2 wins over a1 although a1 comes first. The word "fm" matches "Mode V/U FM"
    // alone, so a1 is picked. "beacon" matches c3, which is not alive, so the result is null and
    // the reason names the word.
    const Case cases[] = {
        {43017, "", "b2", ""},         // the first alive transponder, though listed second
        {43017, "fm", "a1", ""},        // a word of the description, case aside
        {43017, "beacon", nullptr, "no alive transmitter of 43017 has \"beacon\" in its description"},  // not alive
        {25544, "", nullptr, "no alive transmitter of 25544 in the transmitter list"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.norad) + " " + k.word);
        // Cleared so that a reason left by one case cannot pass for the next one's.
        why.clear();
        const Transmitter* t = pick_transmitter(list, k.norad, k.word, why);
        if (k.uuid) {
            ASSERT_NE(t, nullptr) << why;
            EXPECT_EQ(t->uuid, k.uuid);
        } else {
            EXPECT_EQ(t, nullptr);
            EXPECT_EQ(why, k.why);
        }
    }
    // Without a transponder: the first alive transmitter with a downlink.
    std::vector<Transmitter> plain = list;
    // Removes b2, which leaves a1 and the beacon c3 that is not alive.
    plain.erase(plain.begin() + 1);
    const Transmitter* t = pick_transmitter(plain, 43017, "", why);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->uuid, "a1");
}

// The mode stands in parentheses after the description, and "inverting" joins it when invert is
// true, as for b2 but not for a1.
TEST(TransmitterList, Label) {
    const std::vector<Transmitter> list = read_transmitter_list(kTwoTransmitters).transmitters;
    EXPECT_EQ(transmitter_label(list[1]), "Linear transponder (SSB, inverting)");
    EXPECT_EQ(transmitter_label(list[0]), "Mode V/U FM (FM)");
}

// Entry a1 is in both lists and must come out once, with the new description; z9 is in the old
// list alone and must survive.
TEST(TransmitterList, MergedKeepsOldEntriesTheNewListLacks) {
    const std::string old = R"([{"uuid": "a1", "description": "old", "alive": false, "norad_cat_id": 1},
                                {"uuid": "z9", "description": "kept", "alive": true, "norad_cat_id": 2}])";
    const std::string fresh = R"([{"uuid": "a1", "description": "new", "alive": true, "norad_cat_id": 1, "extra": 5}])";
    // Reading the merged text back also proves that it is still a valid list. These entries carry
    // no frequencies, type or mode, so the reader has to accept entries without them.
    const TransmitterList merged = read_transmitter_list(merged_transmitter_text(old, fresh));
    ASSERT_TRUE(merged.ok) << merged.error;
    ASSERT_EQ(merged.transmitters.size(), 2u);
    EXPECT_EQ(merged.transmitters[0].description, "new");
    EXPECT_EQ(merged.transmitters[1].description, "kept");
    EXPECT_NE(merged_transmitter_text(old, fresh).find("\"extra\""), std::string::npos);  // other fields stay
}

}  // namespace
}  // namespace zorp
