#!/usr/bin/env python3
"""korva-host report in a real browser: Debian's headless chromium renders the report of the
example site, and of settings whose names carry HTML, and this reads the DOM it dumps.

Usage: report_in_browser.py EXAMPLES_DIR WORK_DIR CHROMIUM [EMULATOR...] HOST
The example's report must show the alarm table, the request plan, the timeline drawing, the
event table and the test results with the expected rows, fetch nothing, make a screenshot and
print as PDF; working mode 1's must show the signal map;
in the hostile report every name must read back as the text it is, and no markup of a name
(an element, a script that changes the title) may exist in the page.
"""
import html.parser
import os
import re
import shutil
import subprocess
import sys

EXAMPLE_EVENTS = [
    ["2024-03-05 09:05:00", "temp1", "ALMTEMP001", "2", "30.4",
     "raised: 当前值30.3999996高于阈值:30"],
    ["2024-03-05 09:06:00", "hum1", "ALMHUMI001", "3", "47.4",
     "raised: 当前值47.4000015高于阈值:47"],
    ["2024-03-05 09:08:00", "temp1", "ALMTEMP002", "1", "35.2",
     "raised: 当前值35.2000008高于阈值:35"],
    ["2024-03-05 09:11:00", "hum1", "ALMHUMI001", "3", "44.6", "cleared"],
    ["2024-03-05 09:12:00", "temp1", "ALMTEMP002", "1", "32", "cleared"],
    ["2024-03-05 09:15:00", "temp1", "ALMTEMP001", "2", "27.9", "cleared"],
    ["2024-03-05 09:21:00", "temp1", "ALMTEMP003", "3", "4.6",
     "raised: 当前值4.5999999低于阈值:5"],
    ["2024-03-05 09:23:00", "hum1", "ALMHUMI003", "3", "19.4",
     "raised: 当前值19.3999996低于阈值:20"],
    ["2024-03-05 09:24:00", "temp1", "ALMTEMP003", "3", "7.4", "cleared"],
    ["2024-03-05 09:25:00", "hum1", "ALMHUMI003", "3", "25.8", "cleared"],
]

EXAMPLE_ALARMS = [
    ["hum1", "cabinetHumidity", "Up", "3", "ALMHUMI001", ">= 47", "<= 45"],
    ["hum1", "cabinetHumidity", "Low", "3", "ALMHUMI003", "<= 20", ">= 25"],
    ["temp1", "cabinetTemperature", "Up", "2", "ALMTEMP001", ">= 30", "<= 28"],
    ["temp1", "cabinetTemperature", "Up2", "1", "ALMTEMP002", ">= 35", "<= 33"],
    ["temp1", "cabinetTemperature", "Low", "3", "ALMTEMP003", "<= 5", ">= 7"],
]

# Names that would be markup if they reached the page unescaped: an element with a handler that
# changes the title, a script, a closed cell and table, an attribute break-out, a comment.
HOSTILE_SIGNAL = "<img src=x onerror=\"document.title='pwned-signal'\">"
HOSTILE_ID = "</td></tr></table><script>document.title='pwned-id'</script>"
HOSTILE_MEMBER = "\"><svg onload=\"document.title='pwned-member'\">"
HOSTILE_TEST = "<b>bold</b> & <!-- comment --> 'quoted'"


def fail(message):
    sys.exit("report in browser: " + message)


class Dom(html.parser.HTMLParser):
    """The parts of a dumped DOM the checks read: every element's tag and attributes, each
    table's rows of cell texts by the table's id, and the page's title."""

    def __init__(self, text):
        super().__init__(convert_charrefs=True)
        self.elements = []
        self.tables = {}
        self.title = ""
        self._table = None
        self._row = None
        self._cell = None
        self._in_title = False
        self._in_svg = 0
        self._in_style = False
        self.style = ""
        self.feed(text)

    def handle_starttag(self, tag, attrs):
        self.elements.append((tag, dict(attrs), self._in_svg > 0))
        if tag == "svg":
            self._in_svg += 1
        if tag == "table":
            self._table = dict(attrs).get("id", "")
            self.tables[self._table] = []
        elif tag == "tr" and self._table is not None:
            self._row = []
        elif tag in ("td", "th") and self._row is not None:
            self._cell = []
        elif tag == "title" and not self._in_svg:
            self._in_title = True
        elif tag == "style":
            self._in_style = True

    def handle_endtag(self, tag):
        if tag == "svg":
            self._in_svg -= 1
        if tag in ("td", "th") and self._cell is not None:
            self._row.append("".join(self._cell).strip())
            self._cell = None
        elif tag == "tr" and self._row is not None:
            self.tables[self._table].append(self._row)
            self._row = None
        elif tag == "table":
            self._table = None
        elif tag == "title":
            self._in_title = False
        elif tag == "style":
            self._in_style = False

    def handle_data(self, data):
        if self._cell is not None:
            self._cell.append(data)
        if self._in_title:
            self.title += data
        if self._in_style:
            self.style += data

    def rows(self, table_id):
        """The body rows (after the header row) of a table."""
        if table_id not in self.tables:
            fail("no table #%s in the page; tables: %s" % (table_id, sorted(self.tables)))
        return self.tables[table_id][1:]


def chromium(browser, work, url, *flags):
    profile = os.path.join(work, "profile")
    run = subprocess.run(
        [browser, "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
         "--disable-extensions", "--user-data-dir=" + profile,
         # Nothing may be fetched: a request for a name on the network finds no host.
         "--host-resolver-rules=MAP * ~NOTFOUND", "--hide-scrollbars"] + list(flags) + [url],
        capture_output=True, text=True, timeout=90)
    if run.returncode != 0:
        fail("chromium %s exit %d\n%s" % (" ".join(flags), run.returncode, run.stderr[-2000:]))
    return run.stdout


def report(host, cwd, output, *args, path=None):
    if os.path.exists(output):
        os.remove(output)
    env = dict(os.environ, TZ="UTC")
    if path is not None:
        env["PATH"] = path
    run = subprocess.run(host + ["report"] + list(args) + ["--output", output], cwd=cwd,
                         env=env, capture_output=True, text=True, timeout=90)
    if run.returncode != 0 or run.stdout != "report written: %s\n" % output:
        fail("report exit %d\n%s%s" % (run.returncode, run.stdout, run.stderr))
    with open(output, encoding="utf-8") as page:
        return page.read()


def require_self_contained(page, name):
    """Nothing outside the file: no script, stylesheet, image, frame or object, no attribute
    that names an address (only references inside the page, "#id"), no @import or url() in
    the styles but to the page itself."""
    dom = Dom(page)
    for tag, attrs, _ in dom.elements:
        if tag in ("script", "link", "img", "iframe", "object", "embed", "image"):
            fail("%s has a <%s> element" % (name, tag))
        for key, value in attrs.items():
            if key in ("src", "href", "xlink:href", "action", "data", "poster") and \
                    not (value or "").startswith("#"):
                fail("%s refers outside itself: <%s %s=%r>" % (name, tag, key, value))
    for pattern in (r"@import", r"url\((?!\s*['\"]?#)"):
        if re.search(pattern, dom.style):
            fail("%s has styles that fetch: %s" % (name, pattern))


def check_example(browser, host, examples, work):
    output = os.path.join(work, "example.html")
    page = report(host, os.path.join(examples, "mode5"), output, "--settings", "settings.json",
                  "--readings", "readings.csv", "--tests", "alarms.test.yaml")
    require_self_contained(page, "the example report")
    dom = Dom(chromium(browser, work, "file://" + output, "--dump-dom"))
    if dom.rows("alarms") != EXAMPLE_ALARMS:
        fail("alarm table %s" % dom.rows("alarms"))
    if dom.rows("events") != EXAMPLE_EVENTS:
        fail("event table %s" % dom.rows("events"))
    requests = dom.rows("requests")
    if [row[1] for row in requests] != ["holding 0-1 (temp1, hum1)", "holding 10 (setpoint)",
                                         "input 0-3 (volt1, runHours)"]:
        fail("request plan %s" % requests)
    results = dom.rows("test-results")
    if len(results) != 3 or any(row[0] != "PASS" or row[1] != "alarms.test.yaml"
                                for row in results):
        fail("test results %s" % results)
    findings = dom.rows("findings")
    if not any(row[0] == "note" and row[2].startswith("wire time per round: ")
               for row in findings):
        fail("no wire time among check's findings %s" % findings)
    drawing = [attrs for tag, attrs, inside in dom.elements if tag == "svg" and not inside]
    if len(drawing) != 1:
        fail("%d drawings in the page, not 1" % len(drawing))
    texts = re.findall(r"<text>([^<]*)</text>", page)
    for label in ("temp1 (°C)", "hum1 (%)", "09:05"):
        if label not in texts:
            fail("the drawing has no label %r" % label)

    screenshot = os.path.join(work, "example.png")
    if os.path.exists(screenshot):
        os.remove(screenshot)
    chromium(browser, work, "file://" + output, "--window-size=1200,3100",
             "--screenshot=" + screenshot)
    with open(screenshot, "rb") as png:
        head = png.read(8)
    if head != b"\x89PNG\r\n\x1a\n" or os.path.getsize(screenshot) < 10000:
        fail("the screenshot %s is no drawn PNG" % screenshot)
    # Printed, as an integrator saves it, through the print style sheet.
    pdf = os.path.join(work, "example.pdf")
    if os.path.exists(pdf):
        os.remove(pdf)
    chromium(browser, work, "file://" + output, "--no-pdf-header-footer", "--print-to-pdf=" + pdf)
    with open(pdf, "rb") as printed:
        if printed.read(5) != b"%PDF-" or os.path.getsize(pdf) < 10000:
            fail("the printed %s is no PDF" % pdf)


def check_mode1(browser, host, examples, work):
    """Working mode 1: the signal map the search finds under ini/, and the report tests."""
    output = os.path.join(work, "mode1.html")
    report(host, os.path.join(examples, "mode1"), output, "--settings", "settings.json",
           "--tests", "reports.test.yaml")
    dom = Dom(chromium(browser, work, "file://" + output, "--dump-dom"))
    if dom.rows("signal-map") != [["hum1", "SIGHUMI001", "Cabinet humidity"],
                                  ["temp1", "SIGTEMP001", "Cabinet temperature"],
                                  ["volt1", "SIGVOLT001", "Mains voltage"]]:
        fail("signal map %s" % dom.rows("signal-map"))
    if dom.rows("alarm-map") != [["door1", "ALMDOOR001"]]:
        fail("alarm map %s" % dom.rows("alarm-map"))
    if [row[0] for row in dom.rows("test-results")] != ["PASS"] * 3:
        fail("test results %s" % dom.rows("test-results"))


def check_without_gnuplot(host, examples, work):
    """Without gnuplot the report is still written, with the events and a note for the
    drawing."""
    output = os.path.join(work, "without_gnuplot.html")
    page = report(host, os.path.join(examples, "mode5"), output, "--settings", "settings.json",
                  "--readings", "readings.csv", path=work)
    dom = Dom(page)
    if len(dom.rows("events")) != len(EXAMPLE_EVENTS) or "<svg" in page:
        fail("the report without gnuplot has %d events, a drawing: %s"
             % (len(dom.rows("events")), "<svg" in page))
    if "no drawing: gnuplot is not on PATH" not in page:
        fail("the report without gnuplot does not say why it has no drawing")
    if ">recording: readings.csv, 26 rounds<" not in page:
        fail("the report does not count the recording's 26 rounds")
    # A recording of one round is counted as one.
    one_row = os.path.join(work, "one_row.csv")
    with open(one_row, "w", encoding="utf-8") as out:
        out.write("time,temp1,hum1\n2024-03-05 09:00:00,25,40\n")
    page = report(host, os.path.join(examples, "mode5"), output, "--settings", "settings.json",
                  "--readings", one_row, path=work)
    if ">recording: %s, 1 round<" % one_row not in page:
        fail("the report of a one-round recording does not say 1 round")


def check_hostile(browser, host, work):
    folder = os.path.join(work, "hostile")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    import json
    settings = {
        "appSetting": {"b_mode": "5"},
        "thresholdSetting": {HOSTILE_MEMBER: {
            "SignalName": HOSTILE_SIGNAL, "ID": HOSTILE_ID, "UpValue": "30",
            "UpReconverValue": "28", "UpAlarmLevel": "2"}},
    }
    with open(os.path.join(folder, "settings.json"), "w", encoding="utf-8") as out:
        json.dump(settings, out)
    quoted = '"' + HOSTILE_SIGNAL.replace('"', '""') + '"'
    with open(os.path.join(folder, "readings.csv"), "w", encoding="utf-8") as out:
        out.write("time,%s\n" % quoted)
        for minute, value in enumerate([29, 31, 27]):
            out.write("2024-03-05 09:0%d:00,%d\n" % (minute, value))
    with open(os.path.join(folder, "hostile.test.yaml"), "w", encoding="utf-8") as out:
        out.write("settings: settings.json\ntests:\n  - name: %s\n    readings:\n"
                  "      %s: 29 31 27\n    expect:\n"
                  "      - {round: 2, raised: %s, alarmId: %s, level: 2}\n"
                  % (json.dumps(HOSTILE_TEST), json.dumps(HOSTILE_SIGNAL),
                     json.dumps(HOSTILE_SIGNAL), json.dumps(HOSTILE_ID + "001")))
    output = os.path.join(work, "hostile.html")
    page = report(host, folder, output, "--settings", "settings.json", "--readings",
                  "readings.csv", "--tests", "hostile.test.yaml")
    require_self_contained(page, "the hostile report")
    dom = Dom(chromium(browser, work, "file://" + output, "--dump-dom"))
    # No handler or script of a name ran, and none of their elements exists.
    if dom.title != "Commissioning report: settings.json":
        fail("the page's title is %r" % dom.title)
    made = [tag for tag, attrs, inside in dom.elements
            if tag in ("img", "script", "b", "iframe") or (tag == "svg" and not inside
                                                            and "onload" in attrs)]
    if made:
        fail("names became elements: %s" % made)
    alarms = dom.rows("alarms")
    if alarms != [[HOSTILE_SIGNAL, HOSTILE_MEMBER, "Up", "2", HOSTILE_ID + "001", ">= 30",
                   "<= 28"]]:
        fail("alarm table %s" % alarms)
    events = dom.rows("events")
    if [row[1:3] for row in events] != [[HOSTILE_SIGNAL, HOSTILE_ID + "001"]] * 2:
        fail("event table %s" % events)
    results = dom.rows("test-results")
    if results != [["PASS", "hostile.test.yaml", HOSTILE_TEST, ""]]:
        fail("test results %s" % results)


def main():
    examples, work, browser, *host = sys.argv[1:]
    os.makedirs(work, exist_ok=True)
    check_example(browser, host, examples, work)
    check_mode1(browser, host, examples, work)
    check_without_gnuplot(host, examples, work)
    check_hostile(browser, host, work)


if __name__ == "__main__":
    main()
