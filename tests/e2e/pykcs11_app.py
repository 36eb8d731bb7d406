"""A small PyKCS11 application for the end-to-end tests. Everything it prints is determined by
the token's contents, except the random bytes, which it marks as such.
Usage: pykcs11_app.py MODULE TOKEN-LABEL PIN AES-KEY-HEX FIXTURE-KEY-PEM"""

import hashlib
import sys

import PyKCS11
from PyKCS11 import LowLevel  # noqa: F401  (PyKCS11 needs its low-level part loaded)

from e2e_lib import rsa_integers

MESSAGE = b"ombrel end-to-end: PyKCS11 through the proxy\n"
IV = bytes(range(16))


def text(v):
    return v.strip() if isinstance(v, str) else bytes(v).decode(errors="replace").strip()


def main():
    module, label, pin, aes_hex, pem = sys.argv[1:6]
    lib = PyKCS11.PyKCS11Lib()
    lib.load(module)
    info = lib.getInfo()
    print("library:", text(info.manufacturerID), "/", text(info.libraryDescription),
          "cryptoki %d.%d" % (info.cryptokiVersion[0], info.cryptokiVersion[1]))
    slots = lib.getSlotList(tokenPresent=True)
    slot = None
    for s in slots:
        t = lib.getTokenInfo(s)
        print("slot 0x%x: token %r serial %r flags %s" % (s, text(t.label), text(t.serialNumber),
                                                       ",".join(sorted(t.flags2text()))))
        if text(t.label) == label:
            slot = s
    mechanisms = lib.getMechanismList(slot)
    print("mechanisms: %d, RSA-PKCS %s" % (len(mechanisms), "CKM_RSA_PKCS" in mechanisms))
    mi = lib.getMechanismInfo(slot, "CKM_RSA_PKCS")
    print("CKM_RSA_PKCS key sizes %d..%d" % (mi.ulMinKeySize, mi.ulMaxKeySize))

    session = lib.openSession(slot, PyKCS11.CKF_RW_SESSION)
    session.login(pin)
    print("session state:", PyKCS11.CKS[session.getSessionInfo().state])

    labels = sorted("%s/%s" % (PyKCS11.CKO[session.getAttributeValue(o, [PyKCS11.CKA_CLASS])[0]],
                               text(session.getAttributeValue(o, [PyKCS11.CKA_LABEL])[0]))
                    for o in session.findObjects())
    print("objects:", ", ".join(labels))

    key = session.findObjects([(PyKCS11.CKA_CLASS, PyKCS11.CKO_PRIVATE_KEY),
                               (PyKCS11.CKA_LABEL, "e2e-rsa")])[0]
    pub = session.findObjects([(PyKCS11.CKA_CLASS, PyKCS11.CKO_PUBLIC_KEY),
                               (PyKCS11.CKA_LABEL, "e2e-rsa")])[0]
    mech = PyKCS11.Mechanism(PyKCS11.CKM_SHA256_RSA_PKCS, None)
    signature = bytes(session.sign(key, MESSAGE, mech))
    print("signature:", signature.hex())
    print("verified:", session.verify(pub, MESSAGE, signature, mech))
    print("verified, altered message:", session.verify(pub, MESSAGE + b"!", signature, mech))

    modulus, exponent, ident = session.getAttributeValue(
        pub, [PyKCS11.CKA_MODULUS, PyKCS11.CKA_PUBLIC_EXPONENT, PyKCS11.CKA_ID])
    print("public key: modulus sha256 %s, exponent %s, id %s" % (
        hashlib.sha256(bytes(modulus)).hexdigest(), bytes(exponent).hex(), bytes(ident).hex()))
    sensitive, extractable, keytype = session.getAttributeValue(
        key, [PyKCS11.CKA_SENSITIVE, PyKCS11.CKA_EXTRACTABLE, PyKCS11.CKA_KEY_TYPE])
    print("private key: sensitive %s, extractable %s, %s" % (sensitive, extractable,
                                                             PyKCS11.CKK[keytype]))
    # PyKCS11 gives None for an attribute that the token answers with CKR_ATTRIBUTE_SENSITIVE.
    exponent = session.getAttributeValue(key, [PyKCS11.CKA_PRIVATE_EXPONENT], allAsBinary=True)
    print("private exponent of the sensitive key:",
          "withheld" if exponent[0] is None else "readable")

    # An extractable copy of the fixture key as a session object: its private parts come back
    # to the application in full, and must still never reach the log.
    _, n, e, d, p, q, dp, dq, qinv = rsa_integers(pem)
    copy = session.createObject([
        (PyKCS11.CKA_CLASS, PyKCS11.CKO_PRIVATE_KEY), (PyKCS11.CKA_KEY_TYPE, PyKCS11.CKK_RSA),
        (PyKCS11.CKA_TOKEN, PyKCS11.CK_FALSE), (PyKCS11.CKA_LABEL, "extractable-copy"),
        (PyKCS11.CKA_SENSITIVE, PyKCS11.CK_FALSE), (PyKCS11.CKA_EXTRACTABLE, PyKCS11.CK_TRUE),
        (PyKCS11.CKA_SIGN, PyKCS11.CK_TRUE), (PyKCS11.CKA_MODULUS, n),
        (PyKCS11.CKA_PUBLIC_EXPONENT, e), (PyKCS11.CKA_PRIVATE_EXPONENT, d),
        (PyKCS11.CKA_PRIME_1, p), (PyKCS11.CKA_PRIME_2, q), (PyKCS11.CKA_EXPONENT_1, dp),
        (PyKCS11.CKA_EXPONENT_2, dq), (PyKCS11.CKA_COEFFICIENT, qinv)])
    parts = session.getAttributeValue(copy, [
        PyKCS11.CKA_PRIVATE_EXPONENT, PyKCS11.CKA_PRIME_1, PyKCS11.CKA_PRIME_2,
        PyKCS11.CKA_EXPONENT_1, PyKCS11.CKA_EXPONENT_2, PyKCS11.CKA_COEFFICIENT], allAsBinary=True)
    print("private parts read back:", [bytes(v).lstrip(b"\0") for v in parts] == [d, p, q, dp, dq, qinv])
    print("signature of the copy equal:", bytes(session.sign(copy, MESSAGE, mech)) == signature)
    session.destroyObject(copy)

    aes = session.createObject([
        (PyKCS11.CKA_CLASS, PyKCS11.CKO_SECRET_KEY), (PyKCS11.CKA_KEY_TYPE, PyKCS11.CKK_AES),
        (PyKCS11.CKA_TOKEN, PyKCS11.CK_FALSE), (PyKCS11.CKA_LABEL, "known-aes"),
        (PyKCS11.CKA_SENSITIVE, PyKCS11.CK_FALSE), (PyKCS11.CKA_EXTRACTABLE, PyKCS11.CK_TRUE),
        (PyKCS11.CKA_ENCRYPT, PyKCS11.CK_TRUE), (PyKCS11.CKA_DECRYPT, PyKCS11.CK_TRUE),
        (PyKCS11.CKA_VALUE, bytes.fromhex(aes_hex))])
    value = session.getAttributeValue(aes, [PyKCS11.CKA_VALUE], allAsBinary=True)[0]
    print("AES key read back:", bytes(value).hex() == aes_hex)
    cbc = PyKCS11.Mechanism(PyKCS11.CKM_AES_CBC_PAD, IV)
    ciphertext = bytes(session.encrypt(aes, MESSAGE, cbc))
    print("AES ciphertext:", ciphertext.hex())
    print("AES round trip:", bytes(session.decrypt(aes, ciphertext, cbc)) == MESSAGE)
    gcm = PyKCS11.AES_GCM_Mechanism(IV[:12], b"header", 128)
    sealed = bytes(session.encrypt(aes, MESSAGE, gcm))
    print("AES-GCM ciphertext:", sealed.hex())
    print("AES-GCM round trip:", bytes(session.decrypt(aes, sealed, gcm)) == MESSAGE)
    session.setAttributeValue(aes, [(PyKCS11.CKA_LABEL, "renamed-aes")])
    print("label now:", text(session.getAttributeValue(aes, [PyKCS11.CKA_LABEL])[0]))

    # The known key wrapped with a fresh key and unwrapped again comes back whole.
    wrapping = session.generateKey([
        (PyKCS11.CKA_CLASS, PyKCS11.CKO_SECRET_KEY), (PyKCS11.CKA_KEY_TYPE, PyKCS11.CKK_AES),
        (PyKCS11.CKA_VALUE_LEN, 16), (PyKCS11.CKA_TOKEN, PyKCS11.CK_FALSE),
        (PyKCS11.CKA_WRAP, PyKCS11.CK_TRUE), (PyKCS11.CKA_UNWRAP, PyKCS11.CK_TRUE)])
    kw = PyKCS11.Mechanism(PyKCS11.CKM_AES_KEY_WRAP)
    wrapped = session.wrapKey(wrapping, aes, kw)
    print("wrapped length:", len(wrapped))
    unwrapped = session.unwrapKey(wrapping, wrapped, [
        (PyKCS11.CKA_CLASS, PyKCS11.CKO_SECRET_KEY), (PyKCS11.CKA_KEY_TYPE, PyKCS11.CKK_AES),
        (PyKCS11.CKA_TOKEN, PyKCS11.CK_FALSE), (PyKCS11.CKA_SENSITIVE, PyKCS11.CK_FALSE),
        (PyKCS11.CKA_EXTRACTABLE, PyKCS11.CK_TRUE)], kw)
    value = session.getAttributeValue(unwrapped, [PyKCS11.CKA_VALUE], allAsBinary=True)[0]
    print("unwrapped key equal:", bytes(value).hex() == aes_hex)
    for o in (unwrapped, wrapping, aes):
        session.destroyObject(o)

    # Randomised padding: only the round trips can be compared.
    oaep = PyKCS11.RSAOAEPMechanism(PyKCS11.CKM_SHA_1, PyKCS11.CKG_MGF1_SHA1)
    print("RSA-OAEP round trip:", bytes(session.decrypt(
        key, bytes(session.encrypt(pub, MESSAGE, oaep)), oaep)) == MESSAGE)
    pss = PyKCS11.RSA_PSS_Mechanism(PyKCS11.CKM_SHA256_RSA_PKCS_PSS, PyKCS11.CKM_SHA256,
                                    PyKCS11.CKG_MGF1_SHA256, 32)
    print("RSA-PSS verified:", session.verify(pub, MESSAGE, session.sign(key, MESSAGE, pss), pss))

    print("sha256:", bytes(session.digest(MESSAGE, PyKCS11.Mechanism(PyKCS11.CKM_SHA256))).hex())
    session.seedRandom(b"more entropy")
    print("random:", bytes(session.generateRandom(24)).hex())
    try:
        print("slot event:", lib.waitForSlotEvent(PyKCS11.CKF_DONT_BLOCK))
    except PyKCS11.PyKCS11Error as e:
        print("slot event:", e)
    session.logout()
    session.closeSession()
    del session
    del lib  # unloads the module


if __name__ == "__main__":
    main()
