#include "tests/support/fault_relay.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace testsupport {

namespace {

// A frame ends after this much silence: 3.5 characters at 9600 baud and a little more.
constexpr auto kFrameEnd = std::chrono::milliseconds(5);

// The descriptor becomes -1 after closing, so a second call does nothing and cannot close a reused
// number.
void closeIfOpen(int& fd)
{
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

void writeAll(int fd, const std::vector<std::uint8_t>& bytes)
{
    std::size_t done = 0;
    while (fd >= 0 && done < bytes.size()) {
        const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;  // the host's side is unplugged: what it would have got is lost
        }
        done += static_cast<std::size_t>(written);
    }
}

// Appends what can be read now; false when the descriptor has nothing more to give.
// Replies that came back to back, as the frames their lengths make of them: a late reply and
// the next one may follow each other closer than a frame's end. What is not a whole reply
// stays one frame.
std::vector<std::vector<std::uint8_t>> framesOf(std::vector<std::uint8_t> bytes)
{
    std::vector<std::vector<std::uint8_t>> frames;
    std::size_t at = 0;
    // Five bytes are the shortest whole reply, so the function and byte count can be read without
    // running past the end. A read reply is 5 plus its byte count, 9 bytes for two registers; an
    // exception is 5 bytes, other replies 8.
    while (bytes.size() - at >= 5) {
        const std::uint8_t function = bytes[at + 1];
        const std::size_t length = (function & 0x80)                ? 5
                                   : function == 3 || function == 4 ? 5 + bytes[at + 2]
                                                                    : 8;
        // A remainder no longer than one reply is left to the last frame. Two 9-byte replies, 18
        // bytes, split at 9, and the second 9 end the loop here, so no empty frame follows.
        if (bytes.size() - at <= length) {
            break;
        }
        frames.emplace_back(bytes.begin() + static_cast<long>(at),
                            bytes.begin() + static_cast<long>(at + length));
        at += length;
    }
    frames.emplace_back(bytes.begin() + static_cast<long>(at), bytes.end());
    return frames;
}

bool readInto(int fd, std::vector<std::uint8_t>& bytes)
{
    std::uint8_t chunk[256];
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got <= 0) {
        return false;
    }
    bytes.insert(bytes.end(), chunk, chunk + got);
    return true;
}

void rawPair(int& master, int& slave, std::string& path)
{
    termios raw{};
    cfmakeraw(&raw);
    char name[256] = {};
    if (openpty(&master, &slave, name, &raw, nullptr) != 0) {
        throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
    }
    path = name;
}

}  // namespace

int openTerminal(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) {
        throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    }
    termios raw{};
    tcgetattr(fd, &raw);
    cfmakeraw(&raw);
    tcsetattr(fd, TCSANOW, &raw);
    return fd;
}

PeerTerminal::PeerTerminal()
{
    rawPair(master_, slave_, path_);
}

PeerTerminal::~PeerTerminal()
{
    closeIfOpen(master_);
    closeIfOpen(slave_);
}

// Ownership goes to the caller: with master_ at -1 the destructor leaves the descriptor alone, and
// a second call returns -1. The slave side stays open here.
int PeerTerminal::takeMaster()
{
    const int master = master_;
    master_ = -1;
    return master;
}

FaultRelay::FaultRelay(int deviceFd, LineFaultPlan plan)
    : plan_(plan), deviceFd_(deviceFd), random_(plan.seed)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "korva-relay-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr || pipe(wakePipe_) != 0) {
        throw std::runtime_error(std::string("relay: ") + std::strerror(errno));
    }
    folder_ = pattern;
    hostPath_ = (folder_ / "line").string();
    openHostSide();
    thread_ = std::thread(&FaultRelay::run, this);
}

FaultRelay::~FaultRelay()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    // The stop flag alone would not end a poll without a timeout; the byte does. The join comes
    // before the descriptors are closed because the thread still polls them.
    wake();
    thread_.join();
    closeHostSide();
    closeIfOpen(deviceFd_);
    closeIfOpen(wakePipe_[0]);
    closeIfOpen(wakePipe_[1]);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

void FaultRelay::wake()
{
    const char byte = 'w';
    if (write(wakePipe_[1], &byte, 1) != 1) {
        std::terminate();  // without the byte the thread would not see the change, or the stop
    }
}

void FaultRelay::openHostSide()
{
    std::string path;
    // The slave is kept open beside the master, so the master does not report a hang-up while no
    // host has the terminal open.
    rawPair(hostMaster_, hostSlave_, path);
    std::filesystem::create_symlink(path, hostPath_);
}

void FaultRelay::closeHostSide()
{
    std::error_code ignored;
    std::filesystem::remove(hostPath_, ignored);
    closeIfOpen(hostMaster_);
    closeIfOpen(hostSlave_);
}

void FaultRelay::unplug()
{
    std::lock_guard<std::mutex> lock(mutex_);
    closeHostSide();
    wake();
}

void FaultRelay::replug()
{
    // Needs an unplug() first: create_symlink throws while the name still exists.
    std::lock_guard<std::mutex> lock(mutex_);
    openHostSide();
    wake();
}

std::vector<RelayedExchange> FaultRelay::exchanges() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return exchanges_;
}

int FaultRelay::replies() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(exchanges_.size());
}

void FaultRelay::run()
{
    for (;;) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (stop_) {
            return;
        }
        // Wake for the next frame end or the next scheduled reply.
        auto wake = Clock::time_point::max();
        if (!request_.empty()) wake = std::min(wake, lastRequestByte_ + kFrameEnd);
        if (!reply_.empty()) wake = std::min(wake, lastReplyByte_ + kFrameEnd);
        for (const Scheduled& s : scheduled_) wake = std::min(wake, s.due);
        int timeoutMs = -1;
        if (wake != Clock::time_point::max()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(wake - Clock::now()).count();
            timeoutMs = static_cast<int>(std::max<long long>(left + 1, 0));
        }
        pollfd watched[3] = {
            {wakePipe_[0], POLLIN, 0}, {deviceFd_, POLLIN, 0}, {hostMaster_, POLLIN, 0}};
        const int hostFd = hostMaster_;
        if (babbling_) timeoutMs = 1;
        lock.unlock();
        const int ready = poll(watched, hostFd >= 0 ? 3 : 2, timeoutMs);
        lock.lock();
        if (ready < 0 && errno != EINTR) {
            return;
        }
        const auto now = Clock::now();
        if (watched[0].revents & POLLIN) {
            char drained[16];
            if (read(wakePipe_[0], drained, sizeof drained) < 0) {
                return;
            }
        }
        if ((watched[2].revents & POLLIN) && hostFd == hostMaster_ &&
            readInto(hostMaster_, request_)) {
            lastRequestByte_ = now;
        }
        if ((watched[1].revents & POLLIN) && readInto(deviceFd_, reply_)) {
            lastReplyByte_ = now;
        }
        // A request goes on to the device whole, once its frame has ended.
        if (!request_.empty() && now - lastRequestByte_ >= kFrameEnd) {
            writeAll(deviceFd_, request_);
            unanswered_.push_back(std::move(request_));
            request_.clear();
            if (!held_.empty() && now - heldSince_ >= std::chrono::milliseconds(plan_.delayMs)) {
                writeAll(hostMaster_, held_);
                held_.clear();
                heldCame_ = true;
            }
        }
        if (!reply_.empty() && now - lastReplyByte_ >= kFrameEnd) {
            std::vector<std::uint8_t> replies = std::move(reply_);
            reply_.clear();
            for (auto& reply : framesOf(std::move(replies))) {
                replyComplete(std::move(reply));
            }
        }
        sendDue();
        if (babbling_ && hostMaster_ >= 0) {
            writeAll(hostMaster_, std::vector<std::uint8_t>(64, 0x66));
        }
    }
}

// Called with the mutex held.
void FaultRelay::replyComplete(std::vector<std::uint8_t> reply)
{
    RelayedExchange exchange;
    if (!unanswered_.empty()) {
        exchange.request = std::move(unanswered_.front());
        unanswered_.pop_front();
    }
    exchange.reply = reply;
    exchanges_.push_back(exchange);
    const int after = static_cast<int>(exchanges_.size()) - plan_.reply;
    const bool chosen = after == 0 || (plan_.every > 0 && after > 0 && after % plan_.every == 0);
    auto due = Clock::now();
    switch (plan_.fault) {
        case LineFault::LateReply:
            if (chosen) due += std::chrono::milliseconds(plan_.delayMs);
            break;
        case LineFault::EveryReplyLate:
            due += std::chrono::milliseconds(plan_.delayMs);
            break;
        case LineFault::ReplyTwice:
            if (chosen) reply.insert(reply.end(), exchange.reply.begin(), exchange.reply.end());
            break;
        case LineFault::GarbageBefore:
            if (chosen) reply.insert(reply.begin(), {0x13, 0x37, 0x42});
            break;
        case LineFault::ByteCountBefore:
            if (chosen) reply.insert(reply.begin(), {0xff, 0x00, 0x55});
            break;
        case LineFault::BadCrc:
            if (chosen) reply.back() ^= 0x5a;
            break;
        case LineFault::TruncatedReply:
            if (chosen) reply.resize(reply.size() / 2);
            break;
        case LineFault::DroppedReply:
            if (chosen) return;
            break;
        case LineFault::WrongSlave:
            if (chosen) reply.front() ^= 0x40;
            break;
        case LineFault::LateIntoRequest:
            if (chosen) {
                held_ = std::move(reply);
                heldSince_ = Clock::now();
                return;
            }
            due += std::chrono::milliseconds(heldCame_ && plan_.nextLateMs > 0 ? plan_.nextLateMs
                                                                               : 10);
            heldCame_ = false;
            break;
        case LineFault::RandomlyLate:
            due += std::chrono::milliseconds(
                std::uniform_int_distribution<int>(plan_.delayMs, plan_.maxDelayMs)(random_));
            break;
        case LineFault::Babble:
            if (after >= 0) {
                babbling_ = true;
                return;
            }
            break;
        case LineFault::None:
            break;
    }
    scheduled_.push_back(Scheduled{due, std::move(reply)});
}

// Called with the mutex held.
void FaultRelay::sendDue()
{
    // Undelayed replies are already due here, as run() calls this right after replyComplete().
    // Those due together go out in the order they were scheduled.
    const auto now = Clock::now();
    for (auto it = scheduled_.begin(); it != scheduled_.end();) {
        if (it->due <= now) {
            writeAll(hostMaster_, it->bytes);
            it = scheduled_.erase(it);
        } else {
            ++it;
        }
    }
}

std::optional<std::vector<std::uint16_t>> lastReadReply(
    const std::vector<RelayedExchange>& exchanges, int function, int address, int count)
{
    const auto word = [](const std::vector<std::uint8_t>& bytes, std::size_t at) {
        return static_cast<int>(bytes[at] << 8 | bytes[at + 1]);
    };
    // Newest first, and the first matching request decides: if its reply is short or an exception,
    // older ones are not tried. For two registers from address 16 the request holds 3, 0, 16, 0, 2
    // from byte 1 on, and the reply needs 5 + 4 = 9 bytes, with its words at 3 and 5.
    for (auto it = exchanges.rbegin(); it != exchanges.rend(); ++it) {
        const auto& request = it->request;
        const auto& reply = it->reply;
        if (request.size() != 8 || request[1] != function || word(request, 2) != address ||
            word(request, 4) != count) {
            continue;
        }
        // A reply sent twice at once is recorded as one; its first frame is the reply.
        if (reply.size() < static_cast<std::size_t>(5 + 2 * count) || reply[1] != function) {
            return std::nullopt;
        }
        std::vector<std::uint16_t> words;
        for (int i = 0; i < count; ++i) {
            words.push_back(
                static_cast<std::uint16_t>(word(reply, 3 + 2 * static_cast<std::size_t>(i))));
        }
        return words;
    }
    return std::nullopt;
}

}  // namespace testsupport
