#pragma once
// The step sequence of rounds given one by one, for recorded readings and for the tests of a
// test file: {"init": settings} first, then per round {"clock": time} when the round has a time
// and {"round": readings}.

#include <optional>
#include <string>

#include <json/value.h>

#include "tools/korva-host/steps/step_source.h"

namespace korvahost {

class RoundSteps : public StepSource {
public:
    bool next(ScriptStep& step) final;

protected:
    struct Round {
        int line = 0;                     // where the round is written, for messages
        std::optional<std::string> time;  // the local time "YYYY-MM-DD HH:MM:SS", if given
        // Reading key to value (null: no reading). nextRound is given the object of the round
        // before, or null, whose room it may use; it must leave only this round's readings.
        Json::Value readings;
    };

    // The settings the init step gives.
    virtual const Json::Value& settings() const = 0;
    // The next round, or false at the end. May throw ScriptError for a round it cannot read.
    virtual bool nextRound(Round& round) = 0;

private:
    bool initGiven_ = false;
    std::optional<Round> round_;  // the round whose clock step has been given
};

}  // namespace korvahost
