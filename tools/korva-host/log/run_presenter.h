#pragma once
// What a polling session reports as it goes; the trace and the readable log present it.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <json/value.h>

#include "device/control_codes.h"
#include "host/standin/host_observer.h"
#include "host/standin/modbus_polling.h"
#include "tools/korva-host/hosting/ioctl_call.h"

namespace korvahost {

class FrameTap;

// The registers of a write not confirmed, read back once: what the device holds.
struct ReadBack {
    std::vector<std::uint16_t> words;  // as read, when error is empty
    std::string error;                 // why they could not be read
};

// The outcome of a register write command.
struct WriteResult {
    int address = 0;
    std::vector<std::uint16_t> values;          // as written
    bool severalRegisters = false;              // function 16
    bool sent = false;                          // the device put a write on the line
    bool answered = false;                      // the line brought a reply back
    bool refused = false;                       // that reply was an exception: the device said no
    std::string lineError;                      // why there was no reply, if there was none
    int status = korva_control::kWritePending;  // the device's write status afterwards
    std::uint16_t replyWords[2] = {0, 0};
    std::optional<ReadBack> readBack;  // for a write sent but not confirmed
};

class RunPresenter {
public:
    virtual ~RunPresenter() = default;

    virtual void roundStarted(int round) = 0;
    virtual void roundEnded(int round, const standin::RoundOutcome& outcome) = 0;
    // Whether to ask the device for its write status after a write, to say how it went. The
    // trace shows only what was asked for, so it does not.
    virtual bool judgesWrites() const = 0;
    virtual void writeDone(const IoctlOutcome& command, const WriteResult& result) = 0;
    virtual void statusDone(const IoctlOutcome& command, int status) = 0;
    virtual void jsonDone(const IoctlOutcome& command, const std::string& text) = 0;
    // The planned wire time of one round, before the first.
    virtual void wirePlanned(double /*ms*/) {}
    // A message from the host itself (a command it cannot run, the simulator's fault changed).
    virtual void note(const std::string& text) = 0;
    // What the host is about to do (the line it polls), which a quiet log leaves out.
    virtual void info(const std::string& text) { note(text); }
    // With --frames: where the line's frames are kept, to be shown as they come.
    virtual void framesFrom(FrameTap* /*tap*/) {}
    // The entries each round reads, in their order, and the JSON data they are stored in.
    virtual void readingsFrom(const Json::Value& /*jsonData*/,
                              const std::vector<std::string>& /*keys*/)
    {
    }
    // The unit of each entry that has one ("°C"), by key, as the register map gives it.
    virtual void readingUnits(const std::map<std::string, std::string>& /*units*/) {}
    // The observer of host calls that presents them, for a second observer to pass them on to;
    // none for a presenter that shows no host calls.
    virtual standin::HostObserver* hostObserver() { return nullptr; }
};

// A presenter that passes everything on to another: the base of presenters that add one thing
// (a recording, a timeline) to what the inner one shows, overriding only where they add it.
class ForwardingPresenter : public RunPresenter {
public:
    explicit ForwardingPresenter(RunPresenter& inner) : inner_(inner) {}
    void roundStarted(int round) override { inner_.roundStarted(round); }
    void roundEnded(int round, const standin::RoundOutcome& outcome) override
    {
        inner_.roundEnded(round, outcome);
    }
    bool judgesWrites() const override { return inner_.judgesWrites(); }
    void writeDone(const IoctlOutcome& command, const WriteResult& result) override
    {
        inner_.writeDone(command, result);
    }
    void statusDone(const IoctlOutcome& command, int status) override
    {
        inner_.statusDone(command, status);
    }
    void jsonDone(const IoctlOutcome& command, const std::string& text) override
    {
        inner_.jsonDone(command, text);
    }
    void wirePlanned(double ms) override { inner_.wirePlanned(ms); }
    void note(const std::string& text) override { inner_.note(text); }
    void info(const std::string& text) override { inner_.info(text); }
    void framesFrom(FrameTap* tap) override { inner_.framesFrom(tap); }
    void readingsFrom(const Json::Value& jsonData, const std::vector<std::string>& keys) override
    {
        inner_.readingsFrom(jsonData, keys);
    }
    void readingUnits(const std::map<std::string, std::string>& units) override
    {
        inner_.readingUnits(units);
    }
    standin::HostObserver* hostObserver() override { return inner_.hostObserver(); }

protected:
    RunPresenter& inner_;
};

}  // namespace korvahost
