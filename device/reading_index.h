#pragma once
// The readings of the JSON data as a flat list in key order, rebuilt once per round for the
// working mode 5 evaluation, which asks for every signal of each of its four level maps. One
// walk over the data's tree reads each member's kind and value once; each level then finds its
// readings with a forward cursor over the list, one step per member, instead of a tree descent
// and a conversion per signal and level. Each reading's number text is made once and kept
// while the reading stays the same.

#include <cstring>
#include <string>
#include <vector>

#include <json/value.h>

#include "device/number_text_memo.h"

class ReadingIndex {
public:
    struct Reading {
        std::size_t nameOffset;  // in the index's own copy of the names
        std::size_t length;
        bool numeric;  // a JSON number; anything else is no reading
        float value;
    };

    // Lists the members of `object` (nothing for any other kind). The names are copied side
    // by side, so the four walks over them read one block instead of a heap string each.
    void rebuild(const Json::Value& object)
    {
        readings_.clear();  // the room is kept from round to round
        names_.clear();
        if (!object.isObject()) {
            return;
        }
        const auto end = object.end();
        for (auto it = object.begin(); it != end; ++it) {
            const char* nameEnd = nullptr;
            const char* name = it.memberName(&nameEnd);
            const bool numeric = it->isNumeric();
            const auto length = static_cast<std::size_t>(nameEnd - name);
            readings_.push_back(
                Reading{names_.size(), length, numeric, numeric ? it->asFloat() : 0.0f});
            names_.append(name, length);
        }
        texts_.resize(readings_.size());
    }

    void clear() { readings_.clear(); }

    std::size_t size() const { return readings_.size(); }

    // Number text of the reading at `position` (see Cursor::position()).
    const std::string& text(std::size_t position)
    {
        return texts_.text(position, readings_[position].value);
    }

    class Cursor {
    public:
        explicit Cursor(const ReadingIndex& index)
            : readings_(index.readings_), names_(index.names_.data())
        {
        }

        // The reading named `name`, or nullptr. Each name must sort after the one asked
        // before. Members are ordered byte-wise, like std::string, so the two orders agree.
        const Reading* seek(const std::string& name)
        {
            for (; position_ < readings_.size(); ++position_) {
                const int order = compare(readings_[position_], names_, name);
                if (order == 0) {
                    return &readings_[position_];
                }
                if (order > 0) {
                    return nullptr;
                }
            }
            return nullptr;
        }

        // Place in the list of the reading seek() last found.
        std::size_t position() const { return position_; }

    private:
        const std::vector<Reading>& readings_;
        const char* names_;
        std::size_t position_ = 0;
    };

private:
    static int compare(const Reading& reading, const char* names, const std::string& name)
    {
        const std::size_t common = reading.length < name.size() ? reading.length : name.size();
        const int order =
            common == 0 ? 0 : std::memcmp(names + reading.nameOffset, name.data(), common);
        if (order != 0) {
            return order;
        }
        return reading.length < name.size() ? -1 : (reading.length > name.size() ? 1 : 0);
    }

    std::vector<Reading> readings_;
    std::string names_;
    NumberTextMemo texts_;
};
