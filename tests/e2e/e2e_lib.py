"""Shared machinery of the end-to-end tests: a throw-away SoftHSM2 token, the three ways of
running an application (directly against SoftHSM2, through the proxy, and through the proxy
with the call-counting module behind it), the comparison of what the application got, and the
checks of the trace log that hold however rich the argument and result lines become."""

import atexit
import base64
import collections
import difflib
import json
import os
import re
import secrets
import shutil
import subprocess
import sys
import tempfile
import time

SOFTHSM = "/usr/lib/softhsm/libsofthsm2.so"
HERE = os.path.dirname(os.path.abspath(__file__))


def _throwaway_key_folder():
    """A fresh RSA key, its public key and a self-signed certificate (serial 4242), made for this
    run only: the tests import the key into temporary tokens and then check that none of its
    private parts reach the trace log. No key is kept in the repository."""
    folder = tempfile.mkdtemp(prefix="ombrel-e2e-key.")
    key = os.path.join(folder, "throwaway-rsa.key.pem")

    def openssl(*args):
        subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)

    openssl("genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", key)
    openssl("pkey", "-in", key, "-pubout", "-out", os.path.join(folder, "throwaway-rsa.pub.pem"))
    openssl("req", "-new", "-x509", "-key", key, "-subj",
            "/CN=ombrel end-to-end tests (throw-away key)", "-set_serial", "4242", "-days", "2",
            "-outform", "DER", "-out", os.path.join(folder, "throwaway-rsa.crt.der"))
    atexit.register(shutil.rmtree, folder, True)
    return folder


DATA = _throwaway_key_folder()
SKIP = 77

FUNCTIONLIST_LINE = "RETURNING FUNCTIONLIST OF LOGGER FUNCTIONS"
INTERNAL_ERROR = "OMBREL: internal error: _init() hasn't been called properly!"

DIRECT, PROXY, COUNTED = "direct", "proxy", "counted"


def need(*programs):
    missing = [p for p in programs if shutil.which(p) is None]
    if not os.path.exists(SOFTHSM):
        missing.append(SOFTHSM)
    if missing:
        print("SKIP: not installed: " + ", ".join(missing))
        sys.exit(SKIP)


def throwaway_pin(prefix):
    # Letters outside the hex digits, so that neither the PIN nor its hex text can turn up in a
    # log by chance.
    alphabet = "ghjkmnpqrstuvwxyzGHJKMNPQRSTUVWXYZ"
    return prefix + "".join(secrets.choice(alphabet) for _ in range(10))


def rsa_private_parts(pem_path):
    """The private integers (d, p, q, dp, dq, qinv) of a PKCS #8 RSA key, big-endian bytes."""
    return rsa_integers(pem_path)[3:9]


def pkcs8_key(pem_path):
    """The private key inside a PKCS #8 PEM file (the OCTET STRING's content), DER bytes."""
    with open(pem_path) as f:
        body = "".join(l for l in f.read().splitlines() if not l.startswith("-----"))
    _, pkcs8, _ = der_tlv(base64.b64decode(body), 0)
    return [v for t, v in der_children(pkcs8) if t == 0x04][0]


def der_tlv(buf, pos):
    """The DER element at pos: (tag, content, position after it)."""
    tag, length = buf[pos], buf[pos + 1]
    pos += 2
    if length & 0x80:
        n = length & 0x7F
        length = int.from_bytes(buf[pos:pos + n], "big")
        pos += n
    return tag, buf[pos:pos + length], pos + length


def der_children(buf):
    """The (tag, content) pairs of the elements that follow each other in buf."""
    out, pos = [], 0
    while pos < len(buf):
        tag, value, pos = der_tlv(buf, pos)
        out.append((tag, value))
    return out


def rsa_integers(pem_path):
    """All integers of a PKCS #8 RSA key (version, n, e, d, p, q, dp, dq, qinv), big-endian
    bytes without leading zeros."""
    _, rsakey, _ = der_tlv(pkcs8_key(pem_path), 0)
    return [v.lstrip(b"\0") for t, v in der_children(rsakey) if t == 0x02]


def ec_private_scalar(pem_path):
    """The private value of a PKCS #8 EC key (ECPrivateKey's privateKey), big-endian bytes."""
    _, ec_key, _ = der_tlv(pkcs8_key(pem_path), 0)
    return [v for t, v in der_children(ec_key) if t == 0x04][0]


def leak_patterns(secret):
    """Regular expressions (bytes) that find a secret in a log: the raw bytes, the bytes in hex
    (either case, with or without blanks or other separators between them), or in decimal."""
    hexed = rb"[^0-9A-Za-z]{0,3}".join(b"%02x" % b for b in secret)
    decimal = rb"[^0-9]{1,3}".join(b"%d" % b for b in secret)
    return [re.compile(re.escape(secret)), re.compile(hexed, re.IGNORECASE),
            re.compile(rb"(?<![0-9])" + decimal + rb"(?![0-9])")]


class Secret:
    def __init__(self, what, value):
        self.what = what
        self.value = value if isinstance(value, bytes) else value.encode()
        # A bounded dump shows the first bytes only: a leak of a prefix is a leak.
        windows = [self.value]
        if len(self.value) > 8:
            windows.append(self.value[:8])
        self.patterns = [p for w in windows for p in leak_patterns(w)]

    def found_in(self, data):
        for p in self.patterns:
            m = p.search(data)
            if m:
                return m
        return None


class Result:
    def __init__(self, mode, step, rc, out, err, log, counts):
        self.mode, self.step, self.rc, self.out, self.err = mode, step, rc, out, err
        self.log, self.counts = log, counts


class Step:
    """One application run. argv holds placeholders: {module}, {dir} (the mode's own working
    folder), {data}, {pin}, {sopin} and any that the test adds. norm: (pattern, replacement)
    pairs applied to stdout and stderr before the comparison; files: names in {dir} whose
    contents must be equal in every mode; threads: the application calls from several threads;
    expect_rc and expect (a pattern of its output): what the direct run must show, so that a
    step cannot pass by failing alike both ways."""

    def __init__(self, name, argv, norm=(), files=(), env=None, module=True, threads=False,
                 expect_rc=0, expect=None):
        self.name, self.argv, self.norm, self.files = name, argv, list(norm), list(files)
        self.env, self.module, self.threads, self.expect_rc = env or {}, module, threads, expect_rc
        self.expect = expect


class Run:
    """One end-to-end test: a fresh token, copied into a folder per mode, and the failures."""

    def __init__(self, args, label="e2e", proxy=None, target=SOFTHSM, modes=None):
        """proxy: the library file the proxied runs load (the 2.x front by default); target:
        the module that the direct runs load and the proxy binds; modes: which of the three
        ways to run (all by default)."""
        self.args = args
        self.proxy, self.target = proxy or args.proxy, target
        self.run_modes = modes or (DIRECT, PROXY, COUNTED)
        for path in (self.proxy, args.counter):
            if re.search(r"[ ,]", path):
                sys.exit("cannot put %r into OMBREL: blanks and commas separate its fields" % path)
        self.root = tempfile.mkdtemp(prefix="ombrel-e2e-")
        if re.search(r"[ ,]", self.root):
            sys.exit("temporary folder %r holds a blank or comma" % self.root)
        self.home = os.path.join(self.root, "home")
        os.mkdir(self.home)
        self.label = label
        self.vars = {"data": DATA, "pin": throwaway_pin("user-"), "sopin": throwaway_pin("so-")}
        self.secrets = [Secret("user PIN", self.vars["pin"]), Secret("SO PIN", self.vars["sopin"])]
        for i, part in enumerate(rsa_private_parts(os.path.join(DATA, "throwaway-rsa.key.pem"))):
            self.secrets.append(Secret("RSA private part %d of the fixture key" % i, part))
        self.failures = []
        self.results = collections.defaultdict(dict)
        self.step_no = 0

    # -- setup -------------------------------------------------------------------------------

    def env(self, mode, conf=None):
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("OMBREL", "SOFTHSM2", "GNUTLS", "P11_KIT", "NSS", "LD_",
                                    "ASAN", "UBSAN", "JAVA_TOOL", "_JAVA", "JDK_JAVA"))}
        env.update(HOME=self.home, LC_ALL="C", LANG="C", TMPDIR=self.root)
        if conf:
            env["SOFTHSM2_CONF"] = conf
        # The proxy is instrumented in a sanitizer build, and so is a module of this project.
        if self.args.preload and (mode != DIRECT or self.target != SOFTHSM):
            env["LD_PRELOAD"] = self.args.preload
            env["ASAN_OPTIONS"] = "detect_leaks=0:allow_user_segv_handler=1:handle_segv=0"
        return env

    def softhsm_conf(self, folder):
        os.makedirs(os.path.join(folder, "tokens"), exist_ok=True)
        conf = os.path.join(folder, "softhsm2.conf")
        with open(conf, "w") as f:
            f.write("directories.tokendir = %s/tokens\nobjectstore.backend = file\n"
                    "log.level = ERROR\nslots.removable = false\n" % folder)
        return conf

    def make_token(self, fixture=True):
        """The pristine token: label, PINs, and (with fixture) the throw-away RSA key, its
        public key and certificate under id 10, label e2e-rsa. Set up directly, not traced."""
        folder = os.path.join(self.root, "pristine")
        conf = self.softhsm_conf(folder)
        env = self.env(DIRECT, conf)
        cmds = [["softhsm2-util", "--init-token", "--free", "--label", self.label,
                 "--so-pin", self.vars["sopin"], "--pin", self.vars["pin"]]]
        if fixture:
            tool = ["pkcs11-tool", "--module", SOFTHSM, "--token-label", self.label,
                    "--login", "--pin", self.vars["pin"]]
            for kind, name in (("privkey", "key.pem"), ("pubkey", "pub.pem"), ("cert", "crt.der")):
                cmds.append(tool + ["--write-object", os.path.join(DATA, "throwaway-rsa." + name),
                                    "--type", kind, "--id", "10", "--label", "e2e-rsa"])
        for cmd in cmds:
            p = subprocess.run(cmd, env=env, capture_output=True, timeout=60)
            if p.returncode != 0:
                sys.exit("token setup failed: %s\n%s%s" % (" ".join(cmd), p.stdout.decode(),
                                                           p.stderr.decode()))
        self.pristine = folder

    def make_empty(self):
        """No token: for a module that keeps none (the mock target)."""
        self.pristine = os.path.join(self.root, "pristine")
        os.makedirs(self.pristine)

    def prepare_modes(self, files=None):
        """A copy of the pristine token per mode (same serial, so the same slot IDs), and the
        input files that the steps read."""
        self.modes = {}
        for mode in self.run_modes:
            folder = os.path.join(self.root, mode)
            shutil.copytree(self.pristine, folder)
            conf = self.softhsm_conf(folder)
            self.modes[mode] = (folder, conf)
            for name, content in (files or {}).items():
                path = os.path.join(folder, name)
                if content is None:
                    os.makedirs(path)
                    continue
                # Files may hold placeholders too ({pin} in a password file).
                with open(path, "w" if isinstance(content, str) else "wb") as f:
                    f.write(self.expand(content, mode) if isinstance(content, str) else content)

    def add_secret(self, what, value, var=None):
        self.secrets.append(Secret(what, value))
        if var:
            self.vars[var] = value

    # -- running -----------------------------------------------------------------------------

    def expand(self, text, mode):
        folder, _ = self.modes[mode]
        values = dict(self.vars, dir=folder,
                      module=self.target if mode == DIRECT else self.proxy)
        return re.sub(r"\{(\w+)\}", lambda m: values.get(m.group(1), m.group(0)), text)

    def run_mode(self, mode, step):
        folder, conf = self.modes[mode]
        env = self.env(mode, conf)
        env.update({k: self.expand(v, mode) for k, v in step.env.items()})
        log = counts = None
        if step.module and mode != DIRECT:
            log = os.path.join(folder, "step%02d.log" % self.step_no)
            if mode == PROXY:
                env["OMBREL"] = "%s,%s,-1" % (self.target, log)
            else:
                # Default dump bound and upper-case bytes: the leak checks then also see a
                # bounded dump in another format.
                counts = os.path.join(folder, "step%02d.counts" % self.step_no)
                env["OMBREL"] = "%s,%s" % (self.args.counter, log)
                env["OMBRELFORMAT"] = "%02X:"
                env["OMBREL_E2E_TARGET"] = self.target
                env["OMBREL_E2E_COUNTS"] = counts
        argv = [self.expand(a, mode) for a in step.argv]
        try:
            p = subprocess.run(argv, env=env, cwd=folder, capture_output=True, timeout=90,
                               stdin=subprocess.DEVNULL)
            rc, out, err = p.returncode, p.stdout, p.stderr
        except subprocess.TimeoutExpired as e:
            rc, out, err = "timeout", e.stdout or b"", e.stderr or b""
        return Result(mode, step, rc, out, err, log, counts)

    def step(self, step):
        self.step_no += 1
        started = time.monotonic()
        results = {m: self.run_mode(m, step) for m in self.run_modes}
        seconds = time.monotonic() - started
        self.results[step.name] = results
        before = len(self.failures)
        d = results[DIRECT]
        if step.expect_rc is not None and d.rc != step.expect_rc:
            self.fail(step, "directly against %s the application exited %s, expected %s\n%s"
                      % (self.target, d.rc, step.expect_rc, show(d)))
        if step.expect and not re.search(step.expect.encode(), d.out + d.err, re.M):
            self.fail(step, "directly against %s the output lacks %r\n%s"
                      % (self.target, step.expect, show(d)))
        if self.args.verbose:
            print(show(d))
        proxied = [m for m in (PROXY, COUNTED) if m in self.run_modes]
        for mode in proxied:
            self.compare(step, d, results[mode])
        records = ""
        if step.module:
            for mode in proxied:
                recs = self.check_log(step, results[mode])
                if mode == PROXY:
                    records = "%4d records" % len(recs)
            if COUNTED in proxied:
                self.check_counts(step, results[COUNTED])
        status = "ok" if len(self.failures) == before else "FAILED"
        print("%-6s %-34s exit %-3s %s %5.1fs" % (status, step.name, d.rc, records, seconds))
        return results

    def fail(self, step, text):
        self.failures.append("[%s] %s" % (step.name if step else "-", text))

    def normalise(self, step, data):
        for pattern, repl in step.norm:
            if callable(pattern):
                data = pattern(data)
            else:
                data = re.sub(pattern.encode(), repl.encode(), data)
        return data

    def compare(self, step, d, m):
        how = "through the proxy" if m.mode == PROXY else "through the proxy and the call counter"
        for what, a, b in (("exit code", d.rc, m.rc),
                           ("stdout", self.normalise(step, d.out), self.normalise(step, m.out)),
                           ("stderr", self.normalise(step, d.err), self.normalise(step, m.err))):
            if a != b:
                if isinstance(a, bytes):
                    diff = "\n".join(difflib.unified_diff(
                        a.decode(errors="replace").splitlines(),
                        b.decode(errors="replace").splitlines(), "direct", m.mode, lineterm=""))
                else:
                    diff = "direct: %s, %s: %s" % (a, m.mode, b)
                self.fail(step, "%s differs %s:\n%s" % (what, how, diff))
        for name in step.files:
            paths = [os.path.join(self.modes[r.mode][0], self.expand(name, r.mode)) for r in (d, m)]
            contents = [open(p, "rb").read() if os.path.exists(p) else None for p in paths]
            if contents[0] is None:
                self.fail(step, "the direct run wrote no %s" % name)
            elif contents[0] != contents[1]:
                self.fail(step, "%s differs %s" % (name, how))

    # -- the log -----------------------------------------------------------------------------

    def check_log(self, step, r, expect_target=None):
        """Header, footer and the structure of every record; no secret in any encoding.
        Returns the records as ombrel-log json gives them."""
        problems = []
        if not os.path.exists(r.log):
            self.fail(step, "%s run: no log file %s\n%s" % (r.mode, r.log, show(r)))
            return []
        with open(r.log, "rb") as f:
            data = f.read()
        for s in self.secrets:
            m = s.found_in(data)
            if m:
                line_start = data.rfind(b"\n", 0, m.start()) + 1
                line_end = data.find(b"\n", m.end())
                problems.append("the %s appears in the log: %r" %
                                (s.what, data[line_start:line_end if line_end >= 0 else None]))
        target = expect_target or (self.target if r.mode == PROXY else self.args.counter)
        records, notes, more = parse_log(r.log, self.args.logtool, target)
        problems += more
        problems += check_records(records, notes, step.threads)
        for p in problems:
            self.fail(step, "%s log %s: %s" % (r.mode, r.log, p))
        return records

    def check_counts(self, step, r):
        """Through the counting module: one record per call that the module received, function
        by function (the proxy answers C_GetFunctionList itself)."""
        if not r.counts or not os.path.exists(r.counts):
            self.fail(step, "the call counter wrote no counts (did the application unload the "
                      "module?)")
            return
        with open(r.counts) as f:
            received = {n: int(c) for n, c in (l.split() for l in f if l.strip())}
        records, _, _ = parse_log(r.log, self.args.logtool, self.args.counter)
        logged = collections.Counter(r["function"] for r in records)
        for name in sorted(set(received) | set(logged)):
            if name in ("C_GetFunctionList", "C_GetInterfaceList", "C_GetInterface"):
                continue
            if received.get(name, 0) != logged.get(name, 0):
                self.fail(step, "%s: the module received %d calls, the log has %d records"
                          % (name, received.get(name, 0), logged.get(name, 0)))

    def cleanup(self):
        if self.args.keep:
            print("kept:", self.root)
        else:
            shutil.rmtree(self.root, ignore_errors=True)

    def finish(self):
        self.cleanup()
        if self.failures:
            print("\n%d failure(s):" % len(self.failures))
            for f in self.failures:
                print("- " + f.replace("\n", "\n  "))
            return 1
        print("\nall checks passed")
        return 0


def show(r, limit=2000):
    text = "exit %s\nstdout:\n%s\nstderr:\n%s" % (r.rc, r.out.decode(errors="replace")[-limit:],
                                                 r.err.decode(errors="replace")[-limit:])
    return text


def parse_log(path, logtool, target=None):
    """Reads a log through `ombrel-log json`. Returns (records, notes, problems): the records as
    the command gives them (dicts), the gate's lines between records, and what is wrong."""
    problems = []
    r = subprocess.run([logtool, "json", path], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if r.returncode != 0:
        problems.append("ombrel-log json: exit %d: %s" % (r.returncode,
                                                            r.stderr.decode(errors="replace").strip()))
    records, notes, header, footer = [], [], None, False
    for line in r.stdout.decode().splitlines():
        o = json.loads(line)
        if o["type"] == "header":
            header = o
        elif o["type"] == "record":
            records.append(o)
        elif o["type"] == "note":
            notes.append(o["text"])
        elif o["type"] == "footer":
            footer = True
    if header is None:
        return [], [], problems + ["no header"]
    if target and header["target"] != target:
        problems.append("header names the target %r, expected %r" % (header["target"], target))
    if not footer and r.returncode == 0:
        problems.append("no footer")
    return records, notes, problems


def check_records(records, notes, threads=False):
    """Every record complete: each call but C_GetFunctionList has its return value, and no
    result lines when it failed. Alone, the calls are numbered 1, 2, 3, ... in file order; with
    threads the halves of concurrent calls interleave, so the numbers only have to be 1 to n."""
    problems = []
    numbers = sorted(r["number"] for r in records) if threads else [r["number"] for r in records]
    if numbers != list(range(1, len(records) + 1)):
        problems.append("call numbers are not 1, 2, 3, ...%s: %s"
                        % (" (each once)" if threads else " in order", numbers[:20]))
    if notes and records:
        problems.append("binding-failure lines in a run that got through: %r" % notes[:3])
    for r in records:
        where = "record %d (%s)" % (r["number"], r["function"])
        if r["function"] == "C_GetFunctionList":
            if r["arguments"] != [[None, FUNCTIONLIST_LINE]]:
                problems.append("%s: not just %r" % (where, FUNCTIONLIST_LINE))
            continue
        if not r["complete"] or r["rv"] is None:
            problems.append("%s: no return value" % where)
        elif r["rv"] != "CKR_OK" and r["results"]:
            problems.append("%s: result lines after %s" % (where, r["rv"]))
    return problems
