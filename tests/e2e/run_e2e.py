#!/usr/bin/env python3
"""End-to-end tests: real PKCS #11 applications, run directly against SoftHSM2 and through the
proxy, must get the same results; the log of every proxied run must be whole and free of
secrets. Usage: run_e2e.py CASE --proxy libombrel.so --counter callcount.so [--preload LIB]"""

import argparse
import ctypes.util
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_lib  # noqa: E402
from e2e_lib import DATA, DIRECT, HERE, PROXY, SOFTHSM, Run, Step  # noqa: E402

# An AES key that the tests write to the token; it must never reach the log.
KNOWN_AES = bytes.fromhex("5ac3e1f09b27d4486e1c83a9f25047bd6a0e93c217f8b5d42e61a9c03b7d58f1")
MESSAGE = b"ombrel end-to-end: the same answers with and without the proxy\n"
IV = "000102030405060708090a0b0c0d0e0f"

HANDLE = (r"Data object \d+", "Data object <handle>")
EC_POINT = (r"EC_POINT: +[0-9a-f]+", "EC_POINT: <random>")


def object_blocks_sorted(out):
    # SoftHSM2 lists objects in the order of its files' random names, which differ between
    # two copies of a token once either has made new objects.
    blocks = []
    for line in out.splitlines(keepends=True):
        if not line[:1].isspace() or not blocks:
            blocks.append(b"")
        blocks[-1] += line
    return b"".join(sorted(blocks))


OBJECTS = (object_blocks_sorted, None)


def random_bytes(out):
    return b"<%d random bytes>" % len(out)


def case_pkcs11_tool(run):
    e2e_lib.need("pkcs11-tool", "softhsm2-util")
    run.make_token()
    run.add_secret("new user PIN", e2e_lib.throwaway_pin("new-"), "newpin")
    run.add_secret("second token's SO PIN", e2e_lib.throwaway_pin("so2-"), "sopin2")
    run.add_secret("second token's user PIN", e2e_lib.throwaway_pin("user2-"), "pin2")
    run.add_secret("known AES key", KNOWN_AES)
    run.prepare_modes({"msg.txt": MESSAGE, "aes.key": KNOWN_AES, "payload.txt": b"payload 42\n"})
    tool = ["pkcs11-tool", "--module", "{module}"]
    user = tool + ["--token-label", run.label, "--login", "--pin", "{pin}"]
    sign = ["--sign", "-m", "SHA256-RSA-PKCS", "-i", "{dir}/msg.txt"]
    verify = ["--verify", "-m", "SHA256-RSA-PKCS", "-i", "{dir}/msg.txt"]
    pss = ["-m", "SHA256-RSA-PKCS-PSS", "-i", "{dir}/msg.txt"]
    aes = ["-m", "AES-CBC-PAD", "--iv", IV]
    steps = [
        Step("info (-I)", tool + ["-I"]),
        Step("slots (-L)", tool + ["-L"]),
        Step("token slots (-T)", tool + ["-T"]),
        Step("mechanisms (-M)", tool + ["-M"]),
        Step("login, list objects", user + ["-O"], expect=r"Private Key Object"),
        # The tool's own self test ends in an error from SoftHSM2 (an OAEP label): the proxy
        # must hand the same error back. It walks the keys in the token's order, so it runs
        # while the token holds only the copied fixture.
        Step("self test (--test)", user + ["--test"], expect_rc=1),
        Step("RSA 2048 key pair generation", user + ["-k", "--key-type", "rsa:2048",
                                                     "--id", "01", "--label", "gen-rsa"]),
        Step("sign, generated key", user + sign + ["--id", "01", "-o", "{dir}/gen.sig"]),
        Step("verify, generated key", user + verify + ["--id", "01",
                                                       "--signature-file", "{dir}/gen.sig"]),
        # PSS pads with random salt: only the verification can be compared.
        Step("sign PSS, generated key", user + ["--sign", "--id", "01", "-o", "{dir}/pss.sig"]
             + pss),
        Step("verify PSS, generated key", user + ["--verify", "--id", "01",
                                                  "--signature-file", "{dir}/pss.sig"] + pss),
        Step("sign, fixture key", user + sign + ["--id", "10", "-o", "{dir}/fixture.sig"],
             files=["fixture.sig"]),
        Step("private key written", user + ["--write-object", "{data}/throwaway-rsa.key.pem",
                                            "--type", "privkey", "--id", "20",
                                            "--label", "written-rsa"]),
        Step("sign, written private key", user + sign + ["--id", "20", "-o", "{dir}/written.sig"],
             files=["written.sig"]),
        Step("verify, written key's signature", user + verify + [
            "--id", "10", "--signature-file", "{dir}/written.sig"]),
        Step("AES key written (known value)", user + [
            "--write-object", "{dir}/aes.key", "--type", "secrkey", "--key-type", "AES:32",
            "--id", "03", "--label", "known-aes", "--extractable"]),
        Step("encrypt, known AES key", user + ["--encrypt", "--id", "03", "-i", "{dir}/msg.txt",
                                               "-o", "{dir}/known.enc"] + aes,
             files=["known.enc"]),
        Step("decrypt, known AES key", user + ["--decrypt", "--id", "03",
                                               "-i", "{dir}/known.enc"] + aes),
        Step("secret key read", user + ["--read-object", "--type", "secrkey", "--id", "03",
                                        "-o", "{dir}/known.out"], files=["known.out"]),
        Step("secret key wrapped (RSA-PKCS)", user + ["--wrap", "-m", "RSA-PKCS", "--id", "01",
                                                      "--application-id", "03",
                                                      "-o", "{dir}/wrapped.bin"]),
        Step("secret key unwrapped", user + [
            "--unwrap", "-m", "RSA-PKCS", "--id", "01", "-i", "{dir}/wrapped.bin",
            "--key-type", "AES:", "--application-id", "90", "--application-label", "unwrapped",
            "--extractable"], expect=r"VALUE: +" + KNOWN_AES.hex()),
        Step("unwrapped key read", user + ["--read-object", "--type", "secrkey", "--id", "90",
                                           "-o", "{dir}/unwrapped.out"], files=["unwrapped.out"]),
        Step("EC key pair generation (P-256)", user + ["-k", "--key-type", "EC:prime256v1",
                                                       "--id", "40", "--label", "gen-ec"],
             norm=[EC_POINT]),
        # ECDSA signatures are random: only the verification can be compared.
        Step("sign, ECDSA", user + ["--sign", "-m", "ECDSA", "--id", "40", "-i", "{dir}/msg.txt",
                                    "-o", "{dir}/ec.sig"]),
        Step("verify, ECDSA", user + ["--verify", "-m", "ECDSA", "--id", "40",
                                      "-i", "{dir}/msg.txt", "--signature-file", "{dir}/ec.sig"],
             expect="Signature is valid"),
        Step("secret key generation (AES)", user + ["--keygen", "--key-type", "AES:16",
                                                    "--id", "05", "--label", "gen-aes"]),
        Step("encrypt, generated AES key", user + ["--encrypt", "--id", "05",
                                                   "-i", "{dir}/msg.txt",
                                                   "-o", "{dir}/gen.enc"] + aes),
        Step("decrypt, generated AES key", user + ["--decrypt", "--id", "05",
                                                   "-i", "{dir}/gen.enc"] + aes),
        Step("data object written", user + ["--write-object", "{dir}/payload.txt", "--type",
                                            "data", "--label", "data1",
                                            "--application-label", "e2e-app"], norm=[HANDLE]),
        Step("data object read", user + ["--read-object", "--type", "data", "--label", "data1"]),
        Step("certificate written", user + ["--write-object", "{data}/throwaway-rsa.crt.der",
                                            "--type", "cert", "--id", "30",
                                            "--label", "cert30"]),
        Step("certificate read", user + ["--read-object", "--type", "cert", "--id", "30",
                                         "-o", "{dir}/cert30.der"], files=["cert30.der"]),
        Step("certificate ID changed", user + ["--set-id", "31", "--type", "cert", "--id", "30"]),
        Step("certificate read by its new ID", user + ["--read-object", "--type", "cert",
                                                       "--id", "31", "-o", "{dir}/cert31.der"],
             files=["cert31.der"]),
        Step("objects listed", user + ["-O"], norm=[HANDLE, EC_POINT, OBJECTS]),
        Step("data object deleted", user + ["--delete-object", "--type", "data",
                                            "--label", "data1"]),
        Step("certificate deleted", user + ["--delete-object", "--type", "cert", "--id", "31"]),
        Step("objects listed again", user + ["-O"], norm=[EC_POINT, OBJECTS]),
        Step("random bytes", tool + ["--generate-random", "64"], norm=[(random_bytes, None)]),
        Step("hashing (SHA256)", tool + ["--hash", "-m", "SHA256", "-i", "{dir}/msg.txt"]),
        Step("PIN change", user + ["--change-pin", "--new-pin", "{newpin}"]),
        Step("login with the new PIN", tool + ["--token-label", run.label, "--login",
                                               "--pin", "{newpin}", "-O"], norm=[EC_POINT, OBJECTS]),
        Step("PIN changed back", tool + ["--token-label", run.label, "--login", "--pin",
                                         "{newpin}", "--change-pin", "--new-pin", "{pin}"]),
        Step("second token initialised", tool + ["--slot-index", "1", "--init-token",
                                                 "--so-pin", "{sopin2}", "--label", "second"]),
        Step("second token's user PIN set", tool + [
            "--token-label", "second", "--login", "--login-type", "so", "--so-pin", "{sopin2}",
            "--init-pin", "--pin", "{pin2}"]),
        Step("second token, user login", tool + ["--token-label", "second", "--login",
                                                 "--pin", "{pin2}", "-O"]),
    ]
    for s in steps:
        run.step(s)
    with open(os.path.join(DATA, "throwaway-rsa.crt.der"), "rb") as f:
        cert = f.read()
    for name, wanted in (("cert30.der", cert), ("known.out", KNOWN_AES),
                         ("unwrapped.out", KNOWN_AES)):
        path = os.path.join(run.modes["direct"][0], name)
        if not os.path.exists(path) or open(path, "rb").read() != wanted:
            run.fail(None, "%s read back directly is not what was written" % name)


def pem_blocks(out):
    return re.sub(rb"(-----BEGIN [A-Z ]+-----\n)[A-Za-z0-9+/=\n]+(-----END)", rb"\1<base64>\n\2",
                  out)


def case_p11tool(run):
    e2e_lib.need("p11tool", "pkcs11-tool", "softhsm2-util")
    if run.args.preload:
        # p11tool hangs at exit when a sanitizer runtime is preloaded, with or without the
        # proxy: p11-kit's destructor waits forever for glibc's locale lock in freelocale().
        print("SKIP: p11tool cannot run with a preloaded sanitizer runtime (p11-kit hangs at exit)")
        sys.exit(e2e_lib.SKIP)
    run.make_token()
    run.add_secret("known AES key", KNOWN_AES)
    run.prepare_modes()
    tool = ["p11tool", "--provider", "{module}"]
    token = "pkcs11:token=" + run.label
    # p11tool takes the PIN from GNUTLS_PIN when it logs in.
    pin = {"GNUTLS_PIN": "{pin}"}
    steps = [
        Step("list tokens", tool + ["--list-tokens"], expect=r"Label: e2e$"),
        Step("list token URLs", tool + ["--list-token-urls"]),
        Step("list mechanisms", tool + ["--list-mechanisms", token]),
        Step("list all objects, login", tool + ["--login", "--list-all", token], env=pin,
             expect=r"Type: Private key"),
        Step("list certificates", tool + ["--list-all-certs", token]),
        Step("list private keys, login", tool + ["--login", "--list-privkeys", token], env=pin),
        Step("export certificate", tool + ["--export", token + ";object=e2e-rsa;type=cert"]),
        Step("export public key", tool + ["--login", "--export-pubkey",
                                          token + ";object=e2e-rsa;type=private"], env=pin),
        Step("test sign with the fixture key", tool + ["--login", "--test-sign",
                                                      token + ";object=e2e-rsa"], env=pin,
             expect=r"Verifying against public key in the token\.\.\. ok"),
        Step("secret key written (known value)", tool + [
            "--login", "--write", "--secret-key", KNOWN_AES.hex(), "--label", "known-aes",
            token], env=pin),
        Step("RSA key pair generated", tool + ["--login", "--generate-privkey", "rsa", "--bits",
                                               "2048", "--label", "gen-rsa", "--id", "01", token],
             env=pin, norm=[(pem_blocks, None)]),
        Step("list all objects again", tool + ["--login", "--list-all", token], env=pin,
             norm=[(sorted_objects_p11tool, None)]),
        Step("secret key deleted", tool + ["--login", "--batch", "--delete",
                                           token + ";object=known-aes"], env=pin),
        Step("random bytes", tool + ["--generate-random", "32"], norm=[(random_bytes, None)]),
    ]
    for s in steps:
        results = run.step(s)
        if s.name == "list tokens":
            # Only the module given on the command line may be in play, no system-wide one.
            out = results["direct"].out.decode(errors="replace")
            tokens = len(re.findall(r"^Token \d+:", out, re.M))
            softhsm = len(re.findall(r"^\tManufacturer: SoftHSM project$", out, re.M))
            if tokens == 0 or tokens != softhsm:
                run.fail(s, "p11tool lists tokens of other modules:\n" + out)


def sorted_objects_p11tool(out):
    # "Object N:" blocks in the token's order, which follows its files' random names; p11tool
    # gives a secret key that it writes a random ID of its own.
    blocks = [b.strip() for b in re.split(rb"^(?=Object \d+:)", out, flags=re.M) if b.strip()]
    blocks = [re.sub(rb"^Object \d+:", b"Object:", b) for b in blocks]
    blocks = [re.sub(rb"id=[%0-9A-F]+(;object=known-aes)", rb"id=<random>\1",
                     re.sub(rb"(Label: known-aes\n.*\n\tID: )[0-9a-f:]+", rb"\1<random>", b))
              for b in blocks]
    return b"\n\n".join(sorted(blocks))


def case_nss(run):
    e2e_lib.need("modutil", "certutil", "pkcs11-tool", "softhsm2-util")
    run.make_token()
    run.prepare_modes({"nssdb": None, "pin.txt": "{pin}\n"})
    db = ["-d", "sql:{dir}/nssdb"]
    mod = ["modutil", "-dbdir", "sql:{dir}/nssdb", "-force"]
    module_path = (r"(library name|Library file): \S+", r"\1: <module>")
    steps = [
        Step("new database", ["certutil", "-N", "--empty-password"] + db, module=False),
        Step("modutil -add", mod + ["-add", "e2e-token", "-libfile", "{module}"]),
        Step("modutil -list", mod + ["-list"], norm=[module_path], expect=r"token: e2e$"),
        Step("modutil -list e2e-token", mod + ["-list", "e2e-token"], norm=[module_path]),
        Step("certutil -L -h all", ["certutil", "-L", "-h", "all"] + db,
             expect=r"^e2e:e2e-rsa +u,u,u$"),
        Step("certutil -K -h all, login", ["certutil", "-K", "-h", "all",
                                           "-f", "{dir}/pin.txt"] + db,
             expect=r"rsa +10 +e2e-rsa"),
        # A request signed on the token with the fixture key (PKCS #1 v1.5: the same bytes
        # each time).
        Step("certutil -R, signed on the token", [
            "certutil", "-R", "-s", "CN=ombrel end-to-end request", "-k", "10", "-h", run.label,
            "-Z", "SHA256", "-f", "{dir}/pin.txt", "-o", "{dir}/request.der"] + db,
             files=["request.der"]),
        Step("modutil -delete", mod + ["-delete", "e2e-token"]),
    ]
    for s in steps:
        run.step(s)


def case_java(run):
    e2e_lib.need("java", "javac", "pkcs11-tool", "softhsm2-util")
    run.make_token()
    run.prepare_modes()
    classes = os.path.join(run.root, "java")
    p = subprocess.run(["javac", "-d", classes, os.path.join(HERE, "SignThreads.java")],
                       env=run.env("direct"), capture_output=True, timeout=120)
    if p.returncode != 0:
        run.fail(None, "javac failed:\n" + (p.stdout + p.stderr).decode(errors="replace"))
        return
    java = ["java", "-XX:-UsePerfData", "-Djava.io.tmpdir={dir}", "-cp", classes, "SignThreads"]
    run.step(Step("SunPKCS11, 4 threads signing", java + ["{module}", "{pin}", "4", "8"],
                  threads=True, expect=r"^thread 3: 8/8 valid(.*\n)*RSA decryption on the token: true\n"
                                         r"AES round trip on the token: true$"))


def pykcs11_python():
    for python in (sys.executable, "/usr/bin/python3"):
        if os.path.exists(python) and subprocess.run([python, "-c", "import PyKCS11"],
                                                     capture_output=True).returncode == 0:
            return python
    print("SKIP: no python3 with PyKCS11 (python3-pykcs11)")
    sys.exit(e2e_lib.SKIP)


def case_pykcs11(run):
    e2e_lib.need("pkcs11-tool", "softhsm2-util")
    python = pykcs11_python()
    run.make_token()
    run.add_secret("known AES key", KNOWN_AES)
    run.prepare_modes()
    app = [python, os.path.join(HERE, "pykcs11_app.py"), "{module}", run.label, "{pin}",
           KNOWN_AES.hex(), os.path.join(DATA, "throwaway-rsa.key.pem")]
    run.step(Step("PyKCS11 session", app, norm=[(r"random: [0-9a-f]+", "random: <random>")],
                  expect=r"^verified: True\n(.*\n)*private parts read back: True\n"
                         r"signature of the copy equal: True\n(.*\n)*AES key read back: True\n"
                         r"(.*\n)*unwrapped key equal: True\n(.*\n)*RSA-PSS verified: True$"))


def check_todays_vocabulary(run, step, results):
    """With the word current every value these sessions use has a name and a rendering: no
    UNKNOWN, no ???, and the header says how the log was written."""
    for mode in ("proxy", "counted"):
        r = results[mode]
        if not r.log or not os.path.exists(r.log):
            continue
        with open(r.log, errors="replace") as f:
            lines = f.read().splitlines()
        if lines[3:4] != ["OPTIONS: current"]:
            run.fail(step, "%s log: no options line after the target line: %r" % (mode, lines[:4]))
        unnamed = [l for l in lines if "UNKNOWN" in l or "???" in l]
        if unnamed:
            run.fail(step, "%s log %s: %d lines without a name or a rendering, as %r"
                     % (mode, r.log, len(unnamed), sorted(set(unnamed))[:8]))


def case_today(run):
    """Today's clients and mechanisms with the word current: EC and Edwards keys, ECDSA and
    EdDSA, PSS, OAEP, ECDH, and PyKCS11 with AES-GCM, AES-CBC and AES key wrap."""
    e2e_lib.need("pkcs11-tool", "softhsm2-util", "openssl")
    python = pykcs11_python()
    run.make_token()
    keys = os.path.join(run.root, "keys")
    os.mkdir(keys)

    def openssl(*args):
        subprocess.run(["openssl", *args], check=True, capture_output=True)

    ec_key, peer = os.path.join(keys, "ec.pem"), os.path.join(keys, "peer.pem")
    for path in (ec_key, peer):
        openssl("genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", path)
    openssl("pkey", "-in", peer, "-pubout", "-outform", "DER", "-out",
            os.path.join(keys, "peer.pub.der"))
    with open(os.path.join(keys, "msg.txt"), "wb") as f:
        f.write(MESSAGE)
    # SoftHSM2 2.6 decrypts OAEP with SHA-1 only.
    openssl("pkeyutl", "-encrypt", "-pubin", "-inkey", os.path.join(DATA, "throwaway-rsa.pub.pem"),
            "-pkeyopt", "rsa_padding_mode:oaep", "-pkeyopt", "rsa_oaep_md:sha1",
            "-pkeyopt", "rsa_mgf1_md:sha1", "-in", os.path.join(keys, "msg.txt"),
            "-out", os.path.join(keys, "msg.oaep"))
    run.add_secret("EC private key written to the token", e2e_lib.ec_private_scalar(ec_key))
    run.add_secret("known AES key", KNOWN_AES)
    wrapping = bytes.fromhex("c0ffee00deadbeef0123456789abcdef")
    run.add_secret("known AES wrapping key", wrapping)
    run.prepare_modes({"msg.txt": MESSAGE})
    current = {"OMBRELOPTIONS": "current"}
    tool = ["pkcs11-tool", "--module", "{module}"]
    user = tool + ["--token-label", run.label, "--login", "--pin", "{pin}"]
    msg = ["-i", "{dir}/msg.txt"]
    ec_point = (r"EC_POINT: +[0-9a-f]+", "EC_POINT: <random>")
    pss = ["-m", "SHA256-RSA-PKCS-PSS", "--id", "10"] + msg
    steps = [
        Step("mechanisms (-M)", tool + ["-M"], env=current, expect=r"ECDH1-DERIVE"),
        Step("EC key pair (P-256)", user + ["-k", "--key-type", "EC:prime256v1", "--id", "40",
                                            "--label", "gen-ec"], env=current, norm=[ec_point]),
        Step("sign, ECDSA", user + ["--sign", "-m", "ECDSA", "--id", "40", "-o", "{dir}/ec.sig"]
             + msg, env=current),
        Step("verify, ECDSA", user + ["--verify", "-m", "ECDSA", "--id", "40",
                                      "--signature-file", "{dir}/ec.sig"] + msg, env=current,
             expect="Signature is valid"),
        Step("Edwards key pair (Ed25519)", user + ["-k", "--key-type", "EC:edwards25519",
                                                   "--id", "41", "--label", "gen-ed"],
             env=current, norm=[ec_point]),
        Step("sign, EdDSA", user + ["--sign", "-m", "EDDSA", "--id", "41", "-o", "{dir}/ed.sig"]
             + msg, env=current),
        Step("verify, EdDSA", user + ["--verify", "-m", "EDDSA", "--id", "41",
                                      "--signature-file", "{dir}/ed.sig"] + msg, env=current,
             expect="Signature is valid"),
        Step("sign, PSS", user + ["--sign", "-o", "{dir}/pss.sig"] + pss, env=current),
        Step("verify, PSS", user + ["--verify", "--signature-file", "{dir}/pss.sig"] + pss,
             env=current, expect="Signature is valid"),
        Step("decrypt, OAEP", user + ["--decrypt", "-m", "RSA-PKCS-OAEP", "--hash-algorithm",
                                      "SHA-1", "--mgf", "MGF1-SHA1", "--id", "10",
                                      "-i", os.path.join(keys, "msg.oaep")], env=current,
             expect=re.escape(MESSAGE.decode().strip())),
        Step("derive, ECDH", user + ["--derive", "-m", "ECDH1-DERIVE", "--id", "40",
                                     "-i", os.path.join(keys, "peer.pub.der"),
                                     "-o", "{dir}/shared.bin"], env=current),
        Step("EC private key written", user + ["--write-object", ec_key, "--type", "privkey",
                                               "--id", "42", "--label", "written-ec"],
             env=current),
        Step("sign, written EC key", user + ["--sign", "-m", "ECDSA", "--id", "42",
                                             "-o", "{dir}/written.sig"] + msg, env=current),
        Step("objects listed", user + ["-O"], env=current, norm=[ec_point, OBJECTS]),
        Step("PyKCS11: AES-GCM, AES-CBC, AES key wrap",
             [python, os.path.join(HERE, "pykcs11_gcm.py"), "{module}", run.label, "{pin}",
              KNOWN_AES.hex(), wrapping.hex()], env=current,
             expect=r"^GCM round trip: True\n(.*\n)*CBC round trip: True\n"),
    ]
    for s in steps:
        check_todays_vocabulary(run, s, run.step(s))
    # The shared secret the derivation put into the file must not be in the log either.
    shared = os.path.join(run.modes["proxy"][0], "shared.bin")
    if os.path.exists(shared):
        with open(shared, "rb") as f:
            secret = e2e_lib.Secret("ECDH shared secret", f.read())
        for name in sorted(os.listdir(run.modes["proxy"][0])):
            if name.endswith(".log"):
                with open(os.path.join(run.modes["proxy"][0], name), "rb") as f:
                    if secret.found_in(f.read()):
                        run.fail(None, "the ECDH shared secret appears in %s" % name)
    else:
        run.fail(None, "the derivation through the proxy wrote no shared.bin")


def bad_input(run, target, log, failure_line):
    """Runs pkcs11-tool and the probe through the proxy with a broken setting. Every call must
    get CKR_CRYPTOKI_NOT_INITIALIZED; the log, when there is one, must hold only the header,
    one failure_line per call and the footer; without a log the message goes to stdout."""
    e2e_lib.need("pkcs11-tool", "softhsm2-util")
    run.make_token(fixture=False)
    run.prepare_modes()
    folder, conf = run.modes["proxy"]
    counts = os.path.join(folder, "target.counts")
    env = run.env("proxy", conf)
    env.update(OMBREL="%s,%s" % (target, log), OMBREL_E2E_TARGET=SOFTHSM,
               OMBREL_E2E_COUNTS=counts)
    apps = [("pkcs11-tool", ["pkcs11-tool", "--module", run.args.proxy, "-L"], None),
            ("probe", [sys.executable, os.path.join(HERE, "probe.py"), run.args.proxy], 3)]
    print("OMBREL=%s" % env["OMBREL"])
    for name, argv, calls in apps:
        step = Step(name, argv)
        if os.path.exists(log):
            os.remove(log)
        p = subprocess.run(argv, env=env, cwd=folder, capture_output=True, timeout=60,
                           stdin=subprocess.DEVNULL)
        out, err = p.stdout.decode(errors="replace"), p.stderr.decode(errors="replace")
        print("\n$ %s\nexit %d; what the application printed:" % (" ".join(argv), p.returncode))
        for line in (out + err).splitlines():
            print("  | " + line)
        before = len(run.failures)
        if name == "probe":
            wanted = ["%s: 0x190" % f for f in ("C_GetFunctionList", "C_Initialize", "C_GetInfo")]
            got = [l for l in out.splitlines() if l != e2e_lib.INTERNAL_ERROR]
            if got != wanted:
                run.fail(step, "expected every call to return 0x190 (CKR_CRYPTOKI_NOT_INITIALIZED)"
                         ", got %r" % got)
        elif p.returncode == 0 or not re.search(r"(?<![0-9a-fx])(0x)?190(?![0-9])|CKR_CRYPTOKI_NOT_INITIALIZED",
                                                 out + err):
            run.fail(step, "pkcs11-tool should fail with 0x190")
        if failure_line is None:
            if os.path.exists(log) or os.path.exists(os.path.dirname(log)):
                run.fail(step, "a log or its folder was created: %s" % log)
            messages = out.splitlines().count(e2e_lib.INTERNAL_ERROR)
            if messages == 0 or (calls and messages != calls):
                run.fail(step, "%d internal-error messages on stdout for %s calls"
                         % (messages, calls or "some"))
            if os.path.exists(counts):
                run.fail(step, "the target was loaded although there is no log")
        else:
            if not os.path.exists(log):
                run.fail(step, "no log at %s" % log)
                continue
            records, stray, problems = e2e_lib.parse_log(log, run.args.logtool, target)
            for problem in problems:
                run.fail(step, "log: " + problem)
            if records:
                run.fail(step, "the log holds %d records, expected none" % len(records))
            if not stray or any(l != failure_line for l in stray) or \
                    (calls and len(stray) != calls):
                run.fail(step, "expected %s line(s) %r in the log, found %r"
                         % (calls or "some", failure_line, stray))
            print("the log between its header and its footer:")
            for line in stray:
                print("  | " + line)
        print("%s: %s" % (name, "ok" if len(run.failures) == before else "FAILED"))


def case_bad_missing_target(run):
    missing = os.path.join(run.root, "no-such-module", "libmissing.so")
    bad_input(run, missing, os.path.join(run.root, "ombrel.log"),
              'dynamic loading of "%s" failed!' % missing)


def case_bad_missing_log_dir(run):
    # The counting module as the target tells whether the proxy loaded it.
    bad_input(run, run.args.counter, os.path.join(run.root, "no-such-dir", "ombrel.log"), None)


def case_bad_not_a_module(run):
    libz = "/lib/x86_64-linux-gnu/libz.so.1"
    if not os.path.exists(libz):
        libz = ctypes.util.find_library("z") or ctypes.util.find_library("c")
    bad_input(run, libz, os.path.join(run.root, "ombrel.log"),
              'lookup of symbol "C_GetFunctionList" failed!')


# The 3.0 front: what 3.0 clients get through libombrel3.so, in front of SoftHSM2 (a 2.x module),
# OpenSC's module (3.0, with a 2.20 interface beside it) and the mock 3.0 target (no token; the
# 3.0 answers are the mock's own).
FUNCS = (r"funcs=0x[0-9a-f]+", "funcs=<list>")
OPENSC = "/usr/lib/x86_64-linux-gnu/opensc-pkcs11.so"


def interfaces_step(run, expect=None):
    # Each interface the module lists asked for by its name and version, and the default: the
    # same answers as the module's own (a module without C_GetInterface is described by the
    # version of its C_GetFunctionList list, as the proxy offers it), with C_GetInfo through
    # each standard one.
    return Step("each interface asked for", [run.args.interfaces, "{module}"],
                expect=expect or r"^default: \"PKCS 11\" ")


def nss_session(run, libfile_expect):
    db = ["-d", "sql:{dir}/nssdb"]
    mod = ["modutil", "-dbdir", "sql:{dir}/nssdb", "-force"]
    module_path = (r"(library name|Library file): \S+", r"\1: <module>")
    return [
        Step("new database", ["certutil", "-N", "--empty-password"] + db, module=False),
        Step("modutil -add", mod + ["-add", "v3-module", "-libfile", "{module}"]),
        Step("modutil -list", mod + ["-list"], norm=[module_path], expect=libfile_expect),
        Step("certutil -L -h all", ["certutil", "-L", "-h", "all"] + db),
        Step("modutil -delete", mod + ["-delete", "v3-module"]),
    ]


def case_v3_softhsm(run):
    e2e_lib.need("pkcs11-tool", "softhsm2-util", "modutil", "certutil")
    run.make_token()
    run.prepare_modes({"nssdb": None, "pin.txt": "{pin}\n"})
    tool = ["pkcs11-tool", "--module", "{module}"]
    db = ["-d", "sql:{dir}/nssdb"]
    steps = [
        # A 2.x module: the 3.0 front offers the 2.10 list, which the tool declines as the
        # module's own absence of interfaces.
        Step("pkcs11-tool --list-interfaces", tool + ["--list-interfaces"], expect_rc=1,
             expect=r"Interfaces are supported only in PKCS #11 3.0"),
        Step("pkcs11-tool -I", tool + ["-I"], expect=r"Cryptoki version 2\.40"),
        Step("pkcs11-tool -L", tool + ["-L"], expect=r"token label +: e2e"),
        interfaces_step(run),
    ] + nss_session(run, r"token: e2e$")
    steps.insert(-1, Step("certutil -K -h all, login", ["certutil", "-K", "-h", "all",
                                                        "-f", "{dir}/pin.txt"] + db,
                          expect=r"rsa +10 +e2e-rsa"))
    for s in steps:
        run.step(s)


def case_v3_mock(run):
    e2e_lib.need("pkcs11-tool", "modutil", "certutil")
    run.make_empty()
    run.prepare_modes({"nssdb": None})
    tool = ["pkcs11-tool", "--module", "{module}"]
    steps = [
        Step("pkcs11-tool --list-interfaces", tool + ["--list-interfaces"], norm=[FUNCS],
             expect_rc=1, expect=r"Interface 'PKCS 11'\n  version: 3\.0\n.*\n  flags=0x1$"),
        Step("pkcs11-tool -I", tool + ["-I"], expect_rc=1, expect=r"Cryptoki version 3\.0"),
    ] + nss_session(run, r"library-description=mock%203\.0%20target")
    for s in steps:
        run.step(s)


def case_v3_opensc(run):
    # No reader is needed for the interfaces; without one the tool ends with "No slots." (1).
    e2e_lib.need("pkcs11-tool")
    if not os.path.exists(OPENSC):
        print("no %s" % OPENSC)
        sys.exit(77)
    run.make_empty()
    run.prepare_modes()
    tool = ["pkcs11-tool", "--module", "{module}"]
    steps = [
        Step("pkcs11-tool --list-interfaces", tool + ["--list-interfaces"], norm=[FUNCS],
             expect_rc=1, expect=r"Interface 'PKCS 11'\n  version: 3\.0\n.*\n.*\n"
             r"Interface 'PKCS 11'\n  version: 2\.20$"),
        # Its 2.20 list answers 2.20 where its 3.0 list answers 3.0.
        interfaces_step(run, r"^\"PKCS 11\" 2\.20: \"PKCS 11\" 2\.20 flags=0x0\n"
                        r"  C_GetInfo: rv=0x0 cryptoki 2\.20 "),
    ]
    for s in steps:
        run.step(s)


CASES = {
    "bad-missing-target": case_bad_missing_target,
    "bad-missing-log-dir": case_bad_missing_log_dir,
    "bad-not-a-module": case_bad_not_a_module,
    "java": case_java,
    "nss": case_nss,
    "pykcs11": case_pykcs11,
    "pkcs11-tool": case_pkcs11_tool,
    "p11tool": case_p11tool,
    "v3-softhsm": case_v3_softhsm,
    "v3-mock": case_v3_mock,
    "v3-opensc": case_v3_opensc,
    "today": case_today,
}

# How each case's runs are made, when not the default: the proxy file, the module, the modes.
RUN_OPTIONS = {
    "v3-softhsm": lambda args: dict(proxy=args.proxy3),
    # The call counter is a 2.x module: behind it the 3.0 front could offer only the 2.10 list.
    "v3-mock": lambda args: dict(proxy=args.proxy3, target=args.mock3, modes=(DIRECT, PROXY)),
    # The call counter is a 2.x module too.
    "v3-opensc": lambda args: dict(proxy=args.proxy3, target=OPENSC, modes=(DIRECT, PROXY)),
}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("case", choices=sorted(CASES))
    ap.add_argument("--proxy", required=True, help="libombrel.so")
    ap.add_argument("--counter", required=True, help="the call-counting module")
    ap.add_argument("--proxy3", help="libombrel3.so, for the v3 cases")
    ap.add_argument("--mock3", help="the mock 3.0 target, for the v3 cases")
    ap.add_argument("--interfaces", help="the program that asks for each interface")
    ap.add_argument("--logtool", required=True, help="the ombrel-log command")
    ap.add_argument("--preload", help="library to preload into proxied runs (sanitizer runtime)")
    ap.add_argument("--keep", action="store_true", help="keep the temporary folder")
    ap.add_argument("--verbose", action="store_true", help="show what each step printed")
    args = ap.parse_args()
    args.proxy, args.counter = os.path.abspath(args.proxy), os.path.abspath(args.counter)
    args.proxy3, args.mock3, args.interfaces = (
        p and os.path.abspath(p) for p in (args.proxy3, args.mock3, args.interfaces))
    for path in (args.proxy, args.counter, args.proxy3, args.mock3, args.interfaces):
        if path and not os.path.exists(path):
            sys.exit("no such file: %s" % path)
    run = Run(args, **RUN_OPTIONS.get(args.case, lambda a: {})(args))
    try:
        CASES[args.case](run)
    except BaseException:
        run.cleanup()
        raise
    sys.exit(run.finish())


if __name__ == "__main__":
    main()
