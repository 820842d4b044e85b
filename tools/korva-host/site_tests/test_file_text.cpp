/*
 * Loads the text of a test file and refuses what a test file may not hold, without building a
 * single YAML node. Reading stops at a size limit; the check then scans the bytes for NULs and
 * overlong lines and runs yaml-cpp's event parser over the same text. The event handler keeps a
 * stack of open collections, and the size of each finished node flows into its parent, up to a
 * total for the document. Refusals are thrown as TestFileError, whose message starts with the path
 * and, where a position is known, the line and column.
 */
#include "tools/korva-host/site_tests/test_file_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <vector>

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/yaml.h>

#include "tools/korva-host/site_tests/test_file.h"

namespace korvahost {

namespace {

std::string placeOf(const std::string& path, std::size_t line, std::size_t column)
{
    return path + ":" + std::to_string(line) + ":" + std::to_string(column);
}

std::string markPlace(const std::string& path, const YAML::Mark& mark)
{
    if (mark.is_null() || mark.line < 0 || mark.column < 0) return path;
    return placeOf(path, static_cast<std::size_t>(mark.line) + 1,
                   static_cast<std::size_t>(mark.column) + 1);
}

// The place of the byte at offset: lines and columns counted from 1.
std::string placeAt(const std::string& path, const std::string& text, std::size_t offset)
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

// Owns one descriptor, so that the throws in readTestFileText close it as a normal return does. A
// failed open leaves a negative number here, which is not closed. Copies are deleted because two
// owners would close the same number twice.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Words for a refusal, asked for only once the mode is known not to be a regular file; the last
// line takes whatever the tests above leave.
const char* kindOf(mode_t mode)
{
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

// Walks the parser's events: depth, keys of each mapping, and the size of every node with its
// aliases expanded (an anchor's size is known when its node ends; an alias adds that size).
class TextBounds : public YAML::EventHandler {
public:
    explicit TextBounds(std::string path) : path_(std::move(path)) {}

    void OnDocumentStart(const YAML::Mark& mark) override
    {
        // The one handler sees the whole stream, so the count carries over from document to
        // document.
        if (++documents_ > 1) {
            fail(mark, "a second YAML document: a test file is one document");
        }
    }
    void OnDocumentEnd() override {}
    void OnNull(const YAML::Mark& mark, YAML::anchor_t anchor) override
    {
        leaf(mark, anchor, std::nullopt);
    }
    void OnAlias(const YAML::Mark& mark, YAML::anchor_t anchor) override
    {
        // The frames are the collections not yet ended, so an anchor found among them belongs to a
        // node around this alias, as in "&a [*a]".
        for (const Frame& frame : frames_) {
            if (frame.anchor == anchor && anchor != 0) {
                // yaml-cpp would build a node that holds itself: every walk of it is endless.
                fail(mark, "an alias inside the node it names: the node would hold itself");
            }
        }
        // The alias weighs as much as the whole node it repeats. It passes no key text, so an
        // alias standing as a key is not compared with the mapping's other keys.
        const auto known = sizes_.find(anchor);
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
    // A collection whose end has not been seen. Its mark is kept because the end events carry
    // none, and close needs a place to report.
    struct Frame {
        YAML::Mark mark;
        YAML::anchor_t anchor = 0;
        bool map = false;
        // Whether the next child is a key; it flips with each child and means something only when
        // map is set.
        bool atKey = true;
        // A collection counts itself, then its children: "[x, y]" comes to 3.
        std::uint64_t size = 1;
        std::set<std::string> keys;
    };

    [[noreturn]] void fail(const YAML::Mark& mark, const std::string& what) const
    {
        throw TestFileError(markPlace(path_, mark) + ": " + what);
    }

    // A null comes without a key text, so null keys are not checked for repeats.
    void leaf(const YAML::Mark& mark, YAML::anchor_t anchor, const std::optional<std::string>& key)
    {
        if (anchor != 0) sizes_[anchor] = 1;
        add(mark, 1, key);
    }

    void open(const YAML::Mark& mark, YAML::anchor_t anchor, bool map)
    {
        // Checked before the push: kMaxTestFileDepth collections may be open at once, and the next
        // one is refused.
        if (frames_.size() >= static_cast<std::size_t>(kMaxTestFileDepth)) {
            fail(mark, "nested deeper than " + std::to_string(kMaxTestFileDepth) +
                           " levels: a test file is a few levels deep");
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
        // The frame is popped first so that grow adds its size to the parent, or to the document's
        // total when none is left. It calls grow and not add, as open has already flipped the
        // parent's atKey. With "&a [x, y]" stored as 3, a later "[*a, *a]" comes to 1 + 3 + 3 = 7.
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
            // The order of the tests matters: a text is put among the keys only when it stands at
            // a key's place, so "a: a" is no repeat. Keys are compared by their text alone, so 1
            // and "1" are the same key.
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
        std::uint64_t& total = frames_.empty() ? document_ : frames_.back().size;
        // An unsigned sum that wraps is smaller than what it started from; it is held at the
        // largest value so that the limit below still catches it.
        total = total + size < total ? UINT64_MAX : total + size;
        if (total > kMaxTestFileNodes) {
            fail(mark, "the file grows past " + std::to_string(kMaxTestFileNodes) +
                           " nodes with its aliases expanded (an alias counts as the nodes it "
                           "repeats)");
        }
    }

    std::string path_;
    int documents_ = 0;
    std::vector<Frame> frames_;
    std::uint64_t document_ = 0;
    // Sizes of finished anchored nodes, for the aliases that follow. Anchor 0 means the node has
    // none and is not stored.
    std::map<YAML::anchor_t, std::uint64_t> sizes_;
};

}  // namespace

std::string readTestFileText(const std::string& path)
{
    // Opened without waiting: a FIFO with no writer would otherwise block the open itself.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) throw TestFileError(path + ": cannot read: " + std::strerror(errno));
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) {
        throw TestFileError(path + ": cannot read: " + std::strerror(errno));
    }
    // The mode comes from the open descriptor and not from the path, so the file checked is the
    // very file that is read.
    if (!S_ISREG(status.st_mode)) {
        throw TestFileError(path + ": " + kindOf(status.st_mode) +
                            ", not a regular file: a test file is read from a file");
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        // A signal came before any byte was read: the read is simply made again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw TestFileError(path + ": cannot read: " + std::strerror(errno));
        if (got == 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
        // Tested after every piece, so a file that is still growing cannot fill memory: the text
        // goes past the limit by at most one buffer. A file of exactly kMaxTestFileBytes passes,
        // and the place named is the first byte beyond it.
        if (text.size() > kMaxTestFileBytes) {
            throw TestFileError(
                placeAt(path, text, kMaxTestFileBytes) + ": the file is larger than " +
                std::to_string(kMaxTestFileBytes / 1024) + " KiB: a test file is written by hand");
        }
    }
    return text;
}

void checkTestFileText(const std::string& text, const std::string& path)
{
    std::size_t lineStart = 0;
    // Goes one step past the last byte, so that a last line without a line end is measured too.
    // The line end itself does not count towards the length.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] == '\0') {
            throw TestFileError(placeAt(path, text, i) +
                                ": a NUL byte: a test file is text (what follows would be lost)");
        }
        if (i == text.size() || text[i] == '\n') {
            if (i - lineStart > kMaxTestLineBytes) {
                throw TestFileError(placeAt(path, text, lineStart + kMaxTestLineBytes) +
                                    ": a line longer than " +
                                    std::to_string(kMaxTestLineBytes / 1024) + " KiB");
            }
            lineStart = i + 1;
        }
    }
    std::istringstream in(text);
    TextBounds bounds(path);
    try {
        YAML::Parser parser(in);
        // The handler does the work. The loop runs to the end of the stream because a second
        // document is refused only when its start is reached.
        while (parser.HandleNextDocument(bounds)) {
        }
    } catch (const YAML::Exception& e) {
        throw TestFileError(markPlace(path, e.mark) + ": " + e.msg);
    }
}

}  // namespace korvahost
