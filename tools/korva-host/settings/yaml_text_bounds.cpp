/*
 * Checks YAML text against given limits before a node tree is built from it, and throws at the
 * first thing it refuses. checkYamlText scans the bytes for NULs and overlong lines, then runs
 * yaml-cpp's parser with TextBounds as its event handler. TextBounds keeps a stack of open
 * collections and a table of anchored sizes; a closed collection's size flows into its parent, and
 * the root's into the document's total. Its counts are not reset, so one TextBounds serves one
 * text.
 */
#include "tools/korva-host/settings/yaml_text_bounds.h"

#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <vector>

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/yaml.h>

namespace korvahost {

namespace {

std::string placeOf(const std::string& path, std::size_t line, std::size_t column)
{
    return path + ":" + std::to_string(line) + ":" + std::to_string(column);
}

std::string markPlace(const std::string& path, const YAML::Mark& mark)
{
    // Marks count from 0. One that holds no position leaves the path alone as the place.
    if (mark.is_null() || mark.line < 0 || mark.column < 0) return path;
    return placeOf(path, static_cast<std::size_t>(mark.line) + 1,
                   static_cast<std::size_t>(mark.column) + 1);
}

}  // namespace

std::string textPlace(const std::string& path, const std::string& text, std::size_t offset)
{
    std::size_t line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    return placeOf(path, line, offset - lineStart + 1);
}

namespace {

// Walks the parser's events: depth, keys of each mapping, and the size of every node with its
// aliases expanded (an anchor's size is known when its node ends; an alias adds that size).
class TextBounds : public YAML::EventHandler {
public:
    TextBounds(std::string path, const YamlTextLimits& limits)
        : path_(std::move(path)), limits_(limits)
    {
    }

    void OnDocumentStart(const YAML::Mark& mark) override
    {
        if (++documents_ > 1) {
            fail(mark, std::string("a second YAML document: ") + limits_.file + " is one document");
        }
    }
    void OnDocumentEnd() override {}
    void OnNull(const YAML::Mark& mark, YAML::anchor_t anchor) override
    {
        leaf(mark, anchor, std::nullopt);
    }
    void OnAlias(const YAML::Mark& mark, YAML::anchor_t anchor) override
    {
        // A collection still open has no entry in sizes_ yet, so an alias to it must be looked for
        // on the stack. Anchor 0 means no anchor and must not match.
        for (const Frame& frame : frames_) {
            if (frame.anchor == anchor && anchor != 0) {
                // yaml-cpp would build a node that holds itself: every walk of it is endless.
                fail(mark, "an alias inside the node it names: the node would hold itself");
            }
        }
        const auto known = sizes_.find(anchor);
        // After "&x [1, 2]", whose size is 3 (the list and two scalars), each "*x" adds 3. No key
        // text is passed on, so an alias standing as a key is not compared with the other keys.
        add(mark, known == sizes_.end() ? 1 : known->second, std::nullopt);
    }
    void OnScalar(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                  const std::string& value) override
    {
        leaf(mark, anchor, value);
    }
    void OnSequenceStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                         YAML::EmitterStyle::value) override
    {
        open(mark, anchor, false);
    }
    void OnSequenceEnd() override { close(); }
    void OnMapStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                    YAML::EmitterStyle::value) override
    {
        open(mark, anchor, true);
    }
    void OnMapEnd() override { close(); }

private:
    // One open collection. size starts at 1 for the collection itself and takes in its children.
    // The events do not say whether a node is a key or a value, so atKey flips with each child of
    // a mapping.
    struct Frame {
        YAML::Mark mark;
        YAML::anchor_t anchor = 0;
        bool map = false;
        bool atKey = true;
        std::uint64_t size = 1;
        std::set<std::string> keys;
    };

    [[noreturn]] void fail(const YAML::Mark& mark, const std::string& what) const
    {
        throw YamlTextError(markPlace(path_, mark) + ": " + what);
    }

    void leaf(const YAML::Mark& mark, YAML::anchor_t anchor, const std::optional<std::string>& key)
    {
        if (anchor != 0) sizes_[anchor] = 1;
        add(mark, 1, key);
    }

    void open(const YAML::Mark& mark, YAML::anchor_t anchor, bool map)
    {
        // Tested before the push: with maxDepth at 32 the 32nd nested collection still opens and
        // the 33rd is refused.
        if (frames_.size() >= static_cast<std::size_t>(limits_.maxDepth)) {
            fail(mark, "nested deeper than " + std::to_string(limits_.maxDepth) +
                           " levels: " + limits_.file + " is a few levels deep");
        }
        // The collection stands at its parent's key or value place.
        if (!frames_.empty() && frames_.back().map) frames_.back().atKey = !frames_.back().atKey;
        Frame frame;
        frame.mark = mark;
        frame.anchor = anchor;
        frame.map = map;
        frames_.push_back(std::move(frame));
    }

    void close()
    {
        // Popped before grow(), which adds to the innermost open frame: the size has to go to the
        // parent. The parent's atKey was flipped in open() and is left alone here.
        Frame frame = std::move(frames_.back());
        frames_.pop_back();
        if (frame.anchor != 0) sizes_[frame.anchor] = frame.size;
        grow(frame.mark, frame.size);
    }

    // A node in the collection under way: a key of a mapping is checked against its others.
    void add(const YAML::Mark& mark, std::uint64_t size, const std::optional<std::string>& key)
    {
        if (!frames_.empty() && frames_.back().map) {
            Frame& frame = frames_.back();
            if (frame.atKey && key && !frame.keys.insert(*key).second) {
                fail(mark, "the key \"" + key->substr(0, 40) +
                               "\" is given twice in one mapping: only one would be read");
            }
            frame.atKey = !frame.atKey;
        }
        grow(mark, size);
    }

    void grow(const YAML::Mark& mark, std::uint64_t size)
    {
        // The limit itself still passes. Take lists of ten, each holding ten aliases to the one
        // before: sizes run 11, 111, 1111, 11111. With a limit of 100000 the fifth list stands at
        // exactly 100000 after nine aliases, and the tenth is refused.
        std::uint64_t& total = frames_.empty() ? document_ : frames_.back().size;
        // An unsigned sum that wraps comes out smaller than before; it is held at the maximum so
        // that a huge count cannot pass for a small one.
        total = total + size < total ? UINT64_MAX : total + size;
        if (total > limits_.maxNodes) {
            fail(mark, "the file grows past " + std::to_string(limits_.maxNodes) +
                           " nodes with its aliases expanded (an alias counts as the nodes it "
                           "repeats)");
        }
    }

    std::string path_;
    YamlTextLimits limits_;
    int documents_ = 0;
    std::vector<Frame> frames_;
    std::uint64_t document_ = 0;
    std::map<YAML::anchor_t, std::uint64_t> sizes_;
};

}  // namespace

void checkYamlText(const std::string& text, const std::string& path, const YamlTextLimits& limits)
{
    std::size_t lineStart = 0;
    // Goes one step past the last byte so that a final line without a newline is measured too.
    // With a limit of 8192, a line of 8192 bytes passes, and a longer one is reported at column
    // 8193.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] == '\0') {
            throw YamlTextError(textPlace(path, text, i) + ": a NUL byte: " + limits.file +
                                " is text (what follows would be lost)");
        }
        if (i == text.size() || text[i] == '\n') {
            if (i - lineStart > limits.maxLineBytes) {
                throw YamlTextError(textPlace(path, text, lineStart + limits.maxLineBytes) +
                                    ": a line longer than " +
                                    std::to_string(limits.maxLineBytes / 1024) + " KiB");
            }
            lineStart = i + 1;
        }
    }
    std::istringstream in(text);
    TextBounds bounds(path, limits);
    try {
        YAML::Parser parser(in);
        // Asks for documents until there are none, which is how a second one reaches
        // OnDocumentStart. A YamlTextError thrown by the handler is no YAML::Exception, so it
        // passes the handler below with its own place; that one turns the parser's errors into the
        // same form.
        while (parser.HandleNextDocument(bounds)) {
        }
    } catch (const YAML::Exception& e) {
        throw YamlTextError(markPlace(path, e.mark) + ": " + e.msg);
    }
}

}  // namespace korvahost
