#!/usr/bin/env python3
"""korva-host report in a real browser: Debian's headless chromium renders the reports, and this
reads the DOM it dumps and the PDF it prints.

Usage: report_in_browser.py SOURCE_DIR WORK_DIR CHROMIUM FAULT_RELAY PLUGIN [EMULATOR...] HOST
- the example's report shows its header (names, versions and SHA-256 of what it is about, the
  names for who commissioned and accepts it, no path of the machine), its summary, the alarm
  table, the request plan, the timeline with every reading of the map drawn, the event table
  with korva-host's value beside the plug-in's message and the tests with their settings; it
  fetches nothing, makes a screenshot and prints as PDF; working mode 1's shows the signal map;
- a test file written for other settings is refused, naming both, and nothing is written; a
  failing test and an unreadable test file are shown, the others still run, and it exits 1; in
  a site, a test file that names its device proves that device only;
- a run against the pymodbus slave through a relay that damages every fifth reply shows each
  damaged frame in the line health, with a verdict that says to check the line;
- report --site of the shipped example site, recorded on its simulated buses, has the site
  summary and a section per device, and prints with each device on a page of its own;
- in the hostile report every name reads back as the text it is, and no markup of a name (an
  element, a script that changes the title) exists in the page.
"""
import hashlib
import html.parser
import json
import os
import re
import shutil
import subprocess
import sys

# The pymodbus slave runs on Debian's python3, which has python3-pymodbus.
PEER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "peers", "pymodbus_slave.py")

# time, signal, alarm id, level, reading with its register's unit, korva-host's words with the
# shortest value, and the plug-in's own message in its single-precision digits.
EXAMPLE_EVENTS = [
    ["2024-03-05 09:05:00", "temp1", "ALMTEMP001", "2", "30.4 °C", "raised: 30.4 >= 30",
     "当前值30.3999996高于阈值:30"],
    ["2024-03-05 09:06:00", "hum1", "ALMHUMI001", "3", "47.4 %", "raised: 47.4 >= 47",
     "当前值47.4000015高于阈值:47"],
    ["2024-03-05 09:08:00", "temp1", "ALMTEMP002", "1", "35.2 °C", "raised: 35.2 >= 35",
     "当前值35.2000008高于阈值:35"],
    ["2024-03-05 09:11:00", "hum1", "ALMHUMI001", "3", "44.6 %", "cleared: 44.6 <= 45", ""],
    ["2024-03-05 09:12:00", "temp1", "ALMTEMP002", "1", "32 °C", "cleared: 32 <= 33", ""],
    ["2024-03-05 09:15:00", "temp1", "ALMTEMP001", "2", "27.9 °C", "cleared: 27.9 <= 28", ""],
    ["2024-03-05 09:21:00", "temp1", "ALMTEMP003", "3", "4.6 °C", "raised: 4.6 <= 5",
     "当前值4.5999999低于阈值:5"],
    ["2024-03-05 09:23:00", "hum1", "ALMHUMI003", "3", "19.4 %", "raised: 19.4 <= 20",
     "当前值19.3999996低于阈值:20"],
    ["2024-03-05 09:24:00", "temp1", "ALMTEMP003", "3", "7.4 °C", "cleared: 7.4 >= 7", ""],
    ["2024-03-05 09:25:00", "hum1", "ALMHUMI003", "3", "25.8 %", "cleared: 25.8 >= 25", ""],
]

# signal, alarm id, alarm level, times raised, raised in all, longest, still raised at the end
EXAMPLE_ALARM_SUMMARY = [
    ["hum1", "ALMHUMI001", "3", "1", "5 min 00 s", "5 min 00 s", "no"],
    ["hum1", "ALMHUMI003", "3", "1", "2 min 00 s", "2 min 00 s", "no"],
    ["temp1", "ALMTEMP001", "2", "1", "10 min 00 s", "10 min 00 s", "no"],
    ["temp1", "ALMTEMP002", "1", "1", "4 min 00 s", "4 min 00 s", "no"],
    ["temp1", "ALMTEMP003", "3", "1", "3 min 00 s", "3 min 00 s", "no"],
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
    table's rows of cell texts and each list's items by their ids, the class of every element
    with an id, and the page's title."""

    def __init__(self, text):
        super().__init__(convert_charrefs=True)
        self.elements = []
        self.tables = {}
        self.lists = {}
        self.classes = {}
        self.title = ""
        self._list = None
        self._item = None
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
        if "id" in dict(attrs):
            self.classes[dict(attrs)["id"]] = dict(attrs).get("class", "")
        if tag == "ul":
            self._list = dict(attrs).get("id", "")
            self.lists[self._list] = []
        elif tag == "li" and self._list is not None:
            self._item = []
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
        if tag == "li" and self._item is not None:
            self.lists[self._list].append("".join(self._item).strip())
            self._item = None
        elif tag == "ul":
            self._list = None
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
        if self._item is not None:
            self._item.append(data)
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


def report(host, cwd, output, *args, path=None, status=0):
    """The page report writes, after checking its exit status and its one line of output."""
    if os.path.exists(output):
        os.remove(output)
    env = dict(os.environ, TZ="UTC")
    if path is not None:
        env["PATH"] = path
    run = subprocess.run(host + ["report"] + list(args) + ["--output", output], cwd=cwd,
                         env=env, capture_output=True, text=True, timeout=90)
    if run.returncode != status or run.stdout != "report written: %s\n" % output:
        fail("report %s: exit %d, not %d\n%s%s"
             % (" ".join(args), run.returncode, status, run.stdout, run.stderr))
    with open(output, encoding="utf-8") as page:
        return page.read()


def sha256(path):
    with open(path, "rb") as file:
        return hashlib.sha256(file.read()).hexdigest()


def version_of(source):
    """The version the packages carry: the first line of their changelog."""
    with open(os.path.join(source, "packaging", "debian", "changelog"), encoding="utf-8") as log:
        return re.match(r"\S+ \(([^)]+)\)", log.readline()).group(1)


def require_no_machine_path(page, name, folders):
    """No folder of this machine (the tree, the build, the work folder) in the page."""
    for folder in folders:
        if os.path.abspath(folder) in page:
            fail("%s names the machine's path %s" % (name, os.path.abspath(folder)))


def print_pdf(browser, work, url, name):
    """The page printed as an integrator saves it, through the print style sheet."""
    pdf = os.path.join(work, name)
    if os.path.exists(pdf):
        os.remove(pdf)
    chromium(browser, work, url, "--no-pdf-header-footer", "--print-to-pdf=" + pdf)
    with open(pdf, "rb") as printed:
        if printed.read(5) != b"%PDF-" or os.path.getsize(pdf) < 10000:
            fail("the printed %s is no PDF" % pdf)
    return pdf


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


def check_header(dom, source, plugin, settings):
    """The header names what the report is about, with versions and checksums, and the people
    who sign it."""
    version = version_of(source)
    header = dict((row[0], row[1]) for row in dom.rows("header"))
    wanted = {"korva-host": "version " + version,
              "plug-in": "korva_f.so, version %s  (SHA-256 %s)" % (version, sha256(plugin))}
    for key, text in wanted.items():
        if header.get(key) != text:
            fail("header %s: %r, not %r" % (key, header.get(key), text))
    if dom.rows("signatures") != [["commissioned by", "A. Integrator", "", ""],
                                  ["accepted by", "<Site> & owner", "", ""]]:
        fail("signatures %s" % dom.rows("signatures"))
    identity = dict((row[0], row[1:]) for row in dom.rows("identity"))
    for key, cells in [("settings", ["settings.json", sha256(settings)]),
                       ("working mode", ["5", ""]), ("unit id", ["1", ""]),
                       ("data id", ["5001", ""]), ("recording", ["readings.csv", ""]),
                       ("rounds", ["26", ""]), ("first round", ["2024-03-05 09:00:00", ""]),
                       ("last round", ["2024-03-05 09:25:00", ""])]:
        if identity.get(key) != cells:
            fail("identity %s: %s, not %s" % (key, identity.get(key), cells))


def check_example(browser, host, source, plugin, work):
    examples = os.path.join(source, "examples")
    output = os.path.join(work, "example.html")
    page = report(host, os.path.join(examples, "mode5"), output, "--settings", "settings.json",
                  "--readings", "readings.csv", "--tests", "alarms.test.yaml", "--data-id",
                  "5001", "--by", "A. Integrator", "--customer", "<Site> & owner")
    require_self_contained(page, "the example report")
    require_no_machine_path(page, "the example report", [source, work, os.path.dirname(plugin)])
    dom = Dom(chromium(browser, work, "file://" + output, "--dump-dom"))
    check_header(dom, source, plugin, os.path.join(examples, "mode5", "settings.json"))
    if dom.rows("alarm-summary") != EXAMPLE_ALARM_SUMMARY:
        fail("alarm summary %s" % dom.rows("alarm-summary"))
    summary = dom.rows("signal-summary")
    if summary[3] != ["temp1", "°C", "4.1", "36.1", "9.8"] or \
            summary[1] != ["runHours", "", "no reading", "", ""]:
        fail("signal summary %s" % dom.rows("signal-summary"))
    if dom.rows("alarms") != EXAMPLE_ALARMS:
        fail("alarm table %s" % dom.rows("alarms"))
    if dom.rows("events") != EXAMPLE_EVENTS:
        fail("event table %s" % dom.rows("events"))
    requests = dom.rows("requests")
    if [row[1] for row in requests] != ["holding 0-1 (temp1, hum1)", "holding 10 (setpoint)",
                                         "input 0-3 (volt1, runHours)"]:
        fail("request plan %s" % requests)
    settings = "settings.json, SHA-256 " + sha256(
        os.path.join(examples, "mode5", "settings.json"))[:12]
    results = dom.rows("test-results")
    if len(results) != 3 or any(row[0] != "PASS" or row[1] != "alarms.test.yaml" or
                                row[3] != settings for row in results):
        fail("test results %s" % results)
    # The notes that repeat the alarm table and the request plan are folded under their own.
    findings = dom.rows("findings") + dom.rows("findings-folded")
    if not any(row[0] == "note" and row[2].startswith("wire time per round: ")
               for row in dom.rows("findings-folded")) or \
            any(row[2].startswith("alarm ALM") for row in dom.rows("findings")) or \
            len(findings) != 11:
        fail("check's findings %s, folded %s" % (dom.rows("findings"),
                                                 dom.rows("findings-folded")))
    drawing = [attrs for tag, attrs, inside in dom.elements if tag == "svg" and not inside]
    if len(drawing) != 1:
        fail("%d drawings in the page, not 1" % len(drawing))
    # Every reading of the map has its panel, the evaluated ones with their units.
    texts = re.findall(r"<text>([^<]*)</text>", page)
    for label in ("temp1 (°C)", "hum1 (%)", "setpoint", "volt1", "runHours", "09:05"):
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
    print_pdf(browser, work, "file://" + output, "example.pdf")


def check_bound_tests(browser, host, source, work):
    """Tests prove only the settings they were written for; a failing or unreadable file is
    shown, and makes report exit 1."""
    mode5 = os.path.join(source, "examples", "mode5")
    output = os.path.join(work, "refused.html")
    if os.path.exists(output):
        os.remove(output)
    run = subprocess.run(host + ["report", "--settings", "settings.json", "--tests",
                                 "alarms.test.yaml", "../mode1/reports.test.yaml", "--output",
                                 output], cwd=mode5, capture_output=True, text=True, timeout=90)
    other = sha256(os.path.join(source, "examples", "mode1", "settings.json"))[:12]
    mine = sha256(os.path.join(mode5, "settings.json"))[:12]
    named = ["test file ../mode1/reports.test.yaml is written for the settings "
             "../mode1/settings.json, SHA-256 " + other, "not for settings.json, SHA-256 " + mine]
    if run.returncode != 2 or os.path.exists(output) or \
            not all(text in run.stderr for text in named):
        fail("a test file of other settings: exit %d, written %s\n%s"
             % (run.returncode, os.path.exists(output), run.stderr))

    folder = os.path.join(work, "failing")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for name in ("settings.json", "readings.csv"):
        shutil.copy(os.path.join(mode5, name), folder)
    # The same settings by their bytes (a copy): the example's tests, one of them now wrong.
    with open(os.path.join(mode5, "alarms.test.yaml"), encoding="utf-8") as tests:
        wrong = tests.read().replace("level: 1, value: 33}", "level: 1, value: 34}")
    with open(os.path.join(folder, "wrong.test.yaml"), "w", encoding="utf-8") as out:
        out.write(wrong.replace("settings: settings.json",
                                "settings: " + os.path.join(mode5, "settings.json")))
    with open(os.path.join(folder, "broken.test.yaml"), "w", encoding="utf-8") as out:
        out.write("settings: settings.json\ntests: [\n")
    output = os.path.join(work, "failing.html")
    page = report(host, folder, output, "--settings", "settings.json", "--tests",
                  "broken.test.yaml", "wrong.test.yaml", status=1)
    dom = Dom(chromium(browser, work, "file://" + output, "--dump-dom"))
    results = [row[:2] + row[3:4] for row in dom.rows("test-results")]
    copy = "settings.json, SHA-256 " + mine
    if results != [["FAIL", "wrong.test.yaml", copy], ["PASS", "wrong.test.yaml", copy],
                   ["PASS", "wrong.test.yaml", copy], ["UNREADABLE", "broken.test.yaml", ""]]:
        fail("failing tests %s" % dom.rows("test-results"))
    # The test file named its settings by a whole path: only the file's name is on the page.
    require_no_machine_path(page, "the failing report", [source, work])


# The example device's registers as the pymodbus slave holds them.
EXAMPLE_REGISTERS = json.dumps({"holding": {"0": 251, "1": 402, "10": 21},
                                "input": {"0": 17254, "1": 0, "2": 7, "3": 0}})


def record_through_relay(host, relay, source, folder):
    """Ten rounds of the example device, served by the pymodbus slave behind a relay that
    damages (a wrong CRC) the fifth reply and every fifth after it; how many replies it
    relayed."""
    relayed = subprocess.Popen([relay, "bad-crc", "5", "5"], stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, text=True)
    peer = None
    try:
        ends = dict(relayed.stdout.readline().split() for _ in range(2))
        if relayed.stdout.readline().strip() != "ready":
            fail("the fault relay did not start")
        peer = subprocess.Popen(["/usr/bin/python3", PEER, ends["peer"], "1",
                                 EXAMPLE_REGISTERS], stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, text=True)
        if peer.stdout.readline().strip() != "ready":
            fail("the pymodbus slave did not start (python3-pymodbus installed?)")
        run = subprocess.run(host + ["run", "--settings", os.path.join(
            source, "examples", "mode5", "settings.json"), "--serial", ends["host"],
            "--rounds", "10", "--interval", "0", "--data-id", "5001", "--record", folder],
            capture_output=True, text=True, timeout=90)
        if run.returncode not in (0, 3):
            fail("run through the relay: exit %d\n%s" % (run.returncode, run.stderr))
    finally:
        if peer is not None:
            peer.kill()
            peer.wait()
        out, _ = relayed.communicate("", timeout=30)
    return int(re.search(r"replies (\d+)", out).group(1))


def check_line_fault(browser, host, relay, source, work):
    """Every fifth reply damaged on the line: the line health counts each, and says what to
    check."""
    folder = os.path.join(work, "damaged")
    shutil.rmtree(folder, ignore_errors=True)
    replies = record_through_relay(host, relay, source, folder)
    damaged = (replies - 5) // 5 + 1 if replies >= 5 else 0
    output = os.path.join(work, "damaged.html")
    page = report(host, os.path.join(source, "examples", "mode5"), output, "--settings",
                  "settings.json", "--readings", os.path.join(folder, "settings.csv"))
    # Nor the serial device's: the line is named by the device's name alone.
    require_no_machine_path(page, "the damaged line's report", [source, work, "/tmp", "/dev"])
    if "serial device line" not in page:
        fail("the damaged line's report does not name its line by its serial device's name")
    dom = Dom(chromium(browser, work, "file://" + output, "--dump-dom"))
    requests = dom.rows("line-requests")
    counted = sum(int(re.match(r"\d+", row[7]).group(0)) for row in requests)
    bad_crc = sum(int(m) for row in requests for m in re.findall(r"bad CRC (\d+)", row[7]))
    sent = sum(int(row[1]) for row in requests)
    if damaged < 2 or counted != damaged or bad_crc != damaged or sent < 30:
        fail("%d of %d replies damaged, the line health counts %d (bad CRC %d) of %d sent: %s"
             % (damaged, replies, counted, bad_crc, sent, requests))
    verdict = " ".join(row for row in dom.lists.get("line-verdict", []))
    if "fault" not in dom.classes.get("line-verdict", "") or \
            "had their reply damaged (bad CRC %d): check the line's termination" % damaged \
            not in verdict:
        fail("the line verdict %r (%s)" % (verdict, dom.classes.get("line-verdict")))
    summary = [row for row in dom.rows("identity") if row[0] == "recording"]
    if summary != [["recording", "settings.csv", ""]]:
        fail("the recording is named %s" % summary)


def check_site(browser, host, source, work):
    """The shipped example site recorded on its simulated buses: one file with the site's
    summary and a section per device, printed with each device on a page of its own."""
    site = os.path.join(source, "examples", "site", "site.yaml")
    folder = os.path.join(work, "site")
    shutil.rmtree(folder, ignore_errors=True)
    run = subprocess.run(host + ["run", "--site", site, "--simulate", "--rounds", "6",
                                 "--interval", "50", "--record", folder],
                         capture_output=True, text=True, timeout=90)
    if run.returncode != 0:
        fail("run --site --simulate: exit %d\n%s" % (run.returncode, run.stderr))
    output = os.path.join(work, "site.html")
    page = report(host, source, output, "--site", "examples/site/site.yaml", "--record", folder,
                  "--tests", "examples/mode5/alarms.test.yaml")
    require_self_contained(page, "the site's report")
    require_no_machine_path(page, "the site's report", [source, work])
    dom = Dom(chromium(browser, work, "file://" + output, "--dump-dom"))
    header = dict((row[0], row[1]) for row in dom.rows("header"))
    if header.get("site") != "examples/site/site.yaml  (SHA-256 %s)" % sha256(site):
        fail("the header's site %r" % header.get("site"))
    lines = [row[:4] for row in dom.rows("site-lines")]
    if lines != [["cabinet", "serial, 9600 baud, parity N", "300", "climate, meter"],
                 ["entrance", "serial, 19200 baud, parity E", "200", "door"]]:
        fail("the site's lines %s" % dom.rows("site-lines"))
    if any(not row[6].endswith(" worst") for row in dom.rows("site-lines")):
        fail("a line without its measured rounds %s" % dom.rows("site-lines"))
    devices = [row[:6] + row[8:10] for row in dom.rows("site-devices")]
    if [row[:5] for row in devices] != [
            ["climate", "cabinet", "1", "examples/mode5/settings.json", "5"],
            ["meter", "cabinet", "2", "examples/site/meter.json", "5"],
            ["door", "entrance", "1", "examples/site/door.json", "1"]] or \
            any(not row[5].startswith("good: ") for row in devices) or \
            [row[6:8] for row in devices] != [["3", "0"], ["0", "0"], ["0", "0"]]:
        fail("the site's devices %s" % dom.rows("site-devices"))
    sections = [attrs.get("id") for tag, attrs, _ in dom.elements if tag == "section"]
    if sections != ["site-summary", "d1-device", "d2-device", "d3-device"]:
        fail("the site's sections %s" % sections)
    for prefix, name in (("d1-", "climate"), ("d2-", "meter"), ("d3-", "door")):
        rows = dict((row[0], row[1]) for row in dom.rows(prefix + "identity"))
        if rows.get("device") != name or rows.get("recording") != name + ".csv":
            fail("section %s is about %s" % (prefix, rows))
        dom.rows(prefix + "line-requests")
    print_site(browser, work, output)


def check_site_device_test(host, source, work):
    """A test file that names a device of the site (site: and device:) proves that device only,
    though two others have the same settings."""
    folder = os.path.join(source, "tests", "site")
    page = report(host, folder, os.path.join(work, "meters.html"), "--site", "site.yaml",
                  "--tests", "meter-2.test.yaml")
    tests = [row[0:1] + row[8:10] for row in Dom(page).rows("site-devices")]
    if tests != [["meter-1", "0", "0"], ["meter-2", "1", "0"], ["meter-3", "0", "0"]]:
        fail("the tests of meter-2 went to %s" % tests)


def print_site(browser, work, output):
    """The header and the site's summary first, then each device from the top of a page."""
    pdf = print_pdf(browser, work, "file://" + output, "site.pdf")
    if shutil.which("pdftotext") is None:
        print("report in browser: poppler-utils is not installed: the site's PDF is not read")
        return
    text = subprocess.run(["pdftotext", "-layout", pdf, "-"], capture_output=True, text=True,
                          check=True).stdout
    pages = [page.strip() for page in text.split("\f") if page.strip()]
    starts = [page.splitlines()[0].strip() for page in pages]
    devices = [start for start in starts if start.startswith("Device ")]
    if devices != ["Device climate", "Device meter", "Device door"] or \
            not starts[0].startswith("Commissioning report: examples/site/site.yaml"):
        fail("the site's PDF has %d pages, which start %s" % (len(pages), starts))
    # The first page as an image: drawn, not blank.
    image = os.path.join(work, "site-page1")
    subprocess.run(["pdftoppm", "-f", "1", "-l", "1", "-r", "40", "-png", "-singlefile", pdf,
                    image], check=True)
    if os.path.getsize(image + ".png") < 3000:
        fail("the first page of the site's PDF draws next to nothing")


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
    ini = os.path.join(examples, "mode1", "ini", "korva_f.ini")
    if [row for row in dom.rows("identity") if row[0] == "signal-map file"] != [
            ["signal-map file", "ini/korva_f.ini", sha256(ini)]]:
        fail("the signal-map file in %s" % dom.rows("identity"))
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
    # Given by its whole path, the recording is named by its file's name.
    if ">recording: one_row.csv, 1 round<" not in page or work in page:
        fail("the report of a one-round recording does not say 1 round of one_row.csv")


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
    settings = "settings.json, SHA-256 " + sha256(os.path.join(folder, "settings.json"))[:12]
    if results != [["PASS", "hostile.test.yaml", HOSTILE_TEST, settings, ""]]:
        fail("test results %s" % results)


def main():
    source, work, browser, relay, plugin, *host = sys.argv[1:]
    os.makedirs(work, exist_ok=True)
    examples = os.path.join(source, "examples")
    check_example(browser, host, source, plugin, work)
    check_bound_tests(browser, host, source, work)
    check_line_fault(browser, host, relay, source, work)
    check_site(browser, host, source, work)
    check_site_device_test(host, source, work)
    check_mode1(browser, host, examples, work)
    check_without_gnuplot(host, examples, work)
    check_hostile(browser, host, work)


if __name__ == "__main__":
    main()
