#!/usr/bin/env python3
"""The demo's client steps (pkcs11-tool through the proxy in front of SoftHSM2) run twice on one
throw-away token: `ombrel-log diff` finds the two runs of each step identical, and a run whose
signing step signs other data differs in exactly that step's C_Sign record.

    demo_runs.py OMBREL_LOG LIBOMBREL
Exit 77 when SoftHSM2 or pkcs11-tool is not installed."""
import os
import re
import shutil
import subprocess
import sys
import tempfile

SOFTHSM = "/usr/lib/softhsm/libsofthsm2.so"
SKIP = 77


def main():
    tool, proxy = sys.argv[1], os.path.abspath(sys.argv[2])
    if not os.path.exists(SOFTHSM) or not shutil.which("pkcs11-tool") or \
            not shutil.which("softhsm2-util"):
        print("SKIP: SoftHSM2 or pkcs11-tool is not installed")
        return SKIP
    work = tempfile.mkdtemp(prefix="ombrel-demo-runs-")
    try:
        return run(tool, proxy, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def run(tool, proxy, work):
    env = dict(os.environ)
    env["SOFTHSM2_CONF"] = os.path.join(work, "softhsm2.conf")
    os.mkdir(os.path.join(work, "tokens"))
    with open(env["SOFTHSM2_CONF"], "w") as f:
        f.write("directories.tokendir = %s\nobjectstore.backend = file\nlog.level = ERROR\n"
                % os.path.join(work, "tokens"))
    pin = "demo-user-" + os.urandom(6).hex()
    subprocess.run(["softhsm2-util", "--init-token", "--free", "--label", "ombrel-demo",
                    "--so-pin", "so-" + pin, "--pin", pin], env=env, check=True,
                   stdout=subprocess.DEVNULL)
    token = ["--token-label", "ombrel-demo"]
    # The key pair once, without the proxy, so that both runs sign with the same key.
    subprocess.run(["pkcs11-tool", "--module", SOFTHSM] + token +
                   ["--login", "--pin", pin, "--keypairgen", "--key-type", "rsa:2048", "--id", "d0",
                    "--label", "ombrel-demo"], env=env, check=True, stdout=subprocess.DEVNULL)
    data = os.path.join(work, "data.txt")
    other = os.path.join(work, "other.txt")
    with open(data, "w") as f:
        f.write("ombrel demo: data signed through the proxy\n")
    with open(other, "w") as f:
        f.write("ombrel demo: other data signed through the proxy\n")
    user = token + ["--login", "--pin", pin]
    steps = [
        ("info", ["--show-info"]),
        ("slots", ["--list-slots"]),
        ("tokens", ["--list-token-slots"]),
        ("mechanisms", token + ["--list-mechanisms"]),
        ("login", user + ["--list-objects"]),
        ("sign", user + ["--sign", "-m", "SHA256-RSA-PKCS", "--id", "d0", "-i", "{data}",
                         "-o", "{sig}"]),
        ("verify", user + ["--verify", "-m", "SHA256-RSA-PKCS", "--id", "d0", "-i", "{data}",
                           "--signature-file", "{sig}"]),
        ("objects", user + ["--list-objects"]),
    ]

    def client_steps(name, sign_data):
        folder = os.path.join(work, name)
        os.mkdir(folder)
        for step, args in steps:
            vars = {"data": sign_data if step == "sign" else data,
                    "sig": os.path.join(folder, "data.sig")}
            log = os.path.join(folder, step + ".log")
            e = dict(env, OMBREL="%s,%s,32" % (SOFTHSM, log))
            r = subprocess.run(["pkcs11-tool", "--module", proxy] + [a.format(**vars) for a in args],
                               env=e, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            if r.returncode != 0 and not (step == "verify" and sign_data != data):
                print("FAILED: %s step %s: exit %d\n%s" % (name, step, r.returncode,
                                                           r.stdout.decode(errors="replace")))
                return None
        return folder

    first, second = client_steps("first", data), client_steps("second", data)
    changed = client_steps("changed", other)
    if not (first and second and changed):
        return 1
    failures = 0
    for step, _ in steps:
        a, b = os.path.join(first, step + ".log"), os.path.join(second, step + ".log")
        with open(a, "rb") as fa, open(b, "rb") as fb:
            raw_differs = fa.read() != fb.read()
        r = subprocess.run([tool, "diff", a, b], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        ok = r.returncode == 0 and r.stdout == b"" and raw_differs
        print("%-6s %-10s the two runs: logs %s, normalized identical" %
              ("ok" if ok else "FAILED", step, "differ" if raw_differs else "are equal (!)"))
        if not ok:
            failures += 1
            print(r.stdout.decode(errors="replace")[:4000], r.stderr.decode(errors="replace"))
    # The changed run: its sign step differs in the C_Sign record only.
    a, b = os.path.join(first, "sign.log"), os.path.join(changed, "sign.log")
    r = subprocess.run([tool, "diff", a, b], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    out = r.stdout.decode(errors="replace")
    hunks = re.findall(r"^@@ [^@]* @@ ?(.*)$", out, re.M)
    changed_lines = [l for l in out.splitlines()
                     if l[:1] in "+-" and not l.startswith(("+++", "---"))]
    ok = r.returncode == 1 and hunks == ["<n>: CALL C_Sign():"] and \
        all(l[1:].startswith(("*pData = ", "ulDataLen = ", "*pSignature = ")) for l in changed_lines)
    print("%-6s %-10s other data: only the C_Sign record differs" % ("ok" if ok else "FAILED", "sign"))
    if not ok:
        failures += 1
        print(out[:4000], r.stderr.decode(errors="replace"))
    for step in ("info", "slots", "objects"):
        r = subprocess.run([tool, "diff", os.path.join(first, step + ".log"),
                            os.path.join(changed, step + ".log")], stdout=subprocess.PIPE)
        if r.returncode != 0:
            failures += 1
            print("FAILED %s differs in the changed run:\n%s" % (step, r.stdout.decode()[:2000]))
    print("%d passed, %d failed" % (len(steps) + 4 - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
