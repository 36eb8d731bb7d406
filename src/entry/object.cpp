// Object management functions.
#include "entry/frame.h"
#include "entry/lines.h"

namespace {

// The handles a search returned. The target's count is trusted only as far as the array the
// application sized: a target that reports more must not make the proxy read past it.
void LOG_FOUND_HANDLES(const CK_OBJECT_HANDLE *phObject,
                       CK_ULONG ulMaxObjectCount,
                       const CK_ULONG *pulObjectCount) {
  if (phObject == nullptr) return;
  const CK_ULONG found = value_at(pulObjectCount);
  const CK_ULONG shown = found < ulMaxObjectCount ? found : ulMaxObjectCount;
  for (CK_ULONG i = 0; i < shown; ++i) LOG("phObject[%lld] = %lld\n", sd(i), sd(phObject[i]));
}

}  // namespace

CK_RV C_CreateObject(CK_SESSION_HANDLE hSession,
                     CK_ATTRIBUTE_PTR pTemplate,
                     CK_ULONG ulCount,
                     CK_OBJECT_HANDLE_PTR phObject) {
  return frame(
      "C_CreateObject()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG_TEMPLATE_IN("pTemplate = ", pTemplate, "ulCount = ", ulCount);
        LOG("phObject = 0x%llx\n", hx(phObject));
      },
      [&] { return callable(target()->C_CreateObject)(hSession, pTemplate, ulCount, phObject); },
      [&] { LOG_ULONG_AT("*phObject = ", phObject); });
}

CK_RV C_CopyObject(CK_SESSION_HANDLE hSession,
                   CK_OBJECT_HANDLE hObject,
                   CK_ATTRIBUTE_PTR pTemplate,
                   CK_ULONG ulCount,
                   CK_OBJECT_HANDLE_PTR phNewObject) {
  return frame(
      "C_CopyObject()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG("hObject = %lld\n", sd(hObject));
        LOG_TEMPLATE_IN("pTemplate = ", pTemplate, "ulCount = ", ulCount);
        LOG("phNewObject = 0x%llx\n", hx(phNewObject));
      },
      [&] {
        return callable(target()->C_CopyObject)(hSession, hObject, pTemplate, ulCount, phNewObject);
      },
      [&] { LOG_ULONG_AT("*phNewObject = ", phNewObject); });
}

CK_RV C_DestroyObject(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject) {
  return frame(
      "C_DestroyObject()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG("hObject = %lld\n", sd(hObject));
      },
      [&] { return callable(target()->C_DestroyObject)(hSession, hObject); },
      nothing);
}

CK_RV C_GetObjectSize(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject, CK_ULONG_PTR pulSize) {
  return frame(
      "C_GetObjectSize()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG("hObject = %lld\n", sd(hObject));
        LOG("pulSize = 0x%llx\n", hx(pulSize));
      },
      [&] { return callable(target()->C_GetObjectSize)(hSession, hObject, pulSize); },
      [&] { LOG_ULONG_AT("*pulSize = ", pulSize); });
}

CK_RV C_GetAttributeValue(CK_SESSION_HANDLE hSession,
                          CK_OBJECT_HANDLE hObject,
                          CK_ATTRIBUTE_PTR pTemplate,
                          CK_ULONG ulCount) {
  TemplateRooms rooms;
  return frame(
      "C_GetAttributeValue()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG("hObject = %lld\n", sd(hObject));
        LOG("pTemplate = 0x%llx\n", hx(pTemplate));
        LOG("ulCount = %lld\n", sd(ulCount));
        // The buffers hold nothing yet (or stale bytes): only the request is shown.
        LOG_TEMPLATE(pTemplate, ulCount, 0);
        rooms.keep(pTemplate, ulCount);
      },
      [&] {
        return callable(target()->C_GetAttributeValue)(hSession, hObject, pTemplate, ulCount);
      },
      [&] { LOG_TEMPLATE_FILLED(pTemplate, ulCount, rooms); });
}

CK_RV C_SetAttributeValue(CK_SESSION_HANDLE hSession,
                          CK_OBJECT_HANDLE hObject,
                          CK_ATTRIBUTE_PTR pTemplate,
                          CK_ULONG ulCount) {
  return frame(
      "C_SetAttributeValue()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG("hObject = %lld\n", sd(hObject));
        LOG_TEMPLATE_IN("pTemplate = ", pTemplate, "ulCount = ", ulCount);
      },
      [&] {
        return callable(target()->C_SetAttributeValue)(hSession, hObject, pTemplate, ulCount);
      },
      nothing);
}

CK_RV C_FindObjectsInit(CK_SESSION_HANDLE hSession, CK_ATTRIBUTE_PTR pTemplate, CK_ULONG ulCount) {
  return frame(
      "C_FindObjectsInit()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG_TEMPLATE_IN("pTemplate = ", pTemplate, "ulCount = ", ulCount);
      },
      [&] { return callable(target()->C_FindObjectsInit)(hSession, pTemplate, ulCount); },
      nothing);
}

CK_RV C_FindObjects(CK_SESSION_HANDLE hSession,
                    CK_OBJECT_HANDLE_PTR phObject,
                    CK_ULONG ulMaxObjectCount,
                    CK_ULONG_PTR pulObjectCount) {
  return frame(
      "C_FindObjects()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG("phObject = 0x%llx\n", hx(phObject));
        LOG("ulMaxObjectCount = %lld\n", sd(ulMaxObjectCount));
        LOG("pulObjectCount = 0x%llx\n", hx(pulObjectCount));
      },
      [&] {
        return callable(
            target()->C_FindObjects)(hSession, phObject, ulMaxObjectCount, pulObjectCount);
      },
      [&] {
        LOG_ULONG_AT("*pulObjectCount = ", pulObjectCount);
        LOG_FOUND_HANDLES(phObject, ulMaxObjectCount, pulObjectCount);
      });
}

CK_RV C_FindObjectsFinal(CK_SESSION_HANDLE hSession) {
  return frame(
      "C_FindObjectsFinal()",
      [&] { LOG("hSession = %lld\n", sd(hSession)); },
      [&] { return callable(target()->C_FindObjectsFinal)(hSession); },
      nothing);
}
