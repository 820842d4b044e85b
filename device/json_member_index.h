#pragma once
// The members of a JSON object as a flat list in key order, for callers that ask for many
// names in ascending order: the working mode 5 evaluation asks for every signal of each of its
// four level maps every round. One walk over the object's tree builds the list; each level
// then finds its readings with a forward cursor over it, one step per member, instead of a
// tree descent per signal.

#include <cstring>
#include <string>
#include <vector>

#include <json/value.h>

class JsonMemberIndex {
public:
    // Lists the members of `object` (nothing for any other kind, or when not `wanted`). The
    // list points into the object, so it is valid while the object is unchanged.
    void rebuild(const Json::Value& object, bool wanted = true)
    {
        members_.clear();  // the room is kept from round to round
        if (!wanted || !object.isObject()) {
            return;
        }
        for (auto it = object.begin(); it != object.end(); ++it) {
            const char* end = nullptr;
            const char* name = it.memberName(&end);
            members_.push_back(Member{name, static_cast<std::size_t>(end - name), &*it});
        }
    }

    std::size_t size() const { return members_.size(); }

    class Cursor {
    public:
        explicit Cursor(const JsonMemberIndex& index) : index_(index) {}

        // The member named `name`, or nullptr. Each name must sort after the one asked before.
        // Members are ordered byte-wise, like std::string, so the two orders agree.
        const Json::Value* seek(const std::string& name)
        {
            const auto& members = index_.members_;
            for (; position_ < members.size(); ++position_) {
                const int order = compare(members[position_], name);
                if (order == 0) {
                    return members[position_].value;
                }
                if (order > 0) {
                    return nullptr;
                }
            }
            return nullptr;
        }

        // Place in the list of the member seek() last found.
        std::size_t position() const { return position_; }

    private:
        const JsonMemberIndex& index_;
        std::size_t position_ = 0;
    };

private:
    struct Member {
        const char* name;
        std::size_t length;
        const Json::Value* value;
    };

    static int compare(const Member& member, const std::string& name)
    {
        const std::size_t common = member.length < name.size() ? member.length : name.size();
        const int order = common == 0 ? 0 : std::memcmp(member.name, name.data(), common);
        if (order != 0) {
            return order;
        }
        return member.length < name.size() ? -1 : (member.length > name.size() ? 1 : 0);
    }

    std::vector<Member> members_;
};
