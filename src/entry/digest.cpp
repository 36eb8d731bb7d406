// Digests, signatures and verification.
#include "entry/frame.h"

CK_RV C_DigestInit(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism) {
  return frame("C_DigestInit()", nothing, [&] { return dllfunc->C_DigestInit(hSession, pMechanism); }, nothing);
}

CK_RV C_Digest(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulDataLen, CK_BYTE_PTR pDigest, CK_ULONG_PTR pulDigestLen) {
  return frame("C_Digest()", nothing, [&] { return dllfunc->C_Digest(hSession, pData, ulDataLen, pDigest, pulDigestLen); }, nothing);
}

CK_RV C_DigestUpdate(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pPart, CK_ULONG ulPartLen) {
  return frame("C_DigestUpdate()", nothing, [&] { return dllfunc->C_DigestUpdate(hSession, pPart, ulPartLen); }, nothing);
}

CK_RV C_DigestKey(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hKey) {
  return frame("C_DigestKey()", nothing, [&] { return dllfunc->C_DigestKey(hSession, hKey); }, nothing);
}

CK_RV C_DigestFinal(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pDigest, CK_ULONG_PTR pulDigestLen) {
  return frame("C_DigestFinal()", nothing, [&] { return dllfunc->C_DigestFinal(hSession, pDigest, pulDigestLen); }, nothing);
}

CK_RV C_SignInit(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey) {
  return frame("C_SignInit()", nothing, [&] { return dllfunc->C_SignInit(hSession, pMechanism, hKey); }, nothing);
}

CK_RV C_Sign(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulDataLen, CK_BYTE_PTR pSignature, CK_ULONG_PTR pulSignatureLen) {
  return frame("C_Sign()", nothing, [&] { return dllfunc->C_Sign(hSession, pData, ulDataLen, pSignature, pulSignatureLen); }, nothing);
}

CK_RV C_SignUpdate(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pPart, CK_ULONG ulPartLen) {
  return frame("C_SignUpdate()", nothing, [&] { return dllfunc->C_SignUpdate(hSession, pPart, ulPartLen); }, nothing);
}

CK_RV C_SignFinal(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pSignature, CK_ULONG_PTR pulSignatureLen) {
  return frame("C_SignFinal()", nothing, [&] { return dllfunc->C_SignFinal(hSession, pSignature, pulSignatureLen); }, nothing);
}

CK_RV C_SignRecoverInit(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey) {
  return frame("C_SignRecoverInit()", nothing, [&] { return dllfunc->C_SignRecoverInit(hSession, pMechanism, hKey); }, nothing);
}

CK_RV C_SignRecover(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulDataLen, CK_BYTE_PTR pSignature, CK_ULONG_PTR pulSignatureLen) {
  return frame("C_SignRecover()", nothing, [&] { return dllfunc->C_SignRecover(hSession, pData, ulDataLen, pSignature, pulSignatureLen); }, nothing);
}

CK_RV C_VerifyInit(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey) {
  return frame("C_VerifyInit()", nothing, [&] { return dllfunc->C_VerifyInit(hSession, pMechanism, hKey); }, nothing);
}

CK_RV C_Verify(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulDataLen, CK_BYTE_PTR pSignature, CK_ULONG ulSignatureLen) {
  return frame("C_Verify()", nothing, [&] { return dllfunc->C_Verify(hSession, pData, ulDataLen, pSignature, ulSignatureLen); }, nothing);
}

CK_RV C_VerifyUpdate(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pPart, CK_ULONG ulPartLen) {
  return frame("C_VerifyUpdate()", nothing, [&] { return dllfunc->C_VerifyUpdate(hSession, pPart, ulPartLen); }, nothing);
}

CK_RV C_VerifyFinal(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pSignature, CK_ULONG ulSignatureLen) {
  return frame("C_VerifyFinal()", nothing, [&] { return dllfunc->C_VerifyFinal(hSession, pSignature, ulSignatureLen); }, nothing);
}

CK_RV C_VerifyRecoverInit(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey) {
  return frame("C_VerifyRecoverInit()", nothing, [&] { return dllfunc->C_VerifyRecoverInit(hSession, pMechanism, hKey); }, nothing);
}

CK_RV C_VerifyRecover(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pSignature, CK_ULONG ulSignatureLen, CK_BYTE_PTR pData, CK_ULONG_PTR pulDataLen) {
  return frame("C_VerifyRecover()", nothing, [&] { return dllfunc->C_VerifyRecover(hSession, pSignature, ulSignatureLen, pData, pulDataLen); }, nothing);
}
