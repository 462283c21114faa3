// What `zorp90 update` takes from a server or a source list: the first byte
// chooses the reader, the rest is the content. A transmitter list read must
// merge with itself into a list that reads the same; element sets read from
// the content must be written as lines that read back without a problem; a
// refresh of the content must keep the content where nothing was renewed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/update.h"
#include "formats/catalogue_file.h"
#include "formats/element_reader.h"
#include "formats/sources.h"
#include "formats/tle_writer.h"
#include "formats/transmitters.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zorp;
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 4) {
        case 0: {
            const SourceList list = read_source_list(text, "ZORP.SRC");
            for (const Source& s : list.sources)
                if (!is_source_url(s.url)) __builtin_trap();
            break;
        }
        case 1: {
            const TransmitterList list = read_transmitter_list(text);
            if (list.ok) {
                const TransmitterList again = read_transmitter_list(merged_transmitter_text(text, text));
                if (!again.ok || again.transmitters.size() != list.transmitters.size()) __builtin_trap();
                for (const Transmitter& t : list.transmitters) {
                    std::string why;
                    (void)pick_transmitter(list.transmitters, t.norad_cat_id, t.description, why);
                    (void)transmitter_label(t);
                }
            }
            (void)html_page_reason(std::string(text));
            break;
        }
        case 2: {
            const ElementFileResult r = read_element_text(text, "fuzz");
            std::vector<std::string> skipped;
            const std::string lines = three_line_text(r.sets, &skipped);
            const ElementFileResult back = read_element_text(lines, "written");
            if (!back.errors.empty() || back.sets.size() + skipped.size() != r.sets.size()) __builtin_trap();
            (void)newest_of_each(r.sets);
            break;
        }
        default: {
            const RefreshResult r = refresh_element_text(text, {});
            if (r.renewed != 0 || r.text != text) __builtin_trap();
            break;
        }
    }
    return 0;
}
