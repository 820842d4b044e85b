#include "tools/korva-host/hosting/plugin_output.h"

#include "tools/korva-host/io/whole_lines.h"
#include "tools/korva-host/text/json_text.h"
#include "tools/korva-host/text/readable_text.h"

namespace korvahost {

namespace {

PluginOutput* innermost = nullptr;

}  // namespace

void PluginOutput::LineFilter::passOn(const std::string& line)
{
    std::string text;
    switch (lines) {
        case PluginLines::Dropped:
            return;
        case PluginLines::Readable:
            text = "plug-in: " + readableText(line) + "\n";
            break;
        case PluginLines::Json:
            text = "{\"plugin_log\":" + jsonString(line) + "}\n";
            break;
    }
    std::lock_guard<std::recursive_mutex> lock(outputLinesMutex());
    target->sputn(text.data(), static_cast<std::streamsize>(text.size()));
    target->pubsync();
}

int PluginOutput::LineFilter::overflow(int c)
{
    if (c == traits_type::eof()) {
        return traits_type::not_eof(c);
    }
    std::string line;
    {
        std::lock_guard<std::mutex> lock(pendingMutex);
        std::string& own = pending[std::this_thread::get_id()];
        if (c != '\n') {
            own.push_back(static_cast<char>(c));
            return c;
        }
        line.swap(own);
    }
    passOn(line);
    return c;
}

std::streamsize PluginOutput::LineFilter::xsputn(const char* text, std::streamsize count)
{
    for (std::streamsize i = 0; i < count; ++i) {
        overflow(static_cast<unsigned char>(text[i]));
    }
    return count;
}

PluginOutput::PluginOutput(PluginLines lines)
    : outer_(innermost),
      restored_(std::cout.rdbuf()),
      original_(outer_ ? outer_->original_ : restored_),
      output_(original_)
{
    filter_.target = original_;
    filter_.lines = lines;
    std::cout.rdbuf(&filter_);
    innermost = this;
}

PluginOutput::~PluginOutput()
{
    for (const auto& entry : filter_.pending) {
        if (!entry.second.empty()) filter_.passOn(entry.second);
    }
    std::cout.rdbuf(restored_);
    innermost = outer_;
}

std::ostream& hostOutput()
{
    return innermost ? innermost->output() : std::cout;
}

}  // namespace korvahost
