#pragma once
// Shorthands for the stand-in host's own operations to report themselves.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/standin/host_observer.h"

namespace standin {

inline HostArg intArg(std::int64_t value)
{
    return HostArg(value);
}
inline HostArg floatArg(float value)
{
    return HostArg(value);
}
inline HostArg boolArg(bool value)
{
    return HostArg(value);
}
inline HostArg textArg(std::string value)
{
    return HostArg(std::move(value));
}
inline HostArg listArg(std::vector<std::int64_t> values)
{
    return HostArg(std::move(values));
}

// The arguments of a call, each moved into its place: a braced list would copy every text once
// more, which the operations made per signal and round cannot afford.
template <typename... Args>
std::vector<HostArg> hostArgs(Args&&... values)
{
    std::vector<HostArg> args;
    args.reserve(sizeof...(values));
    (args.emplace_back(std::forward<Args>(values)), ...);
    return args;
}

// Operations that carry no bytes leave the block null.
inline void report(const SMDVDevice* device, std::string name, std::vector<HostArg> args = {},
                   const unsigned char* block = nullptr)
{
    reportHostCall(HostCall{std::move(name), std::move(args), device, block});
}

}  // namespace standin
