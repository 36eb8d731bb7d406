// Digests, signatures and verification.
#include "entry/frame.h"
#include "entry/interface.h"
#include "entry/lines.h"

CK_RV C_DigestInit(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism) {
  return frame(
      "C_DigestInit()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG_MECHANISM_IN("pMechanism = ", pMechanism);
      },
      [&] { return callable(target()->C_DigestInit)(hSession, pMechanism); },
      nothing);
}

CK_RV C_Digest(CK_SESSION_HANDLE hSession,
               CK_BYTE_PTR pData,
               CK_ULONG ulDataLen,
               CK_BYTE_PTR pDigest,
               CK_ULONG_PTR pulDigestLen) {
  CK_ULONG room = 0;
  return frame(
      "C_Digest()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG_INPUT("pData = ", pData, "ulDataLen = ", ulDataLen, "*pData = ");
        room = LOG_OUTPUT_BEFORE("pDigest = ", pDigest, "*pulDigestLen = ", pulDigestLen);
      },
      [&] {
        return callable(target()->C_Digest)(hSession, pData, ulDataLen, pDigest, pulDigestLen);
      },
      [&] { LOG_OUTPUT_AFTER("*pulDigestLen = ", pulDigestLen, "*pDigest = ", pDigest, room); });
}

CK_RV C_DigestUpdate(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pPart, CK_ULONG ulPartLen) {
  return frame(
      "C_DigestUpdate()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG_INPUT("pPart = ", pPart, "ulPartLen = ", ulPartLen, "*pPart = ");
      },
      [&] { return callable(target()->C_DigestUpdate)(hSession, pPart, ulPartLen); },
      nothing);
}

// The key's value stays inside the target: only its handle is shown.
CK_RV C_DigestKey(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hKey) {
  return frame(
      "C_DigestKey()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG("hKey = %lld\n", sd(hKey));
      },
      [&] { return callable(target()->C_DigestKey)(hSession, hKey); },
      nothing);
}

CK_RV C_DigestFinal(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pDigest, CK_ULONG_PTR pulDigestLen) {
  CK_ULONG room = 0;
  return frame(
      "C_DigestFinal()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        room = LOG_OUTPUT_BEFORE("pDigest = ", pDigest, "*pulDigestLen = ", pulDigestLen);
      },
      [&] { return callable(target()->C_DigestFinal)(hSession, pDigest, pulDigestLen); },
      [&] { LOG_OUTPUT_AFTER("*pulDigestLen = ", pulDigestLen, "*pDigest = ", pDigest, room); });
}

CK_RV C_SignInit(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey) {
  return frame(
      "C_SignInit()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG_MECHANISM_IN("pMechanism = ", pMechanism);
        LOG("hKey = %lld\n", sd(hKey));
      },
      [&] { return callable(target()->C_SignInit)(hSession, pMechanism, hKey); },
      nothing);
}

CK_RV C_Sign(CK_SESSION_HANDLE hSession,
             CK_BYTE_PTR pData,
             CK_ULONG ulDataLen,
             CK_BYTE_PTR pSignature,
             CK_ULONG_PTR pulSignatureLen) {
  CK_ULONG room = 0;
  return frame(
      "C_Sign()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG_INPUT("pData = ", pData, "ulDataLen = ", ulDataLen, "*pData = ");
        room =
            LOG_OUTPUT_BEFORE("pSignature = ", pSignature, "*pulSignatureLen = ", pulSignatureLen);
      },
      [&] {
        return callable(target()->C_Sign)(hSession, pData, ulDataLen, pSignature, pulSignatureLen);
      },
      [&] {
        LOG_OUTPUT_AFTER("*pulSignatureLen = ",
                         pulSignatureLen,
                         "*pSignature = ",
                         pSignature,
                         room);
      });
}

CK_RV C_SignUpdate(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pPart, CK_ULONG ulPartLen) {
  return frame(
      "C_SignUpdate()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG_INPUT("pPart = ", pPart, "ulPartLen = ", ulPartLen, "*pPart = ");
      },
      [&] { return callable(target()->C_SignUpdate)(hSession, pPart, ulPartLen); },
      nothing);
}

CK_RV C_SignFinal(CK_SESSION_HANDLE hSession,
                  CK_BYTE_PTR pSignature,
                  CK_ULONG_PTR pulSignatureLen) {
  CK_ULONG room = 0;
  return frame(
      "C_SignFinal()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        room =
            LOG_OUTPUT_BEFORE("pSignature = ", pSignature, "*pulSignatureLen = ", pulSignatureLen);
      },
      [&] { return callable(target()->C_SignFinal)(hSession, pSignature, pulSignatureLen); },
      [&] {
        LOG_OUTPUT_AFTER("*pulSignatureLen = ",
                         pulSignatureLen,
                         "*pSignature = ",
                         pSignature,
                         room);
      });
}

CK_RV C_SignRecoverInit(CK_SESSION_HANDLE hSession,
                        CK_MECHANISM_PTR pMechanism,
                        CK_OBJECT_HANDLE hKey) {
  return frame(
      "C_SignRecoverInit()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG_MECHANISM_IN("pMechanism = ", pMechanism);
        LOG("hKey = %lld\n", sd(hKey));
      },
      [&] { return callable(target()->C_SignRecoverInit)(hSession, pMechanism, hKey); },
      nothing);
}

CK_RV C_SignRecover(CK_SESSION_HANDLE hSession,
                    CK_BYTE_PTR pData,
                    CK_ULONG ulDataLen,
                    CK_BYTE_PTR pSignature,
                    CK_ULONG_PTR pulSignatureLen) {
  CK_ULONG room = 0;
  return frame(
      "C_SignRecover()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG_INPUT("pData = ", pData, "ulDataLen = ", ulDataLen, "*pData = ");
        room =
            LOG_OUTPUT_BEFORE("pSignature = ", pSignature, "*pulSignatureLen = ", pulSignatureLen);
      },
      [&] {
        return callable(
            target()->C_SignRecover)(hSession, pData, ulDataLen, pSignature, pulSignatureLen);
      },
      [&] {
        LOG_OUTPUT_AFTER("*pulSignatureLen = ",
                         pulSignatureLen,
                         "*pSignature = ",
                         pSignature,
                         room);
      });
}

CK_RV C_VerifyInit(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey) {
  return frame(
      "C_VerifyInit()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG_MECHANISM_IN("pMechanism = ", pMechanism);
        LOG("hKey = %lld\n", sd(hKey));
      },
      [&] { return callable(target()->C_VerifyInit)(hSession, pMechanism, hKey); },
      nothing);
}

// A verification's outcome is its return value: nothing follows it.
CK_RV C_Verify(CK_SESSION_HANDLE hSession,
               CK_BYTE_PTR pData,
               CK_ULONG ulDataLen,
               CK_BYTE_PTR pSignature,
               CK_ULONG ulSignatureLen) {
  return frame(
      "C_Verify()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG_INPUT("pData = ", pData, "ulDataLen = ", ulDataLen, "*pData = ");
        LOG_INPUT("pSignature = ",
                  pSignature,
                  "ulSignatureLen = ",
                  ulSignatureLen,
                  "*pSignature = ");
      },
      [&] {
        return callable(target()->C_Verify)(hSession, pData, ulDataLen, pSignature, ulSignatureLen);
      },
      nothing);
}

CK_RV C_VerifyUpdate(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pPart, CK_ULONG ulPartLen) {
  return frame(
      "C_VerifyUpdate()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG_INPUT("pPart = ", pPart, "ulPartLen = ", ulPartLen, "*pPart = ");
      },
      [&] { return callable(target()->C_VerifyUpdate)(hSession, pPart, ulPartLen); },
      nothing);
}

CK_RV C_VerifyFinal(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pSignature, CK_ULONG ulSignatureLen) {
  return frame(
      "C_VerifyFinal()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG_INPUT("pSignature = ",
                  pSignature,
                  "ulSignatureLen = ",
                  ulSignatureLen,
                  "*pSignature = ");
      },
      [&] { return callable(target()->C_VerifyFinal)(hSession, pSignature, ulSignatureLen); },
      nothing);
}

CK_RV C_VerifyRecoverInit(CK_SESSION_HANDLE hSession,
                          CK_MECHANISM_PTR pMechanism,
                          CK_OBJECT_HANDLE hKey) {
  return frame(
      "C_VerifyRecoverInit()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG_MECHANISM_IN("pMechanism = ", pMechanism);
        LOG("hKey = %lld\n", sd(hKey));
      },
      [&] { return callable(target()->C_VerifyRecoverInit)(hSession, pMechanism, hKey); },
      nothing);
}

CK_RV C_VerifyRecover(CK_SESSION_HANDLE hSession,
                      CK_BYTE_PTR pSignature,
                      CK_ULONG ulSignatureLen,
                      CK_BYTE_PTR pData,
                      CK_ULONG_PTR pulDataLen) {
  CK_ULONG room = 0;
  return frame(
      "C_VerifyRecover()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG_INPUT("pSignature = ",
                  pSignature,
                  "ulSignatureLen = ",
                  ulSignatureLen,
                  "*pSignature = ");
        room = LOG_OUTPUT_BEFORE("pData = ", pData, "*pulDataLen = ", pulDataLen);
      },
      [&] {
        return callable(
            target()->C_VerifyRecover)(hSession, pSignature, ulSignatureLen, pData, pulDataLen);
      },
      [&] { LOG_OUTPUT_AFTER("*pulDataLen = ", pulDataLen, "*pData = ", pData, room); });
}

// ---------------------------------------------------------------------------------------------
// The verification of 3.2 with the signature given first, reached through the proxy's 3.2 list
// only. The outcome is the return value of the one-shot or final call: nothing follows it.

CK_RV C_VerifySignatureInit(CK_SESSION_HANDLE hSession,
                            CK_MECHANISM_PTR pMechanism,
                            CK_OBJECT_HANDLE hKey,
                            CK_BYTE_PTR pSignature,
                            CK_ULONG ulSignatureLen) {
  return frame(
      "C_VerifySignatureInit()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG_MECHANISM_IN("pMechanism = ", pMechanism);
        LOG("hKey = %lld\n", sd(hKey));
        LOG_INPUT("pSignature = ",
                  pSignature,
                  "ulSignatureLen = ",
                  ulSignatureLen,
                  "*pSignature = ");
      },
      [&] {
        return call32(&CK_FUNCTION_LIST_3_2::C_VerifySignatureInit,
                      hSession,
                      pMechanism,
                      hKey,
                      pSignature,
                      ulSignatureLen);
      },
      nothing);
}

CK_RV C_VerifySignature(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulDataLen) {
  return frame(
      "C_VerifySignature()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG_INPUT("pData = ", pData, "ulDataLen = ", ulDataLen, "*pData = ");
      },
      [&] { return call32(&CK_FUNCTION_LIST_3_2::C_VerifySignature, hSession, pData, ulDataLen); },
      nothing);
}

CK_RV C_VerifySignatureUpdate(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pPart, CK_ULONG ulPartLen) {
  return frame(
      "C_VerifySignatureUpdate()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG_INPUT("pPart = ", pPart, "ulPartLen = ", ulPartLen, "*pPart = ");
      },
      [&] {
        return call32(&CK_FUNCTION_LIST_3_2::C_VerifySignatureUpdate, hSession, pPart, ulPartLen);
      },
      nothing);
}

CK_RV C_VerifySignatureFinal(CK_SESSION_HANDLE hSession) {
  return frame(
      "C_VerifySignatureFinal()",
      [&] { LOG("hSession = %lld\n", sd(hSession)); },
      [&] { return call32(&CK_FUNCTION_LIST_3_2::C_VerifySignatureFinal, hSession); },
      nothing);
}
