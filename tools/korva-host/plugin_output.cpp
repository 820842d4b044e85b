#include "tools/korva-host/plugin_output.h"

namespace korvahost {

int PluginOutput::LineFilter::overflow(int c)
{
    if (c == traits_type::eof()) {
        return traits_type::not_eof(c);
    }
    if (c != '\n') {
        pending.push_back(static_cast<char>(c));
        return c;
    }
    if (shown) {
        const std::string text = "plug-in: " + pending + "\n";
        target->sputn(text.data(), static_cast<std::streamsize>(text.size()));
        target->pubsync();
    }
    pending.clear();
    return c;
}

int PluginOutput::LineFilter::sync()
{
    return 0;
}

PluginOutput::PluginOutput() : original_(std::cout.rdbuf()), output_(original_)
{
    filter_.target = original_;
    std::cout.rdbuf(&filter_);
}

PluginOutput::~PluginOutput()
{
    std::cout.rdbuf(original_);
}

}  // namespace korvahost
