#pragma once
// Fitting run --watch's screen to the terminal: a screen taller than the terminal scrolls, and
// the redraw in place (cursor home, clear, draw) then draws over a screen that has moved. The
// screen is made of blocks: lines that always stay (headers, section titles) and lists that may
// be cut (the oldest events first, then readings, raised alarm levels last), a cut list ending in
// one line that says how many of its entries are not shown. A site's screen has a section per
// device; when even its lists cut to that one line do not fit, its last sections go, one line
// saying how many devices are not shown. Every line is cut to the terminal's width at a
// character's boundary, counting an East Asian wide character (中文) as two columns, and a cut
// line ends in "…", never right after a number: the cut is made before it.

#include <cstddef>
#include <string>
#include <vector>

namespace korvahost {

// Terminal columns the UTF-8 text takes: 2 for a wide character, 0 for a combining mark.
std::size_t displayWidth(const std::string& text);
// The text padded with spaces to `columns` columns (left as it is when it is wider).
std::string padToWidth(const std::string& text, std::size_t columns);
// The longest start of the text that takes at most `columns` columns, never cut inside a
// character.
std::string cutToWidth(const std::string& text, std::size_t columns);
// The text as it fits `columns` columns: whole, or cut and marked with "…" where it is cut. A
// cut that would leave a word of digits, letters and . : + - _ holding a digit (a number, a
// time, an id) just before the mark is made before that word: the word may be cut short, and a
// reader could not tell, so no number is ever shown shortened.
std::string cutMarked(const std::string& text, std::size_t columns);

struct TerminalSize {
    std::size_t rows = 0;  // 0: not known, nothing is cut
    std::size_t columns = 0;
};

// The size of the terminal on a descriptor (TIOCGWINSZ), read at the start and again after each
// SIGWINCH. While one exists it handles SIGWINCH (with SA_RESTART), and puts back the handler
// that was there when it ends.
class TerminalSizeWatch {
public:
    explicit TerminalSizeWatch(int fd);
    ~TerminalSizeWatch();
    TerminalSizeWatch(const TerminalSizeWatch&) = delete;
    TerminalSizeWatch& operator=(const TerminalSizeWatch&) = delete;

    // The size as of the last SIGWINCH.
    TerminalSize size();

private:
    int fd_;
    unsigned seen_ = 0;
    TerminalSize size_;
    bool installed_ = false;
};

struct ScreenBlock {
    // What the list holds: events are cut first, then readings, raised alarm levels last.
    enum Kind { Fixed, Events, Readings, Alarms };
    Kind kind = Fixed;
    std::vector<std::string> lines;
    // What the entries are called in the line of those not shown ("readings"), a plural made
    // with "s"; `wholeNoun`, when given, for a list cut whole ("events", where "earlier events").
    std::string noun;
    // Events keep the newest, the last lines; the other lists keep their first lines.
    bool keepsLast = false;
    // A list's heading, above its entries while one of them is shown: a list cut whole is its
    // line of those not shown alone, which names what they are.
    std::string title;
    std::string wholeNoun;
    // 0: the screen's own; the blocks of a site's device share its number, from 1.
    int section = 0;
};

// The blocks' lines, one after another, each ending in a line end.
std::string screenText(const std::vector<ScreenBlock>& blocks);
// The blocks' lines cut to fit `size`: at most size.rows lines (the last one without a line
// end, so that the terminal does not scroll), each at most size.columns wide.
std::string fittedScreen(const std::vector<ScreenBlock>& blocks, TerminalSize size);

}  // namespace korvahost
