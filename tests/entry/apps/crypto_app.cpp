// A PKCS #11 application that does cryptography on a token: it generates an RSA key pair and
// AES keys, signs and verifies, encrypts and decrypts in one part and in several, digests,
// wraps and unwraps a key, derives one where the token can, and draws random bytes.
//
//   crypto_app MODULE USER_PIN
//
// Standard output, so that a run through the proxy can be compared with a direct run and held
// against the log:
//   "C_Name[ what]: rv=0x..."   one line per call of the module, in call order;
//   "  *title = value"          a result after CKR_OK, in the text the log gives it (lengths
//                               in decimal, bytes as bare hex pairs);
//   "  - text"                  anything else the application learnt.
// A line ending in " (varies)" holds a value that depends on the keys or random bytes drawn.
//
// Exit status: 0 when every call had the outcome it should have, 1 otherwise, 2 when the
// module cannot be used at all.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "support/app.h"

namespace {

// Newer than our v2.10 definitions.
constexpr CK_KEY_TYPE kKeyAes = 0x1F;
constexpr CK_MECHANISM_TYPE kAesKeyGen = 0x1080;
constexpr CK_MECHANISM_TYPE kAesEcb = 0x1081;
constexpr CK_MECHANISM_TYPE kAesCbcPad = 0x1085;
constexpr CK_MECHANISM_TYPE kAesKeyWrap = 0x2109;
constexpr CK_MECHANISM_TYPE kAesEcbEncryptData = 0x1104;
constexpr CK_MECHANISM_TYPE kSha256 = 0x250;
constexpr CK_MECHANISM_TYPE kSha256RsaPkcs = 0x40;
struct KeyDerivationStringData {
  CK_BYTE_PTR pData;
  CK_ULONG ulLen;
};

// A call whose outcome depends on what the token supports.
CK_RV any(const char *what, CK_RV rv) { return check(what, rv, rv); }

void len_line(const char *title, CK_ULONG n) { printf("  %s%ld\n", title, static_cast<long>(n)); }
void bytes_line(const char *title, const CK_BYTE *p, CK_ULONG n, bool varies) {
  printf("  %s%s%s\n", title, hex(p, n).c_str(), varies ? " (varies)" : "");
}
void handle_line(const char *title, CK_OBJECT_HANDLE h) { printf("  %s%lu\n", title, h); }
void note(const char *text, bool yes) {
  printf("  - %s: %s\n", text, yes ? "yes" : "no");
  if (!yes) all_ok = false;
}

bool has_mechanism(const std::vector<CK_MECHANISM_TYPE> &list, CK_MECHANISM_TYPE m) {
  for (CK_MECHANISM_TYPE t : list)
    if (t == m) return true;
  return false;
}

// One AES-ECB block of key h, to tell whether two keys are the same key.
std::vector<CK_BYTE> ecb_block(CK_SESSION_HANDLE s, CK_OBJECT_HANDLE h, const char *what) {
  CK_MECHANISM ecb = {kAesEcb, nullptr, 0};
  CK_BYTE block[16] = {'o', 'm', 'b', 'r', 'e', 'l', ' ', 'k',
                       'e', 'y', ' ', 'c', 'h', 'e', 'c', 'k'};
  CK_BYTE out[16];
  CK_ULONG n = sizeof out;
  std::string name = std::string("C_EncryptInit ") + what;
  check(name.c_str(), p11->C_EncryptInit(s, &ecb, h));
  name = std::string("C_Encrypt ") + what;
  if (check(name.c_str(), p11->C_Encrypt(s, block, sizeof block, out, &n)) != CKR_OK) return {};
  len_line("*pulEncryptedDataLen = ", n);
  bytes_line("*pEncryptedData = ", out, n, true);
  return std::vector<CK_BYTE>(out, out + n);
}

void rsa(CK_SESSION_HANDLE s, CK_OBJECT_HANDLE pub, CK_OBJECT_HANDLE priv) {
  CK_BYTE data[] = "a message to be signed by the token, longer than one dump";
  const CK_ULONG dataLen = sizeof data - 1;
  CK_MECHANISM mech = {kSha256RsaPkcs, nullptr, 0};

  // Single part, with a size query first.
  check("C_SignInit", p11->C_SignInit(s, &mech, priv));
  CK_ULONG sigLen = 0;
  if (check("C_Sign size query", p11->C_Sign(s, data, dataLen, nullptr, &sigLen)) == CKR_OK)
    len_line("*pulSignatureLen = ", sigLen);
  std::vector<CK_BYTE> sig(sigLen + 64);
  sigLen = sig.size();
  if (check("C_Sign", p11->C_Sign(s, data, dataLen, sig.data(), &sigLen)) == CKR_OK) {
    len_line("*pulSignatureLen = ", sigLen);
    bytes_line("*pSignature = ", sig.data(), sigLen, true);
  }
  check("C_VerifyInit", p11->C_VerifyInit(s, &mech, pub));
  check("C_Verify", p11->C_Verify(s, data, dataLen, sig.data(), sigLen));
  sig[7] ^= 0x40;
  check("C_VerifyInit tampered", p11->C_VerifyInit(s, &mech, pub));
  check("C_Verify tampered", p11->C_Verify(s, data, dataLen, sig.data(), sigLen),
        CKR_SIGNATURE_INVALID);
  sig[7] ^= 0x40;

  // Several parts: the same signature, since PKCS #1 v1.5 signing is deterministic.
  check("C_SignInit multi-part", p11->C_SignInit(s, &mech, priv));
  check("C_SignUpdate", p11->C_SignUpdate(s, data, 10));
  check("C_SignUpdate", p11->C_SignUpdate(s, data + 10, dataLen - 10));
  std::vector<CK_BYTE> sig2(sig.size());
  CK_ULONG sig2Len = sig2.size();
  if (check("C_SignFinal", p11->C_SignFinal(s, sig2.data(), &sig2Len)) == CKR_OK) {
    len_line("*pulSignatureLen = ", sig2Len);
    bytes_line("*pSignature = ", sig2.data(), sig2Len, true);
  }
  note("multi-part signature equals single-part one",
       sig2Len == sigLen && memcmp(sig.data(), sig2.data(), sigLen) == 0);
  check("C_VerifyInit multi-part", p11->C_VerifyInit(s, &mech, pub));
  check("C_VerifyUpdate", p11->C_VerifyUpdate(s, data, 30));
  check("C_VerifyUpdate", p11->C_VerifyUpdate(s, data + 30, dataLen - 30));
  check("C_VerifyFinal", p11->C_VerifyFinal(s, sig2.data(), sig2Len));

  // Raw RSA signatures can be recovered where the token offers it.
  CK_MECHANISM raw = {CKM_RSA_PKCS, nullptr, 0};
  CK_BYTE recovered[256];
  if (any("C_SignRecoverInit", p11->C_SignRecoverInit(s, &raw, priv)) == CKR_OK) {
    CK_BYTE rsig[256];
    CK_ULONG rsigLen = sizeof rsig;
    if (any("C_SignRecover", p11->C_SignRecover(s, data, 16, rsig, &rsigLen)) == CKR_OK) {
      len_line("*pulSignatureLen = ", rsigLen);
      bytes_line("*pSignature = ", rsig, rsigLen, true);
      if (any("C_VerifyRecoverInit", p11->C_VerifyRecoverInit(s, &raw, pub)) == CKR_OK) {
        CK_ULONG recLen = sizeof recovered;
        if (any("C_VerifyRecover", p11->C_VerifyRecover(s, rsig, rsigLen, recovered, &recLen)) ==
            CKR_OK) {
          len_line("*pulDataLen = ", recLen);
          bytes_line("*pData = ", recovered, recLen, false);
        }
      }
    }
  }

  // RSA PKCS #1 v1.5 encryption is randomised; the decryption is not.
  CK_BYTE secret[] = "sixteen byte msg";
  CK_BYTE enc[256];
  CK_ULONG encLen = sizeof enc;
  check("C_EncryptInit RSA", p11->C_EncryptInit(s, &raw, pub));
  if (check("C_Encrypt RSA", p11->C_Encrypt(s, secret, 16, enc, &encLen)) == CKR_OK) {
    len_line("*pulEncryptedDataLen = ", encLen);
    bytes_line("*pEncryptedData = ", enc, encLen, true);
  }
  CK_BYTE dec[256];
  CK_ULONG decLen = sizeof dec;
  check("C_DecryptInit RSA", p11->C_DecryptInit(s, &raw, priv));
  if (check("C_Decrypt RSA", p11->C_Decrypt(s, enc, encLen, dec, &decLen)) == CKR_OK) {
    len_line("*pulDataLen = ", decLen);
    bytes_line("*pData = ", dec, decLen, false);
  }
}

void aes(CK_SESSION_HANDLE s, CK_OBJECT_HANDLE key) {
  CK_BYTE iv[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                    0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
  CK_MECHANISM cbc = {kAesCbcPad, iv, sizeof iv};
  CK_BYTE plain[] = "the plaintext that AES-CBC-PAD encrypts here";
  const CK_ULONG plainLen = sizeof plain - 1;

  // One part, with a size query.
  check("C_EncryptInit AES", p11->C_EncryptInit(s, &cbc, key));
  CK_ULONG need = 0;
  if (check("C_Encrypt size query", p11->C_Encrypt(s, plain, plainLen, nullptr, &need)) == CKR_OK)
    len_line("*pulEncryptedDataLen = ", need);
  CK_BYTE enc[128];
  CK_ULONG encLen = sizeof enc;
  if (check("C_Encrypt AES", p11->C_Encrypt(s, plain, plainLen, enc, &encLen)) == CKR_OK) {
    len_line("*pulEncryptedDataLen = ", encLen);
    bytes_line("*pEncryptedData = ", enc, encLen, true);
  }

  // Several parts into buffers larger than what each part gives back.
  CK_BYTE multi[128];
  CK_ULONG total = 0;
  check("C_EncryptInit AES multi-part", p11->C_EncryptInit(s, &cbc, key));
  for (CK_ULONG off : {0UL, 20UL}) {
    CK_ULONG n = 64;
    const CK_ULONG part = off == 0 ? 20 : plainLen - 20;
    if (check("C_EncryptUpdate", p11->C_EncryptUpdate(s, plain + off, part, multi + total, &n)) ==
        CKR_OK) {
      len_line("*pulEncryptedPartLen = ", n);
      bytes_line("*pEncryptedPart = ", multi + total, n, true);
      total += n;
    }
  }
  CK_ULONG last = 64;
  if (check("C_EncryptFinal", p11->C_EncryptFinal(s, multi + total, &last)) == CKR_OK) {
    len_line("*pulLastEncryptedPartLen = ", last);
    bytes_line("*pLastEncryptedPart = ", multi + total, last, true);
    total += last;
  }
  note("multi-part ciphertext equals single-part one",
       total == encLen && memcmp(multi, enc, encLen) == 0);

  CK_BYTE dec[128];
  CK_ULONG decLen = sizeof dec;
  check("C_DecryptInit AES", p11->C_DecryptInit(s, &cbc, key));
  if (check("C_Decrypt AES", p11->C_Decrypt(s, enc, encLen, dec, &decLen)) == CKR_OK) {
    len_line("*pulDataLen = ", decLen);
    bytes_line("*pData = ", dec, decLen, false);
  }
  CK_BYTE back[128];
  CK_ULONG got = 0;
  check("C_DecryptInit AES multi-part", p11->C_DecryptInit(s, &cbc, key));
  for (CK_ULONG off : {0UL, 16UL}) {
    CK_ULONG n = 64;
    const CK_ULONG part = off == 0 ? 16 : encLen - 16;
    if (check("C_DecryptUpdate", p11->C_DecryptUpdate(s, enc + off, part, back + got, &n)) ==
        CKR_OK) {
      len_line("*pulPartLen = ", n);
      bytes_line("*pPart = ", back + got, n, false);
      got += n;
    }
  }
  CK_ULONG lastLen = 64;
  if (check("C_DecryptFinal", p11->C_DecryptFinal(s, back + got, &lastLen)) == CKR_OK) {
    len_line("*pulLastPartLen = ", lastLen);
    bytes_line("*pLastPart = ", back + got, lastLen, false);
    got += lastLen;
  }
  note("multi-part decryption gives the plaintext",
       got == plainLen && memcmp(back, plain, plainLen) == 0);

  // A dual-function update, where the token has one, needs both operations running.
  CK_MECHANISM sha = {kSha256, nullptr, 0};
  check("C_DigestInit beside encryption", p11->C_DigestInit(s, &sha));
  any("C_EncryptInit beside digest", p11->C_EncryptInit(s, &cbc, key));
  CK_BYTE both[64];
  CK_ULONG bothLen = sizeof both;
  if (any("C_DigestEncryptUpdate", p11->C_DigestEncryptUpdate(s, plain, 32, both, &bothLen)) ==
      CKR_OK) {
    len_line("*pulEncryptedPartLen = ", bothLen);
    bytes_line("*pEncryptedPart = ", both, bothLen, true);
  }
  // Both operations end here, whatever the dual-function call did.
  CK_ULONG tail = sizeof both;
  if (any("C_EncryptFinal beside digest", p11->C_EncryptFinal(s, both, &tail)) == CKR_OK) {
    len_line("*pulLastEncryptedPartLen = ", tail);
    bytes_line("*pLastEncryptedPart = ", both, tail, true);
  }
  CK_ULONG dlen = sizeof both;
  if (any("C_DigestFinal beside encryption", p11->C_DigestFinal(s, both, &dlen)) == CKR_OK) {
    len_line("*pulDigestLen = ", dlen);
    bytes_line("*pDigest = ", both, dlen, false);
  }
}

void digest(CK_SESSION_HANDLE s, CK_OBJECT_HANDLE key) {
  CK_MECHANISM sha = {kSha256, nullptr, 0};
  CK_BYTE data[] = "abc";
  CK_BYTE out[64];

  check("C_DigestInit", p11->C_DigestInit(s, &sha));
  CK_ULONG small = 4;
  check("C_Digest small buffer", p11->C_Digest(s, data, 3, out, &small), CKR_BUFFER_TOO_SMALL);
  CK_ULONG n = sizeof out;
  if (check("C_Digest", p11->C_Digest(s, data, 3, out, &n)) == CKR_OK) {
    len_line("*pulDigestLen = ", n);
    bytes_line("*pDigest = ", out, n, false);
  }

  check("C_DigestInit multi-part", p11->C_DigestInit(s, &sha));
  check("C_DigestUpdate", p11->C_DigestUpdate(s, data, 1));
  check("C_DigestUpdate", p11->C_DigestUpdate(s, data + 1, 2));
  CK_ULONG need = 0;
  if (check("C_DigestFinal size query", p11->C_DigestFinal(s, nullptr, &need)) == CKR_OK)
    len_line("*pulDigestLen = ", need);
  CK_BYTE out2[64];
  CK_ULONG n2 = sizeof out2;
  if (check("C_DigestFinal", p11->C_DigestFinal(s, out2, &n2)) == CKR_OK) {
    len_line("*pulDigestLen = ", n2);
    bytes_line("*pDigest = ", out2, n2, false);
  }

  // A key's value goes into a digest without leaving the token.
  check("C_DigestInit with key", p11->C_DigestInit(s, &sha));
  any("C_DigestKey", p11->C_DigestKey(s, key));
  CK_ULONG n3 = sizeof out;
  if (any("C_DigestFinal with key", p11->C_DigestFinal(s, out, &n3)) == CKR_OK) {
    len_line("*pulDigestLen = ", n3);
    bytes_line("*pDigest = ", out, n3, true);
  }
}

CK_OBJECT_HANDLE aes_key(CK_SESSION_HANDLE s, const char *what, CK_BBOOL extractable) {
  CK_MECHANISM gen = {kAesKeyGen, nullptr, 0};
  CK_ULONG len = 32;
  CK_KEY_TYPE type = kKeyAes;
  CK_OBJECT_CLASS cls = CKO_SECRET_KEY;
  char label[] = "crypto-app aes";
  CK_ATTRIBUTE t[] = {
      {CKA_CLASS, &cls, sizeof cls},     {CKA_KEY_TYPE, &type, sizeof type},
      {CKA_TOKEN, &kFalse, 1},           {CKA_LABEL, label, sizeof label - 1},
      {CKA_VALUE_LEN, &len, sizeof len}, {CKA_ENCRYPT, &kTrue, 1},
      {CKA_DECRYPT, &kTrue, 1},          {CKA_WRAP, &kTrue, 1},
      {CKA_UNWRAP, &kTrue, 1},           {CKA_DERIVE, &kTrue, 1},
      {CKA_SENSITIVE, &kFalse, 1},       {CKA_EXTRACTABLE, &extractable, 1},
  };
  CK_OBJECT_HANDLE h = 0;
  if (check(what, p11->C_GenerateKey(s, &gen, t, sizeof t / sizeof t[0], &h)) == CKR_OK)
    handle_line("*phKey = ", h);
  return h;
}

void wrap(CK_SESSION_HANDLE s, CK_OBJECT_HANDLE kek) {
  const CK_OBJECT_HANDLE key = aes_key(s, "C_GenerateKey to be wrapped", kTrue);
  CK_MECHANISM mech = {kAesKeyWrap, nullptr, 0};
  CK_ULONG need = 0;
  if (check("C_WrapKey size query", p11->C_WrapKey(s, &mech, kek, key, nullptr, &need)) == CKR_OK)
    len_line("*pulWrappedKeyLen = ", need);
  CK_BYTE wrapped[128];
  CK_ULONG n = sizeof wrapped;
  if (check("C_WrapKey", p11->C_WrapKey(s, &mech, kek, key, wrapped, &n)) == CKR_OK) {
    len_line("*pulWrappedKeyLen = ", n);
    bytes_line("*pWrappedKey = ", wrapped, n, true);
  }
  CK_OBJECT_CLASS cls = CKO_SECRET_KEY;
  CK_KEY_TYPE type = kKeyAes;
  CK_ATTRIBUTE t[] = {
      {CKA_CLASS, &cls, sizeof cls}, {CKA_KEY_TYPE, &type, sizeof type}, {CKA_TOKEN, &kFalse, 1},
      {CKA_ENCRYPT, &kTrue, 1},      {CKA_SENSITIVE, &kFalse, 1},
  };
  CK_OBJECT_HANDLE back = 0;
  if (check("C_UnwrapKey", p11->C_UnwrapKey(s, &mech, kek, wrapped, n, t, 5, &back)) == CKR_OK)
    handle_line("*phKey = ", back);
  wrapped[3] ^= 1;
  CK_OBJECT_HANDLE none = 0;
  const CK_RV bad =
      any("C_UnwrapKey damaged", p11->C_UnwrapKey(s, &mech, kek, wrapped, n, t, 5, &none));
  note("a damaged wrapped key is refused", bad != CKR_OK);
  const std::vector<CK_BYTE> a = ecb_block(s, key, "with the wrapped key");
  const std::vector<CK_BYTE> b = ecb_block(s, back, "with the unwrapped key");
  note("the unwrapped key is the wrapped one", !a.empty() && a == b);
}

void derive(CK_SESSION_HANDLE s, CK_OBJECT_HANDLE base,
            const std::vector<CK_MECHANISM_TYPE> &mechs) {
  if (!has_mechanism(mechs, kAesEcbEncryptData)) {
    printf("  - no key derivation on this token\n");
    return;
  }
  CK_BYTE input[16] = {'d', 'e', 'r', 'i', 'v', 'a', 't', 'i',
                       'o', 'n', ' ', 'd', 'a', 't', 'a', '!'};
  KeyDerivationStringData param = {input, sizeof input};
  CK_MECHANISM mech = {kAesEcbEncryptData, &param, sizeof param};
  CK_OBJECT_CLASS cls = CKO_SECRET_KEY;
  CK_KEY_TYPE type = kKeyAes;
  CK_ULONG len = 16;
  CK_ATTRIBUTE t[] = {
      {CKA_CLASS, &cls, sizeof cls},     {CKA_KEY_TYPE, &type, sizeof type},
      {CKA_VALUE_LEN, &len, sizeof len}, {CKA_TOKEN, &kFalse, 1},
      {CKA_SENSITIVE, &kFalse, 1},       {CKA_EXTRACTABLE, &kTrue, 1},
  };
  CK_OBJECT_HANDLE h = 0;
  if (check("C_DeriveKey", p11->C_DeriveKey(s, &mech, base, t, 6, &h)) != CKR_OK) return;
  handle_line("*phKey = ", h);
  // The derived key is the base key's encryption of the data.
  CK_BYTE value[32];
  CK_ATTRIBUTE v[] = {{CKA_VALUE, value, sizeof value}};
  check("C_GetAttributeValue derived", p11->C_GetAttributeValue(s, h, v, 1));
  CK_MECHANISM ecb = {kAesEcb, nullptr, 0};
  CK_BYTE expect[16];
  CK_ULONG n = sizeof expect;
  check("C_EncryptInit derivation check", p11->C_EncryptInit(s, &ecb, base));
  if (check("C_Encrypt derivation check", p11->C_Encrypt(s, input, sizeof input, expect, &n)) ==
      CKR_OK) {
    len_line("*pulEncryptedDataLen = ", n);
    bytes_line("*pEncryptedData = ", expect, n, true);
  }
  note("the derived key is the base key's encryption of the data",
       v[0].ulValueLen == 16 && n == 16 && memcmp(value, expect, 16) == 0);
}

void random(CK_SESSION_HANDLE s) {
  CK_BYTE seed[] = {0x5e, 0xed, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};
  any("C_SeedRandom", p11->C_SeedRandom(s, seed, sizeof seed));
  CK_BYTE r[40];
  if (check("C_GenerateRandom", p11->C_GenerateRandom(s, r, sizeof r)) == CKR_OK)
    bytes_line("*RandomData = ", r, sizeof r, true);
  CK_BYTE r2[40];
  if (check("C_GenerateRandom again", p11->C_GenerateRandom(s, r2, sizeof r2)) == CKR_OK)
    bytes_line("*RandomData = ", r2, sizeof r2, true);
  note("two draws differ", memcmp(r, r2, sizeof r) != 0);
}

int run(const char *module, const char *pin) {
  CK_SLOT_ID slot = 0;
  if (!load(module) || !first_slot(&slot)) return 2;
  CK_ULONG nmechs = 0;
  check("C_GetMechanismList count", p11->C_GetMechanismList(slot, nullptr, &nmechs));
  std::vector<CK_MECHANISM_TYPE> mechs(nmechs);
  check("C_GetMechanismList", p11->C_GetMechanismList(slot, mechs.data(), &nmechs));
  mechs.resize(nmechs);
  const CK_SESSION_HANDLE s = login(slot, pin);

  CK_MECHANISM gen = {CKM_RSA_PKCS_KEY_PAIR_GEN, nullptr, 0};
  CK_ULONG bits = 1024;
  CK_BYTE exponent[] = {0x01, 0x00, 0x01};
  char pubLabel[] = "crypto-app public", privLabel[] = "crypto-app private";
  CK_BYTE id[] = {0xc1, 0x02};
  CK_ATTRIBUTE pubT[] = {
      {CKA_TOKEN, &kFalse, 1},
      {CKA_LABEL, pubLabel, sizeof pubLabel - 1},
      {CKA_ID, id, sizeof id},
      {CKA_MODULUS_BITS, &bits, sizeof bits},
      {CKA_PUBLIC_EXPONENT, exponent, sizeof exponent},
      {CKA_VERIFY, &kTrue, 1},
      {CKA_ENCRYPT, &kTrue, 1},
      {CKA_VERIFY_RECOVER, &kTrue, 1},
  };
  CK_ATTRIBUTE privT[] = {
      {CKA_TOKEN, &kFalse, 1},
      {CKA_PRIVATE, &kTrue, 1},
      {CKA_LABEL, privLabel, sizeof privLabel - 1},
      {CKA_ID, id, sizeof id},
      {CKA_SENSITIVE, &kTrue, 1},
      {CKA_SIGN, &kTrue, 1},
      {CKA_DECRYPT, &kTrue, 1},
      {CKA_SIGN_RECOVER, &kTrue, 1},
  };
  CK_OBJECT_HANDLE pub = 0, priv = 0;
  if (check("C_GenerateKeyPair", p11->C_GenerateKeyPair(s, &gen, pubT, 8, privT, 8, &pub, &priv)) ==
      CKR_OK) {
    handle_line("*phPublicKey = ", pub);
    handle_line("*phPrivateKey = ", priv);
  }
  const CK_OBJECT_HANDLE key = aes_key(s, "C_GenerateKey", kFalse);

  rsa(s, pub, priv);
  aes(s, key);
  digest(s, key);
  wrap(s, key);
  derive(s, key, mechs);
  random(s);

  return finish(s);
}

}  // namespace

int main(int argc, char **argv) {
  if (!start(argc, argv, 2, "MODULE USER_PIN")) return 2;
  return run(argv[1], argv[2]);
}
