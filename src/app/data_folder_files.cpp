/*
 * Gives the screens their data files by joining the folder's paths with the readers and writers of
 * formats/data_files.h. The element file is parsed once and kept, or its failure is kept, while
 * the station and map files are read anew at each call. Start-up lines and the pause go to the
 * stream and the function given at construction, and are dropped when there is none.
 */
#include "app/data_folder_files.h"

#include "core/text.h"

namespace zorp {

const ClassicElementFile& DataFolderFiles::elements() {
    // Neither a result nor an error is held only before the first call. A failed read is therefore
    // not tried again: later calls throw the same exception.
    if (!elements_ && !elements_error_) {
        ++element_reads_;
        try {
            elements_ = read_elements_text(read_data_file(paths_, kElementFile), std::string(kElementFile));
        } catch (...) {
            elements_error_ = std::current_exception();
        }
    }
    if (elements_error_) std::rethrow_exception(elements_error_);
    // The reference points into this object and stays valid as long as it lives, since elements_
    // is not assigned again.
    return *elements_;
}

std::string DataFolderFiles::station_text() { return read_data_file(paths_, kStationFile); }

std::string DataFolderFiles::map_image() { return read_data_file(paths_, kMapFile); }

FileReadError DataFolderFiles::try_map_image(std::string& out) {
    // Reports a failure through its return value, where map_image has only the text to return.
    return read_whole_file(data_path(paths_, kMapFile), out);
}

std::string DataFolderFiles::save_station(std::string_view text) {
    return save_file_atomically(data_path(paths_, kStationFile), text);
}

void DataFolderFiles::echo_startup(std::string_view line) {
    // Shown as the screen file shows them: no control or escape bytes.
    if (echo_) std::fprintf(echo_, "%s\n", printable(line, std::string_view::npos, HighBytes::Replace).c_str());
}

void DataFolderFiles::hold_screen() {
    if (hold_) hold_();
}

}  // namespace zorp
