// The message-based encryption, decryption, signing and verification of 3.0. They are reached
// only through the proxy's 3.0 and 3.2 lists, which it hands out for a target that offers
// them. Their lines follow their single-part twins; a message's parameter is shown like a data
// buffer.
#include "entry/frame.h"
#include "entry/interface.h"
#include "entry/lines.h"
#include "render/flags.h"
#include "text/names.h"

namespace {

// A message's parameter (an IV, a nonce, a tag's place) in the lines of an input buffer.
void LOG_PARAMETER(CK_VOID_PTR pParameter, CK_ULONG ulParameterLen) {
  LOG_INPUT("pParameter = ",
            static_cast<const CK_BYTE *>(pParameter),
            "ulParameterLen = ",
            ulParameterLen,
            "*pParameter = ");
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Message-based encryption

CK_RV C_MessageEncryptInit(CK_SESSION_HANDLE hSession,
                           CK_MECHANISM_PTR pMechanism,
                           CK_OBJECT_HANDLE hKey) {
  return frame(
      "C_MessageEncryptInit()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG_MECHANISM_IN("pMechanism = ", pMechanism, MechanismUse::kMessage);
        LOG("hKey = %lld\n", sd(hKey));
      },
      [&] {
        return call3(&CK_FUNCTION_LIST_3_0::C_MessageEncryptInit, hSession, pMechanism, hKey);
      },
      nothing);
}

CK_RV C_EncryptMessage(CK_SESSION_HANDLE hSession,
                       CK_VOID_PTR pParameter,
                       CK_ULONG ulParameterLen,
                       CK_BYTE_PTR pAssociatedData,
                       CK_ULONG ulAssociatedDataLen,
                       CK_BYTE_PTR pPlaintext,
                       CK_ULONG ulPlaintextLen,
                       CK_BYTE_PTR pCiphertext,
                       CK_ULONG_PTR pulCiphertextLen) {
  CK_ULONG room = 0;
  return frame(
      "C_EncryptMessage()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG_PARAMETER(pParameter, ulParameterLen);
        LOG_INPUT("pAssociatedData = ",
                  pAssociatedData,
                  "ulAssociatedDataLen = ",
                  ulAssociatedDataLen,
                  "*pAssociatedData = ");
        LOG_INPUT("pPlaintext = ",
                  pPlaintext,
                  "ulPlaintextLen = ",
                  ulPlaintextLen,
                  "*pPlaintext = ");
        room = LOG_OUTPUT_BEFORE("pCiphertext = ",
                                 pCiphertext,
                                 "*pulCiphertextLen = ",
                                 pulCiphertextLen);
      },
      [&] {
        return call3(&CK_FUNCTION_LIST_3_0::C_EncryptMessage,
                     hSession,
                     pParameter,
                     ulParameterLen,
                     pAssociatedData,
                     ulAssociatedDataLen,
                     pPlaintext,
                     ulPlaintextLen,
                     pCiphertext,
                     pulCiphertextLen);
      },
      [&] {
        LOG_OUTPUT_AFTER("*pulCiphertextLen = ",
                         pulCiphertextLen,
                         "*pCiphertext = ",
                         pCiphertext,
                         room);
      });
}

CK_RV C_EncryptMessageBegin(CK_SESSION_HANDLE hSession,
                            CK_VOID_PTR pParameter,
                            CK_ULONG ulParameterLen,
                            CK_BYTE_PTR pAssociatedData,
                            CK_ULONG ulAssociatedDataLen) {
  return frame(
      "C_EncryptMessageBegin()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG_PARAMETER(pParameter, ulParameterLen);
        LOG_INPUT("pAssociatedData = ",
                  pAssociatedData,
                  "ulAssociatedDataLen = ",
                  ulAssociatedDataLen,
                  "*pAssociatedData = ");
      },
      [&] {
        return call3(&CK_FUNCTION_LIST_3_0::C_EncryptMessageBegin,
                     hSession,
                     pParameter,
                     ulParameterLen,
                     pAssociatedData,
                     ulAssociatedDataLen);
      },
      nothing);
}

CK_RV C_EncryptMessageNext(CK_SESSION_HANDLE hSession,
                           CK_VOID_PTR pParameter,
                           CK_ULONG ulParameterLen,
                           CK_BYTE_PTR pPlaintextPart,
                           CK_ULONG ulPlaintextPartLen,
                           CK_BYTE_PTR pCiphertextPart,
                           CK_ULONG_PTR pulCiphertextPartLen,
                           CK_FLAGS flags) {
  CK_ULONG room = 0;
  return frame(
      "C_EncryptMessageNext()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG_PARAMETER(pParameter, ulParameterLen);
        LOG_INPUT("pPlaintextPart = ",
                  pPlaintextPart,
                  "ulPlaintextPartLen = ",
                  ulPlaintextPartLen,
                  "*pPlaintextPart = ");
        room = LOG_OUTPUT_BEFORE("pCiphertextPart = ",
                                 pCiphertextPart,
                                 "*pulCiphertextPartLen = ",
                                 pulCiphertextPartLen);
        LOG_FLAGS(flags, FlagWord::kMessage);
      },
      [&] {
        return call3(&CK_FUNCTION_LIST_3_0::C_EncryptMessageNext,
                     hSession,
                     pParameter,
                     ulParameterLen,
                     pPlaintextPart,
                     ulPlaintextPartLen,
                     pCiphertextPart,
                     pulCiphertextPartLen,
                     flags);
      },
      [&] {
        LOG_OUTPUT_AFTER("*pulCiphertextPartLen = ",
                         pulCiphertextPartLen,
                         "*pCiphertextPart = ",
                         pCiphertextPart,
                         room);
      });
}

CK_RV C_MessageEncryptFinal(CK_SESSION_HANDLE hSession) {
  return frame(
      "C_MessageEncryptFinal()",
      [&] { LOG("hSession = %lld\n", sd(hSession)); },
      [&] { return call3(&CK_FUNCTION_LIST_3_0::C_MessageEncryptFinal, hSession); },
      nothing);
}

// ---------------------------------------------------------------------------------------------
// Message-based decryption

CK_RV C_MessageDecryptInit(CK_SESSION_HANDLE hSession,
                           CK_MECHANISM_PTR pMechanism,
                           CK_OBJECT_HANDLE hKey) {
  return frame(
      "C_MessageDecryptInit()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG_MECHANISM_IN("pMechanism = ", pMechanism, MechanismUse::kMessage);
        LOG("hKey = %lld\n", sd(hKey));
      },
      [&] {
        return call3(&CK_FUNCTION_LIST_3_0::C_MessageDecryptInit, hSession, pMechanism, hKey);
      },
      nothing);
}

CK_RV C_DecryptMessage(CK_SESSION_HANDLE hSession,
                       CK_VOID_PTR pParameter,
                       CK_ULONG ulParameterLen,
                       CK_BYTE_PTR pAssociatedData,
                       CK_ULONG ulAssociatedDataLen,
                       CK_BYTE_PTR pCiphertext,
                       CK_ULONG ulCiphertextLen,
                       CK_BYTE_PTR pPlaintext,
                       CK_ULONG_PTR pulPlaintextLen) {
  CK_ULONG room = 0;
  return frame(
      "C_DecryptMessage()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG_PARAMETER(pParameter, ulParameterLen);
        LOG_INPUT("pAssociatedData = ",
                  pAssociatedData,
                  "ulAssociatedDataLen = ",
                  ulAssociatedDataLen,
                  "*pAssociatedData = ");
        LOG_INPUT("pCiphertext = ",
                  pCiphertext,
                  "ulCiphertextLen = ",
                  ulCiphertextLen,
                  "*pCiphertext = ");
        room =
            LOG_OUTPUT_BEFORE("pPlaintext = ", pPlaintext, "*pulPlaintextLen = ", pulPlaintextLen);
      },
      [&] {
        return call3(&CK_FUNCTION_LIST_3_0::C_DecryptMessage,
                     hSession,
                     pParameter,
                     ulParameterLen,
                     pAssociatedData,
                     ulAssociatedDataLen,
                     pCiphertext,
                     ulCiphertextLen,
                     pPlaintext,
                     pulPlaintextLen);
      },
      [&] {
        LOG_OUTPUT_AFTER("*pulPlaintextLen = ",
                         pulPlaintextLen,
                         "*pPlaintext = ",
                         pPlaintext,
                         room);
      });
}

CK_RV C_DecryptMessageBegin(CK_SESSION_HANDLE hSession,
                            CK_VOID_PTR pParameter,
                            CK_ULONG ulParameterLen,
                            CK_BYTE_PTR pAssociatedData,
                            CK_ULONG ulAssociatedDataLen) {
  return frame(
      "C_DecryptMessageBegin()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG_PARAMETER(pParameter, ulParameterLen);
        LOG_INPUT("pAssociatedData = ",
                  pAssociatedData,
                  "ulAssociatedDataLen = ",
                  ulAssociatedDataLen,
                  "*pAssociatedData = ");
      },
      [&] {
        return call3(&CK_FUNCTION_LIST_3_0::C_DecryptMessageBegin,
                     hSession,
                     pParameter,
                     ulParameterLen,
                     pAssociatedData,
                     ulAssociatedDataLen);
      },
      nothing);
}

CK_RV C_DecryptMessageNext(CK_SESSION_HANDLE hSession,
                           CK_VOID_PTR pParameter,
                           CK_ULONG ulParameterLen,
                           CK_BYTE_PTR pCiphertextPart,
                           CK_ULONG ulCiphertextPartLen,
                           CK_BYTE_PTR pPlaintextPart,
                           CK_ULONG_PTR pulPlaintextPartLen,
                           CK_FLAGS flags) {
  CK_ULONG room = 0;
  return frame(
      "C_DecryptMessageNext()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG_PARAMETER(pParameter, ulParameterLen);
        LOG_INPUT("pCiphertextPart = ",
                  pCiphertextPart,
                  "ulCiphertextPartLen = ",
                  ulCiphertextPartLen,
                  "*pCiphertextPart = ");
        room = LOG_OUTPUT_BEFORE("pPlaintextPart = ",
                                 pPlaintextPart,
                                 "*pulPlaintextPartLen = ",
                                 pulPlaintextPartLen);
        LOG_FLAGS(flags, FlagWord::kMessage);
      },
      [&] {
        return call3(&CK_FUNCTION_LIST_3_0::C_DecryptMessageNext,
                     hSession,
                     pParameter,
                     ulParameterLen,
                     pCiphertextPart,
                     ulCiphertextPartLen,
                     pPlaintextPart,
                     pulPlaintextPartLen,
                     flags);
      },
      [&] {
        LOG_OUTPUT_AFTER("*pulPlaintextPartLen = ",
                         pulPlaintextPartLen,
                         "*pPlaintextPart = ",
                         pPlaintextPart,
                         room);
      });
}

CK_RV C_MessageDecryptFinal(CK_SESSION_HANDLE hSession) {
  return frame(
      "C_MessageDecryptFinal()",
      [&] { LOG("hSession = %lld\n", sd(hSession)); },
      [&] { return call3(&CK_FUNCTION_LIST_3_0::C_MessageDecryptFinal, hSession); },
      nothing);
}

// ---------------------------------------------------------------------------------------------
// Message-based signing and verification

CK_RV C_MessageSignInit(CK_SESSION_HANDLE hSession,
                        CK_MECHANISM_PTR pMechanism,
                        CK_OBJECT_HANDLE hKey) {
  return frame(
      "C_MessageSignInit()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG_MECHANISM_IN("pMechanism = ", pMechanism, MechanismUse::kMessage);
        LOG("hKey = %lld\n", sd(hKey));
      },
      [&] { return call3(&CK_FUNCTION_LIST_3_0::C_MessageSignInit, hSession, pMechanism, hKey); },
      nothing);
}

CK_RV C_SignMessage(CK_SESSION_HANDLE hSession,
                    CK_VOID_PTR pParameter,
                    CK_ULONG ulParameterLen,
                    CK_BYTE_PTR pData,
                    CK_ULONG ulDataLen,
                    CK_BYTE_PTR pSignature,
                    CK_ULONG_PTR pulSignatureLen) {
  CK_ULONG room = 0;
  return frame(
      "C_SignMessage()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG_PARAMETER(pParameter, ulParameterLen);
        LOG_INPUT("pData = ", pData, "ulDataLen = ", ulDataLen, "*pData = ");
        room =
            LOG_OUTPUT_BEFORE("pSignature = ", pSignature, "*pulSignatureLen = ", pulSignatureLen);
      },
      [&] {
        return call3(&CK_FUNCTION_LIST_3_0::C_SignMessage,
                     hSession,
                     pParameter,
                     ulParameterLen,
                     pData,
                     ulDataLen,
                     pSignature,
                     pulSignatureLen);
      },
      [&] {
        LOG_OUTPUT_AFTER("*pulSignatureLen = ",
                         pulSignatureLen,
                         "*pSignature = ",
                         pSignature,
                         room);
      });
}

CK_RV C_SignMessageBegin(CK_SESSION_HANDLE hSession,
                         CK_VOID_PTR pParameter,
                         CK_ULONG ulParameterLen) {
  return frame(
      "C_SignMessageBegin()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG_PARAMETER(pParameter, ulParameterLen);
      },
      [&] {
        return call3(&CK_FUNCTION_LIST_3_0::C_SignMessageBegin,
                     hSession,
                     pParameter,
                     ulParameterLen);
      },
      nothing);
}

// A part before the last one comes without a signature length: its lines say NULL.
CK_RV C_SignMessageNext(CK_SESSION_HANDLE hSession,
                        CK_VOID_PTR pParameter,
                        CK_ULONG ulParameterLen,
                        CK_BYTE_PTR pData,
                        CK_ULONG ulDataLen,
                        CK_BYTE_PTR pSignature,
                        CK_ULONG_PTR pulSignatureLen) {
  CK_ULONG room = 0;
  return frame(
      "C_SignMessageNext()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG_PARAMETER(pParameter, ulParameterLen);
        LOG_INPUT("pData = ", pData, "ulDataLen = ", ulDataLen, "*pData = ");
        room =
            LOG_OUTPUT_BEFORE("pSignature = ", pSignature, "*pulSignatureLen = ", pulSignatureLen);
      },
      [&] {
        return call3(&CK_FUNCTION_LIST_3_0::C_SignMessageNext,
                     hSession,
                     pParameter,
                     ulParameterLen,
                     pData,
                     ulDataLen,
                     pSignature,
                     pulSignatureLen);
      },
      [&] {
        LOG_OUTPUT_AFTER("*pulSignatureLen = ",
                         pulSignatureLen,
                         "*pSignature = ",
                         pSignature,
                         room);
      });
}

CK_RV C_MessageSignFinal(CK_SESSION_HANDLE hSession) {
  return frame(
      "C_MessageSignFinal()",
      [&] { LOG("hSession = %lld\n", sd(hSession)); },
      [&] { return call3(&CK_FUNCTION_LIST_3_0::C_MessageSignFinal, hSession); },
      nothing);
}

CK_RV C_MessageVerifyInit(CK_SESSION_HANDLE hSession,
                          CK_MECHANISM_PTR pMechanism,
                          CK_OBJECT_HANDLE hKey) {
  return frame(
      "C_MessageVerifyInit()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG_MECHANISM_IN("pMechanism = ", pMechanism, MechanismUse::kMessage);
        LOG("hKey = %lld\n", sd(hKey));
      },
      [&] { return call3(&CK_FUNCTION_LIST_3_0::C_MessageVerifyInit, hSession, pMechanism, hKey); },
      nothing);
}

CK_RV C_VerifyMessage(CK_SESSION_HANDLE hSession,
                      CK_VOID_PTR pParameter,
                      CK_ULONG ulParameterLen,
                      CK_BYTE_PTR pData,
                      CK_ULONG ulDataLen,
                      CK_BYTE_PTR pSignature,
                      CK_ULONG ulSignatureLen) {
  return frame(
      "C_VerifyMessage()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG_PARAMETER(pParameter, ulParameterLen);
        LOG_INPUT("pData = ", pData, "ulDataLen = ", ulDataLen, "*pData = ");
        LOG_INPUT("pSignature = ",
                  pSignature,
                  "ulSignatureLen = ",
                  ulSignatureLen,
                  "*pSignature = ");
      },
      [&] {
        return call3(&CK_FUNCTION_LIST_3_0::C_VerifyMessage,
                     hSession,
                     pParameter,
                     ulParameterLen,
                     pData,
                     ulDataLen,
                     pSignature,
                     ulSignatureLen);
      },
      nothing);
}

CK_RV C_VerifyMessageBegin(CK_SESSION_HANDLE hSession,
                           CK_VOID_PTR pParameter,
                           CK_ULONG ulParameterLen) {
  return frame(
      "C_VerifyMessageBegin()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG_PARAMETER(pParameter, ulParameterLen);
      },
      [&] {
        return call3(&CK_FUNCTION_LIST_3_0::C_VerifyMessageBegin,
                     hSession,
                     pParameter,
                     ulParameterLen);
      },
      nothing);
}

// A part before the last one comes without a signature: pSignature is null, and no dump.
CK_RV C_VerifyMessageNext(CK_SESSION_HANDLE hSession,
                          CK_VOID_PTR pParameter,
                          CK_ULONG ulParameterLen,
                          CK_BYTE_PTR pData,
                          CK_ULONG ulDataLen,
                          CK_BYTE_PTR pSignature,
                          CK_ULONG ulSignatureLen) {
  return frame(
      "C_VerifyMessageNext()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG_PARAMETER(pParameter, ulParameterLen);
        LOG_INPUT("pData = ", pData, "ulDataLen = ", ulDataLen, "*pData = ");
        LOG_INPUT("pSignature = ",
                  pSignature,
                  "ulSignatureLen = ",
                  ulSignatureLen,
                  "*pSignature = ");
      },
      [&] {
        return call3(&CK_FUNCTION_LIST_3_0::C_VerifyMessageNext,
                     hSession,
                     pParameter,
                     ulParameterLen,
                     pData,
                     ulDataLen,
                     pSignature,
                     ulSignatureLen);
      },
      nothing);
}

CK_RV C_MessageVerifyFinal(CK_SESSION_HANDLE hSession) {
  return frame(
      "C_MessageVerifyFinal()",
      [&] { LOG("hSession = %lld\n", sd(hSession)); },
      [&] { return call3(&CK_FUNCTION_LIST_3_0::C_MessageVerifyFinal, hSession); },
      nothing);
}
