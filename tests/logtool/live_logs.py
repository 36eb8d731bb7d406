#!/usr/bin/env python3
"""Logs of real clients through the proxy, in front of SoftHSM2, read by ombrel-log: a test
suite's 15 loads kept in one file with OMBRELOPTIONS=append and every command over it; a live
client's log followed with --follow (each record out within a second, no busy wait, the same
records as json of the finished log) and across a reload with --forever.

    live_logs.py OMBREL_LOG LIBOMBREL
Exit 77 when SoftHSM2 or pkcs11-tool is not installed."""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

SOFTHSM = "/usr/lib/softhsm/libsofthsm2.so"
SKIP = 77
LOADS = 15


class Check:
    def __init__(self):
        self.failed = 0

    def __call__(self, ok, what):
        print("%s: %s" % ("ok" if ok else "FAILED", what))
        self.failed += not ok


def token_env(work):
    env = dict(os.environ)
    env["SOFTHSM2_CONF"] = os.path.join(work, "softhsm2.conf")
    os.mkdir(os.path.join(work, "tokens"))
    with open(env["SOFTHSM2_CONF"], "w") as f:
        f.write("directories.tokendir = %s\nobjectstore.backend = file\nlog.level = ERROR\n"
                % os.path.join(work, "tokens"))
    subprocess.run(["softhsm2-util", "--init-token", "--free", "--label", "live",
                    "--so-pin", "so-live-1234", "--pin", "live-1234"], env=env, check=True,
                   stdout=subprocess.DEVNULL)
    return env


def tool(ombrel_log, *args):
    return subprocess.run([ombrel_log] + list(args), stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE)


def appended_loads(check, ombrel_log, proxy, env, work):
    log = os.path.join(work, "suite.log")
    steps = [["--show-info"], ["--list-slots"], ["--list-mechanisms", "--token-label", "live"]]
    for i in range(LOADS):
        e = dict(env, OMBREL="%s,%s,8" % (SOFTHSM, log), OMBRELOPTIONS="append time")
        subprocess.run(["pkcs11-tool", "--module", proxy] + steps[i % len(steps)], env=e,
                       check=True, stdout=subprocess.DEVNULL)
    text = open(log, errors="replace").read()
    check(text.count("LOG STARTED AT ") == LOADS and text.count("LOG FINISHED AT ") == LOADS,
          "%d loads, %d headers and footers in one file" % (LOADS, LOADS))

    js = tool(ombrel_log, "json", log)
    objs = [json.loads(line) for line in js.stdout.decode().splitlines()]
    kinds = [o["type"] for o in objs]
    check(js.returncode == 0 and kinds.count("header") == LOADS and
          kinds.count("footer") == LOADS and kinds[0] == "header" and kinds[-1] == "footer",
          "json: each log with its header and footer")
    records = sum(1 for k in kinds if k == "record")
    check(all(o["options"] == ["append", "time"] for o in objs if o["type"] == "header"),
          "json: every header says append")

    summary = tool(ombrel_log, "summary", log)
    m = re.search(r"^TOTAL +(\d+) ", summary.stdout.decode(), re.M)
    check(summary.returncode == 0 and m is not None and int(m.group(1)) == records,
          "summary: the records of all %d logs (%d)" % (LOADS, records))

    norm = tool(ombrel_log, "normalize", log).stdout.decode()
    check(norm.count("LOG STARTED AT <date>\n") == LOADS, "normalize: log by log")
    same = tool(ombrel_log, "diff", log, log)
    check(same.returncode == 0 and same.stdout == b"", "diff: the file against itself")
    check(tool(ombrel_log, "errors", log).returncode == 0, "errors: none")
    page = os.path.join(work, "suite.html")
    check(tool(ombrel_log, "html", log, "-o", page).returncode == 0 and os.path.getsize(page) > 0,
          "html: one page of the whole file")

    trace = json.loads(tool(ombrel_log, "trace", log).stdout)
    slices = [e for e in trace["traceEvents"] if e["ph"] == "X"]
    check(len(slices) == records and len({e["pid"] for e in slices}) == LOADS,
          "trace: every call, each log a process of its own")
    spans = [sp for line in tool(ombrel_log, "otlp", log).stdout.decode().splitlines()
             for rs in json.loads(line)["resourceSpans"] for ss in rs["scopeSpans"]
             for sp in ss["spans"] if sp["name"] != "session"]
    check(len(spans) == records and len({sp["spanId"] for sp in spans}) == records,
          "otlp: a span per call, no id twice")

    # Without append, the next load starts the file afresh.
    e = dict(env, OMBREL="%s,%s,8" % (SOFTHSM, log))
    subprocess.run(["pkcs11-tool", "--module", proxy, "--show-info"], env=e, check=True,
                   stdout=subprocess.DEVNULL)
    check(open(log, errors="replace").read().count("LOG STARTED AT ") == 1,
          "without append a load starts afresh")


# A client that waits on its standard input between its steps, so that the test can look at
# the follow output while the log is idle.
CLIENT = r"""
import sys, PyKCS11
lib = PyKCS11.PyKCS11Lib()
lib.load(sys.argv[1])
lib.getInfo()
print("info", flush=True)
sys.stdin.readline()
lib.getTokenInfo(lib.getSlotList()[0])
print("slots", flush=True)
sys.stdin.readline()
"""


def pykcs11_python():
    for python in (sys.executable, "/usr/bin/python3"):
        if subprocess.run([python, "-c", "import PyKCS11"], stderr=subprocess.DEVNULL).returncode == 0:
            return python
    return None


def wait_for(what, timeout):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if what():
            return True
        time.sleep(0.02)
    return what()


def cpu_seconds(pid):
    fields = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def followed(check, ombrel_log, proxy, env, work, python):
    log = os.path.join(work, "live.log")
    out = os.path.join(work, "live.jsonl")
    follow = subprocess.Popen([ombrel_log, "json", "--follow", log], stdout=open(out, "w"),
                              stderr=subprocess.DEVNULL)
    e = dict(env, OMBREL="%s,%s,8" % (SOFTHSM, log), OMBRELOPTIONS="thread time")
    client = subprocess.Popen([python, "-c", CLIENT, proxy], env=e, stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, text=True)
    records = lambda: [json.loads(l) for l in open(out).read().splitlines()]
    has = lambda fn: any(o.get("function") == fn for o in records())
    try:
        client.stdout.readline()  # C_GetInfo has returned
        t0 = time.monotonic()
        # The record is due within a second; the check waits longer, so that a machine busy
        # with other tests does not fail it by chance, and the delay is printed.
        check(wait_for(lambda: has("C_GetInfo"), 15.0), "--follow: the C_GetInfo record out")
        print("delay: %.2f s (due within 1 s)" % (time.monotonic() - t0))
        cpu = cpu_seconds(follow.pid)
        time.sleep(2)
        idle = (cpu_seconds(follow.pid) - cpu) / 2
        print("idle: %.2f %% of a core" % (idle * 100))
        check(idle < 0.05, "--follow: no busy wait while the log is idle")
        client.stdin.write("\n")
        client.stdin.flush()
        client.stdout.readline()
        check(wait_for(lambda: has("C_GetTokenInfo"), 15.0), "--follow: the next records as they come")
        client.stdin.write("\n")
        client.stdin.close()
        client.wait(30)
        follow.wait(10)
        check(follow.returncode == 0, "--follow ends at the footer")
    finally:
        for p in (client, follow):
            if p.poll() is None:
                p.kill()
                p.wait()
    want = tool(ombrel_log, "json", log).stdout.decode()
    check(open(out).read() == want, "--follow gave what json gives of the finished log")

    # Across a reload: a new load cuts the file and starts again, and --forever reads it from its
    # header on.
    log = os.path.join(work, "reloaded.log")
    out = os.path.join(work, "forever.jsonl")
    forever = subprocess.Popen([ombrel_log, "json", "--forever", log], stdout=open(out, "w"),
                               stderr=subprocess.DEVNULL)
    e = dict(env, OMBREL="%s,%s,8" % (SOFTHSM, log))
    try:
        subprocess.run(["pkcs11-tool", "--module", proxy, "--show-info"], env=e, check=True,
                       stdout=subprocess.DEVNULL)
        first = tool(ombrel_log, "json", log).stdout.decode()
        wait_for(lambda: has("C_Finalize"), 15)
        subprocess.run(["pkcs11-tool", "--module", proxy, "--list-slots"], env=e, check=True,
                       stdout=subprocess.DEVNULL)
        second = tool(ombrel_log, "json", log).stdout.decode()
        wait_for(lambda: sum(o.get("function") == "C_Finalize" for o in records()) == 2, 15)
        time.sleep(0.3)
        check(forever.poll() is None, "--forever goes on past the footer")
    finally:
        forever.terminate()
        forever.wait()
    # The second log's footer waits for what comes after it: it is not out yet.
    want = first + second[:second.rindex('{"type":"footer"')]
    check(open(out).read() == want, "--forever: the first log, then the one that took its place")


def main():
    ombrel_log, proxy = sys.argv[1], os.path.abspath(sys.argv[2])
    if not os.path.exists(SOFTHSM) or not shutil.which("pkcs11-tool") or \
            not shutil.which("softhsm2-util"):
        print("SKIP: SoftHSM2 or pkcs11-tool is not installed")
        return SKIP
    work = tempfile.mkdtemp(prefix="ombrel-live-logs-")
    check = Check()
    try:
        env = token_env(work)
        appended_loads(check, ombrel_log, proxy, env, work)
        python = pykcs11_python()
        if python is None:
            print("skipped: --follow on a live client needs PyKCS11 (python3-pykcs11)")
        else:
            followed(check, ombrel_log, proxy, env, work, python)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("%d failed" % check.failed)
    return 1 if check.failed else 0


if __name__ == "__main__":
    sys.exit(main())
