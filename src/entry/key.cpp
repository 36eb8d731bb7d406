// Key management and random numbers.
#include "entry/frame.h"
#include "entry/interface.h"
#include "entry/lines.h"

// New handles are read only after CKR_OK: before, the variable holds nothing of the target's.

CK_RV C_GenerateKey(CK_SESSION_HANDLE hSession,
                    CK_MECHANISM_PTR pMechanism,
                    CK_ATTRIBUTE_PTR pTemplate,
                    CK_ULONG ulCount,
                    CK_OBJECT_HANDLE_PTR phKey) {
  return frame(
      "C_GenerateKey()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG_MECHANISM_IN("pMechanism = ", pMechanism);
        LOG_TEMPLATE_IN("pTemplate = ", pTemplate, "ulCount = ", ulCount);
        LOG("phKey = 0x%llx\n", hx(phKey));
      },
      [&] {
        return callable(target()->C_GenerateKey)(hSession, pMechanism, pTemplate, ulCount, phKey);
      },
      [&] { LOG_ULONG_AT("*phKey = ", phKey); });
}

CK_RV C_GenerateKeyPair(CK_SESSION_HANDLE hSession,
                        CK_MECHANISM_PTR pMechanism,
                        CK_ATTRIBUTE_PTR pPublicKeyTemplate,
                        CK_ULONG ulPublicKeyAttributeCount,
                        CK_ATTRIBUTE_PTR pPrivateKeyTemplate,
                        CK_ULONG ulPrivateKeyAttributeCount,
                        CK_OBJECT_HANDLE_PTR phPublicKey,
                        CK_OBJECT_HANDLE_PTR phPrivateKey) {
  return frame(
      "C_GenerateKeyPair()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG_MECHANISM_IN("pMechanism = ", pMechanism);
        LOG_TEMPLATE_IN("pPublicKeyTemplate = ",
                        pPublicKeyTemplate,
                        "ulPublicKeyAttributeCount = ",
                        ulPublicKeyAttributeCount);
        LOG_TEMPLATE_IN("pPrivateKeyTemplate = ",
                        pPrivateKeyTemplate,
                        "ulPrivateKeyAttributeCount = ",
                        ulPrivateKeyAttributeCount);
        LOG("phPublicKey = 0x%llx\n", hx(phPublicKey));
        LOG("phPrivateKey = 0x%llx\n", hx(phPrivateKey));
      },
      [&] {
        return callable(target()->C_GenerateKeyPair)(hSession,
                                                     pMechanism,
                                                     pPublicKeyTemplate,
                                                     ulPublicKeyAttributeCount,
                                                     pPrivateKeyTemplate,
                                                     ulPrivateKeyAttributeCount,
                                                     phPublicKey,
                                                     phPrivateKey);
      },
      [&] {
        LOG_ULONG_AT("*phPublicKey = ", phPublicKey);
        LOG_ULONG_AT("*phPrivateKey = ", phPrivateKey);
      });
}

CK_RV C_WrapKey(CK_SESSION_HANDLE hSession,
                CK_MECHANISM_PTR pMechanism,
                CK_OBJECT_HANDLE hWrappingKey,
                CK_OBJECT_HANDLE hKey,
                CK_BYTE_PTR pWrappedKey,
                CK_ULONG_PTR pulWrappedKeyLen) {
  CK_ULONG room = 0;
  return frame(
      "C_WrapKey()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG_MECHANISM_IN("pMechanism = ", pMechanism, MechanismUse::kWrap);
        LOG("hWrappingKey = %lld\n", sd(hWrappingKey));
        LOG("hKey = %lld\n", sd(hKey));
        room = LOG_OUTPUT_BEFORE("pWrappedKey = ",
                                 pWrappedKey,
                                 "*pulWrappedKeyLen = ",
                                 pulWrappedKeyLen);
      },
      [&] {
        return callable(target()->C_WrapKey)(hSession,
                                             pMechanism,
                                             hWrappingKey,
                                             hKey,
                                             pWrappedKey,
                                             pulWrappedKeyLen);
      },
      [&] {
        LOG_OUTPUT_AFTER("*pulWrappedKeyLen = ",
                         pulWrappedKeyLen,
                         "*pWrappedKey = ",
                         pWrappedKey,
                         room);
      });
}

CK_RV C_UnwrapKey(CK_SESSION_HANDLE hSession,
                  CK_MECHANISM_PTR pMechanism,
                  CK_OBJECT_HANDLE hUnwrappingKey,
                  CK_BYTE_PTR pWrappedKey,
                  CK_ULONG ulWrappedKeyLen,
                  CK_ATTRIBUTE_PTR pTemplate,
                  CK_ULONG ulAttributeCount,
                  CK_OBJECT_HANDLE_PTR phKey) {
  return frame(
      "C_UnwrapKey()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG_MECHANISM_IN("pMechanism = ", pMechanism, MechanismUse::kWrap);
        LOG("hUnwrappingKey = %lld\n", sd(hUnwrappingKey));
        LOG_INPUT("pWrappedKey = ",
                  pWrappedKey,
                  "ulWrappedKeyLen = ",
                  ulWrappedKeyLen,
                  "*pWrappedKey = ");
        LOG_TEMPLATE_IN("pTemplate = ", pTemplate, "ulAttributeCount = ", ulAttributeCount);
        LOG("phKey = 0x%llx\n", hx(phKey));
      },
      [&] {
        return callable(target()->C_UnwrapKey)(hSession,
                                               pMechanism,
                                               hUnwrappingKey,
                                               pWrappedKey,
                                               ulWrappedKeyLen,
                                               pTemplate,
                                               ulAttributeCount,
                                               phKey);
      },
      [&] { LOG_ULONG_AT("*phKey = ", phKey); });
}

CK_RV C_DeriveKey(CK_SESSION_HANDLE hSession,
                  CK_MECHANISM_PTR pMechanism,
                  CK_OBJECT_HANDLE hBaseKey,
                  CK_ATTRIBUTE_PTR pTemplate,
                  CK_ULONG ulAttributeCount,
                  CK_OBJECT_HANDLE_PTR phKey) {
  return frame(
      "C_DeriveKey()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG_MECHANISM_IN("pMechanism = ", pMechanism);
        LOG("hBaseKey = %lld\n", sd(hBaseKey));
        LOG_TEMPLATE_IN("pTemplate = ", pTemplate, "ulAttributeCount = ", ulAttributeCount);
        LOG("phKey = 0x%llx\n", hx(phKey));
      },
      [&] {
        return callable(target()->C_DeriveKey)(hSession,
                                               pMechanism,
                                               hBaseKey,
                                               pTemplate,
                                               ulAttributeCount,
                                               phKey);
      },
      [&] { LOG_ULONG_AT("*phKey = ", phKey); });
}

CK_RV C_SeedRandom(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pSeed, CK_ULONG ulSeedLen) {
  return frame(
      "C_SeedRandom()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG_INPUT("pSeed = ", pSeed, "ulLen = ", ulSeedLen, "*pSeed = ");
      },
      [&] { return callable(target()->C_SeedRandom)(hSession, pSeed, ulSeedLen); },
      nothing);
}

// The buffer holds random bytes only after CKR_OK, and over the requested length: there is no
// length the target writes back.
CK_RV C_GenerateRandom(CK_SESSION_HANDLE hSession, CK_BYTE_PTR RandomData, CK_ULONG ulRandomLen) {
  return frame(
      "C_GenerateRandom()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG("RandomData = 0x%llx\n", hx(RandomData));
        LOG("ulRandomLen = %lld\n", sd(ulRandomLen));
      },
      [&] { return callable(target()->C_GenerateRandom)(hSession, RandomData, ulRandomLen); },
      [&] { LOG_BYTES("*RandomData = ", RandomData, ulRandomLen); });
}

// ---------------------------------------------------------------------------------------------
// The key functions of 3.2, reached through the proxy's 3.2 list only.

// A key encapsulation: the shared secret becomes a key object of the template, the ciphertext
// is an output buffer. A null ciphertext asks for its length alone: then nothing else comes
// back, and no key is made.
CK_RV C_EncapsulateKey(CK_SESSION_HANDLE hSession,
                       CK_MECHANISM_PTR pMechanism,
                       CK_OBJECT_HANDLE hPublicKey,
                       CK_ATTRIBUTE_PTR pTemplate,
                       CK_ULONG ulAttributeCount,
                       CK_BYTE_PTR pCiphertext,
                       CK_ULONG_PTR pulCiphertextLen,
                       CK_OBJECT_HANDLE_PTR phKey) {
  CK_ULONG room = 0;
  return frame(
      "C_EncapsulateKey()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG_MECHANISM_IN("pMechanism = ", pMechanism);
        LOG("hPublicKey = %lld\n", sd(hPublicKey));
        LOG_TEMPLATE_IN("pTemplate = ", pTemplate, "ulAttributeCount = ", ulAttributeCount);
        room = LOG_OUTPUT_BEFORE("pCiphertext = ",
                                 pCiphertext,
                                 "*pulCiphertextLen = ",
                                 pulCiphertextLen);
        LOG("phKey = 0x%llx\n", hx(phKey));
      },
      [&] {
        return call32(&CK_FUNCTION_LIST_3_2::C_EncapsulateKey,
                      hSession,
                      pMechanism,
                      hPublicKey,
                      pTemplate,
                      ulAttributeCount,
                      pCiphertext,
                      pulCiphertextLen,
                      phKey);
      },
      [&] {
        LOG_OUTPUT_AFTER("*pulCiphertextLen = ",
                         pulCiphertextLen,
                         "*pCiphertext = ",
                         pCiphertext,
                         room);
        if (pCiphertext != nullptr) LOG_ULONG_AT("*phKey = ", phKey);
      });
}

CK_RV C_DecapsulateKey(CK_SESSION_HANDLE hSession,
                       CK_MECHANISM_PTR pMechanism,
                       CK_OBJECT_HANDLE hPrivateKey,
                       CK_ATTRIBUTE_PTR pTemplate,
                       CK_ULONG ulAttributeCount,
                       CK_BYTE_PTR pCiphertext,
                       CK_ULONG ulCiphertextLen,
                       CK_OBJECT_HANDLE_PTR phKey) {
  return frame(
      "C_DecapsulateKey()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG_MECHANISM_IN("pMechanism = ", pMechanism);
        LOG("hPrivateKey = %lld\n", sd(hPrivateKey));
        LOG_TEMPLATE_IN("pTemplate = ", pTemplate, "ulAttributeCount = ", ulAttributeCount);
        LOG_INPUT("pCiphertext = ",
                  pCiphertext,
                  "ulCiphertextLen = ",
                  ulCiphertextLen,
                  "*pCiphertext = ");
        LOG("phKey = 0x%llx\n", hx(phKey));
      },
      [&] {
        return call32(&CK_FUNCTION_LIST_3_2::C_DecapsulateKey,
                      hSession,
                      pMechanism,
                      hPrivateKey,
                      pTemplate,
                      ulAttributeCount,
                      pCiphertext,
                      ulCiphertextLen,
                      phKey);
      },
      [&] { LOG_ULONG_AT("*phKey = ", phKey); });
}

// An authenticated wrap: like C_WrapKey with associated data. The mechanism's parameter is
// shown again after the call, since an AEAD parameter's IV and tag are outputs of the wrap.
CK_RV C_WrapKeyAuthenticated(CK_SESSION_HANDLE hSession,
                             CK_MECHANISM_PTR pMechanism,
                             CK_OBJECT_HANDLE hWrappingKey,
                             CK_OBJECT_HANDLE hKey,
                             CK_BYTE_PTR pAssociatedData,
                             CK_ULONG ulAssociatedDataLen,
                             CK_BYTE_PTR pWrappedKey,
                             CK_ULONG_PTR pulWrappedKeyLen) {
  CK_ULONG room = 0;
  return frame(
      "C_WrapKeyAuthenticated()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG_MECHANISM_IN("pMechanism = ", pMechanism, MechanismUse::kMessage);
        LOG("hWrappingKey = %lld\n", sd(hWrappingKey));
        LOG("hKey = %lld\n", sd(hKey));
        LOG_INPUT("pAssociatedData = ",
                  pAssociatedData,
                  "ulAssociatedDataLen = ",
                  ulAssociatedDataLen,
                  "*pAssociatedData = ");
        room = LOG_OUTPUT_BEFORE("pWrappedKey = ",
                                 pWrappedKey,
                                 "*pulWrappedKeyLen = ",
                                 pulWrappedKeyLen);
      },
      [&] {
        return call32(&CK_FUNCTION_LIST_3_2::C_WrapKeyAuthenticated,
                      hSession,
                      pMechanism,
                      hWrappingKey,
                      hKey,
                      pAssociatedData,
                      ulAssociatedDataLen,
                      pWrappedKey,
                      pulWrappedKeyLen);
      },
      [&] {
        LOG_OUTPUT_AFTER("*pulWrappedKeyLen = ",
                         pulWrappedKeyLen,
                         "*pWrappedKey = ",
                         pWrappedKey,
                         room);
        if (pWrappedKey != nullptr) LOG_MECHANISM(pMechanism, MechanismUse::kMessageFilled);
      });
}

CK_RV C_UnwrapKeyAuthenticated(CK_SESSION_HANDLE hSession,
                               CK_MECHANISM_PTR pMechanism,
                               CK_OBJECT_HANDLE hUnwrappingKey,
                               CK_BYTE_PTR pWrappedKey,
                               CK_ULONG ulWrappedKeyLen,
                               CK_ATTRIBUTE_PTR pTemplate,
                               CK_ULONG ulAttributeCount,
                               CK_BYTE_PTR pAssociatedData,
                               CK_ULONG ulAssociatedDataLen,
                               CK_OBJECT_HANDLE_PTR phKey) {
  return frame(
      "C_UnwrapKeyAuthenticated()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG_MECHANISM_IN("pMechanism = ", pMechanism, MechanismUse::kMessageFilled);
        LOG("hUnwrappingKey = %lld\n", sd(hUnwrappingKey));
        LOG_INPUT("pWrappedKey = ",
                  pWrappedKey,
                  "ulWrappedKeyLen = ",
                  ulWrappedKeyLen,
                  "*pWrappedKey = ");
        LOG_TEMPLATE_IN("pTemplate = ", pTemplate, "ulAttributeCount = ", ulAttributeCount);
        LOG_INPUT("pAssociatedData = ",
                  pAssociatedData,
                  "ulAssociatedDataLen = ",
                  ulAssociatedDataLen,
                  "*pAssociatedData = ");
        LOG("phKey = 0x%llx\n", hx(phKey));
      },
      [&] {
        return call32(&CK_FUNCTION_LIST_3_2::C_UnwrapKeyAuthenticated,
                      hSession,
                      pMechanism,
                      hUnwrappingKey,
                      pWrappedKey,
                      ulWrappedKeyLen,
                      pTemplate,
                      ulAttributeCount,
                      pAssociatedData,
                      ulAssociatedDataLen,
                      phKey);
      },
      [&] { LOG_ULONG_AT("*phKey = ", phKey); });
}
