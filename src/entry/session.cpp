// Session functions.
#include "entry/frame.h"
#include "entry/interface.h"
#include "entry/lines.h"
#include "render/bytes.h"
#include "render/flags.h"
#include "text/names.h"

namespace {

// A user name is text of its stated length, its control bytes escaped; no more than this much
// of it is shown.
constexpr CK_ULONG kUsernameShown = kTextMost;

}  // namespace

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
        return callable(target()->C_OpenSession)(slotID, flags, pApplication, Notify, phSession);
      },
      [&] { LOG_ULONG_AT("*phSession = ", phSession); });
}

CK_RV C_CloseSession(CK_SESSION_HANDLE hSession) {
  return frame(
      "C_CloseSession()",
      [&] { LOG("hSession = %lld\n", sd(hSession)); },
      [&] { return callable(target()->C_CloseSession)(hSession); },
      nothing);
}

CK_RV C_CloseAllSessions(CK_SLOT_ID slotID) {
  return frame(
      "C_CloseAllSessions()",
      [&] { LOG("slotID = %lld\n", sd(slotID)); },
      [&] { return callable(target()->C_CloseAllSessions)(slotID); },
      nothing);
}

CK_RV C_GetSessionInfo(CK_SESSION_HANDLE hSession, CK_SESSION_INFO_PTR pInfo) {
  return frame(
      "C_GetSessionInfo()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG("pInfo = 0x%llx\n", hx(pInfo));
      },
      [&] { return callable(target()->C_GetSessionInfo)(hSession, pInfo); },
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
            target()->C_GetOperationState)(hSession, pOperationState, pulOperationStateLen);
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
        return callable(target()->C_SetOperationState)(hSession,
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
      [&] { return callable(target()->C_Login)(hSession, userType, pPin, ulPinLen); },
      nothing);
}

CK_RV C_Logout(CK_SESSION_HANDLE hSession) {
  return frame(
      "C_Logout()",
      [&] { LOG("hSession = %lld\n", sd(hSession)); },
      [&] { return callable(target()->C_Logout)(hSession); },
      nothing);
}

CK_RV C_GetFunctionStatus(CK_SESSION_HANDLE hSession) {
  return frame(
      "C_GetFunctionStatus()",
      [&] { LOG("hSession = %lld\n", sd(hSession)); },
      [&] { return callable(target()->C_GetFunctionStatus)(hSession); },
      nothing);
}

CK_RV C_CancelFunction(CK_SESSION_HANDLE hSession) {
  return frame(
      "C_CancelFunction()",
      [&] { LOG("hSession = %lld\n", sd(hSession)); },
      [&] { return callable(target()->C_CancelFunction)(hSession); },
      nothing);
}

// The session functions of 3.0, reached through the proxy's 3.0 and 3.2 lists only.

CK_RV C_LoginUser(CK_SESSION_HANDLE hSession,
                  CK_USER_TYPE userType,
                  CK_UTF8CHAR_PTR pPin,
                  CK_ULONG ulPinLen,
                  CK_UTF8CHAR_PTR pUsername,
                  CK_ULONG ulUsernameLen) {
  return frame(
      "C_LoginUser()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG("userType = %s\n", CKU_String(userType));
        LOG_PIN("pPin", pPin, "ulPinLen", ulPinLen, "*pPin");
        const CK_ULONG shown = pUsername == nullptr             ? 0
                               : ulUsernameLen > kUsernameShown ? kUsernameShown
                                                                : ulUsernameLen;
        LOG("pUsername = 0x%llx, ulUsernameLen = %lld, *pUsername = '%s'%s\n",
            hx(pUsername),
            sd(ulUsernameLen),
            field_text(pUsername, shown),
            shown < ulUsernameLen && pUsername != nullptr ? "..." : "");
      },
      [&] {
        return call3(&CK_FUNCTION_LIST_3_0::C_LoginUser,
                     hSession,
                     userType,
                     pPin,
                     ulPinLen,
                     pUsername,
                     ulUsernameLen);
      },
      nothing);
}

CK_RV C_SessionCancel(CK_SESSION_HANDLE hSession, CK_FLAGS flags) {
  return frame(
      "C_SessionCancel()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG_FLAGS(flags, FlagWord::kMechanism);
      },
      [&] { return call3(&CK_FUNCTION_LIST_3_0::C_SessionCancel, hSession, flags); },
      nothing);
}

// The session functions of 3.2, reached through the proxy's 3.2 list only.

// The flags are the bits of the token's validation objects, which no table names: they are
// shown in hexadecimal.
CK_RV C_GetSessionValidationFlags(CK_SESSION_HANDLE hSession,
                                  CK_SESSION_VALIDATION_FLAGS_TYPE type,
                                  CK_FLAGS_PTR pFlags) {
  return frame(
      "C_GetSessionValidationFlags()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG("type = %s\n", validation_type_text(type));
        LOG("pFlags = 0x%llx\n", hx(pFlags));
      },
      [&] {
        return call32(&CK_FUNCTION_LIST_3_2::C_GetSessionValidationFlags, hSession, type, pFlags);
      },
      [&] {
        if (pFlags != nullptr)
          LOG("*pFlags = 0x%llx\n", hx(*pFlags));
        else
          LOG("*pFlags = NULL\n");
      });
}

// The asynchronous operations are named by their function's name, text without a length.
// C_AsyncComplete returns the pending function's own return value; on CKR_OK its result holds
// what that function made, pValue being the buffer the pending call was given. Its bytes are
// not shown: the room of that buffer was the pending call's, and nothing here bounds a read.
CK_RV C_AsyncComplete(CK_SESSION_HANDLE hSession,
                      CK_UTF8CHAR_PTR pFunctionName,
                      CK_ASYNC_DATA_PTR pResult) {
  return frame(
      "C_AsyncComplete()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG("pFunctionName = 0x%llx\n", hx(pFunctionName));
        LOG_TEXT_TO_NUL("*pFunctionName = ", pFunctionName);
        LOG("pResult = 0x%llx\n", hx(pResult));
      },
      [&] {
        return call32(&CK_FUNCTION_LIST_3_2::C_AsyncComplete, hSession, pFunctionName, pResult);
      },
      [&] {
        if (const CK_ASYNC_DATA *r = record_at("CK_ASYNC_DATA:\n", pResult)) {
          LOG("ulVersion = %lld\n", sd(r->ulVersion));
          LOG("pValue = 0x%llx\n", hx(r->pValue));
          LOG("ulValue = %lld\n", sd(r->ulValue));
          LOG("hObject = %lld\n", sd(r->hObject));
          LOG("hAdditionalObject = %lld\n", sd(r->hAdditionalObject));
        }
      });
}

CK_RV C_AsyncGetID(CK_SESSION_HANDLE hSession, CK_UTF8CHAR_PTR pFunctionName, CK_ULONG_PTR pulID) {
  return frame(
      "C_AsyncGetID()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG("pFunctionName = 0x%llx\n", hx(pFunctionName));
        LOG_TEXT_TO_NUL("*pFunctionName = ", pFunctionName);
        LOG("pulID = 0x%llx\n", hx(pulID));
      },
      [&] { return call32(&CK_FUNCTION_LIST_3_2::C_AsyncGetID, hSession, pFunctionName, pulID); },
      [&] { LOG_ULONG_AT("*pulID = ", pulID); });
}

// The buffer is the joining instance's place for the operation's output, of ulData bytes.
CK_RV C_AsyncJoin(CK_SESSION_HANDLE hSession,
                  CK_UTF8CHAR_PTR pFunctionName,
                  CK_ULONG ulID,
                  CK_BYTE_PTR pData,
                  CK_ULONG ulData) {
  return frame(
      "C_AsyncJoin()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG("pFunctionName = 0x%llx\n", hx(pFunctionName));
        LOG_TEXT_TO_NUL("*pFunctionName = ", pFunctionName);
        LOG("ulID = %lld\n", sd(ulID));
        LOG("pData = 0x%llx\n", hx(pData));
        LOG("ulData = %lld\n", sd(ulData));
      },
      [&] {
        return call32(&CK_FUNCTION_LIST_3_2::C_AsyncJoin,
                      hSession,
                      pFunctionName,
                      ulID,
                      pData,
                      ulData);
      },
      nothing);
}
