#!/usr/bin/python3
# Stands in for the door under a real board, for the developer's board
# checks (docs/boards/README.md): records how the board started it (argv,
# cwd, environment, every open descriptor, the terminal's modes, the drop
# files) and what bytes the caller's keys arrive as on each descriptor,
# then ends. Point a door entry at it with the door's own arguments.
# Output: <dir of this script>/captures/<time>-<pid>/
import json, os, select, shutil, socket, stat, sys, termios, time

here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, "captures", time.strftime("%Y%m%d-%H%M%S") + "-" + str(os.getpid()))
os.makedirs(out, exist_ok=True)

def describe(fd):
    d = {"fd": fd}
    try:
        d["link"] = os.readlink("/proc/self/fd/%d" % fd)
        st = os.fstat(fd)
        d["ino"] = st.st_ino
        d["dev"] = st.st_dev
        m = st.st_mode
        d["type"] = ("socket" if stat.S_ISSOCK(m) else "fifo" if stat.S_ISFIFO(m) else
                     "chr" if stat.S_ISCHR(m) else "reg" if stat.S_ISREG(m) else
                     "dir" if stat.S_ISDIR(m) else "other")
        d["flags"] = open("/proc/self/fdinfo/%d" % fd).read().split("flags:")[1].split()[0]
        if os.isatty(fd):
            d["tty"] = os.ttyname(fd)
            a = termios.tcgetattr(fd)
            lf, iff, of = a[3], a[0], a[1]
            d["termios"] = {n: bool(v & f) for n, v, f in [
                ("ICANON", lf, termios.ICANON), ("ECHO", lf, termios.ECHO),
                ("ISIG", lf, termios.ISIG), ("ICRNL", iff, termios.ICRNL),
                ("IXON", iff, termios.IXON), ("ISTRIP", iff, termios.ISTRIP),
                ("OPOST", of, termios.OPOST), ("ONLCR", of, termios.ONLCR),
                ("CLOCAL", a[2], termios.CLOCAL)]}
        if d["type"] == "socket":
            s = socket.socket(fileno=os.dup(fd))
            try:
                d["family"] = str(s.family)
                d["socktype"] = str(s.type)
                try: d["local"] = str(s.getsockname())
                except OSError as e: d["local"] = "error %s" % e
                try: d["peer"] = str(s.getpeername())
                except OSError as e: d["peer"] = "error %s" % e
            finally:
                s.close()
    except OSError as e:
        d["error"] = str(e)
    return d

fds = sorted(int(n) for n in os.listdir("/proc/self/fd"))
stat_fields = open("/proc/self/stat").read().rsplit(")", 1)[1].split()
shape = {
    "argv": sys.argv,
    "cwd": os.getcwd(),
    "uid": os.getuid(), "euid": os.geteuid(),
    "ppid": os.getppid(), "parent": open("/proc/%d/cmdline" % os.getppid()).read().replace("\0", " ").strip(),
    "pgid": os.getpgid(0), "sid": os.getsid(0), "tty_nr": int(stat_fields[4]),
    "tpgid": int(stat_fields[5]),
    "env": dict(os.environ),
    "fds": [describe(fd) for fd in fds],
}

# The drop files: the one named by --dropfile, and its directory's others.
args = sys.argv[1:]
drop = None
if "--dropfile" in args and args.index("--dropfile") + 1 < len(args):
    drop = args[args.index("--dropfile") + 1]
copied = []
if drop:
    ddir = os.path.dirname(os.path.abspath(drop))
    try:
        names = os.listdir(ddir)
    except OSError:
        names = []
    for n in names:
        p = os.path.join(ddir, n)
        if os.path.isfile(p) and os.path.getsize(p) < 65536 and len(copied) < 60:
            shutil.copyfile(p, os.path.join(out, "dropdir-" + n))
            copied.append(n)
shape["dropfile"] = drop
shape["dropdir_files"] = sorted(copied)

# What the caller's keys arrive as: say READY on every descriptor that may
# reach the caller, then record every byte read from each for a while (up to
# 20 s, or until two Q's in a row arrive on one of them).
cands = []
seen = set()
for d in shape["fds"]:
    if d.get("type") not in ("socket", "chr", "fifo") or d.get("link", "").startswith("/dev/null"):
        continue
    # One reader per file: descriptors 0 and 1 are often one pty, and two
    # reads of it would split the keys between them.
    if (d.get("dev"), d.get("ino")) in seen:
        continue
    seen.add((d.get("dev"), d.get("ino")))
    cands.append(d["fd"])
saved = {}
for fd in cands:
    if os.isatty(fd):
        try:
            saved[fd] = termios.tcgetattr(fd)
            a = termios.tcgetattr(fd)
            a[0] &= ~(termios.ICRNL | termios.IXON | termios.ISTRIP | termios.INLCR | termios.IGNCR)
            a[3] &= ~(termios.ICANON | termios.ECHO | termios.ISIG | termios.IEXTEN)
            a[6][termios.VMIN] = 1; a[6][termios.VTIME] = 0
            termios.tcsetattr(fd, termios.TCSANOW, a)
        except termios.error:
            pass
for fd in cands:
    if fd == 0: continue
    try: os.write(fd, ("RB-CAPTURE READY fd=%d\r\n" % fd).encode())
    except OSError as e: shape.setdefault("write_errors", {})[fd] = str(e)
reads = []
import signal
def save():
    shape["reads"] = reads
    with open(os.path.join(out, "shape.json"), "w") as f:
        json.dump(shape, f, indent=1, sort_keys=True)
def on_signal(n, _):
    reads.append({"t": round(time.time(), 3), "signal": n})
    save()
    os._exit(128 + n)
for n in (signal.SIGHUP, signal.SIGTERM, signal.SIGINT, signal.SIGPIPE):
    signal.signal(n, on_signal)
end = time.time() + 20
done = False
while not done and time.time() < end:
    try:
        r, _, _ = select.select(cands, [], [], max(0, end - time.time()))
    except OSError:
        break
    for fd in r:
        try:
            b = os.read(fd, 4096)
        except OSError as e:
            reads.append({"t": round(time.time(), 3), "fd": fd, "error": str(e)}); cands.remove(fd); continue
        if not b:
            reads.append({"t": round(time.time(), 3), "fd": fd, "eof": True}); cands.remove(fd); continue
        reads.append({"t": round(time.time(), 3), "fd": fd, "hex": b.hex()})
        if b"QQ" in bytes.fromhex("".join(x.get("hex", "") for x in reads if x["fd"] == fd)):
            done = True
shape["reads"] = reads
for fd, a in saved.items():
    try: termios.tcsetattr(fd, termios.TCSANOW, a)
    except termios.error: pass
for fd in [d["fd"] for d in shape["fds"] if d.get("type") in ("socket", "chr", "fifo")]:
    if fd == 0: continue
    try: os.write(fd, b"RB-CAPTURE DONE\r\n")
    except OSError: pass
save()
time.sleep(0.5)
