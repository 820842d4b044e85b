#pragma once
// Finds members of a JSON object by walking its members once, in key order, for callers that
// ask for names in ascending order: a threshold map asks for every one of its signals each
// round, and a walk costs one step per member where a lookup costs a tree descent.

#include <cstring>
#include <string>

#include <json/value.h>

class JsonMemberCursor {
public:
    // `object` must be a JSON object (or null) and stay unchanged while the cursor is used.
    explicit JsonMemberCursor(const Json::Value& object) : next_(object.begin()), end_(object.end())
    {
    }

    // The member named `name`, or nullptr. Each name must sort after the one asked before.
    // Members are ordered byte-wise, like std::string, so the two orders agree.
    const Json::Value* seek(const std::string& name)
    {
        for (; next_ != end_; ++next_, ++position_) {
            const char* keyEnd = nullptr;
            const char* key = next_.memberName(&keyEnd);
            const int order = compare(key, static_cast<std::size_t>(keyEnd - key), name);
            if (order == 0) {
                return &*next_;
            }
            if (order > 0) {
                return nullptr;
            }
        }
        return nullptr;
    }

    // Position, among the object's members, of the member seek() last found.
    std::size_t position() const { return position_; }

private:
    static int compare(const char* key, std::size_t length, const std::string& name)
    {
        const std::size_t common = length < name.size() ? length : name.size();
        const int order = common == 0 ? 0 : std::memcmp(key, name.data(), common);
        if (order != 0) {
            return order;
        }
        return length < name.size() ? -1 : (length > name.size() ? 1 : 0);
    }

    Json::Value::const_iterator next_;
    Json::Value::const_iterator end_;
    std::size_t position_ = 0;
};
