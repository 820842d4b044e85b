#include "tools/korva-host/plugin_output.h"

#include "tools/korva-host/whole_lines.h"

namespace korvahost {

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
    if (shown) {
        const std::string text = "plug-in: " + line + "\n";
        std::lock_guard<std::mutex> lock(outputLinesMutex());
        target->sputn(text.data(), static_cast<std::streamsize>(text.size()));
        target->pubsync();
    }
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
