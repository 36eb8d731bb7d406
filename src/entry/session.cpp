// Session functions.
#include "entry/frame.h"
#include "entry/lines.h"
#include "render/bytes.h"
#include "render/flags.h"
#include "text/names.h"

CK_RV C_OpenSession(CK_SLOT_ID slotID,
                    CK_FLAGS flags,
                    CK_VOID_PTR pApplication,
                    CK_NOTIFY Notify,
                    CK_SESSION_HANDLE_PTR phSession) {
  return frame(
      "C_OpenSession()",
      [&] {
        LOG("slotID = %lld\n", sd(slotID));
        LOG_SESSION_FLAGS(flags);
        LOG("pApplication = 0x%llx\n", hx(pApplication));
        // Printed only: the target calls the application's callback itself, never through us.
        LOG("Notify = 0x%llx\n", hx(reinterpret_cast<void *>(Notify)));
        LOG("phSession = 0x%llx\n", hx(phSession));
      },
      [&] {
        return callable(dllfunc->C_OpenSession)(slotID, flags, pApplication, Notify, phSession);
      },
      [&] { LOG_ULONG_AT("*phSession = ", phSession); });
}

CK_RV C_CloseSession(CK_SESSION_HANDLE hSession) {
  return frame(
      "C_CloseSession()",
      [&] { LOG("hSession = %lld\n", sd(hSession)); },
      [&] { return callable(dllfunc->C_CloseSession)(hSession); },
      nothing);
}

CK_RV C_CloseAllSessions(CK_SLOT_ID slotID) {
  return frame(
      "C_CloseAllSessions()",
      [&] { LOG("slotID = %lld\n", sd(slotID)); },
      [&] { return callable(dllfunc->C_CloseAllSessions)(slotID); },
      nothing);
}

CK_RV C_GetSessionInfo(CK_SESSION_HANDLE hSession, CK_SESSION_INFO_PTR pInfo) {
  return frame(
      "C_GetSessionInfo()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG("pInfo = 0x%llx\n", hx(pInfo));
      },
      [&] { return callable(dllfunc->C_GetSessionInfo)(hSession, pInfo); },
      [&] {
        if (const CK_SESSION_INFO *info = record_at("CK_SESSION_INFO:\n", pInfo)) {
          LOG("slotID = %lld\n", sd(info->slotID));
          LOG("state = %s\n", CKS_String(info->state));
          LOG_SESSION_FLAGS(info->flags);
          LOG("ulDeviceError = %lld\n", sd(info->ulDeviceError));
        }
      });
}

CK_RV C_GetOperationState(CK_SESSION_HANDLE hSession,
                          CK_BYTE_PTR pOperationState,
                          CK_ULONG_PTR pulOperationStateLen) {
  CK_ULONG room = 0;
  return frame(
      "C_GetOperationState()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        room = LOG_OUTPUT_BEFORE("pOperationState = ",
                                 pOperationState,
                                 "*pulOperationStateLen = ",
                                 pulOperationStateLen);
      },
      [&] {
        return callable(
            dllfunc->C_GetOperationState)(hSession, pOperationState, pulOperationStateLen);
      },
      [&] {
        LOG_OUTPUT_AFTER("*pulOperationStateLen = ",
                         pulOperationStateLen,
                         "*pOperationState = ",
                         pOperationState,
                         room);
      });
}

CK_RV C_SetOperationState(CK_SESSION_HANDLE hSession,
                          CK_BYTE_PTR pOperationState,
                          CK_ULONG ulOperationStateLen,
                          CK_OBJECT_HANDLE hEncryptionKey,
                          CK_OBJECT_HANDLE hAuthenticationKey) {
  return frame(
      "C_SetOperationState()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG("pOperationState = 0x%llx\n", hx(pOperationState));
        LOG("ulOperationStateLen = %lld\n", sd(ulOperationStateLen));
        LOG_BYTES("*pOperationState = ", pOperationState, ulOperationStateLen);
        LOG("hEncryptionKey = %lld\n", sd(hEncryptionKey));
        LOG("hAuthenticationKey = %lld\n", sd(hAuthenticationKey));
      },
      [&] {
        return callable(dllfunc->C_SetOperationState)(hSession,
                                                      pOperationState,
                                                      ulOperationStateLen,
                                                      hEncryptionKey,
                                                      hAuthenticationKey);
      },
      nothing);
}

CK_RV C_Login(CK_SESSION_HANDLE hSession,
              CK_USER_TYPE userType,
              CK_UTF8CHAR_PTR pPin,
              CK_ULONG ulPinLen) {
  return frame(
      "C_Login()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG("userType = %s\n", CKU_String(userType));
        LOG_PIN("pPin", pPin, "ulPinLen", ulPinLen, "*pPin");
      },
      [&] { return callable(dllfunc->C_Login)(hSession, userType, pPin, ulPinLen); },
      nothing);
}

CK_RV C_Logout(CK_SESSION_HANDLE hSession) {
  return frame(
      "C_Logout()",
      [&] { LOG("hSession = %lld\n", sd(hSession)); },
      [&] { return callable(dllfunc->C_Logout)(hSession); },
      nothing);
}

CK_RV C_GetFunctionStatus(CK_SESSION_HANDLE hSession) {
  return frame(
      "C_GetFunctionStatus()",
      [&] { LOG("hSession = %lld\n", sd(hSession)); },
      [&] { return callable(dllfunc->C_GetFunctionStatus)(hSession); },
      nothing);
}

CK_RV C_CancelFunction(CK_SESSION_HANDLE hSession) {
  return frame(
      "C_CancelFunction()",
      [&] { LOG("hSession = %lld\n", sd(hSession)); },
      [&] { return callable(dllfunc->C_CancelFunction)(hSession); },
      nothing);
}
