#include "tools/korva-host/steps/round_steps.h"

#include <utility>

namespace korvahost {

bool RoundSteps::next(ScriptStep& step)
{
    // The readings of the round the step gave last: the next round may use their room.
    Json::Value spent;
    if (step.name == "round") spent.swap(step.args);
    step = ScriptStep{};
    if (!initGiven_) {
        initGiven_ = true;
        step.name = "init";
        step.args = settings();
        return true;
    }
    if (!round_) {
        Round round;
        round.readings.swap(spent);
        if (!nextRound(round)) return false;
        round_ = std::move(round);
        if (round_->time) {
            step.line = round_->line;
            step.name = "clock";
            step.args = *round_->time;
            return true;
        }
    }
    step.line = round_->line;
    step.name = "round";
    step.args = std::move(round_->readings);
    round_.reset();
    return true;
}

}  // namespace korvahost
