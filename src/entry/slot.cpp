// General, slot and token functions.
#include "entry/frame.h"

CK_RV C_GetInfo(CK_INFO_PTR pInfo) {
  return frame("C_GetInfo()", nothing, [&] { return dllfunc->C_GetInfo(pInfo); }, nothing);
}

CK_RV C_GetSlotList(CK_BBOOL tokenPresent, CK_SLOT_ID_PTR pSlotList, CK_ULONG_PTR pulCount) {
  return frame("C_GetSlotList()", nothing, [&] { return dllfunc->C_GetSlotList(tokenPresent, pSlotList, pulCount); }, nothing);
}

CK_RV C_GetSlotInfo(CK_SLOT_ID slotID, CK_SLOT_INFO_PTR pInfo) {
  return frame("C_GetSlotInfo()", nothing, [&] { return dllfunc->C_GetSlotInfo(slotID, pInfo); }, nothing);
}

CK_RV C_GetTokenInfo(CK_SLOT_ID slotID, CK_TOKEN_INFO_PTR pInfo) {
  return frame("C_GetTokenInfo()", nothing, [&] { return dllfunc->C_GetTokenInfo(slotID, pInfo); }, nothing);
}

CK_RV C_GetMechanismList(CK_SLOT_ID slotID, CK_MECHANISM_TYPE_PTR pMechanismList, CK_ULONG_PTR pulCount) {
  return frame("C_GetMechanismList()", nothing, [&] { return dllfunc->C_GetMechanismList(slotID, pMechanismList, pulCount); }, nothing);
}

CK_RV C_GetMechanismInfo(CK_SLOT_ID slotID, CK_MECHANISM_TYPE type, CK_MECHANISM_INFO_PTR pInfo) {
  return frame("C_GetMechanismInfo()", nothing, [&] { return dllfunc->C_GetMechanismInfo(slotID, type, pInfo); }, nothing);
}

CK_RV C_InitToken(CK_SLOT_ID slotID, CK_UTF8CHAR_PTR pPin, CK_ULONG ulPinLen, CK_UTF8CHAR_PTR pLabel) {
  return frame("C_InitToken()", nothing, [&] { return dllfunc->C_InitToken(slotID, pPin, ulPinLen, pLabel); }, nothing);
}

CK_RV C_InitPIN(CK_SESSION_HANDLE hSession, CK_UTF8CHAR_PTR pPin, CK_ULONG ulPinLen) {
  return frame("C_InitPIN()", nothing, [&] { return dllfunc->C_InitPIN(hSession, pPin, ulPinLen); }, nothing);
}

CK_RV C_SetPIN(CK_SESSION_HANDLE hSession, CK_UTF8CHAR_PTR pOldPin, CK_ULONG ulOldLen, CK_UTF8CHAR_PTR pNewPin, CK_ULONG ulNewLen) {
  return frame("C_SetPIN()", nothing, [&] { return dllfunc->C_SetPIN(hSession, pOldPin, ulOldLen, pNewPin, ulNewLen); }, nothing);
}

CK_RV C_WaitForSlotEvent(CK_FLAGS flags, CK_SLOT_ID_PTR pSlot, CK_VOID_PTR pReserved) {
  return frame("C_WaitForSlotEvent()", nothing,
      [&] {
        // A 2.0 list ends before this word.
        if (dllfunc->version.minor == 0) return CKR_FUNCTION_NOT_SUPPORTED;
        return dllfunc->C_WaitForSlotEvent(flags, pSlot, pReserved);
      },
      nothing);
}
