#include "config/signal_map_yaml_bounds.h"

#include <algorithm>
#include <cstddef>
#include <istream>
#include <streambuf>

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/mark.h>
#include <yaml-cpp/parser.h>

#include "config/signal_map_limits.h"

namespace {

[[noreturn]] void RefuseNesting(const YAML::Mark& mark, const std::string& path)
{
    throw YAML::ParserException(mark, path + ": nested deeper than " +
                                          std::to_string(kMaxSignalMapNesting) +
                                          " levels, the most a signal-map file may nest");
}

class YamlBounds : public YAML::EventHandler {
public:
    explicit YamlBounds(const std::string& path) : path_(path) {}

    // How far the text has been read: the place of the last node handed over.
    std::size_t lastNodeAt() const { return lastNodeAt_; }

    void OnDocumentStart(const YAML::Mark& mark) override { reached(mark); }
    void OnDocumentEnd() override {}
    void OnNull(const YAML::Mark& mark, YAML::anchor_t) override { count(mark); }
    void OnAlias(const YAML::Mark& mark, YAML::anchor_t) override { count(mark); }
    void OnScalar(const YAML::Mark& mark, const std::string&, YAML::anchor_t,
                  const std::string&) override
    {
        count(mark);
    }
    void OnSequenceStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t,
                         YAML::EmitterStyle::value) override
    {
        enter(mark);
    }
    void OnSequenceEnd() override { --depth_; }
    void OnMapStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t,
                    YAML::EmitterStyle::value) override
    {
        enter(mark);
    }
    void OnMapEnd() override { --depth_; }

private:
    void reached(const YAML::Mark& mark)
    {
        if (mark.pos > 0 && static_cast<std::size_t>(mark.pos) > lastNodeAt_) {
            lastNodeAt_ = static_cast<std::size_t>(mark.pos);
        }
    }
    void count(const YAML::Mark& mark)
    {
        reached(mark);
        if (++nodes_ > kMaxSignalMapYamlNodes) {
            throw YAML::ParserException(mark, path_ + ": more than " +
                                                  std::to_string(kMaxSignalMapYamlNodes) +
                                                  " nodes, the most a signal-map file may hold");
        }
    }
    void enter(const YAML::Mark& mark)
    {
        count(mark);
        if (++depth_ > kMaxSignalMapNesting) {
            RefuseNesting(mark, path_);
        }
    }

    const std::string& path_;
    std::size_t nodes_ = 0;
    int depth_ = 0;
    std::size_t lastNodeAt_ = 0;
};

// The text for yaml-cpp's parser, a KiB at a time, ending early once the parser has read more
// than kMaxSignalMapYamlLookahead bytes past its last node: its scanner holds every token it
// reads ahead (those of an open flow collection not yet separated by a comma, such as
// "[a: a: a: ..."), some hundred bytes each.
class BoundedLookahead : public std::streambuf {
public:
    BoundedLookahead(const std::string& text, const YamlBounds& bounds)
        : text_(text), bounds_(bounds)
    {
    }
    bool cut() const { return cut_; }

protected:
    int_type underflow() override
    {
        if (given_ >= text_.size()) {
            return traits_type::eof();
        }
        if (given_ > bounds_.lastNodeAt() + kMaxSignalMapYamlLookahead) {
            cut_ = true;
            return traits_type::eof();
        }
        const std::size_t chunk = std::min<std::size_t>(1024, text_.size() - given_);
        char* begin = const_cast<char*>(text_.data()) + given_;
        setg(begin, begin, begin + chunk);
        given_ += chunk;
        return traits_type::to_int_type(*begin);
    }

private:
    const std::string& text_;
    const YamlBounds& bounds_;
    std::size_t given_ = 0;
    bool cut_ = false;
};

// yaml-cpp's scanner reads ahead over every token of flow collections that are still open and
// not yet separated by a comma, so a run of "[" would be held whole before its parser sees the
// first level. The brackets are counted on the text first, all of them outside comments: that
// counts no fewer levels than the parser builds (a bracket inside a quoted or plain text counts
// as well, and one that is never closed stays counted), and it holds nothing.
void RefuseDeepFlowText(const std::string& text, const std::string& path)
{
    int depth = 0;
    YAML::Mark mark;
    bool comment = false;
    bool afterSpace = true;  // at the start of the text, a line or after a space or tab
    for (std::size_t i = 0; i < text.size(); ++i, ++mark.column) {
        const char c = text[i];
        mark.pos = static_cast<int>(i);
        if (c == '\n') {
            comment = false;
        } else if (comment) {
        } else if (c == '#' && afterSpace) {
            comment = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxSignalMapNesting) {
                RefuseNesting(mark, path);
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
        afterSpace = c == ' ' || c == '\t' || c == '\n' || c == '\r';
        if (c == '\n') {
            ++mark.line;
            mark.column = -1;
        }
    }
}

}  // namespace

void RefuseSignalMapYamlOverBounds(const std::string& text, const std::string& path)
{
    RefuseDeepFlowText(text, path);
    YamlBounds bounds(path);
    BoundedLookahead buffer(text, bounds);
    std::istream stream(&buffer);
    try {
        YAML::Parser parser(stream);
        parser.HandleNextDocument(bounds);
    } catch (const YAML::Exception& error) {
        if (!buffer.cut()) {
            throw;
        }
    }
    if (buffer.cut()) {
        YAML::Mark mark;
        mark.pos = static_cast<int>(bounds.lastNodeAt());
        mark.line = static_cast<int>(std::count(text.begin(), text.begin() + mark.pos, '\n'));
        const std::size_t lineStart = text.rfind('\n', mark.pos == 0 ? 0 : mark.pos - 1);
        mark.column = static_cast<int>(
            lineStart == std::string::npos || mark.pos == 0 ? mark.pos : mark.pos - lineStart - 1);
        throw YAML::ParserException(
            mark,
            path + ": more than " + std::to_string(kMaxSignalMapYamlLookahead) +
                " bytes after this node before the next one, the most a signal-map file may make "
                "the reader hold (a text that long, or flow collections left open without "
                "commas)");
    }
}
