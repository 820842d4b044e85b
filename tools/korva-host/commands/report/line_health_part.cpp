// What the line saw of the device, as run --record kept it beside the recording: the verdict in
// plain words, the line's rounds against its budget, and per request what befell it.

#include "tools/korva-host/commands/report/html_table.h"
#include "tools/korva-host/commands/report/html_text.h"
#include "tools/korva-host/commands/report/line_verdict.h"
#include "tools/korva-host/commands/report/section_parts.h"

namespace korvahost {

namespace {

// The total comes first, then the kinds that occurred: a total of 5 made of two kinds reads "5
// (bad CRC 4, cut short 1)", and a request without damage reads "0".
std::string damagedText(const RequestHealth& request)
{
    std::string text = std::to_string(request.damagedTotal());
    std::string kinds;
    for (std::size_t kind = 0; kind < modbus::kDamageKinds; ++kind) {
        if (request.damaged[kind] == 0) continue;
        kinds += (kinds.empty() ? "" : ", ") +
                 std::string(modbus::damageName(static_cast<modbus::Damage>(kind))) + " " +
                 std::to_string(request.damaged[kind]);
    }
    return kinds.empty() ? text : text + " (" + kinds + ")";
}

// The member pointer picks the median, the 95th percentile or the worst. With no reply measured
// the cell stays empty, since "0.0 ms" would read as an instant answer.
std::string figure(const TimeFigures& figures, double TimeFigures::*which)
{
    return figures.count == 0 ? "" : msText(figures.*which);
}

// Each request adds one row and one class in the same pass, because htmlTable() pairs them by
// index.
std::string requestsTable(const DeviceContent& device, const DeviceLineHealth& health)
{
    std::vector<Row> rows;
    std::vector<const char*> classes;
    for (const RequestHealth& r : health.requests) {
        rows.push_back(
            {r.request, std::to_string(r.sent), std::to_string(r.answered),
             std::to_string(r.timeouts), std::to_string(r.late), std::to_string(r.exceptions),
             std::to_string(r.outOfStep), damagedText(r), figure(r.replyMs, &TimeFigures::median),
             figure(r.replyMs, &TimeFigures::p95), figure(r.replyMs, &TimeFigures::worst)});
        // Late replies and exceptions are left out of this sum: a request with 3 exceptions and
        // nothing else stays unmarked.
        const bool faulty = r.timeouts + r.outOfStep + r.damagedTotal() > 0;
        classes.push_back(faulty ? "warning" : nullptr);
    }
    // Only the column titles change with this; the figures come from replyMs either way.
    const char* what = health.turnaroundKnown ? "turnaround" : "reply";
    // The flags follow the order of the headers. "damaged" is not a number column, because its
    // cell may also name the kinds.
    return htmlTable(
        device.idPrefix + "line-requests",
        {"request", "sent", "answered", "timed out", "late", "exceptions", "out of step", "damaged",
         std::string(what) + " median", std::string(what) + " 95th percentile",
         std::string(what) + " worst"},
        rows, {classes, {false, true, true, true, true, true, true, false, true, true, true}});
}

// The findings keep the order the verdict gives them. They are escaped here, while the id and the
// class go in as they are, so id must come from the program itself.
std::string findingsList(const LineVerdict& verdict, const std::string& id)
{
    std::string html =
        "<ul id=\"" + id + "\" class=\"verdict " + verdictName(verdict.verdict) + "\">\n";
    for (const std::string& finding : verdict.findings) {
        html += "<li>" + htmlText(finding) + "</li>\n";
    }
    return html + "</ul>\n";
}

}  // namespace

std::string lineHealthPart(const DeviceContent& device)
{
    std::string html = htmlHeading("h3", device.idPrefix + "line-health", "Line health");
    // Without recorded health the heading is still written, so the section keeps its id and the
    // note says why there is nothing below.
    if (!device.health) return html + htmlParagraph(device.healthNote, "meta");
    const DeviceLineHealth& health = *device.health;
    const LineVerdict verdict = deviceVerdict(health);
    // The verdict named here is that of the device's own requests. Rounds longer than the interval
    // are judged apart in the second list below and do not change this word or its class.
    html += htmlParagraph("verdict: " + std::string(verdictName(verdict.verdict)) + ", from " +
                              std::to_string(health.rounds) + " rounds on " + health.line + " (" +
                              health.link + ", unit id " + std::to_string(health.slave) +
                              ", timeoutMs " + std::to_string(health.timeoutMs) + ")",
                          "verdict " + std::string(verdictName(verdict.verdict)));
    html += findingsList(verdict, device.idPrefix + "line-verdict");
    html += findingsList(roundVerdict(health), device.idPrefix + "line-rounds");
    html += requestsTable(device, health);
    // The sentence about the times must agree with the column titles of requestsTable(), which
    // follow the same turnaroundKnown. The two counts of stray frames belong to no single request,
    // so they stand here and not in the table.
    html += htmlParagraph(
        std::string(health.turnaroundKnown
                        ? "Turnaround: from the request's end on the line to the reply's start. "
                        : "Reply: from sending the request to its reply's last byte (the line "
                          "cannot tell the device's turnaround: it carries frames at once). ") +
            "Frames that came while no request waited: " + std::to_string(health.noise) +
            " damaged, " + std::to_string(health.unexplained) + " that no request explains.",
        "meta");
    return html;
}

}  // namespace korvahost
