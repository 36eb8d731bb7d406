// Encryption, decryption and dual-function updates.
#include "entry/frame.h"
#include "entry/lines.h"

CK_RV C_EncryptInit(CK_SESSION_HANDLE hSession,
                    CK_MECHANISM_PTR pMechanism,
                    CK_OBJECT_HANDLE hKey) {
  return frame(
      "C_EncryptInit()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG_MECHANISM_IN("pMechanism = ", pMechanism);
        LOG("hKey = %lld\n", sd(hKey));
      },
      [&] { return callable(target()->C_EncryptInit)(hSession, pMechanism, hKey); },
      nothing);
}

CK_RV C_Encrypt(CK_SESSION_HANDLE hSession,
                CK_BYTE_PTR pData,
                CK_ULONG ulDataLen,
                CK_BYTE_PTR pEncryptedData,
                CK_ULONG_PTR pulEncryptedDataLen) {
  CK_ULONG room = 0;
  return frame(
      "C_Encrypt()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG_INPUT("pData = ", pData, "ulDataLen = ", ulDataLen, "*pData = ");
        room = LOG_OUTPUT_BEFORE("pEncryptedData = ",
                                 pEncryptedData,
                                 "*pulEncryptedDataLen = ",
                                 pulEncryptedDataLen);
      },
      [&] {
        return callable(
            target()->C_Encrypt)(hSession, pData, ulDataLen, pEncryptedData, pulEncryptedDataLen);
      },
      [&] {
        LOG_OUTPUT_AFTER("*pulEncryptedDataLen = ",
                         pulEncryptedDataLen,
                         "*pEncryptedData = ",
                         pEncryptedData,
                         room);
      });
}

CK_RV C_EncryptUpdate(CK_SESSION_HANDLE hSession,
                      CK_BYTE_PTR pPart,
                      CK_ULONG ulPartLen,
                      CK_BYTE_PTR pEncryptedPart,
                      CK_ULONG_PTR pulEncryptedPartLen) {
  CK_ULONG room = 0;
  return frame(
      "C_EncryptUpdate()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG_INPUT("pPart = ", pPart, "ulPartLen = ", ulPartLen, "*pPart = ");
        room = LOG_OUTPUT_BEFORE("pEncryptedPart = ",
                                 pEncryptedPart,
                                 "*pulEncryptedPartLen = ",
                                 pulEncryptedPartLen);
      },
      [&] {
        return callable(target()->C_EncryptUpdate)(hSession,
                                                   pPart,
                                                   ulPartLen,
                                                   pEncryptedPart,
                                                   pulEncryptedPartLen);
      },
      [&] {
        LOG_OUTPUT_AFTER("*pulEncryptedPartLen = ",
                         pulEncryptedPartLen,
                         "*pEncryptedPart = ",
                         pEncryptedPart,
                         room);
      });
}

CK_RV C_EncryptFinal(CK_SESSION_HANDLE hSession,
                     CK_BYTE_PTR pLastEncryptedPart,
                     CK_ULONG_PTR pulLastEncryptedPartLen) {
  CK_ULONG room = 0;
  return frame(
      "C_EncryptFinal()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        room = LOG_OUTPUT_BEFORE("pLastEncryptedPart = ",
                                 pLastEncryptedPart,
                                 "*pulLastEncryptedPartLen = ",
                                 pulLastEncryptedPartLen);
      },
      [&] {
        return callable(
            target()->C_EncryptFinal)(hSession, pLastEncryptedPart, pulLastEncryptedPartLen);
      },
      [&] {
        LOG_OUTPUT_AFTER("*pulLastEncryptedPartLen = ",
                         pulLastEncryptedPartLen,
                         "*pLastEncryptedPart = ",
                         pLastEncryptedPart,
                         room);
      });
}

CK_RV C_DecryptInit(CK_SESSION_HANDLE hSession,
                    CK_MECHANISM_PTR pMechanism,
                    CK_OBJECT_HANDLE hKey) {
  return frame(
      "C_DecryptInit()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG_MECHANISM_IN("pMechanism = ", pMechanism);
        LOG("hKey = %lld\n", sd(hKey));
      },
      [&] { return callable(target()->C_DecryptInit)(hSession, pMechanism, hKey); },
      nothing);
}

CK_RV C_Decrypt(CK_SESSION_HANDLE hSession,
                CK_BYTE_PTR pEncryptedData,
                CK_ULONG ulEncryptedDataLen,
                CK_BYTE_PTR pData,
                CK_ULONG_PTR pulDataLen) {
  CK_ULONG room = 0;
  return frame(
      "C_Decrypt()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG_INPUT("pEncryptedData = ",
                  pEncryptedData,
                  "ulEncryptedDataLen = ",
                  ulEncryptedDataLen,
                  "*pEncryptedData = ");
        room = LOG_OUTPUT_BEFORE("pData = ", pData, "*pulDataLen = ", pulDataLen);
      },
      [&] {
        return callable(
            target()->C_Decrypt)(hSession, pEncryptedData, ulEncryptedDataLen, pData, pulDataLen);
      },
      [&] { LOG_OUTPUT_AFTER("*pulDataLen = ", pulDataLen, "*pData = ", pData, room); });
}

CK_RV C_DecryptUpdate(CK_SESSION_HANDLE hSession,
                      CK_BYTE_PTR pEncryptedPart,
                      CK_ULONG ulEncryptedPartLen,
                      CK_BYTE_PTR pPart,
                      CK_ULONG_PTR pulPartLen) {
  CK_ULONG room = 0;
  return frame(
      "C_DecryptUpdate()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG_INPUT("pEncryptedPart = ",
                  pEncryptedPart,
                  "ulEncryptedPartLen = ",
                  ulEncryptedPartLen,
                  "*pEncryptedPart = ");
        room = LOG_OUTPUT_BEFORE("pPart = ", pPart, "*pulPartLen = ", pulPartLen);
      },
      [&] {
        return callable(target()->C_DecryptUpdate)(hSession,
                                                   pEncryptedPart,
                                                   ulEncryptedPartLen,
                                                   pPart,
                                                   pulPartLen);
      },
      [&] { LOG_OUTPUT_AFTER("*pulPartLen = ", pulPartLen, "*pPart = ", pPart, room); });
}

CK_RV C_DecryptFinal(CK_SESSION_HANDLE hSession,
                     CK_BYTE_PTR pLastPart,
                     CK_ULONG_PTR pulLastPartLen) {
  CK_ULONG room = 0;
  return frame(
      "C_DecryptFinal()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        room = LOG_OUTPUT_BEFORE("pLastPart = ", pLastPart, "*pulLastPartLen = ", pulLastPartLen);
      },
      [&] { return callable(target()->C_DecryptFinal)(hSession, pLastPart, pulLastPartLen); },
      [&] {
        LOG_OUTPUT_AFTER("*pulLastPartLen = ", pulLastPartLen, "*pLastPart = ", pLastPart, room);
      });
}

// The dual-function updates write the lines of the single-function update on their side.

CK_RV C_DigestEncryptUpdate(CK_SESSION_HANDLE hSession,
                            CK_BYTE_PTR pPart,
                            CK_ULONG ulPartLen,
                            CK_BYTE_PTR pEncryptedPart,
                            CK_ULONG_PTR pulEncryptedPartLen) {
  CK_ULONG room = 0;
  return frame(
      "C_DigestEncryptUpdate()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG_INPUT("pPart = ", pPart, "ulPartLen = ", ulPartLen, "*pPart = ");
        room = LOG_OUTPUT_BEFORE("pEncryptedPart = ",
                                 pEncryptedPart,
                                 "*pulEncryptedPartLen = ",
                                 pulEncryptedPartLen);
      },
      [&] {
        return callable(target()->C_DigestEncryptUpdate)(hSession,
                                                         pPart,
                                                         ulPartLen,
                                                         pEncryptedPart,
                                                         pulEncryptedPartLen);
      },
      [&] {
        LOG_OUTPUT_AFTER("*pulEncryptedPartLen = ",
                         pulEncryptedPartLen,
                         "*pEncryptedPart = ",
                         pEncryptedPart,
                         room);
      });
}

CK_RV C_DecryptDigestUpdate(CK_SESSION_HANDLE hSession,
                            CK_BYTE_PTR pEncryptedPart,
                            CK_ULONG ulEncryptedPartLen,
                            CK_BYTE_PTR pPart,
                            CK_ULONG_PTR pulPartLen) {
  CK_ULONG room = 0;
  return frame(
      "C_DecryptDigestUpdate()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG_INPUT("pEncryptedPart = ",
                  pEncryptedPart,
                  "ulEncryptedPartLen = ",
                  ulEncryptedPartLen,
                  "*pEncryptedPart = ");
        room = LOG_OUTPUT_BEFORE("pPart = ", pPart, "*pulPartLen = ", pulPartLen);
      },
      [&] {
        return callable(target()->C_DecryptDigestUpdate)(hSession,
                                                         pEncryptedPart,
                                                         ulEncryptedPartLen,
                                                         pPart,
                                                         pulPartLen);
      },
      [&] { LOG_OUTPUT_AFTER("*pulPartLen = ", pulPartLen, "*pPart = ", pPart, room); });
}

CK_RV C_SignEncryptUpdate(CK_SESSION_HANDLE hSession,
                          CK_BYTE_PTR pPart,
                          CK_ULONG ulPartLen,
                          CK_BYTE_PTR pEncryptedPart,
                          CK_ULONG_PTR pulEncryptedPartLen) {
  CK_ULONG room = 0;
  return frame(
      "C_SignEncryptUpdate()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG_INPUT("pPart = ", pPart, "ulPartLen = ", ulPartLen, "*pPart = ");
        room = LOG_OUTPUT_BEFORE("pEncryptedPart = ",
                                 pEncryptedPart,
                                 "*pulEncryptedPartLen = ",
                                 pulEncryptedPartLen);
      },
      [&] {
        return callable(target()->C_SignEncryptUpdate)(hSession,
                                                       pPart,
                                                       ulPartLen,
                                                       pEncryptedPart,
                                                       pulEncryptedPartLen);
      },
      [&] {
        LOG_OUTPUT_AFTER("*pulEncryptedPartLen = ",
                         pulEncryptedPartLen,
                         "*pEncryptedPart = ",
                         pEncryptedPart,
                         room);
      });
}

CK_RV C_DecryptVerifyUpdate(CK_SESSION_HANDLE hSession,
                            CK_BYTE_PTR pEncryptedPart,
                            CK_ULONG ulEncryptedPartLen,
                            CK_BYTE_PTR pPart,
                            CK_ULONG_PTR pulPartLen) {
  CK_ULONG room = 0;
  return frame(
      "C_DecryptVerifyUpdate()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG_INPUT("pEncryptedPart = ",
                  pEncryptedPart,
                  "ulEncryptedPartLen = ",
                  ulEncryptedPartLen,
                  "*pEncryptedPart = ");
        room = LOG_OUTPUT_BEFORE("pPart = ", pPart, "*pulPartLen = ", pulPartLen);
      },
      [&] {
        return callable(target()->C_DecryptVerifyUpdate)(hSession,
                                                         pEncryptedPart,
                                                         ulEncryptedPartLen,
                                                         pPart,
                                                         pulPartLen);
      },
      [&] { LOG_OUTPUT_AFTER("*pulPartLen = ", pulPartLen, "*pPart = ", pPart, room); });
}
