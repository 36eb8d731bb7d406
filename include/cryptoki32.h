/* The 3.2 additions: the 12 functions after word 92, their types, and the 104-word list. Like
 * the 3.0 list, the longer list is reached through C_GetInterface only. Same ABI rules as
 * cryptoki.h. */
#ifndef OMBREL_CRYPTOKI32_H
#define OMBREL_CRYPTOKI32_H

#include <stddef.h>

#include "cryptoki.h"
#include "cryptoki3.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef CK_FLAGS *CK_FLAGS_PTR;
typedef CK_ULONG CK_SESSION_VALIDATION_FLAGS_TYPE;

/* What C_AsyncComplete hands back of the operation it completes: pValue is the buffer the
 * pending call was given. */
typedef struct CK_ASYNC_DATA {
  CK_ULONG ulVersion;
  CK_BYTE_PTR pValue;
  CK_ULONG ulValue;
  CK_OBJECT_HANDLE hObject;
  CK_OBJECT_HANDLE hAdditionalObject;
} CK_ASYNC_DATA;
typedef CK_ASYNC_DATA *CK_ASYNC_DATA_PTR;

/* The values the 3.2 wrappers and their tests use. The same definitions, token for token, may
 * come again with the generated constants. */
/* clang-format off */
#define CKR_PENDING                              0x00000204UL
#define CKF_ASYNC_SESSION                        0x00000008UL
#define CKS_LAST_VALIDATION_OK                   0x00000001UL
#define CKM_ML_KEM                               0x00000017UL
/* clang-format on */

/* Words 93 to 104, in the order of the 3.2 list. */
/* clang-format off */
#define CK_FUNCTION_TABLE_3_2(X)                                                               \
  X(C_EncapsulateKey,                                                                          \
    (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hPublicKey,     \
     CK_ATTRIBUTE_PTR pTemplate, CK_ULONG ulAttributeCount, CK_BYTE_PTR pCiphertext,           \
     CK_ULONG_PTR pulCiphertextLen, CK_OBJECT_HANDLE_PTR phKey))                               \
  X(C_DecapsulateKey,                                                                          \
    (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hPrivateKey,    \
     CK_ATTRIBUTE_PTR pTemplate, CK_ULONG ulAttributeCount, CK_BYTE_PTR pCiphertext,           \
     CK_ULONG ulCiphertextLen, CK_OBJECT_HANDLE_PTR phKey))                                    \
  X(C_VerifySignatureInit,                                                                     \
    (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey,           \
     CK_BYTE_PTR pSignature, CK_ULONG ulSignatureLen))                                         \
  X(C_VerifySignature, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulDataLen))    \
  X(C_VerifySignatureUpdate,                                                                   \
    (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pPart, CK_ULONG ulPartLen))                       \
  X(C_VerifySignatureFinal, (CK_SESSION_HANDLE hSession))                                      \
  X(C_GetSessionValidationFlags,                                                               \
    (CK_SESSION_HANDLE hSession, CK_SESSION_VALIDATION_FLAGS_TYPE type, CK_FLAGS_PTR pFlags))  \
  X(C_AsyncComplete,                                                                           \
    (CK_SESSION_HANDLE hSession, CK_UTF8CHAR_PTR pFunctionName, CK_ASYNC_DATA_PTR pResult))    \
  X(C_AsyncGetID,                                                                              \
    (CK_SESSION_HANDLE hSession, CK_UTF8CHAR_PTR pFunctionName, CK_ULONG_PTR pulID))           \
  X(C_AsyncJoin,                                                                               \
    (CK_SESSION_HANDLE hSession, CK_UTF8CHAR_PTR pFunctionName, CK_ULONG ulID,                 \
     CK_BYTE_PTR pData, CK_ULONG ulData))                                                      \
  X(C_WrapKeyAuthenticated,                                                                    \
    (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hWrappingKey,   \
     CK_OBJECT_HANDLE hKey, CK_BYTE_PTR pAssociatedData, CK_ULONG ulAssociatedDataLen,         \
     CK_BYTE_PTR pWrappedKey, CK_ULONG_PTR pulWrappedKeyLen))                                  \
  X(C_UnwrapKeyAuthenticated,                                                                  \
    (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hUnwrappingKey, \
     CK_BYTE_PTR pWrappedKey, CK_ULONG ulWrappedKeyLen, CK_ATTRIBUTE_PTR pTemplate,            \
     CK_ULONG ulAttributeCount, CK_BYTE_PTR pAssociatedData, CK_ULONG ulAssociatedDataLen,     \
     CK_OBJECT_HANDLE_PTR phKey))
/* clang-format on */

#define CK_DECLARE_POINTER_TYPE_3_2_(name, params) typedef CK_RV(*CK_##name) params;
CK_FUNCTION_TABLE_3_2(CK_DECLARE_POINTER_TYPE_3_2_)
#undef CK_DECLARE_POINTER_TYPE_3_2_

/* Reached through the 3.2 list alone: none of these is a module's entry point. */
#define CK_DECLARE_FUNCTION_3_2_(name, params) CK_RV name params;
CK_FUNCTION_TABLE_3_2(CK_DECLARE_FUNCTION_3_2_)
#undef CK_DECLARE_FUNCTION_3_2_

typedef struct CK_FUNCTION_LIST_3_2 {
  CK_VERSION version;
#define CK_LIST_MEMBER_(name, params) CK_##name name;
  CK_FUNCTION_TABLE(CK_LIST_MEMBER_)
  CK_FUNCTION_TABLE_3_0(CK_LIST_MEMBER_)
  CK_FUNCTION_TABLE_3_2(CK_LIST_MEMBER_)
#undef CK_LIST_MEMBER_
} CK_FUNCTION_LIST_3_2;
typedef CK_FUNCTION_LIST_3_2 *CK_FUNCTION_LIST_3_2_PTR;
typedef CK_FUNCTION_LIST_3_2_PTR *CK_FUNCTION_LIST_3_2_PTR_PTR;

/* The number of words of the 3.2 list, counted from the tables. */
#define CK_COUNT_WORD_3_2_(name, params) +1
enum { CK_FUNCTION_COUNT_3_2 = CK_FUNCTION_COUNT_3_0 CK_FUNCTION_TABLE_3_2(CK_COUNT_WORD_3_2_) };
#undef CK_COUNT_WORD_3_2_

/* The published layout, in both widths: word n lies at the version's padded size plus n-1
 * pointers, and the 3.2 list is the 3.0 list with 12 words after it. */
#ifdef __cplusplus
static_assert(CK_FUNCTION_COUNT_3_2 == 104, "104 words");
static_assert(offsetof(CK_FUNCTION_LIST_3_2, C_EncapsulateKey) == sizeof(CK_FUNCTION_LIST_3_0),
              "the 3.2 words follow word 92");
static_assert(offsetof(CK_FUNCTION_LIST_3_2, C_EncapsulateKey) == (sizeof(void *) == 8 ? 744 : 372),
              "word 93");
static_assert(offsetof(CK_FUNCTION_LIST_3_2, C_UnwrapKeyAuthenticated) ==
                  (sizeof(void *) == 8 ? 832 : 416),
              "word 104");
static_assert(sizeof(CK_FUNCTION_LIST_3_2) == (sizeof(void *) == 8 ? 840 : 420), "the 3.2 list");
static_assert(sizeof(CK_ASYNC_DATA) == (sizeof(void *) == 8 ? 40 : 20), "CK_ASYNC_DATA");
#endif

#ifdef __cplusplus
}
#endif

#endif
