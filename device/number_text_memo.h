#pragma once
// Number texts remembered by slot: a value asked for again in the same slot (the same reading
// at each of its four levels, or in the next round while it has not moved) is converted once.
// A slot is only a hint: the text is reused only for the very same bit pattern.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "device/number_text.h"

class NumberTextMemo {
public:
    // Keeps room for `count` slots; slots beyond it are forgotten.
    void resize(std::size_t count) { slots_.resize(count); }

    const std::string& text(std::size_t slot, float value)
    {
        Slot& remembered = slots_[slot];
        std::uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        if (!remembered.valid || remembered.bits != bits) {
            remembered.text = NumberText(value);
            remembered.bits = bits;
            remembered.valid = true;
        }
        return remembered.text;
    }

private:
    struct Slot {
        std::uint32_t bits = 0;
        bool valid = false;
        std::string text;  // at most 15 characters: kept in the string itself, no allocation
    };
    std::vector<Slot> slots_;
};
