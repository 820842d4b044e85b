#include "tools/korva-host/commands/run/screen_fit.h"

#include <signal.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <atomic>
#include <iterator>

namespace korvahost {

namespace {

// One UTF-8 character at `at`: its length in bytes and its code point. A byte that does not
// start a well-formed character counts as one character of its own (readableText has escaped
// such bytes before text reaches the screen).
std::size_t nextCharacter(const std::string& text, std::size_t at, char32_t& code)
{
    const auto byte = static_cast<unsigned char>(text[at]);
    std::size_t length = 1;
    if (byte >= 0xF0 && byte < 0xF8) {
        length = 4;
        code = byte & 0x07U;
    } else if (byte >= 0xE0) {
        length = byte < 0xF0 ? 3 : 1;
        code = byte & 0x0FU;
    } else if (byte >= 0xC0) {
        length = 2;
        code = byte & 0x1FU;
    }
    if (length == 1 || at + length > text.size()) {
        code = byte;
        return 1;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0U) != 0x80U) {
            code = byte;
            return 1;
        }
        code = (code << 6U) | (next & 0x3FU);
    }
    return length;
}

// Columns a code point takes on a terminal: the East Asian wide and full-width ranges take
// two, combining marks none.
std::size_t columnsOf(char32_t code)
{
    struct Range {
        char32_t first, last;
    };
    static constexpr Range kCombining[] = {{0x0300, 0x036F}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF},
                                           {0x200B, 0x200F}, {0x20D0, 0x20FF}, {0xFE00, 0xFE0F},
                                           {0xFE20, 0xFE2F}};
    static constexpr Range kWide[] = {{0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF},
                                      {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
                                      {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE30, 0xFE4F},
                                      {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F},
                                      {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD}};
    const auto in = [code](const auto& ranges) {
        return std::any_of(std::begin(ranges), std::end(ranges),
                           [code](const Range& r) { return code >= r.first && code <= r.last; });
    };
    if (in(kCombining)) return 0;
    return in(kWide) ? 2 : 1;
}

// Counts SIGWINCHs; a watch rereads the size when the count has moved.
std::atomic<unsigned> resizes{0};
struct sigaction previousWinch;

extern "C" void onResize(int)
{
    resizes.fetch_add(1, std::memory_order_relaxed);
}

// The line that stands for the entries of a list that are not shown: "(1 reading ...)",
// "(5 readings ...)".
std::string notShownLine(std::size_t count, const std::string& noun)
{
    const std::string counted =
        count == 1 && !noun.empty() && noun.back() == 's' ? noun.substr(0, noun.size() - 1) : noun;
    return "  (" + std::to_string(count) + " " + counted + " not shown: the terminal is too small)";
}

// A character of a word a cut is not made inside when it holds a digit: "50.5", "01:57:49",
// "ALMTEMP001", "-2.4e+38".
bool wordCharacter(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
           c == ':' || c == '+' || c == '-' || c == '_';
}

bool isList(const ScreenBlock& block)
{
    return block.kind != ScreenBlock::Fixed;
}

// The rows a block takes with `shown` of its entries.
std::size_t rowsOf(const ScreenBlock& block, std::size_t shown)
{
    const std::size_t all = block.lines.size();
    if (!isList(block) || all == 0) return all;
    if (shown == 0) return 1;
    return (block.title.empty() ? 0 : 1) + shown + (shown < all ? 1 : 0);
}

// How many of each block's entries are shown, and how many of a site's device sections.
struct Fit {
    std::vector<std::size_t> shown;
    int sections = 0;  // those of the site, 0 for one device's screen
    int kept = 0;      // those shown
};

int sectionsOf(const std::vector<ScreenBlock>& blocks)
{
    int sections = 0;
    for (const auto& block : blocks) sections = std::max(sections, block.section);
    return sections;
}

std::size_t heightOf(const std::vector<ScreenBlock>& blocks, const Fit& fit)
{
    std::size_t rows = fit.kept < fit.sections ? 1 : 0;  // the line of the devices not shown
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (blocks[i].section <= fit.kept) rows += rowsOf(blocks[i], fit.shown[i]);
    }
    return rows;
}

// The last sections go, one by one, while the others cut to their least do not fit.
void keepSectionsThatFit(const std::vector<ScreenBlock>& blocks, std::size_t rows, Fit& fit)
{
    Fit least = fit;
    std::fill(least.shown.begin(), least.shown.end(), 0);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (!isList(blocks[i])) least.shown[i] = blocks[i].lines.size();
    }
    while (least.kept > 1 && heightOf(blocks, least) > rows) --least.kept;
    fit.kept = least.kept;
}

// Lists of one kind lose an entry at a time, the one that shows the most first (a site's devices
// lose theirs evenly; of two alike the lower on the screen), until the screen fits or they show
// nothing.
void cutKind(const std::vector<ScreenBlock>& blocks, ScreenBlock::Kind kind, std::size_t rows,
             Fit& fit)
{
    while (heightOf(blocks, fit) > rows) {
        std::size_t longest = blocks.size();
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            if (blocks[i].kind != kind || blocks[i].section > fit.kept || fit.shown[i] == 0) {
                continue;
            }
            if (longest == blocks.size() || fit.shown[i] >= fit.shown[longest]) longest = i;
        }
        if (longest == blocks.size()) return;
        --fit.shown[longest];
    }
}

// A block's lines with `shown` of its entries.
void addLines(const ScreenBlock& block, std::size_t shown, std::vector<std::string>& lines)
{
    const std::size_t hidden = block.lines.size() - shown;
    if (!isList(block) || hidden == 0) {
        if (isList(block) && !block.title.empty() && shown > 0) lines.push_back(block.title);
        lines.insert(lines.end(), block.lines.begin(), block.lines.end());
        return;
    }
    if (shown == 0) {
        lines.push_back(
            notShownLine(hidden, block.wholeNoun.empty() ? block.noun : block.wholeNoun));
        return;
    }
    if (!block.title.empty()) lines.push_back(block.title);
    if (block.keepsLast) lines.push_back(notShownLine(hidden, block.noun));
    const std::size_t first = block.keepsLast ? hidden : 0;
    lines.insert(lines.end(), block.lines.begin() + static_cast<std::ptrdiff_t>(first),
                 block.lines.begin() + static_cast<std::ptrdiff_t>(first + shown));
    if (!block.keepsLast) lines.push_back(notShownLine(hidden, block.noun));
}

}  // namespace

std::size_t displayWidth(const std::string& text)
{
    std::size_t width = 0;
    char32_t code = 0;
    for (std::size_t at = 0; at < text.size(); at += nextCharacter(text, at, code)) {
        nextCharacter(text, at, code);
        width += columnsOf(code);
    }
    return width;
}

std::string padToWidth(const std::string& text, std::size_t columns)
{
    const std::size_t width = displayWidth(text);
    return width >= columns ? text : text + std::string(columns - width, ' ');
}

std::string cutMarked(const std::string& text, std::size_t columns)
{
    if (displayWidth(text) <= columns) return text;
    if (columns == 0) return "";
    std::string cut = cutToWidth(text, columns - 1);
    // A word holding a digit just before the mark could be a number cut short, whole or not:
    // it goes too, so that what stands before the mark is never a number.
    std::size_t start = cut.size();
    while (start > 0 && wordCharacter(cut[start - 1])) --start;
    if (std::any_of(cut.begin() + static_cast<std::ptrdiff_t>(start), cut.end(),
                    [](char c) { return c >= '0' && c <= '9'; })) {
        cut.resize(start);
    }
    return cut + "\u2026";
}

std::string cutToWidth(const std::string& text, std::size_t columns)
{
    std::size_t width = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        char32_t code = 0;
        const std::size_t length = nextCharacter(text, at, code);
        const std::size_t next = width + columnsOf(code);
        if (next > columns) break;
        width = next;
        at += length;
    }
    return text.substr(0, at);
}

TerminalSizeWatch::TerminalSizeWatch(int fd) : fd_(fd)
{
    struct sigaction action {};
    action.sa_handler = onResize;
    sigemptyset(&action.sa_mask);
    // Reads and waits on the line go on after a resize.
    action.sa_flags = SA_RESTART;
    installed_ = sigaction(SIGWINCH, &action, &previousWinch) == 0;
    seen_ = resizes.load() - 1;  // read at the first size()
}

TerminalSizeWatch::~TerminalSizeWatch()
{
    if (installed_) sigaction(SIGWINCH, &previousWinch, nullptr);
}

TerminalSize TerminalSizeWatch::size()
{
    const unsigned now = resizes.load();
    if (now != seen_) {
        seen_ = now;
        struct winsize window {};
        size_ = ioctl(fd_, TIOCGWINSZ, &window) == 0 ? TerminalSize{window.ws_row, window.ws_col}
                                                     : TerminalSize{};
    }
    return size_;
}

std::string screenText(const std::vector<ScreenBlock>& blocks)
{
    std::vector<std::string> lines;
    for (const auto& block : blocks) addLines(block, block.lines.size(), lines);
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
}

std::string fittedScreen(const std::vector<ScreenBlock>& blocks, TerminalSize size)
{
    Fit fit;
    std::transform(blocks.begin(), blocks.end(), std::back_inserter(fit.shown),
                   [](const ScreenBlock& block) { return block.lines.size(); });
    fit.sections = sectionsOf(blocks);
    fit.kept = fit.sections;
    if (size.rows > 0) {
        keepSectionsThatFit(blocks, size.rows, fit);
        for (const auto kind : {ScreenBlock::Events, ScreenBlock::Readings, ScreenBlock::Alarms}) {
            cutKind(blocks, kind, size.rows, fit);
        }
    }
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (blocks[i].section <= fit.kept) addLines(blocks[i], fit.shown[i], lines);
    }
    if (fit.kept < fit.sections) {
        lines.push_back(notShownLine(static_cast<std::size_t>(fit.sections - fit.kept), "devices"));
    }
    // A terminal smaller than the lines that always stay: the first rows of them.
    if (size.rows > 0 && lines.size() > size.rows) lines.resize(size.rows);
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        text += size.columns > 0 ? cutMarked(lines[i], size.columns) : lines[i];
        // No line end after the last row: it would scroll the screen up by one.
        if (size.rows == 0 || i + 1 < lines.size()) text += "\n";
    }
    return text;
}

}  // namespace korvahost
