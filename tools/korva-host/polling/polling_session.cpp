/*
 * Polls one device round by round and uses the gap after a round to run command lines. Lines from
 * the CommandSource go into waiting_, which keeps its order from one gap to the next, and then
 * through command(), which parses each and hands it to the write, status, JSON or fault step.
 * Device commands go through callIoctl while the line is attached, so a write's result is pieced
 * together from the ioctl outcome and from what line_ recorded during that call. The presenter
 * gets the results, and a lost history block ends the run with an exception.
 */
#include "tools/korva-host/polling/polling_session.h"

#include <poll.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

#include "device/control_codes.h"
#include "host/standin/attached_line.h"
#include "host/standin/device_history.h"
#include "host/standin/modbus_polling.h"
#include "tools/korva-host/polling/write_read_back.h"

namespace korvahost {

namespace {

// The first buffer offered for the JSON text, 65536 bytes; showJson() goes up to sixteen times
// that, 1 MiB, when the device asks for more.
constexpr int kJsonTextCapacity = 64 * 1024;

}  // namespace

PollingSession::PollingSession(HostedDevice& hosted, modbus::ModbusLine& line,
                               RunPresenter& presenter, DeviceSimulator* simulator)
    : hosted_(hosted), line_(line), presenter_(presenter), simulator_(simulator)
{
    // Tested before the line is attached: a constructor that throws gets no destructor call, so an
    // attachment made earlier would never be undone.
    if (hosted_.polling() == nullptr) {
        throw std::logic_error("the device's settings have no \"modbusSetting\"");
    }
    standin::attachModbusLine(hosted_.device(), &line_);
}

PollingSession::~PollingSession()
{
    // Without this the device would keep a pointer to a line that the session does not own and
    // that may be gone before the device is.
    standin::attachModbusLine(hosted_.device(), nullptr);
}

PollingTotals PollingSession::run(std::optional<int> rounds, int intervalMs,
                                  CommandSource& commands)
{
    PollingTotals totals;
    // With no count the first test settles it and *rounds is not touched; a count of 0 polls
    // nothing.
    for (int round = 1; !rounds || round <= *rounds; ++round) {
        if (stopRequested()) {
            break;
        }
        presenter_.roundStarted(round);
        const standin::RoundOutcome outcome =
            standin::pollRound(hosted_.device(), *hosted_.polling(), line_, hosted_.jsonData());
        for (const std::string& notice : outcome.notices) {
            presenter_.note(notice);
        }
        // The outcome is passed on before the history error is looked at, so the round that lost
        // its block is still presented.
        presenter_.roundEnded(round, outcome);
        // A lost block is lost history: the run stops there rather than go on without it.
        const std::string historyError = standin::deviceHistoryError();
        if (!historyError.empty()) throw std::runtime_error(historyError);
        totals.completed += outcome.completed ? 1 : 0;
        totals.readings += outcome.readings;
        // No gap follows the last round: 3 rounds have 2 gaps, and run() does not sit out an
        // interval at the end.
        if (rounds && round == *rounds) {
            break;
        }
        waitForNextRound(intervalMs, commands, round);
    }
    if (!waiting_.empty()) {
        presenter_.note(std::to_string(waiting_.size()) +
                        (waiting_.size() == 1 ? " command was" : " commands were") +
                        " not run: the rounds ended first");
    }
    return totals;
}

// Commands that come while waiting run at once, while the interval lasts; the wait then goes
// on for what is left of it.
void PollingSession::waitForNextRound(int intervalMs, CommandSource& commands, int round)
{
    // The deadline is fixed once, so time spent on commands comes out of the wait instead of
    // adding to it. The body runs at least once, so even an interval of 0 reads the input.
    const auto deadline = Clock::now() + std::chrono::milliseconds(intervalMs);
    int ran = 0;
    do {
        runWaiting(deadline, ran);
        // Clamped at 0 because commands may overrun the deadline, and poll() takes a negative
        // timeout as a wait without end.
        const auto left = static_cast<int>(std::max<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count(),
            0));
        if (waiting_.size() >= kMaxWaitingCommands) {
            poll(nullptr, 0, left);  // the input waits where it is; a signal ends the wait
            continue;
        }
        for (std::string& line : commands.wait(left, round)) waiting_.push_back(std::move(line));
    } while (Clock::now() < deadline && !stopRequested());
    // Lines read by the last wait still get their share after the deadline. ran carries over from
    // the loop: if 3 commands ran there and 10 now wait, 5 more run and 5 stay for the next gap.
    runWaiting(deadline, ran);
    if (!waiting_.empty() && !stopRequested()) {
        presenter_.note(std::to_string(waiting_.size()) +
                        (waiting_.size() == 1 ? " command waits" : " commands wait") +
                        " for the next rounds: they come faster than the interval between rounds "
                        "leaves time to run them");
    }
}

void PollingSession::runWaiting(Clock::time_point deadline, int& ran)
{
    // Before the deadline there is no limit on the count; after it, only what is missing from
    // kCommandsEachGap still runs. A stop request ends both cases, leaving the rest in the queue.
    while (!waiting_.empty() && !stopRequested() &&
           (ran < kCommandsEachGap || Clock::now() < deadline)) {
        const std::string line = std::move(waiting_.front());
        waiting_.pop_front();
        command(line);
        ++ran;
    }
}

void PollingSession::command(const std::string& line)
{
    // Only CommandError is turned into a note; anything else thrown here leaves run() and ends the
    // polling.
    try {
        const auto parsed = parseHostCommand(line);
        if (!parsed) {
            return;
        }
        switch (parsed->kind) {
            case HostCommand::Write:
                write(*parsed);
                break;
            case HostCommand::Status: {
                IoctlOutcome outcome;
                const int status = askStatus(outcome);
                presenter_.statusDone(outcome, status);
                break;
            }
            case HostCommand::Json:
                showJson();
                break;
            case HostCommand::Fault:
                setFault(parsed->faultName);
                break;
        }
    } catch (const CommandError& e) {
        presenter_.note(e.what());
    }
}

void PollingSession::write(const HostCommand& command)
{
    IoctlRequest request;
    request.code =
        command.severalRegisters ? korva_control::kWriteRegisters : korva_control::kWriteRegister;
    request.payload = writePayload(command);
    // Compared with the count after the call, this tells whether the write reached the line at
    // all. With 12 before and 12 after nothing was sent, and lastWrite() is left alone, since it
    // would not describe this command.
    const int exchangesBefore = line_.exchanges();
    const IoctlOutcome outcome = callIoctl(hosted_.device(), request);
    for (const std::string& notice : line_.takeNotices()) {
        presenter_.note(notice);
    }
    WriteResult result;
    result.address = command.address;
    result.values = command.values;
    result.severalRegisters = command.severalRegisters;
    result.sent = line_.exchanges() > exchangesBefore;
    if (result.sent) {
        const modbus::WriteReply& reply = line_.lastWrite();
        result.answered = reply.answered;
        result.refused = reply.exception != 0;
        result.lineError = reply.error;
        result.replyWords[0] = reply.words[0];
        result.replyWords[1] = reply.words[1];
    }
    // The status call and the read-back are extra work, the latter on the line itself, so they are
    // done only for a presenter that uses them.
    if (presenter_.judgesWrites()) {
        IoctlOutcome status;
        result.status = askStatus(status);
        // Without a valid echo the device may still have applied the write: what it holds
        // says more than the missing echo.
        if (result.sent && !result.refused && result.status != korva_control::kWriteConfirmed) {
            result.readBack = readBack(line_, result.address, result.values.size());
        }
    }
    presenter_.writeDone(outcome, result);
}

// The status comes back as a little-endian int at the start of the buffer.
int PollingSession::askStatus(IoctlOutcome& outcome)
{
    IoctlRequest request;
    request.code = korva_control::kWriteStatus;
    request.outCap = 4;
    outcome = callIoctl(hosted_.device(), request);
    // Stays pending unless exactly four bytes came back, so an empty or short answer is not taken
    // for a status. The memcpy keeps the host's byte order, which must therefore be little-endian.
    std::int32_t status = korva_control::kWritePending;
    if (outcome.out.size() == sizeof status) {
        std::memcpy(&status, outcome.out.data(), sizeof status);
    }
    return status;
}

void PollingSession::showJson()
{
    IoctlRequest request;
    request.code = korva_control::kJsonText;
    request.outCap = kJsonTextCapacity;
    IoctlOutcome outcome = callIoctl(hosted_.device(), request);
    // Too small a buffer is refused with the length needed: ask once more with that.
    if (outcome.result != 0 && outcome.outLen > request.outCap &&
        outcome.outLen <= 16 * kJsonTextCapacity) {
        // A text of 70000 bytes fails the first call and fits the second, made with exactly 70000.
        // One above 1 MiB is not asked for again, and the presenter gets the failed outcome with
        // an empty text.
        request.outCap = outcome.outLen;
        outcome = callIoctl(hosted_.device(), request);
    }
    std::string text = outcome.result == 0 ? outcome.out : "";
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    presenter_.jsonDone(outcome, text);
}

void PollingSession::setFault(const std::string& name)
{
    const auto fault = simulated::faultNamed(name);
    // A missing simulator is reported before an unknown name, so on a real device any name gets
    // the same answer. Both errors are caught in command() and become notes.
    if (simulator_ == nullptr) {
        throw CommandError("fault needs --simulate");
    }
    if (!fault) {
        throw CommandError("unknown fault \"" + name + "\": " + simulated::faultNames());
    }
    simulator_->setFault(*fault);
    presenter_.note(std::string("simulated device: fault ") + simulated::faultName(*fault));
}

}  // namespace korvahost
