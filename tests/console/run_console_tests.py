#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The built tolvar on the Linux console of a virtual machine.

QEMU boots Debian's kernel with a busybox initramfs, once on the VGA text
console and once per font on the framebuffer console. Keys are typed through
the machine's keyboard (QMP send-key); the screen is /dev/vcsa1 read inside
the machine, and the font and its Unicode map are read there with
console_probe. Each machine is a case; the cases run in parallel.

    run_console_tests.py BUILD [--work DIR] [--only NAME,...]

Needs root (the initramfs holds device nodes) and no network. Exit status
0 when every check passed, 77 when the tests could not run here (said why).
"""
import argparse
import concurrent.futures
import glob
import gzip
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SKIP = 77
WIDTH, HEIGHT = 80, 25
NORMAL = 0x07
BOOT_TIMEOUT = 240
STEP_TIMEOUT = 60
# How long the machine may take to say it has a command line.
ACKNOWLEDGE_TIMEOUT = 10

# What the screen must show, from the tool's description.
TITLE = "VESKARO"
NOTICES = ["Lists every entry of the telephone directory whose name holds your text.",
           "Type part of a name in any case and press Enter; Enter alone lists all.",
           "At a page stop press any key for more, or Esc to leave."]
PROMPT = "Search for - "
SEARCH_LABEL = "Search String: "
PAGE_PROMPT = "Press Any Key to Continue or ESC to exit. . ."
PAUSE = "Hit any key to return to system"
BREAK = "*Break*"
REPORT_LOCATION = " in module TOLVAR   at address "
PAGE_SIZE = 16
# Bytes the console acts on in a listed name: they write no cell.
CONTROL_BYTES = {7, 9, 10, 11, 12, 13, 28, 29, 30, 31}

# The code point each code page 437 byte shows as; 128-255 as Python's
# codec has them, 1-31 and 127 the PC's glyphs.
LOW_GLYPHS = [0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640,
              0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191,
              0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC]


def cp437_code_point(byte):
    if 1 <= byte <= 31:
        return LOW_GLYPHS[byte - 1]
    if byte == 127:
        return 0x2302
    return ord(bytes([byte]).decode("cp437"))


CP437_MAP = sorted((cp437_code_point(b), b) for b in range(1, 256))

GUEST_MODULES = ["drm", "drm_kms_helper", "ttm", "drm_ttm_helper", "drm_vram_helper", "bochs"]
PACKAGES = {"qemu-system-x86_64": "qemu-system-x86", "busybox": "busybox-static", "cpio": "cpio",
            "setfont": "kbd", "g++": "g++", "modinfo": "kmod"}


def fail_setup(why):
    print("console tests skipped: %s" % why)
    sys.exit(SKIP)


# ---------------------------------------------------------------- the machine's files

def record(name, number):
    return name.ljust(30, b" ")[:30] + number.ljust(15, b" ")[:15]


def glyph_records():
    """Every byte 1-255 that shows as a glyph in a listed line, 45 to a record."""
    shown = [b for b in range(1, 256) if b not in CONTROL_BYTES]
    chunks = [bytes(shown[i:i + 45]) for i in range(0, len(shown), 45)]
    return [c.ljust(45, b" ") for c in chunks]


def directories():
    names = [b"Name %02d" % i for i in range(1, 21)]
    return {
        # 20 records that match "name": a page of 16, then four.
        "page": b"".join(record(n, b"555-%04d" % i) for i, n in enumerate(names, 1)),
        # The glyph lines, then fillers up to a page stop.
        "glyphs": b"".join(glyph_records()) + b"".join(
            record(b"filler %02d" % i, b"0") for i in range(PAGE_SIZE - len(glyph_records()))),
        "two": record(b"Alpha", b"1") + record(b"Beta", b"2"),
    }


def ldd_libraries(binary):
    out = subprocess.run(["ldd", binary], capture_output=True, text=True).stdout
    return [m.group(1) for m in re.finditer(r"(/\S+) \(0x", out) if os.path.exists(m.group(1))]


def copy_with_libraries(binary, root, target):
    shutil.copy2(binary, os.path.join(root, target.lstrip("/")))
    for library in ldd_libraries(binary):
        dest = os.path.join(root, library.lstrip("/"))
        os.makedirs(os.path.dirname(dest), exist_ok=True)
        if not os.path.exists(dest):
            shutil.copy2(library, dest)


INIT = r"""#!/bin/busybox sh
/bin/busybox mkdir -p /proc /sys /dev /tmp /sbin /usr/bin /usr/sbin /root
/bin/busybox --install -s
export PATH=/bin:/sbin:/usr/bin:/usr/sbin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mount -t tmpfs tmpfs /tmp
dmesg -n 1
if ! grep -q nomodeset /proc/cmdline; then
  for m in MODULES; do insmod /lib/modules/$m.ko; done
  n=0; while [ ! -e /sys/class/graphics/fb0 ] && [ $n -lt 600 ]; do sleep 0.1; n=$((n+1)); done
  echo 0 >/sys/class/graphics/fbcon/cursor_blink
fi
printf '\033%G' >/dev/tty1
exec setsid sh /bin/commands </dev/ttyS0 >/dev/ttyS0 2>&1
"""

# One shell line in, its output and its exit status out. A line comes framed
# as @@SEQ@@LENGTH@@LINE: the serial port can lose bytes while the machine
# is busy (a font loaded on the VGA console), so a line whose length is not
# the one it gives is asked for again ("@@again"), and a line already run
# (its number the last one's) is not run a second time.
COMMANDS = r"""stty -echo -opost raw 2>/dev/null; stty -echo 2>/dev/null
export PATH=/bin:/sbin:/usr/bin:/usr/sbin
echo "@@ready"
last=; lastrc=0
while IFS= read -r line; do
  case "$line" in
    @@*@@*@@*) ;;
    *) echo "@@again"; continue ;;
  esac
  rest=${line#@@}; seq=${rest%%@@*}; rest=${rest#*@@}; length=${rest%%@@*}; body=${rest#*@@}
  if [ "${#body}" != "$length" ]; then echo "@@again"; continue; fi
  echo "@@got $seq"
  if [ "$seq" != "$last" ]; then
    # In a subshell: a line that fails to parse fails alone.
    ( eval "$body" )
    lastrc=$?; last=$seq
  fi
  echo "@@rc $seq $lastrc"
done
"""

# start NAME DIR [ENV...]: tolvar on tty1 as its controlling terminal, as a
# login there would run it; its exit status in /tmp/NAME.rc, its standard
# error in /tmp/NAME.err, its process id in /tmp/NAME.pid.
# With RUN="run-unprivileged UID" it runs as that user, the console not its
# controlling terminal.
START = r"""#!/bin/sh
name=$1; dir=$2; shift 2
rm -f /tmp/$name.rc /tmp/$name.err /tmp/$name.pid
(
  cd "$dir" || exit 1
  console_probe ${RUN:-run} /dev/tty1 /tmp/$name.pid /bin/busybox env -i LANG=C.UTF-8 TERM=linux HOME=/root PATH=/bin "$@" \
    /bin/tolvar 2>/tmp/$name.err
  echo $? >/tmp/$name.rc.new
  mv /tmp/$name.rc.new /tmp/$name.rc
) </dev/null >/dev/null 2>&1 &
n=0; while [ ! -s /tmp/$name.pid ] && [ $n -lt 300 ]; do sleep 0.05; n=$((n+1)); done
[ -s /tmp/$name.pid ]
"""


def build_image(args, work):
    root = os.path.join(work, "root")
    shutil.rmtree(root, ignore_errors=True)
    for d in ("bin", "lib/modules", "data", "dev", "usr/lib/locale", "usr/share/consolefonts", "fonts", "ref"):
        os.makedirs(os.path.join(root, d), exist_ok=True)
    shutil.copy2(shutil.which("busybox"), os.path.join(root, "bin/busybox"))
    copy_with_libraries(os.path.join(args.build, "tolvar"), root, "/bin/tolvar")
    copy_with_libraries(shutil.which("setfont"), root, "/bin/setfont")
    probe = os.path.join(work, "console_probe")
    subprocess.run(["g++", "-std=c++20", "-O2", "-static", "-o", probe, os.path.join(HERE, "console_probe.cpp")],
                   check=True)
    shutil.copy2(probe, os.path.join(root, "bin/console_probe"))
    shutil.copytree("/usr/lib/locale/C.utf8", os.path.join(root, "usr/lib/locale/C.utf8"))
    for module in GUEST_MODULES:
        path = subprocess.run(["modinfo", "-k", args.kernel_version, "-n", module], capture_output=True,
                              text=True, check=True).stdout.strip()
        shutil.copy2(path, os.path.join(root, "lib/modules", module + ".ko"))
    # The system's code page 437 font, where tolvar finds it on the VGA console.
    shutil.copy2(args.cp437_font, os.path.join(root, "usr/share/consolefonts/default8x16.psf.gz"))
    for font in args.fonts:
        with gzip.open(font_path(font)) as src, open(os.path.join(root, "fonts", font + ".psf"), "wb") as dst:
            dst.write(src.read())
    with open(os.path.join(root, "ref/default8x16.font"), "wb") as f:
        f.write(kernel_layout(args.cp437_font))
    for name, data in directories().items():
        os.makedirs(os.path.join(root, "data", name))
        with open(os.path.join(root, "data", name, "veskaro.dat"), "wb") as f:
            f.write(data)
    os.makedirs(os.path.join(root, "data/folder/veskaro.dat"))
    for name, text in (("init", INIT.replace("MODULES", " ".join(GUEST_MODULES))), ("bin/commands", COMMANDS),
                       ("bin/start", START)):
        with open(os.path.join(root, name), "w") as f:
            f.write(text)
        os.chmod(os.path.join(root, name), 0o755)
    os.mknod(os.path.join(root, "dev/console"), 0o600 | 0o020000, os.makedev(5, 1))
    image = os.path.join(work, "initramfs.gz")
    listing = subprocess.run(["find", "."], cwd=root, capture_output=True, check=True).stdout
    archive = subprocess.run(["cpio", "-o", "-H", "newc", "--quiet"], cwd=root, input=listing,
                             capture_output=True, check=True).stdout
    with open(image, "wb") as f:
        f.write(gzip.compress(archive, 1))
    return image


def font_path(name):
    return "/usr/share/consolefonts/%s.psf.gz" % name


def kernel_layout(path):
    """A PSF1 font of 8-wide glyphs as console_probe dumps it: "8 H N\n", each glyph padded to 32 rows."""
    data = gzip.open(path).read() if path.endswith(".gz") else open(path, "rb").read()
    assert data[:2] == b"\x36\x04", "%s is no version 1 screen font" % path
    count = 512 if data[2] & 1 else 256
    height = data[3]
    glyphs = b"".join(data[4 + i * height:4 + (i + 1) * height].ljust(32, b"\0") for i in range(count))
    return b"8 %d %d\n" % (height, count) + glyphs


# ---------------------------------------------------------------- talking to the machine

class Machine:
    def __init__(self, args, work, image, framebuffer):
        self.work = work
        os.makedirs(work, exist_ok=True)
        serial = os.path.join(work, "serial.sock")
        qmp = os.path.join(work, "qmp.sock")
        for path in (serial, qmp):
            if os.path.exists(path):
                os.unlink(path)
        console = "video=640x400" if framebuffer else "nomodeset vga=normal"
        append = "console=ttyS0,115200 %s consoleblank=0 quiet loglevel=1 rdinit=/init panic=-1" % console
        command = ["qemu-system-x86_64", "-accel", "tcg", "-machine", "pc", "-smp", "1", "-m", "512",
                   "-vga", "std", "-display", "none", "-no-reboot", "-nic", "none",
                   "-kernel", args.kernel, "-initrd", image, "-append", append,
                   "-chardev", "socket,id=serial,path=%s,server=on,wait=on" % serial, "-serial", "chardev:serial",
                   "-qmp", "unix:%s,server=on,wait=off" % qmp, "-monitor", "none"]
        self.log = open(os.path.join(work, "machine.log"), "w")
        self.timing = []
        self.sequence = 0
        self.started = time.time()
        self.process = subprocess.Popen(command, stdout=self.log, stderr=subprocess.STDOUT)
        try:
            self.serial = self._connect(serial)
            self.buffer = b""
            self.lock = threading.Condition()
            self.transcript = open(os.path.join(work, "serial.log"), "wb")
            threading.Thread(target=self._read, daemon=True).start()
            self._wait(rb"@@ready\r?\n", BOOT_TIMEOUT)
            self.timing.append("boot %.1f s" % (time.time() - self.started))
            self.qmp = self._connect(qmp).makefile("rwb")
            self.qmp.readline()
            self._qmp("qmp_capabilities")
        except Exception:
            self.quit()
            raise

    def _connect(self, path):
        end = time.time() + 30
        while True:
            try:
                s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                s.connect(path)
                return s
            except OSError:
                s.close()
                if time.time() > end or self.process.poll() is not None:
                    raise RuntimeError("QEMU socket %s never came up" % path)
                time.sleep(0.1)

    def _read(self):
        while True:
            try:
                data = self.serial.recv(65536)
            except OSError:
                data = b""
            with self.lock:
                if not data:
                    self.serial = None
                    self.lock.notify_all()
                    return
                self.buffer += data
                self.transcript.write(data)
                self.transcript.flush()
                self.lock.notify_all()

    def _wait(self, pattern, timeout):
        rx = re.compile(pattern)
        end = time.time() + timeout
        with self.lock:
            while True:
                m = rx.search(self.buffer)
                if m:
                    text = self.buffer[:m.start()]
                    self.buffer = self.buffer[m.end():]
                    return text, m
                if self.serial is None or time.time() > end:
                    raise RuntimeError("the machine never said %r; last: %r" % (pattern, self.buffer[-400:]))
                self.lock.wait(end - time.time())

    def sh(self, line, timeout=STEP_TIMEOUT):
        self.sequence += 1
        frame = ("@@%d@@%d@@%s\n" % (self.sequence, len(line.encode()), line)).encode()
        got = re.compile(rb"@@got %d\r?\n|@@again\r?\n" % self.sequence)
        for attempt in range(10):
            with self.lock:
                self.buffer = b""
            # After a lost line end, the blank line first ends what came of it.
            self.serial.sendall((b"\n" if attempt else b"") + frame)
            try:
                _, m = self._wait(got, ACKNOWLEDGE_TIMEOUT)
            except RuntimeError:
                continue
            if m.group(0).startswith(b"@@got"):
                break
        else:
            raise RuntimeError("the machine never took the line %r" % line)
        text, m = self._wait(rb"@@rc %d (\d+)\r?\n" % self.sequence, timeout)
        return text.decode("utf-8", "replace").replace("\r", ""), int(m.group(1))

    def _qmp(self, command, **arguments):
        self.qmp.write(json.dumps({"execute": command, "arguments": arguments}).encode() + b"\n")
        self.qmp.flush()
        while True:
            answer = json.loads(self.qmp.readline())
            if "return" in answer or "error" in answer:
                return answer

    def keys(self, *names):
        """Each name a key, or keys held together joined by '-' (ctrl-c)."""
        for name in names:
            self._qmp("send-key", keys=[{"type": "qcode", "data": k} for k in name.split("-")])

    def type(self, text):
        qcodes = {" ": "spc", "\n": "ret"}
        self.keys(*[qcodes.get(c, c) for c in text])

    def screen(self):
        out, rc = self.sh("console_probe screen /dev/tty1")
        data = bytes.fromhex(out.strip().splitlines()[-1])
        rows, columns, x, y = data[0], data[1], data[2], data[3]
        cells = data[4:]
        return Screen(rows, columns, x + 1, y + 1, cells)

    def wait_screen(self, what, test, timeout=STEP_TIMEOUT):
        end = time.time() + timeout
        while True:
            s = self.screen()
            if test(s):
                return s
            if time.time() > end:
                raise Failure("%s: not seen within %d s; the screen:\n%s" % (what, timeout, s.text()))
            time.sleep(0.1)

    def wait_shell(self, what, condition, timeout=STEP_TIMEOUT):
        """Waits until the shell condition holds in the machine."""
        out, rc = self.sh("n=0; until %s; do n=$((n+1)); [ $n -gt %d ] && break; sleep 0.1; done; %s"
                          % (condition, timeout * 10, condition), timeout + 30)
        if rc != 0:
            raise Failure("%s: not within %d s" % (what, timeout))

    def quit(self):
        try:
            self._qmp("quit")
        except Exception:
            pass
        try:
            self.process.wait(20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


class Failure(Exception):
    pass


class Screen:
    def __init__(self, rows, columns, cursor_column, cursor_row, cells):
        self.rows, self.columns = rows, columns
        self.cursor = (cursor_row, cursor_column)
        self.cells = cells

    def glyphs(self, row):
        start = 2 * self.columns * (row - 1)
        return bytes(self.cells[start:start + 2 * self.columns:2])

    def attributes(self, row):
        start = 2 * self.columns * (row - 1)
        return bytes(self.cells[start + 1:start + 2 * self.columns:2])

    def row(self, row):
        return self.glyphs(row).decode("cp437").rstrip(" ")

    def text(self):
        return "\n".join("%2d|%s" % (r, self.row(r)) for r in range(1, self.rows + 1))

    def odd_attributes(self):
        return [(r, c + 1, a) for r in range(1, self.rows + 1) for c, a in enumerate(self.attributes(r)) if a != NORMAL]


# ---------------------------------------------------------------- the checks

def banner_rows():
    return {1: TITLE, 2: NOTICES[0], 3: NOTICES[1], 4: NOTICES[2]}


def shows(rows):
    return lambda s: all(s.row(r) == text for r, text in rows.items())


class Case:
    """One machine and the checks run on it, each noted as passed or failed."""

    def __init__(self, name, machine):
        self.name, self.m = name, machine
        self.results = []

    def check(self, what, ok, detail=""):
        self.results.append((what, bool(ok), detail))
        if not ok:
            raise Failure("%s %s" % (what, detail))

    def step(self, what, function):
        """One scenario; a failure ends it and the next one goes on."""
        before = len(self.results)
        started = time.time()
        try:
            function()
        except Failure as failure:
            if len(self.results) == before or self.results[-1][1]:
                self.results.append((what, False, str(failure)))
        except Exception as error:
            self.results.append((what, False, "%s: %s" % (type(error).__name__, error)))
        if len(self.results) > before and not self.results[-1][1]:
            # A run left behind would hold the console for the next one.
            try:
                self.m.sh("for f in /tmp/*.pid; do [ -e \"${f%.pid}.rc\" ] || kill -KILL $(cat $f); done; true")
            except Exception:
                pass
        self.m.timing.append("%s %.1f s" % (what, time.time() - started))

    def start(self, name, directory, *environment, screen=True, stray=False, run=""):
        # A cleared console first: the start screen an earlier run left
        # there must not pass for this run's.
        self.m.sh("printf '\\033[0m\\033[H\\033[J%s' >/dev/tty1" % ("\\033[1;33;44mstray" if stray else ""))
        out, rc = self.m.sh("%sstart %s /data/%s %s" % (run, name, directory, " ".join(environment)))
        if rc != 0:
            raise Failure("could not start tolvar: %s" % out)
        if not screen:
            return None
        return self.m.wait_screen("%s: the start screen" % name, shows({**banner_rows(), 5: PROMPT.rstrip()}))

    def pid(self, name):
        out, rc = self.m.sh("cat /tmp/%s.pid" % name)
        return int(out.strip())

    def ended(self, name, status=0):
        self.m.wait_shell("%s: the end" % name, "[ -e /tmp/%s.rc ]" % name)
        out, rc = self.m.sh("cat /tmp/%s.rc" % name)
        self.check("%s: exit status %d" % (name, status), int(out.strip()) == status, "(was %s)" % out.strip())

    def key_awaited(self, name):
        """Waits until the run sits in its wait for a key (a read or a poll of
        the terminal), past the pause that lets keys typed before it go."""
        pid = self.pid(name)
        self.m.wait_shell("%s: waiting for a key" % name,
                          "case \"$(cut -d' ' -f1 /proc/%d/syscall)\" in 0|7|23|270|271) true;; *) false;; esac"
                          % pid)

    def stderr(self, name):
        out, rc = self.m.sh("cat /tmp/%s.err" % name)
        return out


def listing_rows():
    return {7 + i: (r[:30] + b"  " + r[30:]).decode("cp437").rstrip(" ") for i, r in enumerate(glyph_records())}


def screens(case):
    """Without the variable: the screens a person sees, and the terminal after each end."""
    m = case.m

    def stray_attribute_start():
        s = case.start("stray", "page", stray=True)
        case.check("start screen: the banner on rows 1-4, the prompt on row 5", True)
        case.check("start screen: cursor after the prompt", s.cursor == (5, len(PROMPT) + 1), str(s.cursor))
        case.check("start screen: every cell light grey on black after a stray attribute", not s.odd_attributes(),
                   str(s.odd_attributes()[:5]))
        m.type("name\n")
        rows = {5: SEARCH_LABEL + "name", 23: PAGE_PROMPT}
        rows.update({6 + i: "Name %02d%s555-%04d" % (i, " " * 25, i) for i in range(1, PAGE_SIZE + 1)})
        s = m.wait_screen("a page of results", shows(rows))
        case.check("a page of results: 16 lines, the page prompt on row 23", True)
        case.check("a page of results: every cell light grey on black", not s.odd_attributes(),
                   str(s.odd_attributes()[:5]))
        m.keys("esc")
        case.ended("stray")
        s = m.screen()
        case.check("after Esc: the page stays", shows(rows)(s), s.text())
        m.sh("printf 'after\\n' >/dev/tty1")
        s = m.screen()
        r = [row for row in range(1, s.rows + 1) if s.row(row) == "after"]
        case.check("after the end: text written to the console is light grey on black",
                   r and s.attributes(r[0])[:5] == bytes([NORMAL]) * 5, s.text())

    def cp437_listing():
        case.start("listing", "glyphs")
        m.type("\n")
        s = m.wait_screen("the code page 437 listing", lambda s: s.row(23) == PAGE_PROMPT)
        want = listing_rows()
        for row, text in want.items():
            case.check("code page 437 listing: row %d cell for cell" % row, s.row(row) == text,
                       "\n want %r\n have %r" % (text, s.row(row)))
        m.keys("esc")
        case.ended("listing")

    def report():
        case.start("report", "folder", screen=False)
        s = m.wait_screen("the report and its pause", lambda s: any(s.row(r) == PAUSE for r in range(1, 26)))
        row = [r for r in range(1, 26) if s.row(r) == PAUSE][0]
        case.check("report: the report line, an empty line, then the pause",
                   REPORT_LOCATION in s.row(row - 2) and s.row(row - 1) == "", s.text())
        case.key_awaited("report")
        m.keys("spc")
        case.ended("report")

    case.step("stray attribute, start screen, page, end", stray_attribute_start)
    case.step("code page 437 listing", cp437_listing)
    case.step("report", report)


FONT_ENV = "TOLVAR_CONSOLE_FONT=cp437"


def font_ends(case, font, framebuffer):
    """With the variable: the run's font shows every glyph as itself, and each end gives the user's back."""
    m = case.m
    if framebuffer:
        # The kernel's own font, as fbcon has it at boot: the run's font to be.
        m.sh("console_probe font /dev/tty1 /ref/run.font")
    else:
        m.sh("cp /ref/default8x16.font /ref/run.font")
    out, rc = m.sh("setfont -C /dev/tty1 /fonts/%s.psf" % font)
    case.check("setfont %s" % font, rc == 0, out)
    m.sh("console_probe font /dev/tty1 /ref/user.font; console_probe map /dev/tty1 /ref/user.map")

    def same_as_user(label):
        out, rc = m.sh("console_probe font /dev/tty1 /tmp/now.font && console_probe map /dev/tty1 /tmp/now.map && "
                       "cmp /tmp/now.font /ref/user.font && cmp /tmp/now.map /ref/user.map")
        case.check("%s: the user's font and map, byte for byte" % label, rc == 0, out)

    def run_font_shown(label):
        out, rc = m.sh("console_probe font /dev/tty1 /tmp/now.font && cmp /tmp/now.font /ref/run.font")
        case.check("%s: the code page 437 font is loaded" % label, rc == 0, out)
        out, rc = m.sh("console_probe map /dev/tty1 /tmp/now.map && cat /tmp/now.map")
        pairs = sorted(tuple(int(v, 16) if i == 0 else int(v) for i, v in enumerate(line.split()))
                       for line in out.strip().splitlines())
        case.check("%s: the map sends each glyph's code point to its own cell" % label, pairs == CP437_MAP,
                   "(%d pairs)" % len(pairs))

    def listing():
        case.start("glyphs", "glyphs", FONT_ENV)
        m.type("\n")
        s = m.wait_screen("the code page 437 listing", lambda s: s.row(23) == PAGE_PROMPT)
        for row, text in listing_rows().items():
            case.check("listing with the font: row %d in its own cells" % row, s.row(row) == text,
                       "\n want %r\n have %r" % (text, s.row(row)))
        run_font_shown("at the page stop")
        m.keys("esc")
        case.ended("glyphs")
        same_as_user("after Esc at a page stop")
        case.check("nothing said on standard error", case.stderr("glyphs") == "", case.stderr("glyphs"))

    def normal_end():
        case.start("normal", "two", FONT_ENV)
        m.type("\n")
        case.ended("normal")
        same_as_user("after the end of the listing")

    def report_and_pause():
        case.start("report", "folder", FONT_ENV, screen=False)
        m.wait_screen("the pause", lambda s: any(s.row(r) == PAUSE for r in range(1, 26)))
        run_font_shown("in the report's pause")
        case.key_awaited("report")
        m.keys("spc")
        case.ended("report")
        same_as_user("after a report and its pause")

    def control_c():
        case.start("break", "page", FONT_ENV)
        m.keys("ctrl-c")
        m.wait_screen("*Break* and the pause", lambda s: any(PAUSE == s.row(r) for r in range(1, 26)) and
                      any(BREAK in s.row(r) for r in range(1, 26)))
        case.key_awaited("break")
        m.keys("spc")
        case.ended("break")
        same_as_user("after Ctrl+C")

    def signal_end(signal, status):
        def run():
            name = signal.lower()
            case.start(name, "page", FONT_ENV)
            run_font_shown("before %s" % signal)
            m.sh("kill -%s %d" % (signal, case.pid(name)))
            case.ended(name, status)
            same_as_user("after %s" % signal)
        return run

    def hung_up():
        case.start("hangup", "page", FONT_ENV)
        out, rc = m.sh("console_probe hangup /dev/tty1")
        case.check("the console hung up", rc == 0, out)
        case.ended("hangup", 128 + 1)
        same_as_user("after the console was hung up (its descriptor dead, the console reopened)")

    def no_font_installed():
        # The VGA text console has no font of the kernel's: without the
        # system's code page 437 font nothing is changed, and the run says why.
        m.sh("mv /usr/share/consolefonts/default8x16.psf.gz /tmp/kept.psf.gz")
        try:
            case.start("nofont", "two", FONT_ENV)
            same_as_user("while it runs without a font to load")
            m.type("\n")
            case.ended("nofont")
        finally:
            m.sh("mv /tmp/kept.psf.gz /usr/share/consolefonts/default8x16.psf.gz")
        same_as_user("after a run without a font to load")
        err = case.stderr("nofont")
        case.check("why the font was left as it is, once on standard error",
                   err.count("TOLVAR_CONSOLE_FONT") == 1 and "console-data" in err, repr(err))

    def not_controlling_terminal():
        # A user without privilege may change only the font of its own
        # controlling terminal: the run goes on with the font as it is.
        m.sh("chmod 666 /dev/tty1; mkdir -p /tmp/nobody; chmod 777 /tmp/nobody")
        case.start("eperm", "two", FONT_ENV, "HOME=/tmp/nobody", run="RUN='run-unprivileged 65534' ")
        same_as_user("while a run without the console as its controlling terminal lasts")
        m.type("\n")
        case.ended("eperm")
        same_as_user("after a run without the console as its controlling terminal")
        err = case.stderr("eperm")
        case.check("EPERM is said once on standard error, with what it takes",
                   err.count("TOLVAR_CONSOLE_FONT") == 1 and "controlling terminal" in err, repr(err))
        out, rc = m.sh("[ ! -e /tmp/nobody/.local/state/tolvar/console-font-tty1.psf ]")
        case.check("no recovery file left after a font that could not be loaded", rc == 0)

    def stop_and_continue():
        case.start("stop", "page", FONT_ENV)
        pid = case.pid("stop")
        m.sh("kill -TSTP %d" % pid)
        m.wait_shell("stopped", "grep -q '^State:.*T' /proc/%d/status" % pid)
        same_as_user("while stopped")
        m.sh("kill -CONT %d" % pid)
        m.wait_shell("continued", "! grep -q '^State:.*T' /proc/%d/status" % pid)
        m.wait_shell("the run's font again", "console_probe font /dev/tty1 /tmp/c.font && cmp -s /tmp/c.font /ref/run.font")
        run_font_shown("after SIGCONT")
        m.type("name\n")
        m.wait_screen("the page after the stop", lambda s: s.row(23) == PAGE_PROMPT)
        m.keys("esc")
        case.ended("stop")
        same_as_user("after a stop, a continue and Esc")

    def killed_then_given_back():
        case.start("killed", "page", FONT_ENV)
        recovery = "/root/.local/state/tolvar/console-font-tty1.psf"
        out, rc = m.sh("[ -s %s ]" % recovery)
        case.check("a recovery file while the run lasts", rc == 0)
        m.sh("kill -KILL %d" % case.pid("killed"))
        case.ended("killed", 137)
        run_font_shown("after SIGKILL (nothing can answer it)")
        case.start("next", "page", FONT_ENV)
        run_font_shown("the next run")
        m.sh("kill -TERM %d" % case.pid("next"))
        case.ended("next", 128 + 15)
        same_as_user("after the next run, which gave the killed run's font back first")
        out, rc = m.sh("[ ! -e %s ]" % recovery)
        case.check("the recovery file removed at the end", rc == 0)

    def by_hand():
        case.start("hand", "page", FONT_ENV)
        m.sh("cp /root/.local/state/tolvar/console-font-tty1.psf /tmp/kept.psf")
        m.sh("kill -KILL %d" % case.pid("hand"))
        case.ended("hand", 137)
        out, rc = m.sh("setfont -C /dev/tty1 /tmp/kept.psf")
        case.check("setfont loads the recovery file", rc == 0, out)
        out, rc = m.sh("console_probe font /dev/tty1 /tmp/now.font && cmp /tmp/now.font /ref/user.font")
        case.check("by hand: the user's font back", rc == 0, out)
        m.sh("rm -f /root/.local/state/tolvar/console-font-tty1.psf; setfont -C /dev/tty1 /fonts/%s.psf" % font)

    def unknown_value():
        case.start("unknown", "two", "TOLVAR_CONSOLE_FONT=latin1")
        m.type("\n")
        case.ended("unknown")
        same_as_user("with an unknown value")
        err = case.stderr("unknown")
        case.check("an unknown value is said once on standard error",
                   err.count("TOLVAR_CONSOLE_FONT") == 1 and "latin1" in err, repr(err))

    case.step("listing", listing)
    case.step("normal end", normal_end)
    case.step("report", report_and_pause)
    case.step("Ctrl+C", control_c)
    for signal, status in (("TERM", 128 + 15), ("HUP", 128 + 1), ("QUIT", 128 + 3), ("SEGV", 128 + 11)):
        case.step(signal, signal_end(signal, status))
    case.step("hang-up", hung_up)
    if not framebuffer:
        case.step("no font installed", no_font_installed)
    case.step("not the controlling terminal", not_controlling_terminal)
    case.step("stop", stop_and_continue)
    case.step("SIGKILL", killed_then_given_back)
    case.step("by hand", by_hand)
    case.step("unknown value", unknown_value)


CASES = {
    "vga-screens": (False, None),
    "fb-screens": (True, None),
    "vga-uni2": (False, "Uni2-Fixed16"),
    "fb-uni2": (True, "Uni2-Fixed16"),
    "fb-lat15": (True, "Lat15-Fixed16"),
}


def run_case(args, image, name):
    framebuffer, font = CASES[name]
    work = os.path.join(args.work, name)
    started = time.time()
    try:
        machine = Machine(args, work, image, framebuffer)
    except Exception as error:
        return name, [("boot", False, str(error))], time.time() - started
    case = Case(name, machine)
    try:
        if font is None:
            screens(case)
        else:
            font_ends(case, font, framebuffer)
    finally:
        machine.quit()
        with open(os.path.join(work, "timing.txt"), "w") as f:
            f.write("\n".join(machine.timing) + "\n")
    return name, case.results, time.time() - started


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--work")
    parser.add_argument("--only", default=",".join(CASES))
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    args.work = os.path.abspath(args.work or os.path.join(args.build, "console-tests"))
    if os.geteuid() != 0:
        fail_setup("they need root (the machine's initramfs holds device nodes)")
    missing = [package for tool, package in PACKAGES.items() if shutil.which(tool) is None]
    busybox = shutil.which("busybox")
    # The machine has no libraries for it: only the static build runs there.
    if busybox and "not a dynamic" not in subprocess.run(["ldd", busybox], capture_output=True, text=True).stderr:
        missing.append("busybox-static")
    kernels = sorted(glob.glob("/boot/vmlinuz-*"))
    if not kernels:
        missing.append("linux-image-amd64")
    args.cp437_font = font_path("default8x16")
    if not os.path.exists(args.cp437_font):
        missing.append("console-data")
    args.fonts = sorted({font for _, font in CASES.values() if font})
    if any(not os.path.exists(font_path(f)) for f in args.fonts):
        missing.append("console-setup-linux")
    if missing:
        fail_setup("missing packages: %s (scripts/needs.sh installs them)" % " ".join(sorted(set(missing))))
    args.kernel = kernels[-1]
    args.kernel_version = os.path.basename(args.kernel)[len("vmlinuz-"):]
    os.makedirs(args.work, exist_ok=True)
    image = build_image(args, args.work)
    names = [n for n in args.only.split(",") if n]
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=len(names)) as pool:
        for name, results, seconds in pool.map(lambda n: run_case(args, image, n), names):
            bad = [r for r in results if not r[1]]
            failed += len(bad)
            print("%s: %d checks passed, %d failed (%.0f s)" % (name, len(results) - len(bad), len(bad), seconds))
            for what, ok, detail in results:
                if not ok:
                    print("  FAILED %s %s" % (what, detail))
    print("console tests: %s" % ("all passed" if failed == 0 else "%d failed" % failed))
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
