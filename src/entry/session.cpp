// Session functions.
#include "entry/frame.h"

CK_RV C_OpenSession(CK_SLOT_ID slotID, CK_FLAGS flags, CK_VOID_PTR pApplication, CK_NOTIFY Notify, CK_SESSION_HANDLE_PTR phSession) {
  return frame("C_OpenSession()", nothing, [&] { return dllfunc->C_OpenSession(slotID, flags, pApplication, Notify, phSession); }, nothing);
}

CK_RV C_CloseSession(CK_SESSION_HANDLE hSession) {
  return frame("C_CloseSession()", nothing, [&] { return dllfunc->C_CloseSession(hSession); }, nothing);
}

CK_RV C_CloseAllSessions(CK_SLOT_ID slotID) {
  return frame("C_CloseAllSessions()", nothing, [&] { return dllfunc->C_CloseAllSessions(slotID); }, nothing);
}

CK_RV C_GetSessionInfo(CK_SESSION_HANDLE hSession, CK_SESSION_INFO_PTR pInfo) {
  return frame("C_GetSessionInfo()", nothing, [&] { return dllfunc->C_GetSessionInfo(hSession, pInfo); }, nothing);
}

CK_RV C_GetOperationState(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pOperationState, CK_ULONG_PTR pulOperationStateLen) {
  return frame("C_GetOperationState()", nothing, [&] { return dllfunc->C_GetOperationState(hSession, pOperationState, pulOperationStateLen); }, nothing);
}

CK_RV C_SetOperationState(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pOperationState, CK_ULONG ulOperationStateLen, CK_OBJECT_HANDLE hEncryptionKey, CK_OBJECT_HANDLE hAuthenticationKey) {
  return frame("C_SetOperationState()", nothing, [&] { return dllfunc->C_SetOperationState(hSession, pOperationState, ulOperationStateLen, hEncryptionKey, hAuthenticationKey); }, nothing);
}

CK_RV C_Login(CK_SESSION_HANDLE hSession, CK_USER_TYPE userType, CK_UTF8CHAR_PTR pPin, CK_ULONG ulPinLen) {
  return frame("C_Login()", nothing, [&] { return dllfunc->C_Login(hSession, userType, pPin, ulPinLen); }, nothing);
}

CK_RV C_Logout(CK_SESSION_HANDLE hSession) {
  return frame("C_Logout()", nothing, [&] { return dllfunc->C_Logout(hSession); }, nothing);
}

CK_RV C_GetFunctionStatus(CK_SESSION_HANDLE hSession) {
  return frame("C_GetFunctionStatus()", nothing, [&] { return dllfunc->C_GetFunctionStatus(hSession); }, nothing);
}

CK_RV C_CancelFunction(CK_SESSION_HANDLE hSession) {
  return frame("C_CancelFunction()", nothing, [&] { return dllfunc->C_CancelFunction(hSession); }, nothing);
}
