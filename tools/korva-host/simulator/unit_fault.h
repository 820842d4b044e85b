#pragma once
// What a unit of the simulated bus does wrong, named as a site file's "simulate:" and the
// "fault DEVICE ..." command of run --site --simulate name it: each a fault the line is built to
// survive, so that what a dead, slow or noisy unit does to its line can be seen on the desk.
//
//   none            answers as it should
//   silent          answers nothing: each request times out
//   late MS         answers each request MS milliseconds later than it would
//   exception CODE  answers each request with exception CODE (1 to 255)
//   garbage         three stray bytes on the line right before each reply: a damaged frame
//   truncate        sends the first half of each reply only
//   babble          after each reply, five more frames that no request asked for

#include <stdexcept>
#include <string>

namespace simulated {

struct UnitFault {
    enum class Kind { None, Silent, Late, Exception, Garbage, Truncate, Babble };
    Kind kind = Kind::None;
    int lateMs = 0;         // Late
    int exceptionCode = 0;  // Exception

    bool operator==(const UnitFault& other) const
    {
        return kind == other.kind && lateMs == other.lateMs && exceptionCode == other.exceptionCode;
    }
};

// The most a late reply may be held: past it a unit is silent, which says so.
constexpr int kMaxLateMs = 600000;
// How many frames a babbling unit sends after each reply.
constexpr int kBabbleFrames = 5;

// A fault as written above ("late 400", "exception 4"). Throws std::invalid_argument saying what
// is wrong and what is taken, in words that follow the quoted text.
UnitFault unitFaultFrom(const std::string& text);
// The fault as written above.
std::string unitFaultText(const UnitFault& fault);
// "none, silent, late MS, exception CODE, garbage, truncate or babble", for messages.
const char* unitFaultForms();

}  // namespace simulated
