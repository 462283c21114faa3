// The text writer: print lists (texts and numbers with zone, no-gap or
// end-of-line separators), the tab, free-format numbers and picture formats.
// The same rules hold on the screen, the printer and data files.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace zorp {

enum class Sep { None, Zone, Eol };

// A screen the writer can write to: it keeps its own cursor, wraps at its
// last column and scrolls.
class TextSink {
public:
    virtual ~TextSink() = default;
    // The cursor's column as the writer sees it (one past the last column
    // after a character was written there).
    virtual int sink_column() const = 0;
    virtual void sink_put(char c) = 0;     // an ordinary character at the cursor
    virtual void sink_new_line() = 0;      // to column 1 of the next line
    virtual void sink_form_feed() = 0;     // clear and home
    virtual void sink_bell() = 0;
    virtual void sink_flush() = 0;         // the screen may have changed
};

// Where a print list goes. On a screen the column is the screen cursor's;
// on a stream (printer, file, test buffer) the writer keeps its own column and
// appends bytes to `buffer`, lines ended by CR LF.
struct Output {
    enum class Kind { Screen, Stream };
    Kind kind = Kind::Stream;
    TextSink* sink = nullptr;
    std::string buffer;
    int column = 1;
    int width = 80;
    // Called by flush_output for a stream: hands over buffer (and clears it).
    void (*drain)(void* ctx, std::string& bytes) = nullptr;
    void* drain_ctx = nullptr;
};

Output screen_output(TextSink& sink);
Output stream_output(int width = 80);

int output_column(const Output& o);
// Writes raw characters (form feed and bell take no column; a form feed
// returns to column 1). A character past the line width begins a new line.
void emit(Output& o, std::string_view s);
void end_line(Output& o);
void apply_sep(Output& o, Sep sep);
void flush_output(Output& o);

void print_text(Output& o, std::string_view text, Sep sep = Sep::None);
void print_int(Output& o, long value, Sep sep = Sep::None);  // 16- and 32-bit integers
void print_single(Output& o, float value, Sep sep = Sep::None);
void print_double(Output& o, double value, Sep sep = Sep::None);
void tab_to(Output& o, int column);
void print_formatted(Output& o, std::string_view picture, std::initializer_list<double> values);

// ---- Pure formatting --------------------------------------------------------
// Free format, with the sign position in front and one blank after.
std::string free_format_int(long value);
std::string free_format_single(float value);
std::string free_format_double(double value);
// A picture with its numeric fields filled from the values in order.
std::string format_picture(std::string_view picture, const double* values, size_t count);
inline std::string format_picture(std::string_view picture, std::initializer_list<double> v) {
    return format_picture(picture, v.begin(), v.size());
}

}  // namespace zorp
