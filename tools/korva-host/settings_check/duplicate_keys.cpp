#include "tools/korva-host/settings_check/duplicate_keys.h"

#include <memory>
#include <regex>

#include <json/reader.h>

namespace korvahost::check {

namespace {

// jsoncpp's message for a repeated key: "* Line 3, Column 5\n  Duplicate key: 'a'\n".
const std::regex kDuplicateMessage(R"(\* Line (\d+), Column (\d+)\n  Duplicate key: '(.*)'\n)");

// The offset of a line and column as jsoncpp counts them (bytes, from 1).
std::string::size_type offsetOf(const std::string& text, int line, int column)
{
    std::string::size_type start = 0;
    for (int i = 1; i < line && start != std::string::npos; ++i) {
        start = text.find('\n', start);
        start = start == std::string::npos ? start : start + 1;
    }
    return start == std::string::npos ? start : start + column - 1;
}

// The end of the quoted string that starts at text[start].
std::string::size_type endOfString(const std::string& text, std::string::size_type start)
{
    for (auto at = start + 1; at < text.size(); ++at) {
        if (text[at] == '\\') {
            ++at;
        } else if (text[at] == '"') {
            return at + 1;
        }
    }
    return std::string::npos;
}

// How many objects and arrays are open at text[end]: brackets outside strings.
int depthAt(const std::string& text, std::string::size_type end)
{
    int depth = 0;
    bool inString = false;
    for (std::string::size_type at = 0; at < end && at < text.size(); ++at) {
        const char c = text[at];
        if (inString) {
            if (c == '\\') {
                ++at;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return depth;
}

}  // namespace

// jsoncpp reports only the first repeat when asked to refuse them. Each one found is renamed
// to a key no settings file holds and the text parsed again, until none is left; a key token
// holds no line break, so the lines of the later repeats stay as they are in the file.
std::vector<DuplicateKey> duplicateKeys(std::string text)
{
    Json::CharReaderBuilder builder;
    builder["rejectDupKeys"] = true;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::vector<DuplicateKey> found;
    while (found.size() < static_cast<std::size_t>(kMostDuplicateKeys)) {
        Json::Value ignored;
        std::string errors;
        if (reader->parse(text.data(), text.data() + text.size(), &ignored, &errors)) {
            break;
        }
        std::smatch match;
        if (!std::regex_search(errors, match, kDuplicateMessage)) {
            break;
        }
        const int line = std::stoi(match[1]);
        const auto start = offsetOf(text, line, std::stoi(match[2]));
        const auto end = start < text.size() && text[start] == '"' ? endOfString(text, start)
                                                                   : std::string::npos;
        if (end == std::string::npos) {
            break;
        }
        found.push_back({match[3], line, depthAt(text, start)});
        text.replace(start, end - start,
                     "\"\\u0000korva-check repeat " + std::to_string(found.size()) + "\"");
    }
    return found;
}

}  // namespace korvahost::check
