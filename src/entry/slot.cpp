// General, slot and token functions.
#include "entry/frame.h"
#include "entry/lines.h"
#include "render/flags.h"
#include "text/names.h"

CK_RV C_GetInfo(CK_INFO_PTR pInfo) {
  return frame(
      "C_GetInfo()",
      [&] { LOG("pInfo = 0x%llx\n", hx(pInfo)); },
      [&] { return callable(target()->C_GetInfo)(pInfo); },
      [&] {
        if (const CK_INFO *info = record_at("CK_INFO:\n", pInfo)) {
          LOG("cryptokiVersion = %s\n", versionstr(&info->cryptokiVersion));
          LOG("manufacturerID = '%s'\n", field_text(info->manufacturerID));
          LOG("flags = 0x%llx\n", hx(info->flags));  // a number only: no names for these bits
          LOG("libraryDescription = '%s'\n", field_text(info->libraryDescription));
          LOG("libraryVersion = %s\n", versionstr(&info->libraryVersion));
        }
      });
}

CK_RV C_GetSlotList(CK_BBOOL tokenPresent, CK_SLOT_ID_PTR pSlotList, CK_ULONG_PTR pulCount) {
  CK_ULONG room = 0;
  return frame(
      "C_GetSlotList()",
      [&] {
        LOG("tokenPresent = %d\n", tokenPresent);
        LOG("pSlotList = 0x%llx\n", hx(pSlotList));
        LOG_ULONG_AT("*pulCount = ", pulCount);
        room = value_at(pulCount);
      },
      [&] { return callable(target()->C_GetSlotList)(tokenPresent, pSlotList, pulCount); },
      [&] {
        LOG_ULONG_AT("*pulCount = ", pulCount);
        // At most min(count after, count before) lines: the array has room for no more.
        if (pSlotList != nullptr)
          for (CK_ULONG i = 0; list_has(i, pulCount, room); i++)
            LOG("pSlotList[%lld] = %lld\n", sd(i), sd(pSlotList[i]));
      });
}

CK_RV C_GetSlotInfo(CK_SLOT_ID slotID, CK_SLOT_INFO_PTR pInfo) {
  return frame(
      "C_GetSlotInfo()",
      [&] {
        LOG("slotID = %lld\n", sd(slotID));
        LOG("pInfo = 0x%llx\n", hx(pInfo));
      },
      [&] { return callable(target()->C_GetSlotInfo)(slotID, pInfo); },
      [&] {
        if (const CK_SLOT_INFO *info = record_at("CK_SLOT_INFO:\n", pInfo)) {
          LOG("slotDescription = '%s'\n", field_text(info->slotDescription));
          LOG("manufacturerID = '%s'\n", field_text(info->manufacturerID));
          LOG_FLAGS(info->flags, FlagWord::kSlot);
          LOG("hardwareVersion = %s\n", versionstr(&info->hardwareVersion));
          LOG("firmwareVersion = %s\n", versionstr(&info->firmwareVersion));
        }
      });
}

CK_RV C_GetTokenInfo(CK_SLOT_ID slotID, CK_TOKEN_INFO_PTR pInfo) {
  return frame(
      "C_GetTokenInfo()",
      [&] {
        LOG("slotID = %lld\n", sd(slotID));
        LOG("pInfo = 0x%llx\n", hx(pInfo));
      },
      [&] { return callable(target()->C_GetTokenInfo)(slotID, pInfo); },
      [&] {
        if (const CK_TOKEN_INFO *info = record_at("CK_TOKEN_INFO:\n", pInfo)) {
          LOG("label = '%s'\n", field_text(info->label));
          LOG("manufacturerID = '%s'\n", field_text(info->manufacturerID));
          LOG("model = '%s'\n", field_text(info->model));
          LOG("serialNumber = '%s'\n", field_text(info->serialNumber));
          LOG_FLAGS(info->flags, FlagWord::kToken);
          LOG("ulMaxSessionCount = %s\n", infavail(info->ulMaxSessionCount));
          LOG("ulSessionCount = %s\n", unavail(info->ulSessionCount));
          LOG("ulMaxRwSessionCount = %s\n", infavail(info->ulMaxRwSessionCount));
          LOG("ulRwSessionCount = %s\n", unavail(info->ulRwSessionCount));
          LOG("ulMaxPinLen = %lld\n", sd(info->ulMaxPinLen));
          LOG("ulMinPinLen = %lld\n", sd(info->ulMinPinLen));
          LOG("ulTotalPublicMemory = %s\n", unavail(info->ulTotalPublicMemory));
          LOG("ulFreePublicMemory = %s\n", unavail(info->ulFreePublicMemory));
          LOG("ulTotalPrivateMemory = %s\n", unavail(info->ulTotalPrivateMemory));
          LOG("ulFreePrivateMemory = %s\n", unavail(info->ulFreePrivateMemory));
          LOG("hardwareVersion = %s\n", versionstr(&info->hardwareVersion));
          LOG("firmwareVersion = %s\n", versionstr(&info->firmwareVersion));
          // A token without a clock leaves the time field undefined.
          if ((info->flags & CKF_CLOCK_ON_TOKEN) != 0)
            LOG("utcTime = '%s'\n", field_text(info->utcTime));
        }
      });
}

CK_RV C_GetMechanismList(CK_SLOT_ID slotID,
                         CK_MECHANISM_TYPE_PTR pMechanismList,
                         CK_ULONG_PTR pulCount) {
  CK_ULONG room = 0;
  return frame(
      "C_GetMechanismList()",
      [&] {
        LOG("pMechanismList = 0x%llx\n", hx(pMechanismList));
        LOG_ULONG_AT("*pulCount = ", pulCount);
        room = value_at(pulCount);
      },
      [&] { return callable(target()->C_GetMechanismList)(slotID, pMechanismList, pulCount); },
      [&] {
        LOG_ULONG_AT("*pulCount = ", pulCount);
        // At most min(count after, count before) lines: the array has room for no more.
        if (pMechanismList != nullptr)
          for (CK_ULONG i = 0; list_has(i, pulCount, room); i++)
            LOG("pMechanismList[%lld] = %s\n", sd(i), CKM_String(pMechanismList[i]));
      });
}

CK_RV C_GetMechanismInfo(CK_SLOT_ID slotID, CK_MECHANISM_TYPE type, CK_MECHANISM_INFO_PTR pInfo) {
  return frame(
      "C_GetMechanismInfo()",
      [&] {
        LOG("type = %s\n", CKM_String(type));
        LOG("pInfo = 0x%llx\n", hx(pInfo));
      },
      [&] { return callable(target()->C_GetMechanismInfo)(slotID, type, pInfo); },
      [&] {
        if (const CK_MECHANISM_INFO *info = record_at("CK_MECHANISM_INFO:\n", pInfo)) {
          LOG("ulMinKeySize = %lld\n", sd(info->ulMinKeySize));
          LOG("ulMaxKeySize = %lld\n", sd(info->ulMaxKeySize));
          LOG_FLAGS(info->flags, FlagWord::kMechanism);
        }
      });
}

CK_RV C_InitToken(CK_SLOT_ID slotID,
                  CK_UTF8CHAR_PTR pPin,
                  CK_ULONG ulPinLen,
                  CK_UTF8CHAR_PTR pLabel) {
  return frame(
      "C_InitToken()",
      [&] {
        LOG("slotID = %lld\n", sd(slotID));
        LOG_PIN("pPin", pPin, "ulPinLen", ulPinLen, "*pPin");
        // The label is blank-padded to 32 bytes, or ends at a NUL before them: nothing past
        // either is read.
        if (pLabel != nullptr)
          LOG("*pLabel = '%s'\n", caller_text(pLabel, 32));
        else
          LOG_TEXT("*pLabel = NULL\n");
      },
      [&] { return callable(target()->C_InitToken)(slotID, pPin, ulPinLen, pLabel); },
      nothing);
}

CK_RV C_InitPIN(CK_SESSION_HANDLE hSession, CK_UTF8CHAR_PTR pPin, CK_ULONG ulPinLen) {
  return frame(
      "C_InitPIN()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG_PIN("pPin", pPin, "ulPinLen", ulPinLen, "PIN");
      },
      [&] { return callable(target()->C_InitPIN)(hSession, pPin, ulPinLen); },
      nothing);
}

CK_RV C_SetPIN(CK_SESSION_HANDLE hSession,
               CK_UTF8CHAR_PTR pOldPin,
               CK_ULONG ulOldLen,
               CK_UTF8CHAR_PTR pNewPin,
               CK_ULONG ulNewLen) {
  return frame(
      "C_SetPIN()",
      [&] {
        LOG("hSession = %lld\n", sd(hSession));
        LOG_PIN("pOldPin", pOldPin, "ulOldLen", ulOldLen, "*pOldPin");
        LOG_PIN("pNewPin", pNewPin, "ulNewLen", ulNewLen, "*pNewPin");
      },
      [&] { return callable(target()->C_SetPIN)(hSession, pOldPin, ulOldLen, pNewPin, ulNewLen); },
      nothing);
}

CK_RV C_WaitForSlotEvent(CK_FLAGS flags, CK_SLOT_ID_PTR pSlot, CK_VOID_PTR pReserved) {
  return frame(
      "C_WaitForSlotEvent()",
      [&] {
        LOG_FLAGS(flags, FlagWord::kSlotEvent);
        LOG("pSlot = 0x%llx\n", hx(pSlot));
        LOG("pReserved = 0x%llx\n", hx(pReserved));
      },
      [&] {
        // A 2.0 list ends before this word.
        if (ck_list_words(target()) < CK_FUNCTION_COUNT) return CKR_FUNCTION_NOT_SUPPORTED;
        return callable(target()->C_WaitForSlotEvent)(flags, pSlot, pReserved);
      },
      [&] { LOG_ULONG_AT("*pSlot = ", pSlot); });
}
