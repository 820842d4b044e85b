/*
 * Turns the rounds nextRound supplies into steps, starting with init. A round with a time takes
 * two calls: the first gives clock and leaves the round in round_, the second gives its readings
 * and resets round_, so that the following call fetches a new round.
 */
#include "tools/korva-host/steps/round_steps.h"

#include <utility>

namespace korvahost {

bool RoundSteps::next(ScriptStep& step)
{
    step = ScriptStep{};
    if (!initGiven_) {
        initGiven_ = true;
        step.name = "init";
        step.args = settings();
        return true;
    }
    if (!round_) {
        Round round;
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
