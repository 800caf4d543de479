#!/usr/bin/python3
"""The standings' web page as a browser and a board's site meet it.

  standings_page.py check  BINARY DIR   parse the page with html5lib (the
                                        HTML5 parsing algorithm), strictly
  standings_page.py render BINARY DIR   render it in headless Chromium and
                                        read the screenshot's pixels
  standings_page.py sample BINARY DIR   write the page, its JSON file and
                                        the screenshot into DIR (docs/)

Each writes a ledger of twelve players into a scratch directory (inside
DIR for check and render) and runs `BINARY ledger web` there; check reads
the page without a league and with one (--league: two boards, names that
must stay text), render the page with the league. Exit status 77 means
skipped (no Chromium, or no network namespace to run it in); the reason is
printed. Chromium runs with its own networking off, and the render fails if
its net log shows a connection to any address but the loopback's.
"""

import collections
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

SKIPPED = 77

# (name as CP437 bytes, account). Ten of them make the top ten; the two
# poorest do not show.
PLAYERS = [
    (b"NIGHT OWL", 4210.5),
    (b"<script>alert(1)</script>", 3875),
    (b"DICE & SLICE", 3120),
    (b"\"LUCKY\" O'HARA", 2650.25),
    (b"Z\x99E \x9aBERMANN", 2400),  # ZÖE ÜBERMANN in code page 437
    (b"SNAKE EYES", 1980),
    (b"BOXCARS", 1525),
    (b"LITTLE JOE", 990),
    (b"YO-LEVEN", 612.75),
    (b"HARD EIGHT", 400),
    (b"CRAPS OUT", 120),
    (b"SEVEN OUT", 35),
]
TOP_TEN = [name.decode("cp437") for name, _ in PLAYERS[:10]]
# The score bulletin, and so its painting on the page, writes a name without
# the bytes 0x80-0x9F, which terminals other than CP437 take as controls:
# their letters as plain ones. The table and the JSON keep the name's own.
IN_THE_BULLETIN = {"Z\u00d6E \u00dcBERMANN": "ZOE UBERMANN"}


def write_ledger(path):
    # Plays of this month (the door starts a new ledger each month), the
    # richest most recent.
    today = time.localtime()
    with open(path, "wb") as out:
        for i, (name, account) in enumerate(PLAYERS):
            day = max(1, today.tm_mday - i)
            date = b"%02d-%02d-%04d" % (today.tm_mon, day, today.tm_year)
            out.write(struct.pack("<30s10shd", name.ljust(30, b" "), date, 1, account))


def write_config(path, board):
    lines = [board, "", "", "DOOR.SYS", "DOOR.SYS", "RATLBONE.BBS", "RATLBONE.SCR", "3", "NO"]
    with open(path, "w", encoding="latin-1", newline="") as out:
        out.write("".join(line + "\r\n" for line in lines))


# The league a member board has from its hub: two boards, names that must
# stay text, the top three shown (the league file's "top").
LEAGUE_PLAYERS = [
    ("<script>alert(2)</script>", "<b onclick=x>Far Board</b>", "21:1/102", 9000),
    ("NIGHT OWL", "Rattle & Roll 'BBS'", "21:1/101", 4210.5),
    ("\"SLIM\" \u00d6ST", "<b onclick=x>Far Board</b>", "21:1/102", 800),
    ("LAST ONE", "Rattle & Roll 'BBS'", "21:1/101", 5),
]
LEAGUE_TOP = 3


def write_league(directory):
    today = time.localtime()
    month = "%04d-%02d" % (today.tm_year, today.tm_mon)
    date = "%02d-01-%04d" % (today.tm_mon, today.tm_year)
    os.makedirs(os.path.join(directory, "state", month))
    with open(os.path.join(directory, "league.cfg"), "w") as out:
        out.write("role member\naddress 21:1/101\nname Rattle\nledger crapuser.dat\n"
                  "hub 21:1/100 m1.key\noutbound out\ninbound in\nstate state\ntop %d\n"
                  % LEAGUE_TOP)
    league = {"kind": "league", "from": "21:1/100", "to": "21:1/101",
              "board": "<League> & \"Co\"", "month": month, "sequence": 1,
              "made": "%s-01 12:00:00" % month,
              "boards": [{"address": "21:1/101", "board": "Rattle & Roll 'BBS'", "sequence": 1,
                          "players": 2},
                         {"address": "21:1/102", "board": "<b onclick=x>Far Board</b>",
                          "sequence": 1, "players": 2}],
              "players": [{"name": name, "account": account, "lastPlay": date, "board": board,
                           "address": address}
                          for name, board, address, account in LEAGUE_PLAYERS]}
    with open(os.path.join(directory, "state", month, "league.json"), "w") as out:
        json.dump(league, out)


def make_page(binary, directory, board, league=False):
    write_ledger(os.path.join(directory, "crapuser.dat"))
    write_config(os.path.join(directory, "door.cfg"), board)
    command = [binary, "ledger", "web", "standings.html", "--config", "door.cfg"]
    if league:
        write_league(directory)
        command += ["--league", "league.cfg"]
    done = subprocess.run(command, cwd=directory, capture_output=True, text=True, timeout=60)
    if done.returncode != 0:
        sys.exit("ledger web ended %d: %s" % (done.returncode, done.stderr.strip()))
    return os.path.join(directory, "standings.html")


def text_of(element):
    return "".join(element.itertext())


def check(binary, directory):
    plain = os.path.join(directory, "plain")
    with_league = os.path.join(directory, "league")
    os.makedirs(plain)
    os.makedirs(with_league)
    return check_page(binary, plain, False) + check_page(binary, with_league, True)


def check_page(binary, directory, league):
    import html5lib  # Debian's python3-html5lib

    board = "<Rattle & Roll> 'BBS'"
    page = make_page(binary, directory, board, league)
    raw = open(page, "rb").read()
    raw.decode("utf-8")  # raises on anything but UTF-8
    # strict: any parse error (a missing doctype, a stray end tag, a bad
    # character reference) raises.
    failures = []
    try:
        html5lib.HTMLParser(strict=True).parse(raw, transport_encoding="utf-8")
    except html5lib.html5parser.ParseError as error:
        failures.append("not well-formed: %s" % error)
    # The tree as a browser builds it, for the checks below.
    parser = html5lib.HTMLParser(namespaceHTMLElements=False)
    document = parser.parse(raw, transport_encoding="utf-8")

    def expect(condition, what):
        if not condition:
            failures.append(what)

    elements = list(document.iter())
    tags = collections.Counter(e.tag for e in elements)
    for tag in ("script", "link", "iframe", "img", "object", "embed", "base", "form", "svg"):
        expect(tags[tag] == 0, "a <%s> element" % tag)
    for e in elements:
        for attribute in ("src", "href", "srcset", "action", "poster", "data", "background"):
            expect(attribute not in e.attrib, "<%s %s=...>" % (e.tag, attribute))
        expect(not any(a.startswith("on") for a in e.attrib), "an event handler on <%s>" % e.tag)
    style = "".join(text_of(e) for e in document.iter("style"))
    for fetch in ("url(", "@import", "http:", "https:", "@font-face"):
        expect(fetch not in style, "the style sheet fetches: " + fetch)
    expect(any(e.get("charset", "").lower() == "utf-8" for e in document.iter("meta")),
           "no <meta charset=utf-8>")

    h1 = document.find(".//h1")
    expect(h1 is not None and text_of(h1) == board and len(h1) == 0,
           "the heading is not the board's name as text")
    expect(board in text_of(document.find(".//title")), "the title lacks the board's name")

    tables = list(document.iter("table"))
    expect(len(tables) == (2 if league else 1), "%d tables" % len(tables))
    rows = tables[0].findall("./tbody/tr")
    expect(len(rows) == 10, "%d rows, not ten" % len(rows))
    names = []
    for place, row in enumerate(rows, start=1):
        cells = row.findall("td")
        expect(len(cells) == 4, "row %d has %d cells" % (place, len(cells)))
        if len(cells) != 4:
            continue
        expect(text_of(cells[0]) == str(place), "row %d is place %s" % (place, text_of(cells[0])))
        expect(len(cells[1]) == 0, "row %d's name holds elements" % place)
        names.append(text_of(cells[1]))
    expect(names == TOP_TEN, "the names are %r" % names)
    account = [text_of(r.findall("td")[2]) for r in rows[:1]]
    expect(account == ["4210.5"], "the first account is %r" % account)

    arts = document.findall(".//pre")
    expect(len(arts) == 1, "%d <pre> elements" % len(arts))
    if arts:
        art = text_of(arts[0])
        shown = [IN_THE_BULLETIN.get(name, name) for name in TOP_TEN]
        for seen in ["Top Ten Players", "\u250c", "\u2518", "\u2562"] + shown:
            expect(seen in art, "the art lacks %r" % seen)
        for kept in IN_THE_BULLETIN:
            expect(kept not in art, "the art has %r" % kept)
        classes = {c for span in arts[0].iter("span") for c in span.get("class", "").split()}
        expect(len(classes) >= 4, "the art has %d colours" % len(classes))
        for name in classes:
            expect("." + name + "{" in style, "no style for the class " + name)

    with open(os.path.join(directory, "standings.json"), encoding="utf-8") as source:
        standings = json.load(source)
    expect([p["name"] for p in standings["players"]] == TOP_TEN, "the JSON's names differ")
    expect(standings["board"] == board, "the JSON's board is %r" % standings["board"])
    expect(("league" in standings) == league, "the JSON's league is there: %r" % ("league" in standings))
    if league and len(tables) == 2:
        shown = LEAGUE_PLAYERS[:LEAGUE_TOP]
        rows = tables[1].findall("./tbody/tr")
        seen = []
        for row in rows:
            cells = row.findall("td")
            expect(len(cells) == 5 and all(len(c) == 0 for c in cells[1:3]),
                   "a league row is not five cells of text")
            seen.append(tuple(text_of(c) for c in cells[1:3]))
        expect(seen == [(name, board) for name, board, _, _ in shown], "the league's rows are %r" % seen)
        heading = document.find(".//h2")
        expect(heading is not None and text_of(heading).startswith("League standings, "),
               "no league heading")
        names = [p["name"] for p in standings["league"]["players"]]
        expect(names == [name for name, _, _, _ in shown], "the JSON's league names are %r" % names)
        expect(standings["league"]["name"] == "<League> & \"Co\"", "the JSON's league name differs")
        texts = "".join(text_of(e) for e in document.iter("p"))
        expect("<League> & \"Co\"" in texts, "the league's name is not on the page as text")
        expect("2 boards, 4 players; as of " in texts, "the league's count is not on the page")
    return failures


def read_png(path):
    """Width, height and the rows of RGB pixels of an 8-bit RGB or RGBA PNG."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace != 0:
        raise ValueError("a PNG of depth %d, colour type %d, interlace %d" %
                         (depth, colour, interlace))
    step = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * step
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for x in range(stride):
            a = line[x - step] if x >= step else 0
            b = previous[x]
            c = previous[x - step] if x >= step else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(b for i in range(0, stride, step) for b in line[i:i + 3]))
        previous = line
    return width, height, rows


def chromium():
    for name in (os.environ.get("CHROMIUM", ""), "chromium", "chromium-browser"):
        if name and shutil.which(name):
            return shutil.which(name)
    return None


# Chromium's own traffic off: no background fetches, updates, sync or
# first-run work, every proxied request sent to a closed loopback port and
# every host name left unresolved. It still runs in a network namespace of
# its own (only a loopback that is down), and its net log is read back.
QUIET = ["--headless", "--disable-gpu", "--hide-scrollbars", "--disable-background-networking",
         "--disable-component-update", "--disable-sync", "--no-first-run",
         "--no-default-browser-check", "--disable-default-apps", "--disable-extensions",
         "--disable-component-extensions-with-background-pages", "--disable-domain-reliability",
         "--disable-breakpad", "--disable-client-side-phishing-detection", "--disable-quic",
         "--metrics-recording-only", "--password-store=basic", "--use-mock-keychain", "--bwsi",
         "--disable-features=Translate,OptimizationHints,MediaRouter,DialMediaRouteProvider,"
         "SpellCheck,NetworkTimeServiceQuerying,AutofillServerCommunication,"
         "CertificateTransparencyComponentUpdater",
         "--proxy-server=127.0.0.1:9", "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1"]


def own_network():
    """The command prefix that runs a program in a network namespace of its
    own (unshare -n as root, or in a user namespace); None where neither can
    be made."""
    for prefix in (["unshare", "-n"], ["unshare", "-r", "-n"]):
        if shutil.which(prefix[0]) and subprocess.run(prefix + ["true"], capture_output=True,
                                                      check=False).returncode == 0:
            return prefix
    return None


def loopback(address):
    host = address.rsplit(":", 1)[0].strip("[]")
    return host in ("::1", "localhost") or host.startswith("127.")


def outside_connections(net_log):
    """Every socket that Chromium's net log shows connected (not refused or
    unreachable) to an address other than the loopback's."""
    with open(net_log) as f:
        log = json.load(f)
    names = {number: name for name, number in log["constants"]["logEventTypes"].items()}
    aimed = {}
    made = []
    for event in log["events"]:
        name = names.get(event["type"], "")
        params = event.get("params", {})
        source = event["source"]["id"]
        if name in ("TCP_CONNECT_ATTEMPT", "UDP_CONNECT") and "address" in params:
            if not loopback(params["address"]):
                aimed[(source, name)] = params["address"]
        elif name in ("TCP_CONNECT_ATTEMPT", "UDP_CONNECT") and event.get("phase") == 2:
            if (source, name) in aimed and "net_error" not in params:
                made.append(aimed[(source, name)])
    return made


def screenshot(browser, page, png):
    """Renders the page; the failures of Chromium's isolation, if any."""
    prefix = own_network()
    if prefix is None:
        print("SKIP: cannot give Chromium a network namespace of its own (unshare -n)")
        sys.exit(SKIPPED)
    with tempfile.TemporaryDirectory() as profile:
        interfaces = os.path.join(profile, "interfaces")
        net_log = os.path.join(profile, "net-log.json")
        command = [browser] + QUIET + ["--user-data-dir=" + os.path.join(profile, "p"),
                                       "--log-net-log=" + net_log, "--screenshot=" + png,
                                       "--window-size=1000,900", "file://" + page]
        # Chromium will not start as root without --no-sandbox, nor as the
        # root of the user namespace that unshare -r makes for another user.
        if os.geteuid() == 0 or "-r" in prefix:
            command.insert(1, "--no-sandbox")
        # What the namespace has, written from inside it just before Chromium
        # starts there.
        script = 'cat /proc/self/net/dev > "$0"; exec "$@"'
        subprocess.run(prefix + ["sh", "-c", script, interfaces] + command, capture_output=True,
                       timeout=180, check=False)
        failures = []
        with open(interfaces) as f:
            seen = [line.split(":")[0].strip() for line in f.read().splitlines()[2:]]
        if seen != ["lo"]:
            failures.append("Chromium's network namespace has %s, not the loopback alone" % seen)
        if not os.path.exists(net_log):
            failures.append("Chromium wrote no net log")
        else:
            for address in outside_connections(net_log):
                failures.append("Chromium connected to %s" % address)
    if not os.path.exists(png):
        sys.exit("Chromium wrote no screenshot")
    return failures


# The colours the art and the table are drawn in: the frame's bright cyan,
# the names' bright green, the dates' bright yellow, and the art's black.
DRAWN = {"cyan": b"\x55\xff\xff", "green": b"\x55\xff\x55", "yellow": b"\xff\xff\x55",
         "black": b"\x00\x00\x00"}


def render(binary, directory):
    browser = chromium()
    if browser is None:
        print("SKIP: no chromium on this machine (scripts/test-all installs it)")
        sys.exit(SKIPPED)
    page = make_page(binary, directory, "Rattle & Roll BBS", league=True)
    png = os.path.join(directory, "standings.png")
    failures = screenshot(browser, page, png)
    width, height, rows = read_png(png)
    if (width, height) != (1000, 900):
        failures.append("the screenshot is %dx%d, not 1000x900" % (width, height))
    counts = collections.Counter(row[x:x + 3] for row in rows for x in range(0, len(row), 3))
    pixels = sum(counts.values())
    if len(counts) < 100:
        failures.append("only %d distinct colours" % len(counts))
    common, most = counts.most_common(1)[0]
    if most > 0.9 * pixels:
        failures.append("%.0f%% of the page is #%s" % (100.0 * most / pixels, common.hex()))
    for what, colour in DRAWN.items():
        if counts[colour] < 100:
            failures.append("%d pixels of the %s #%s" % (counts[colour], what, colour.hex()))
    return failures


def sample(binary, directory):
    browser = chromium()
    if browser is None:
        sys.exit("no chromium to take the screenshot with")
    with tempfile.TemporaryDirectory() as scratch:
        page = make_page(binary, scratch, "Rattle & Roll BBS")
        failures = screenshot(browser, page, os.path.join(scratch, "standings.png"))
        if failures:
            return failures
        for name in ("standings.html", "standings.json", "standings.png"):
            shutil.copy(os.path.join(scratch, name), os.path.join(directory, name))
    return []


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("check", "render", "sample"):
        sys.exit(__doc__)
    mode, binary, directory = sys.argv[1], os.path.abspath(sys.argv[2]), sys.argv[3]
    os.makedirs(directory, exist_ok=True)
    directory = os.path.abspath(directory)
    if mode == "sample":
        failures = sample(binary, directory)
    else:
        with tempfile.TemporaryDirectory(dir=directory) as scratch:
            failures = {"check": check, "render": render}[mode](binary, scratch)
    for failure in failures:
        print("FAIL: " + failure)
    if not failures:
        print("%s: the standings' page is as it should be" % mode)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
