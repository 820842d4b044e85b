#include "tools/korva-host/commands/run/screen_fit.h"

#include <signal.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <atomic>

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

// The line that stands for the entries of a list that are not shown.
std::string notShownLine(std::size_t count, const std::string& noun)
{
    return "  (" + std::to_string(count) + " " + noun + " not shown: the terminal is too small)";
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
    std::string text;
    for (const auto& block : blocks) {
        for (const auto& line : block.lines) text += line + "\n";
    }
    return text;
}

std::string fittedScreen(const std::vector<ScreenBlock>& blocks, TerminalSize size)
{
    // How many of each block's lines are shown; a cut list takes one more line for the line of
    // those not shown.
    std::vector<std::size_t> shown(blocks.size());
    std::transform(blocks.begin(), blocks.end(), shown.begin(),
                   [](const ScreenBlock& block) { return block.lines.size(); });
    const auto height = [&] {
        std::size_t rows = 0;
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            rows += shown[i] + (shown[i] < blocks[i].lines.size() ? 1 : 0);
        }
        return rows;
    };
    if (size.rows > 0) {
        for (const auto kind : {ScreenBlock::Readings, ScreenBlock::Events, ScreenBlock::Alarms}) {
            // One line at a time from the list of this kind that shows the most (a site's
            // devices lose their readings evenly), until the screen fits.
            while (height() > size.rows) {
                std::size_t longest = blocks.size();
                for (std::size_t i = 0; i < blocks.size(); ++i) {
                    if (blocks[i].kind != kind || shown[i] == 0) continue;
                    if (longest == blocks.size() || shown[i] > shown[longest]) longest = i;
                }
                if (longest == blocks.size()) break;
                // The first cut of a list also makes room for its line of those not shown.
                const bool whole = shown[longest] == blocks[longest].lines.size();
                shown[longest] -= std::min(shown[longest], std::size_t{whole ? 2U : 1U});
            }
        }
    }
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const auto& block = blocks[i];
        const std::size_t hidden = block.lines.size() - shown[i];
        if (hidden > 0 && block.keepsLast) lines.push_back(notShownLine(hidden, block.noun));
        const std::size_t first = block.keepsLast ? hidden : 0;
        lines.insert(lines.end(), block.lines.begin() + static_cast<std::ptrdiff_t>(first),
                     block.lines.begin() + static_cast<std::ptrdiff_t>(first + shown[i]));
        if (hidden > 0 && !block.keepsLast) lines.push_back(notShownLine(hidden, block.noun));
    }
    // A terminal smaller than the lines that always stay: the first rows of them.
    if (size.rows > 0 && lines.size() > size.rows) lines.resize(size.rows);
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        text += size.columns > 0 ? cutToWidth(lines[i], size.columns) : lines[i];
        // No line end after the last row: it would scroll the screen up by one.
        if (size.rows == 0 || i + 1 < lines.size()) text += "\n";
    }
    return text;
}

}  // namespace korvahost
