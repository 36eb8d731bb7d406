"""A PyKCS11 application of today's mechanisms for the end-to-end tests: an AES key of a known
value, AES-GCM with an IV and additional data, AES-CBC with padding, a key wrapped with AES key
wrap under a key whose wrap template allows it, and the attributes of the keys read back.
Everything it prints follows from the key values it is given.
Usage: pykcs11_gcm.py MODULE TOKEN-LABEL PIN AES-KEY-HEX WRAPPING-KEY-HEX"""

import sys

import PyKCS11
from PyKCS11 import LowLevel  # noqa: F401  (PyKCS11 needs its low-level part loaded)

MESSAGE = b"ombrel end-to-end: AES-GCM through the proxy, today's way"
AAD = b"record header 17"
IV = bytes(range(0x40, 0x4c))
CBC_IV = bytes(range(0x60, 0x70))


def main():
    module, label, pin, aes_hex, wrapping_hex = sys.argv[1:6]
    lib = PyKCS11.PyKCS11Lib()
    lib.load(module)
    slot = [s for s in lib.getSlotList(tokenPresent=True)
            if lib.getTokenInfo(s).label.strip() == label][0]
    session = lib.openSession(slot, PyKCS11.CKF_RW_SESSION)
    session.login(pin)

    key = session.createObject([
        (PyKCS11.CKA_CLASS, PyKCS11.CKO_SECRET_KEY), (PyKCS11.CKA_KEY_TYPE, PyKCS11.CKK_AES),
        (PyKCS11.CKA_TOKEN, False), (PyKCS11.CKA_LABEL, "gcm-key"),
        (PyKCS11.CKA_ENCRYPT, True), (PyKCS11.CKA_DECRYPT, True),
        (PyKCS11.CKA_EXTRACTABLE, True), (PyKCS11.CKA_VALUE, bytes.fromhex(aes_hex))])

    gcm = PyKCS11.AES_GCM_Mechanism(IV, AAD, 128)
    sealed = bytes(session.encrypt(key, MESSAGE, gcm))
    print("GCM:", sealed.hex())
    opened = bytes(session.decrypt(key, sealed, PyKCS11.AES_GCM_Mechanism(IV, AAD, 128)))
    print("GCM round trip:", opened == MESSAGE)
    try:
        session.decrypt(key, sealed[:-1] + bytes([sealed[-1] ^ 1]),
                        PyKCS11.AES_GCM_Mechanism(IV, AAD, 128))
        print("GCM, altered tag: accepted")
    except PyKCS11.PyKCS11Error as e:
        print("GCM, altered tag:", e)

    cbc = PyKCS11.Mechanism(PyKCS11.CKM_AES_CBC_PAD, CBC_IV)
    cipher = bytes(session.encrypt(key, MESSAGE, cbc))
    print("CBC:", cipher.hex())
    print("CBC round trip:", bytes(session.decrypt(key, cipher, cbc)) == MESSAGE)

    # A wrapping key that may wrap only extractable AES keys.
    wrapping = session.createObject([
        (PyKCS11.CKA_CLASS, PyKCS11.CKO_SECRET_KEY), (PyKCS11.CKA_KEY_TYPE, PyKCS11.CKK_AES),
        (PyKCS11.CKA_TOKEN, False), (PyKCS11.CKA_LABEL, "wrapping-key"),
        (PyKCS11.CKA_WRAP, True), (PyKCS11.CKA_UNWRAP, True),
        (PyKCS11.CKA_VALUE, bytes.fromhex(wrapping_hex))])
    wrapped = bytes(session.wrapKey(wrapping, key, PyKCS11.Mechanism(PyKCS11.CKM_AES_KEY_WRAP)))
    print("wrapped:", wrapped.hex())

    for name, handle in (("key", key), ("wrapping key", wrapping)):
        kinds = [PyKCS11.CKA_KEY_TYPE, PyKCS11.CKA_VALUE_LEN, PyKCS11.CKA_LOCAL,
                 PyKCS11.CKA_KEY_GEN_MECHANISM, PyKCS11.CKA_ALWAYS_AUTHENTICATE,
                 PyKCS11.CKA_CHECK_VALUE]
        values = session.getAttributeValue(handle, kinds)
        print("%s: %s, %d bytes, local %s, check value %s" % (
            name, PyKCS11.CKK[values[0]], values[1], bool(values[2]), bytes(values[5]).hex()))
    session.destroyObject(wrapping)
    session.destroyObject(key)
    session.logout()
    session.closeSession()


if __name__ == "__main__":
    main()
