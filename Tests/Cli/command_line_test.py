#!/usr/bin/env python3
"""kvq-t5-update as a process, over emulated devices (kvq_t5_update_emulated):
its exit statuses, its JSON events read by a strict JSON reader, its output
to a terminal and to a pipe, its answer to signals, its question.  No display
is needed or used.

    command_line_test.py PROGRAM
    command_line_test.py --windows WINE-RUN PREFIX PROGRAM.exe   (under Wine: statuses and JSON)

Prints one line per failed check and "command line: N passed, N failed".
"""
import json
import os
import pty
import re
import select
import signal
import stat
import subprocess
import sys
import tempfile
import time

PASSED = []
FAILED = []


def check(condition, what, detail=""):
    (PASSED if condition else FAILED).append(what)
    if not condition:
        print(f"FAILED: {what}" + (f" ({detail})" if detail else ""), flush=True)


class Program:
    """How the program is started and how it names files."""

    def __init__(self, argv):
        self.windows = argv[0] == "--windows"
        if self.windows:
            wine_run, prefix, program = argv[1:4]
            self.prefix = [wine_run, prefix, program]
        else:
            self.prefix = [argv[0]]
        self.work = tempfile.mkdtemp(prefix="kvq-cli-test.")

    def path(self, path):
        return "Z:" + path.replace("/", "\\") if self.windows else path

    def environment(self, devices, fault, latency_us, segment_bytes, log):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update(KVQ_EMULATED_DEVICES=devices, KVQ_EMULATED_FAULT=fault or "",
                   KVQ_EMULATED_LATENCY_US=str(latency_us), KVQ_EMULATED_SEGMENT_BYTES=str(segment_bytes),
                   KVQ_EMULATED_LOG=self.path(log), LANG="C", LC_ALL="C", LANGUAGE="")
        return env

    def update_file(self, segment_bytes=620):
        path = os.path.join(self.work, f"KVQ-T5_UP-{segment_bytes}.upd")
        if not os.path.exists(path):
            env = dict(os.environ, KVQ_EMULATED_MAKE_FILE=self.path(path), KVQ_EMULATED_SEGMENT_BYTES=str(segment_bytes))
            env.pop("DISPLAY", None)
            subprocess.run(self.prefix, env=env, check=True, stdin=subprocess.DEVNULL)
        return path


class Run:
    """One finished run: its status, its output and what the controller received."""

    def __init__(self, status, stdout, stderr, log_path, seconds):
        self.status, self.stdout, self.stderr, self.seconds = status, stdout, stderr, seconds
        lines = open(log_path).read().splitlines() if os.path.exists(log_path) else []
        self.firmware_ok = "firmware ok" in lines
        self.reports = [int(line, 16) for line in lines if len(line) == 2]

    def events(self):
        """Every line of standard output as JSON; a line that is not fails."""
        events = []
        for line in self.stdout.splitlines():
            try:
                events.append(json.loads(line))
            except ValueError as error:
                check(False, "every line of standard output is a JSON object", f"{error}: {line!r}")
        return events

    def result(self):
        results = [e for e in self.events() if e.get("event") == "result"]
        return results[-1] if results else {}


def start(program, args, devices="controller", fault=None, latency_us=0, segment_bytes=620, **popen):
    log = tempfile.mktemp(dir=program.work, suffix=".log")
    env = program.environment(devices, fault, latency_us, segment_bytes, log)
    process = subprocess.Popen(program.prefix + args, env=env, **popen)
    return process, log


def run(program, args, stdin=subprocess.DEVNULL, timeout=60, **options):
    began = time.monotonic()
    process, log = start(program, args, stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **options)
    stdout, stderr = process.communicate(timeout=timeout)
    return Run(process.returncode, stdout.decode("utf-8"), stderr.decode("utf-8"), log, time.monotonic() - began)


# ---- the cases ------------------------------------------------------------------

def update_with_json(program):
    file = program.path(program.update_file())
    r = run(program, ["--file", file, "--yes", "--json", "update"])
    events = r.events()
    kinds = [e.get("event") for e in events]
    check(r.status == 0 and r.firmware_ok, "update --yes --json: exit 0, the controller has the firmware",
          f"exit {r.status}, {r.stderr!r}")
    check(kinds[:2] == ["file", "device"] and kinds[-1] == "result" and "progress" in kinds,
          "update --json: file, device, progress, ..., result", str(kinds))
    f = events[0] if events else {}
    check(f.get("valid") is True and f.get("version") == "1.23" and f.get("size") == os.path.getsize(program.update_file())
          and f.get("path") == file, "the file event: path, valid, version 1.23, size", str(f))
    d = events[1] if len(events) > 1 else {}
    check(d.get("version") == "1.05" and d.get("path", "").startswith("emulated/"), "the device event: path, version 1.05", str(d))
    progress = [e for e in events if e.get("event") == "progress"]
    percents = [p["percent"] for p in progress]
    check(progress and percents == sorted(percents) and progress[-1]["percent"] == 100
          and progress[-1]["bytes"] == progress[-1]["total"] == 8 * 620,
          "progress rises to 100 %, all bytes of the total", str(progress[-3:]))
    check(r.result() == {"event": "result", "exit": 0, "reason": "complete"}, "the result: exit 0, complete", str(r.result()))


def refused_files(program):
    good = program.update_file()
    spoiled = os.path.join(program.work, "spoiled.upd")
    data = bytearray(open(good, "rb").read())
    data[100] ^= 0xFF
    open(spoiled, "wb").write(data)
    fifo = os.path.join(program.work, "fifo.upd")
    os.mkfifo(fifo)
    cases = [("a file that fails the check", spoiled), ("a missing file", os.path.join(program.work, "none.upd")),
             ("a folder", program.work), ("a FIFO (no writer: must not block)", fifo), ("a device", "/dev/null")]
    for what, path in cases:
        r = run(program, ["--file", path, "--json", "--yes", "update"], timeout=20)
        result = r.result()
        check(r.status == 3 and result.get("reason") == "file-refused" and not r.reports
              and len(r.stderr.strip().splitlines()) == 1,
              f"{what}: exit 3, file-refused, one line, nothing sent", f"exit {r.status}, {r.stderr!r}")


def usage_errors(program):
    for args in (["--frobnicate"], ["flash"], ["status", "update"], ["--file"], ["--wait=soon"], ["--yes=no"]):
        r = run(program, ["--json"] + args)
        # One line: what is wrong, as a sentence of its own, then the hint.
        one_line = re.fullmatch(r"kvq-t5-update: [^\n]*\. See kvq-t5-update --help\.\r?\n", r.stderr)
        check(r.status == 2 and r.result().get("reason") == "usage" and one_line and not r.reports,
              f"{' '.join(args)}: exit 2, one line with a hint at --help", f"exit {r.status}, {r.stderr!r}")
    r = run(program, ["--help"])
    check(r.status == 0 and "--wait[=SECONDS]" in r.stdout and "130" in r.stdout, "--help: the options and exit statuses")
    r = run(program, ["--version"])
    check(r.status == 0 and r.stdout.startswith("kvq-t5-update "), "--version", r.stdout)
    for asked, reason, shown in (("--help", "help", "--wait[=SECONDS]"), ("--version", "version", "kvq-t5-update ")):
        r = run(program, ["--json", asked])
        check(r.status == 0 and r.events() == [{"event": "result", "exit": 0, "reason": reason}] and shown in r.stderr,
              f"--json {asked}: only JSON on standard output, the text on standard error", f"{r.stdout!r}")
    # No one to answer the question: refused at once, not after a wait for a
    # controller that may never come.
    r = run(program, ["--file", program.update_file(), "--wait", "update"], devices="none", timeout=10)
    check(r.status == 2 and not r.reports, "update without --yes, input not a terminal: exit 2 before any wait",
          f"exit {r.status}, {r.stderr!r}")


def no_controller(program):
    file = program.update_file()
    r = run(program, ["--file", file, "--json"], devices="none")
    check(r.status == 4 and r.result().get("reason") == "not-connected", "status without a controller: exit 4",
          f"exit {r.status}")
    r = run(program, ["--file", file, "--json", "--wait=0.3", "update", "--yes"], devices="none")
    check(r.status == 4 and 0.3 <= r.seconds < 10, "a wait that runs out: exit 4 after it", f"exit {r.status}, {r.seconds:.1f} s")
    r = run(program, ["--file", file, "--json", "--wait", "update", "--yes"], devices="late=300")
    check(r.status == 0 and r.firmware_ok, "a late plug with --wait: updated", f"exit {r.status}, {r.stderr!r}")


def wrong_controllers(program):
    file = program.update_file()
    r = run(program, ["--file", file, "update", "--yes"], devices="denied")
    lines = r.stderr.strip().splitlines()
    check(r.status == 5 and len(lines) == 1 and "70-kvq-t5.rules" in lines[0] and not r.reports,
          "a controller this user may not open: exit 5, one line naming the device rule", f"exit {r.status}, {lines}")
    r = run(program, ["--file", file, "--json", "update", "--yes"], devices="busy")
    updating = [e for e in r.events() if e.get("event") == "progress"] or "Updating" in r.stderr
    check(r.status == 7 and r.result().get("reason") == "busy" and not r.reports
          and "another program is updating" in r.result().get("failure", "") and not updating,
          "a controller another program is updating: exit 7, busy, nothing sent nor said to be updating",
          f"exit {r.status}, {r.result()}, {r.stderr!r}")
    r = run(program, ["--file", file, "--json", "--device", "emulated/hid0", "update", "--yes"], devices="keyboard,controller")
    check(r.status == 4 and r.result().get("reason") == "not-a-controller" and not r.reports,
          "--device naming another device: exit 4, not-a-controller", f"exit {r.status}, {r.stderr!r}")
    r = run(program, ["--file", file, "--json", "--device", "emulated/hid2", "update", "--yes"],
            devices="controller,keyboard,controller")
    device = [e for e in r.events() if e.get("event") == "device"]
    check(r.status == 0 and device and device[0].get("path") == "emulated/hid2",
          "--device naming the second controller: that one is updated", f"exit {r.status}, {device}")


def transfer_fault(program):
    file = program.update_file()
    for fault, words in (("unplug@30", "removed"), ("status@30", "answer 0xFA")):
        r = run(program, ["--file", file, "--json", "--yes", "update"], fault=fault)
        result = r.result()
        check(r.status == 6 and result.get("reason") == "transfer-failed" and words in result.get("failure", ""),
              f"a fault in mid-transfer ({fault}): exit 6 with the failure line", f"exit {r.status}, {result}")


def interrupted(program):
    file = program.path(program.update_file())
    for name in ("SIGINT", "SIGTERM", "SIGHUP"):
        # The controller keeps the answer to report 20 (in segment 2) for a minute.
        process, log = start(program, ["--file", file, "--json", "--yes", "update"], fault="late@20",
                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        seen = b""
        while b'"progress"' not in seen and process.poll() is None:
            seen += process.stdout.readline()
        process.send_signal(getattr(signal, name))
        stdout, stderr = process.communicate(timeout=20)
        r = Run(process.returncode, (seen + stdout).decode(), stderr.decode(), log, 0)
        check(r.status == 130 and r.result().get("reason") == "interrupted" and r.reports.count(0xF2) == 1
              and r.reports[-1] == 0xF2, f"{name} in mid-transfer: exit 130, exactly one finish report last",
              f"exit {r.status}, {r.reports.count(0xF2)} finish reports")
    process, log = start(program, ["--file", file, "--wait"], devices="none", stdin=subprocess.DEVNULL,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    process.stdout.readline()  # the update file's version: waiting from now on
    process.send_signal(signal.SIGINT)
    check(process.wait(timeout=10) == 130, "SIGINT while waiting: exit 130 at once")
    # A limit longer than a timer can count (34 days) waits as no limit does,
    # instead of running out at once.
    process, log = start(program, ["--file", file, "--wait=3000000"], devices="none", stdin=subprocess.DEVNULL,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    process.stdout.readline()
    time.sleep(0.5)
    still_waiting = process.poll() is None
    process.send_signal(signal.SIGINT)
    check(still_waiting and process.wait(timeout=10) == 130, "--wait=3000000 waits, and SIGINT ends it",
          f"exit {process.returncode}")


def output_to_a_pipe(program):
    file = program.update_file(6200)
    r = run(program, ["--file", file, "--yes", "update"], latency_us=200, segment_bytes=6200)
    lines = r.stdout.splitlines()
    progress = [l for l in lines if l.startswith("[")]
    check(r.status == 0 and "\r" not in r.stdout and 1 <= len(progress) <= 10 and len(set(progress)) == len(progress)
          and progress[-1].split("]")[1].split()[0] == "100",
          "to a pipe: one progress line per ten percent, no carriage return", repr(r.stdout[-300:]))
    # A reader that goes after the first line (`| head -n 1`): the update goes on.
    process, log = start(program, ["--file", file, "--yes", "update"], latency_us=200, segment_bytes=6200,
                         stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    process.stdout.readline()
    process.stdout.close()
    r = Run(process.wait(timeout=30), "", "", log, 0)
    check(r.status == 0 and r.firmware_ok, "a reader that goes in mid-update does not end it", f"exit {r.status}")


def closed_streams(program):
    # Launched with standard output and error closed (`>&- 2>&-`): they are
    # the null device, not the next file or socket that the program opens
    # (its message loop's own, which its output would then flood).
    file = program.update_file()
    process, log = start(program, ["--file", file, "--wait"], devices="none", stdin=subprocess.DEVNULL,
                         preexec_fn=lambda: (os.close(1), os.close(2)))
    targets = []
    for _ in range(100):
        try:
            targets = [os.readlink(f"/proc/{process.pid}/fd/{fd}") for fd in (1, 2)]
        except OSError:
            targets = []
        if targets == ["/dev/null", "/dev/null"]:
            break
        time.sleep(0.05)
    process.send_signal(signal.SIGINT)
    check(targets == ["/dev/null", "/dev/null"] and process.wait(timeout=10) == 130,
          "standard output and error closed at launch: the null device", str(targets))


def on_a_terminal(program):
    file = program.update_file(6200)
    for answer, status in ((b"y\n", 0), (b"n\n", 1)):
        master, slave = pty.openpty()
        process, log = start(program, ["--file", file, "update"], latency_us=200, segment_bytes=6200,
                             stdin=slave, stdout=slave, stderr=slave)
        os.close(slave)
        output, answered = b"", False
        while True:
            ready, _, _ = select.select([master], [], [], 20)
            if not ready:
                break
            try:
                chunk = os.read(master, 4096)
            except OSError:
                break
            if not chunk:
                break
            output += chunk
            if not answered and b"[y/N]" in output:
                os.write(master, answer)
                answered = True
        os.close(master)
        r = Run(process.wait(timeout=20), output.decode(), "", log, 0)
        check(r.status == status and answered, f"on a terminal, answered {answer.strip().decode()}: exit {status}",
              f"exit {r.status}, {output[-200:]!r}")
        if status == 0:
            check(output.count(b"\r[") >= 2 and r.firmware_ok, "on a terminal: the progress line is redrawn in place",
                  repr(output[-300:]))
        else:
            check(not r.reports, "answered no: nothing sent")
    r = run(program, ["--file", file, "update"])
    check(r.status == 2 and not r.reports, "update without --yes, input not a terminal: exit 2, nothing sent",
          f"exit {r.status}")


def listed(program):
    r = run(program, ["list", "--json"], devices="controller,keyboard,denied")
    devices = [e for e in r.events() if e.get("event") == "device"]
    check(r.status == 0 and [d.get("path") for d in devices] == ["emulated/hid0", "emulated/hid2"]
          and [d.get("access") for d in devices] == [True, False] and r.result().get("reason") == "listed",
          "list --json: every controller in order, with its access", str(devices))


def unusual_paths(program):
    folder = os.path.join(program.work, "Ordner \u00e4\u65e5 \u0007bell \"quoted\"")
    os.mkdir(folder)
    path = os.path.join(folder, "KVQ-T5_UP.upd")
    with open(program.update_file(), "rb") as source, open(path, "wb") as copy:
        copy.write(source.read())
    r = run(program, ["--file", path, "--json"])
    events = r.events()
    check(r.status == 0 and events and events[0].get("path") == path,
          "a path with non-ASCII letters, a quote and a control character round-trips in valid JSON",
          r.stdout[:200])


LINUX_CASES = [update_with_json, refused_files, usage_errors, no_controller, wrong_controllers, transfer_fault,
               interrupted, output_to_a_pipe, closed_streams, on_a_terminal, listed, unusual_paths]


def windows_cases(program):
    """Under Wine, where every start costs a second: the exit statuses and the JSON."""
    update_with_json(program)
    file = program.path(program.update_file())
    r = run(program, ["--file", program.path(os.path.join(program.work, "none.upd")), "--json"])
    check(r.status == 3 and r.result().get("reason") == "file-refused", "Windows: a missing file: exit 3", f"exit {r.status}")
    r = run(program, ["--file", file, "--json"], devices="none")
    check(r.status == 4 and r.result().get("reason") == "not-connected", "Windows: no controller: exit 4", f"exit {r.status}")
    r = run(program, ["--file", file, "--json", "--yes", "update"], fault="unplug@30")
    check(r.status == 6 and "removed" in r.result().get("failure", ""), "Windows: a fault in mid-transfer: exit 6",
          f"exit {r.status}")
    r = run(program, ["--file", file, "--json", "--yes", "update"], devices="busy")
    check(r.status == 7 and r.result().get("reason") == "busy" and not r.reports,
          "Windows: a controller another program is updating: exit 7", f"exit {r.status}")
    r = run(program, ["--frobnicate", "--json"])
    check(r.status == 2 and r.result().get("reason") == "usage", "Windows: an unknown option: exit 2", f"exit {r.status}")
    r = run(program, ["list", "--json"], devices="controller,keyboard,controller")
    devices = [e for e in r.events() if e.get("event") == "device"]
    check(r.status == 0 and [d.get("path") for d in devices] == ["emulated/hid0", "emulated/hid2"],
          "Windows: list --json: the controllers in order", str(devices))


def main():
    program = Program(sys.argv[1:])
    cases = [windows_cases] if program.windows else LINUX_CASES
    for case in cases:
        try:
            case(program)
        except Exception as error:  # a case that breaks counts as failed, the others still run
            check(False, case.__name__, repr(error))
    print(f"command line: {len(PASSED)} passed, {len(FAILED)} failed")
    return 1 if FAILED else 0


if __name__ == "__main__":
    sys.exit(main())
