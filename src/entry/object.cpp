// Object management functions.
#include "entry/frame.h"

CK_RV C_CreateObject(CK_SESSION_HANDLE hSession, CK_ATTRIBUTE_PTR pTemplate, CK_ULONG ulCount, CK_OBJECT_HANDLE_PTR phObject) {
  return frame("C_CreateObject()", nothing, [&] { return dllfunc->C_CreateObject(hSession, pTemplate, ulCount, phObject); }, nothing);
}

CK_RV C_CopyObject(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject, CK_ATTRIBUTE_PTR pTemplate, CK_ULONG ulCount, CK_OBJECT_HANDLE_PTR phNewObject) {
  return frame("C_CopyObject()", nothing, [&] { return dllfunc->C_CopyObject(hSession, hObject, pTemplate, ulCount, phNewObject); }, nothing);
}

CK_RV C_DestroyObject(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject) {
  return frame("C_DestroyObject()", nothing, [&] { return dllfunc->C_DestroyObject(hSession, hObject); }, nothing);
}

CK_RV C_GetObjectSize(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject, CK_ULONG_PTR pulSize) {
  return frame("C_GetObjectSize()", nothing, [&] { return dllfunc->C_GetObjectSize(hSession, hObject, pulSize); }, nothing);
}

CK_RV C_GetAttributeValue(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject, CK_ATTRIBUTE_PTR pTemplate, CK_ULONG ulCount) {
  return frame("C_GetAttributeValue()", nothing, [&] { return dllfunc->C_GetAttributeValue(hSession, hObject, pTemplate, ulCount); }, nothing);
}

CK_RV C_SetAttributeValue(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject, CK_ATTRIBUTE_PTR pTemplate, CK_ULONG ulCount) {
  return frame("C_SetAttributeValue()", nothing, [&] { return dllfunc->C_SetAttributeValue(hSession, hObject, pTemplate, ulCount); }, nothing);
}

CK_RV C_FindObjectsInit(CK_SESSION_HANDLE hSession, CK_ATTRIBUTE_PTR pTemplate, CK_ULONG ulCount) {
  return frame("C_FindObjectsInit()", nothing, [&] { return dllfunc->C_FindObjectsInit(hSession, pTemplate, ulCount); }, nothing);
}

CK_RV C_FindObjects(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE_PTR phObject, CK_ULONG ulMaxObjectCount, CK_ULONG_PTR pulObjectCount) {
  return frame("C_FindObjects()", nothing, [&] { return dllfunc->C_FindObjects(hSession, phObject, ulMaxObjectCount, pulObjectCount); }, nothing);
}

CK_RV C_FindObjectsFinal(CK_SESSION_HANDLE hSession) {
  return frame("C_FindObjectsFinal()", nothing, [&] { return dllfunc->C_FindObjectsFinal(hSession); }, nothing);
}
