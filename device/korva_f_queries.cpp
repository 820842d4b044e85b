// Value queries and the device's JSON data.

#include <mutex>
#include <stdexcept>
#include <string>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "device/korva_f.h"

namespace {

// A round older than this many whole seconds has timed out.
constexpr long long kMaxDataAgeSeconds = 60;

// "2024-3-5 9:7:3": the round's time from the data block, without leading zeros.
std::string UpdateTimeText(const ttime& t)
{
    return std::to_string(t.year) + "-" + std::to_string(t.month) + "-" + std::to_string(t.day) +
           " " + std::to_string(t.hour) + ":" + std::to_string(t.minute) + ":" +
           std::to_string(t.second);
}

}  // namespace

float korva_f::Get_Value(unsigned int, const std::string&) const
{
    // A round may complete on another thread: its validity and time are read as one.
    const RoundState last = LastRound();
    if (!last.valid) {
        throw std::out_of_range("数据未就绪");
    }
    const long long age =
        (boost::posix_time::second_clock::local_time() - last.time).total_seconds();
    if (age > kMaxDataAgeSeconds) {
        throw std::out_of_range("数据已超时");
    }
    throw std::out_of_range("不支持变量");
}

void korva_f::GenJsonData()
{
    std::lock_guard<std::mutex> lock(dataMutex_);
    // The round's time and the block's stamp of it, as one: a round completing on another
    // thread meanwhile must not give one's time with the other's stamp.
    const RoundState last = LastRound();
    if (last.time == jsonTime_) {
        return;
    }
    // Whoever holds the data's address may have left it as something other than an object;
    // writing a member then would throw into the host's polling thread.
    if (!jsonData_.isNull() && !jsonData_.isObject()) {
        return;
    }
    jsonTime_ = last.time;
    const ttime stamp = last.block.time;
    jsonData_["更新时间"] = UpdateTimeText(stamp);
}

void korva_f::RunCheckThreshold() {}
