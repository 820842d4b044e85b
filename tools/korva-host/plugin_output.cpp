#include "tools/korva-host/plugin_output.h"

#include "tools/korva-host/json_text.h"
#include "tools/korva-host/readable_text.h"

namespace korvahost {

namespace {

PluginOutput* innermost = nullptr;

}  // namespace

void PluginOutput::LineFilter::passOn()
{
    std::string text;
    switch (lines) {
        case PluginLines::Dropped:
            break;
        case PluginLines::Readable:
            text = "plug-in: " + readableText(pending) + "\n";
            break;
        case PluginLines::Json:
            text = "{\"plugin_log\":" + jsonString(pending) + "}\n";
            break;
    }
    if (!text.empty()) {
        target->sputn(text.data(), static_cast<std::streamsize>(text.size()));
        target->pubsync();
    }
    pending.clear();
}

int PluginOutput::LineFilter::overflow(int c)
{
    if (c == traits_type::eof()) {
        return traits_type::not_eof(c);
    }
    if (c == '\n') {
        passOn();
    } else {
        pending.push_back(static_cast<char>(c));
    }
    return c;
}

std::streamsize PluginOutput::LineFilter::xsputn(const char* text, std::streamsize count)
{
    for (std::streamsize i = 0; i < count; ++i) {
        // Without the cast a 0xFF byte in a signed char would become -1, the value of eof, and be
        // lost.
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
    if (!filter_.pending.empty()) filter_.passOn();
    std::cout.rdbuf(restored_);
    innermost = outer_;
}

std::ostream& hostOutput()
{
    return innermost ? innermost->output() : std::cout;
}

}  // namespace korvahost
