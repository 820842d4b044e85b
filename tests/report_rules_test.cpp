// The rules behind the commissioning report's figures: the line's verdict from what the line
// counted (where a fault starts, what is only to watch), the alarm tally's times and its
// stretches still open at the end of a recording, the line health file read back as
// run --record writes it, and the identity's data id.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>

#include "tests/support/test_cases.h"
#include "tools/korva-host/commands/report/line_verdict.h"
#include "tools/korva-host/commands/report/section_parts.h"
#include "tools/korva-host/plot/alarm_tally.h"
#include "tools/korva-host/polling/line_health.h"

namespace {

using korvahost::DeviceLineHealth;
using korvahost::RequestHealth;
using korvahost::Verdict;

// One request of 100 sent, of which the case changes a count.
DeviceLineHealth hundredRequests(void (*change)(RequestHealth&))
{
    DeviceLineHealth health;
    health.slave = 7;
    health.timeoutMs = 300;
    health.intervalMs = 1000;
    RequestHealth request;
    request.request = "holding 0-1 (temp1, hum1)";
    request.sent = 100;
    request.answered = 100;
    request.replyMs = {100, 12, 15, 20};
    if (change != nullptr) change(request);
    health.requests.push_back(request);
    return health;
}

struct VerdictCase : testsupport::NamedCase {
    void (*change)(RequestHealth&);
    Verdict verdict;
    const char* firstFinding;  // how the first finding starts
};

class LineVerdict : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(LineVerdict, SaysTheWorstFindingFirst)
{
    const korvahost::LineVerdict verdict =
        korvahost::deviceVerdict(hundredRequests(GetParam().change));
    EXPECT_EQ(verdict.verdict, GetParam().verdict);
    ASSERT_FALSE(verdict.findings.empty());
    EXPECT_EQ(verdict.findings.front().rfind(GetParam().firstFinding, 0), 0u)
        << verdict.findings.front();
}

INSTANTIATE_TEST_SUITE_P(
    Report, LineVerdict,
    ::testing::Values(
        VerdictCase{{"EveryReplyClean"},
                    nullptr,
                    Verdict::Good,
                    "every one of 100 requests answered, no damaged frame, no timeout"},
        // One in a hundred is where a line fault is a fault: termination or biasing.
        VerdictCase{{"OneDamagedInAHundredIsAFault"},
                    [](RequestHealth& r) {
                        r.answered = 99;
                        r.damaged[static_cast<std::size_t>(modbus::Damage::BadCrc)] = 1;
                    },
                    Verdict::Fault,
                    "1.0 % of requests had their reply damaged (bad CRC 1): check the line's "
                    "termination"},
        VerdictCase{{"OneDamagedInTwoHundredIsToWatch"},
                    [](RequestHealth& r) {
                        r.sent = 200;
                        r.answered = 199;
                        r.damaged[static_cast<std::size_t>(modbus::Damage::CutShort)] = 1;
                    },
                    Verdict::Watch,
                    "0.5 % of requests had their reply damaged (cut short 1)"},
        VerdictCase{{"TimeoutsAreAFault"},
                    [](RequestHealth& r) {
                        r.answered = 97;
                        r.timeouts = 3;
                    },
                    Verdict::Fault,
                    "3.0 % of requests timed out: check termination and biasing"},
        // A late reply timed out first: it is counted as late, not as a timeout too.
        VerdictCase{{"LateRepliesAreToWatchNotTimeouts"},
                    [](RequestHealth& r) {
                        r.answered = 98;
                        r.timeouts = 2;
                        r.late = 2;
                    },
                    Verdict::Watch,
                    "2 of 100 replies came after timeoutMs (300 ms)"},
        VerdictCase{{"ExceptionsAreToWatch"},
                    [](RequestHealth& r) { r.exceptions = 4; },
                    Verdict::Watch,
                    "4 exception replies"},
        VerdictCase{{"ASlowestReplyNearTheTimeoutIsToWatch"},
                    [](RequestHealth& r) { r.replyMs.worst = 250; },
                    Verdict::Watch,
                    "the slowest reply took 250.0 ms of the 300 ms timeoutMs"},
        VerdictCase{{"ADeviceThatNeverAnsweredIsAFault"},
                    [](RequestHealth& r) {
                        r.answered = 0;
                        r.timeouts = 100;
                        r.replyMs = {};
                    },
                    Verdict::Fault,
                    "the device never answered 100 requests: check its unit id (7)"}),
    testsupport::CaseName());

TEST(LineRounds, LongerThanTheIntervalAreToWatch)
{
    DeviceLineHealth health = hundredRequests(nullptr);
    health.lineRoundMs = {10, 900, 950, 990};
    EXPECT_EQ(korvahost::roundVerdict(health).verdict, Verdict::Good);
    health.lineRoundMs.worst = 1010;
    const korvahost::LineVerdict late = korvahost::roundVerdict(health);
    EXPECT_EQ(late.verdict, Verdict::Watch);
    EXPECT_NE(late.findings.front().find("rounds longer than the interval"), std::string::npos);
}

korvahost::RoundEvent alarm(korvahost::RoundEvent::Kind kind)
{
    korvahost::RoundEvent event;
    event.kind = kind;
    event.signal = "temp1";
    event.alarmId = "ALMTEMP001";
    event.level = 2;
    return event;
}

// Raised in round 2 and cleared in round 5, raised again in round 7 and still raised after the
// last round, 9, a minute apart each.
TEST(AlarmTally, TimesEachStretchAndTheOneStillOpenToTheLastRound)
{
    using Kind = korvahost::RoundEvent::Kind;
    korvahost::AlarmTally tally;
    const auto at = [](int round) { return std::optional<std::time_t>(1000 + 60 * round); };
    tally.event(alarm(Kind::AlarmRaised), 2, at(2));
    tally.event(alarm(Kind::AlarmCleared), 5, at(5));
    tally.event(alarm(Kind::AlarmRaised), 7, at(7));
    const auto counts = tally.counts(9, at(9));
    ASSERT_EQ(counts.size(), 1u);
    const korvahost::AlarmCount& count = counts.begin()->second;
    EXPECT_EQ(count.level, 2);
    EXPECT_EQ(count.raised, 2u);
    EXPECT_EQ(count.totalRounds, 3u + 3u);  // rounds 2-4, and 7-9
    EXPECT_EQ(count.longestRounds, 3u);
    EXPECT_DOUBLE_EQ(count.totalSeconds, 180 + 120);  // the open one is timed to round 9
    EXPECT_DOUBLE_EQ(count.longestSeconds, 180);
    EXPECT_TRUE(count.raisedAtEnd);
    EXPECT_EQ(count.raisedSince, at(7));
    // Counting again after more rounds takes the open stretch further, not twice.
    EXPECT_EQ(tally.counts(10, at(10)).begin()->second.totalRounds, 3u + 4u);
}

TEST(LineHealthFile, ReadsBackWhatRunRecordWrites)
{
    DeviceLineHealth written = hundredRequests([](RequestHealth& r) {
        r.answered = 95;
        r.timeouts = 3;
        r.late = 1;
        r.damaged[static_cast<std::size_t>(modbus::Damage::BadCrc)] = 2;
    });
    written.device = "meter";
    written.line = "cabinet";
    written.link = "9600 baud, parity N";
    written.rounds = 100;
    written.completed = 97;
    written.lineDevices = {"climate", "meter"};
    written.lineRoundMs = {100, 160.5, 171.25, 180};
    written.noise = 1;
    const std::string path =
        ::testing::TempDir() + "report_rules_test." + std::to_string(getpid()) + ".line.json";
    {
        std::ofstream out(path);
        out << korvahost::lineHealthText(written);
    }
    const DeviceLineHealth read = korvahost::readLineHealth(path);
    EXPECT_EQ(read.device, "meter");
    EXPECT_EQ(read.line, "cabinet");
    EXPECT_EQ(read.lineDevices, written.lineDevices);
    EXPECT_EQ(read.rounds, 100);
    EXPECT_EQ(read.noise, 1);
    EXPECT_DOUBLE_EQ(read.lineRoundMs.p95, 171.25);
    ASSERT_EQ(read.requests.size(), 1u);
    EXPECT_EQ(read.requests[0].timeouts, 3);
    EXPECT_EQ(read.requests[0].late, 1);
    EXPECT_EQ(read.requests[0].damaged, written.requests[0].damaged);
    EXPECT_DOUBLE_EQ(read.requests[0].replyMs.worst, 20);

    std::ofstream(path) << "{\"device\": \"meter\", \"requests\": 3}";
    try {
        korvahost::readLineHealth(path);
        ADD_FAILURE() << "a damaged line health file was read";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
    std::remove(path.c_str());
}

}  // namespace

namespace {

// A data id nobody gave is the plug-in's default, not the device's on its site: the identity
// says so instead of showing it as the device's.
TEST(ReportIdentity, SaysWhenTheDataIdIsThePluginsDefault)
{
    korvahost::DeviceContent device;
    device.name = "meter";
    device.dataId = 0;
    EXPECT_NE(
        korvahost::identityPart(device).find("0 (the plug-in&#39;s default: no --data-id given)"),
        std::string::npos)
        << korvahost::identityPart(device);
    device.dataId = 5001;
    device.dataIdGiven = true;
    const std::string given = korvahost::identityPart(device);
    EXPECT_NE(given.find("<td>5001</td>"), std::string::npos) << given;
    EXPECT_EQ(given.find("default"), std::string::npos) << given;
}

}  // namespace
