/*
 * Turns the counters of a device's requests into sentences, each with a level, and takes the worst
 * level as the verdict. deviceVerdict() sums the requests, settles the two cases where shares
 * would say nothing (none sent, none answered), and otherwise lets lineFaults() add to a Findings,
 * which sorts them at the end. roundVerdict() judges the line's timing on its own and does not
 * touch the device's verdict.
 */
#include "tools/korva-host/commands/report/line_verdict.h"

#include <algorithm>
#include <cstdio>

namespace korvahost {

namespace {

// A share of the requests from which a line fault is a fault, not something to watch.
constexpr double kFaultShare = 0.01;
// A slowest reply this close to timeoutMs (a share of it) is one load spike from a timeout.
constexpr double kNearTimeoutShare = 0.8;

// The device's requests summed as one; its replyMs.worst is the slowest reply of any of them.
RequestHealth totalsOf(const DeviceLineHealth& health)
{
    // Counts can be added and the worst reply is a maximum, but a median or percentile of all
    // requests cannot be had from those of each. They are not filled in here, so nothing may read
    // them from the totals.
    RequestHealth totals;
    for (const RequestHealth& request : health.requests) {
        totals.sent += request.sent;
        totals.answered += request.answered;
        totals.exceptions += request.exceptions;
        totals.timeouts += request.timeouts;
        totals.late += request.late;
        totals.outOfStep += request.outOfStep;
        for (std::size_t kind = 0; kind < modbus::kDamageKinds; ++kind) {
            totals.damaged[kind] += request.damaged[kind];
        }
        totals.replyMs.worst = std::max(totals.replyMs.worst, request.replyMs.worst);
    }
    return totals;
}

// "bad CRC 4, cut short 1"
std::string damageKinds(const RequestHealth& totals)
{
    std::string text;
    for (std::size_t kind = 0; kind < modbus::kDamageKinds; ++kind) {
        if (totals.damaged[kind] == 0) continue;
        text += (text.empty() ? "" : ", ") +
                std::string(modbus::damageName(static_cast<modbus::Damage>(kind))) + " " +
                std::to_string(totals.damaged[kind]);
    }
    return text;
}

// Gathers findings in the order they are found and gives them up once, sorted, through verdict().
class Findings {
public:
    void add(Verdict verdict, std::string text) { found_.push_back({verdict, std::move(text)}); }
    // A count of the requests: a fault from kFaultShare of them, else to watch.
    void share(long count, long sent, const std::string& what)
    {
        // A count of zero adds nothing, which is how deviceVerdict() can tell from an empty list
        // that all went well.
        if (count == 0) return;
        // Of 1000 requests sent the bound is 10: 12 timeouts are a fault, written "1.2 %", and 3
        // are only to watch, written "0.3 %".
        const bool fault = static_cast<double>(count) >= kFaultShare * static_cast<double>(sent);
        add(fault ? Verdict::Fault : Verdict::Watch, shareText(count, sent) + what);
    }
    // Callable only on an Findings being given up, as it moves the texts out.
    LineVerdict verdict() &&
    {
        // The sort is stable, so findings of one level stay in the order lineFaults() added them.
        // It relies on Verdict running from Good up to Fault, as does the max below.
        std::stable_sort(found_.begin(), found_.end(), [](const auto& a, const auto& b) {
            return static_cast<int>(a.first) > static_cast<int>(b.first);
        });
        LineVerdict verdict;
        for (auto& [level, text] : found_) {
            verdict.verdict = std::max(verdict.verdict, level);
            verdict.findings.push_back(std::move(text));
        }
        return verdict;
    }

private:
    std::vector<std::pair<Verdict, std::string>> found_;
};

void lineFaults(const DeviceLineHealth& health, const RequestHealth& totals, Findings& findings)
{
    findings.share(totals.damagedTotal(), totals.sent,
                   " of requests had their reply damaged (" + damageKinds(totals) +
                       "): check the line's termination (120 ohms at its two ends only), its "
                       "biasing and the cable's screen and common");
    // A late reply has its own finding below, so it is taken off the timeouts: 7 timeouts of which
    // 5 came late leave 2 to report here. The floor of 0 keeps a larger late count from giving a
    // negative share.
    findings.share(std::max(0L, totals.timeouts - totals.late), totals.sent,
                   " of requests timed out: check termination and biasing, and that the device "
                   "is powered and wired A to A, B to B");
    // However many they are, late replies are only to watch, since the device did answer.
    if (totals.late > 0) {
        findings.add(Verdict::Watch,
                     std::to_string(totals.late) + " of " + std::to_string(totals.sent) +
                         " replies came after timeoutMs (" + std::to_string(health.timeoutMs) +
                         " ms): the device is slower to answer than the line waits; run's "
                         "summary names a timeoutMs that holds them");
    }
    // Unexplained frames are counted for the device as a whole and not per request, so they join
    // the summed counts only here.
    findings.share(totals.outOfStep + health.unexplained, totals.sent,
                   " of requests met a frame no request explains: another master on the line, "
                   "or two devices of one unit id?");
    if (totals.exceptions > 0) {
        findings.add(Verdict::Watch,
                     std::to_string(totals.exceptions) +
                         " exception replies: the device refuses registers of the map (check "
                         "shows which)");
    }
    // With a timeoutMs of 200 the bound is 160 ms: a slowest reply of 170 ms is reported, one of
    // exactly 160 ms is not. A timeoutMs of 0 gives no bound to compare with.
    if (totals.answered > 0 && health.timeoutMs > 0 &&
        totals.replyMs.worst > kNearTimeoutShare * health.timeoutMs) {
        findings.add(Verdict::Watch, "the slowest reply took " + msText(totals.replyMs.worst) +
                                         " of the " + std::to_string(health.timeoutMs) +
                                         " ms timeoutMs: one slow answer from a timeout");
    }
}

}  // namespace

const char* verdictName(Verdict verdict)
{
    // There is no default case, so a compiler can warn of an enumerator without a word. A value
    // outside the enum reads as the worst.
    switch (verdict) {
        case Verdict::Good:
            return "good";
        case Verdict::Watch:
            return "watch";
        case Verdict::Fault:
            return "fault";
    }
    return "fault";
}

std::string shareText(long part, long whole)
{
    // A whole of 0 gives 0 % instead of a division by zero.
    const double percent =
        whole > 0 ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0;
    char text[32];
    // Small shares keep one decimal so they can be told apart: 3 of 1000 is "0.3 %", 1 of 5 is "20
    // %". The choice is made before rounding, so 9.96 is written "10.0 %".
    std::snprintf(text, sizeof text, percent >= 10 || percent == 0 ? "%.0f %%" : "%.1f %%",
                  percent);
    return text;
}

std::string msText(double ms)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms", ms);
    return text;
}

LineVerdict deviceVerdict(const DeviceLineHealth& health)
{
    const RequestHealth totals = totalsOf(health);
    Findings findings;
    // The order matters: with nothing sent, nothing was answered either, and the advice on unit id
    // and wiring would be misplaced.
    if (totals.sent == 0) {
        findings.add(Verdict::Fault, "no request went out to the device");
    } else if (totals.answered == 0) {
        findings.add(Verdict::Fault,
                     "the device never answered " + std::to_string(totals.sent) +
                         " requests: check its unit id (" + std::to_string(health.slave) +
                         "), its line's rate and parity, that it is powered and wired A to A, B "
                         "to B");
    } else {
        lineFaults(health, totals, findings);
    }
    LineVerdict verdict = std::move(findings).verdict();
    // An empty list means the verdict is still Good. This sentence ensures that the caller has at
    // least one finding to show.
    if (verdict.findings.empty()) {
        verdict.findings.push_back("every one of " + std::to_string(totals.sent) +
                                   " requests answered, no damaged frame, no timeout");
    }
    return verdict;
}

// Gives exactly one finding, and at worst Watch.
LineVerdict roundVerdict(const DeviceLineHealth& health)
{
    const TimeFigures& rounds = health.lineRoundMs;
    LineVerdict verdict;
    std::string text = "the line's rounds took " + msText(rounds.median) + " median, " +
                       msText(rounds.p95) + " at the 95th percentile, " + msText(rounds.worst) +
                       " worst, of its interval of " + std::to_string(health.intervalMs) + " ms";
    if (health.lineWireMs > 0) text += " (planned wire time " + msText(health.lineWireMs) + ")";
    // The worst round decides, not the median: with an interval of 1000 ms a single round of
    // 1000.5 ms is enough. An interval of 0 is not judged.
    if (health.intervalMs > 0 && rounds.worst > health.intervalMs) {
        verdict.verdict = Verdict::Watch;
        text += ": rounds longer than the interval come late";
    }
    verdict.findings.push_back(text);
    return verdict;
}

}  // namespace korvahost
