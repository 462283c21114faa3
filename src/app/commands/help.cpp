#include <algorithm>
#include <sstream>

#include "app/commands/command.h"

namespace zorp {

namespace {

constexpr size_t kLineWidth = 80;
constexpr size_t kNameColumn = 27;

// Breaks a text into lines of at most `width` characters at blanks (a word
// longer than that stands alone); the lines are joined with '\n', which
// CLI11 indents to the text column.
std::string wrap(const std::string& text, size_t width) {
    std::istringstream words(text);
    std::string out, line, word;
    while (words >> word) {
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            out += line + '\n';
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    return out + line;
}

// CLI11's layout with the option texts wrapped to fit 80 columns.
class Formatter : public CLI::Formatter {
public:
    Formatter() {
        column_width(kNameColumn);
        label("SUBCOMMAND", "MODE");
    }
    std::string make_option_desc(const CLI::Option* opt) const override {
        return wrap(CLI::Formatter::make_option_desc(opt), kLineWidth - kNameColumn);
    }
    std::string make_description(const CLI::App* app) const override {
        const std::string d = app->get_description();
        return d.empty() ? "" : wrap(d, kLineWidth) + "\n\n";
    }
    // One blank line between the groups, none doubled.
    std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override {
        std::string out = CLI::Formatter::make_help(app, std::move(name), mode);
        for (size_t at; (at = out.find("\n\n\n")) != std::string::npos;) out.erase(at, 1);
        return out;
    }
    std::string make_subcommand(const CLI::App* sub) const override {
        std::string out = "  " + sub->get_display_name(true);
        out.resize(std::max(out.size() + 1, kNameColumn), ' ');
        std::string text = wrap(sub->get_description(), kLineWidth - kNameColumn);
        for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += kNameColumn + 1)
            text.insert(at + 1, kNameColumn, ' ');
        return out + text + "\n";
    }
    std::string make_footer(const CLI::App* app) const override {
        const std::string f = app->get_footer();
        return f.empty() ? "" : "\n" + wrap(f, kLineWidth) + "\n";
    }
};

}  // namespace

std::shared_ptr<CLI::Formatter> help_formatter() { return std::make_shared<Formatter>(); }

void configure_root(CLI::App& root) {
    root.name("zorp90");
    root.description("ZORP90 - satellite tracking and pass prediction for amateur-radio ground stations.");
    root.formatter(help_formatter());
    root.set_help_flag("-h,--help", "show this text");
    // An option given twice keeps its last value; repeatable options say so.
    root.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // One command a run, and the mode word first.
    root.require_subcommand(0, 1);
}

}  // namespace zorp
