/*
 * Collects characters per thread and hands each finished line to the target in one piece, followed
 * by a flush. Two locks are used one after the other: one guards the collected text, the other the
 * target.
 */
#include "tools/korva-host/io/whole_lines.h"

namespace korvahost {

std::recursive_mutex& outputLinesMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

WholeLines::~WholeLines()
{
    // pendingMutex_ is not taken here, so the writing threads must have finished before
    // destruction.
    std::lock_guard<std::recursive_mutex> lock(outputLinesMutex());
    for (const auto& entry : pending_) {
        target_->sputn(entry.second.data(), static_cast<std::streamsize>(entry.second.size()));
    }
    target_->pubsync();
}

void WholeLines::put(char c)
{
    std::string line;
    {
        std::lock_guard<std::mutex> lock(pendingMutex_);
        std::string& pending = pending_[std::this_thread::get_id()];
        pending.push_back(c);
        if (c != '\n') return;
        // Takes the line out and leaves the thread's entry empty for its next one. The lock ends
        // with this block, so a slow target does not hold up threads still collecting text.
        line.swap(pending);
    }
    std::lock_guard<std::recursive_mutex> lock(outputLinesMutex());
    target_->sputn(line.data(), static_cast<std::streamsize>(line.size()));
    target_->pubsync();
}

int WholeLines::overflow(int c)
{
    if (c != traits_type::eof()) put(static_cast<char>(c));
    return traits_type::not_eof(c);
}

std::streamsize WholeLines::xsputn(const char* text, std::streamsize count)
{
    for (std::streamsize i = 0; i < count; ++i) put(text[i]);
    return count;
}

}  // namespace korvahost
