/* The 3.0 additions: interfaces, the 24 functions that follow word 68, and the 92-word list.
 * A 3.0 module's C_GetFunctionList list keeps the 68-word layout; the longer list is reached
 * through C_GetInterface only. Same ABI rules as cryptoki.h. */
#ifndef OMBREL_CRYPTOKI3_H
#define OMBREL_CRYPTOKI3_H

#include <stddef.h>

#include "cryptoki.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Describes the 3.0 half of the function interface from one table, CK_FUNCTION_TABLE_3_0, which is
   expanded four times: into pointer types, function declarations, list members and a count. A
   caller gets a CK_INTERFACE from one of the two exported functions, reads the version at the
   start of its pFunctionList and then casts the pointer to the list type of that version. Since
   the expansions share one table, a row changed there changes the type, the declaration, the
   member and the count together. The row order is the binary layout, so rows must not be moved. */
typedef struct CK_INTERFACE {
  /* The struct holds pointers only: copying it copies neither the name nor the list, and both must
     outlive the copies. */
  CK_CHAR *pInterfaceName;
  /* Untyped because the layout depends on the version: a 2.x version means CK_FUNCTION_LIST, and
     only from 3.0 on may the words after 68 be read. */
  CK_VOID_PTR pFunctionList; /* begins with its CK_VERSION, like every function list */
  /* Takes CKF_INTERFACE_FORK_SAFE. CKF_END_OF_MESSAGE has the same value, 1, but belongs to the
     flags argument of the two message functions. */
  CK_FLAGS flags;
} CK_INTERFACE;
typedef CK_INTERFACE *CK_INTERFACE_PTR;
/* C_GetInterface stores a pointer to an interface through this type, while C_GetInterfaceList
   fills an array of CK_INTERFACE structs that the caller provides. */
typedef CK_INTERFACE_PTR *CK_INTERFACE_PTR_PTR;

/* CK_INTERFACE flags */
#define CKF_INTERFACE_FORK_SAFE 0x00000001UL
/* flags of C_EncryptMessageNext and C_DecryptMessageNext */
#define CKF_END_OF_MESSAGE 0x00000001UL

/* Words 69 to 92, in the order of the 3.0 list. */
/* clang-format off */
#define CK_FUNCTION_TABLE_3_0(X)                                                               \
  X(C_GetInterfaceList, (CK_INTERFACE_PTR pInterfacesList, CK_ULONG_PTR pulCount))             \
  X(C_GetInterface, (CK_UTF8CHAR_PTR pInterfaceName, CK_VERSION_PTR pVersion,                  \
                     CK_INTERFACE_PTR_PTR ppInterface, CK_FLAGS flags))                        \
  X(C_LoginUser, (CK_SESSION_HANDLE hSession, CK_USER_TYPE userType, CK_UTF8CHAR_PTR pPin,     \
                  CK_ULONG ulPinLen, CK_UTF8CHAR_PTR pUsername, CK_ULONG ulUsernameLen))       \
  X(C_SessionCancel, (CK_SESSION_HANDLE hSession, CK_FLAGS flags))                             \
  X(C_MessageEncryptInit,                                                                      \
    (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey))          \
  X(C_EncryptMessage,                                                                          \
    (CK_SESSION_HANDLE hSession, CK_VOID_PTR pParameter, CK_ULONG ulParameterLen,              \
     CK_BYTE_PTR pAssociatedData, CK_ULONG ulAssociatedDataLen, CK_BYTE_PTR pPlaintext,        \
     CK_ULONG ulPlaintextLen, CK_BYTE_PTR pCiphertext, CK_ULONG_PTR pulCiphertextLen))         \
  X(C_EncryptMessageBegin,                                                                     \
    (CK_SESSION_HANDLE hSession, CK_VOID_PTR pParameter, CK_ULONG ulParameterLen,              \
     CK_BYTE_PTR pAssociatedData, CK_ULONG ulAssociatedDataLen))                               \
  X(C_EncryptMessageNext,                                                                      \
    (CK_SESSION_HANDLE hSession, CK_VOID_PTR pParameter, CK_ULONG ulParameterLen,              \
     CK_BYTE_PTR pPlaintextPart, CK_ULONG ulPlaintextPartLen, CK_BYTE_PTR pCiphertextPart,     \
     CK_ULONG_PTR pulCiphertextPartLen, CK_FLAGS flags))                                       \
  X(C_MessageEncryptFinal, (CK_SESSION_HANDLE hSession))                                       \
  X(C_MessageDecryptInit,                                                                      \
    (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey))          \
  X(C_DecryptMessage,                                                                          \
    (CK_SESSION_HANDLE hSession, CK_VOID_PTR pParameter, CK_ULONG ulParameterLen,              \
     CK_BYTE_PTR pAssociatedData, CK_ULONG ulAssociatedDataLen, CK_BYTE_PTR pCiphertext,       \
     CK_ULONG ulCiphertextLen, CK_BYTE_PTR pPlaintext, CK_ULONG_PTR pulPlaintextLen))          \
  X(C_DecryptMessageBegin,                                                                     \
    (CK_SESSION_HANDLE hSession, CK_VOID_PTR pParameter, CK_ULONG ulParameterLen,              \
     CK_BYTE_PTR pAssociatedData, CK_ULONG ulAssociatedDataLen))                               \
  X(C_DecryptMessageNext,                                                                      \
    (CK_SESSION_HANDLE hSession, CK_VOID_PTR pParameter, CK_ULONG ulParameterLen,              \
     CK_BYTE_PTR pCiphertextPart, CK_ULONG ulCiphertextPartLen, CK_BYTE_PTR pPlaintextPart,    \
     CK_ULONG_PTR pulPlaintextPartLen, CK_FLAGS flags))                                        \
  X(C_MessageDecryptFinal, (CK_SESSION_HANDLE hSession))                                       \
  X(C_MessageSignInit,                                                                         \
    (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey))          \
  X(C_SignMessage, (CK_SESSION_HANDLE hSession, CK_VOID_PTR pParameter, CK_ULONG ulParameterLen, \
                    CK_BYTE_PTR pData, CK_ULONG ulDataLen, CK_BYTE_PTR pSignature,             \
                    CK_ULONG_PTR pulSignatureLen))                                             \
  X(C_SignMessageBegin,                                                                        \
    (CK_SESSION_HANDLE hSession, CK_VOID_PTR pParameter, CK_ULONG ulParameterLen))             \
  X(C_SignMessageNext,                                                                         \
    (CK_SESSION_HANDLE hSession, CK_VOID_PTR pParameter, CK_ULONG ulParameterLen,              \
     CK_BYTE_PTR pData, CK_ULONG ulDataLen, CK_BYTE_PTR pSignature,                            \
     CK_ULONG_PTR pulSignatureLen))                                                            \
  X(C_MessageSignFinal, (CK_SESSION_HANDLE hSession))                                          \
  X(C_MessageVerifyInit,                                                                       \
    (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey))          \
  X(C_VerifyMessage,                                                                           \
    (CK_SESSION_HANDLE hSession, CK_VOID_PTR pParameter, CK_ULONG ulParameterLen,              \
     CK_BYTE_PTR pData, CK_ULONG ulDataLen, CK_BYTE_PTR pSignature, CK_ULONG ulSignatureLen))  \
  X(C_VerifyMessageBegin,                                                                      \
    (CK_SESSION_HANDLE hSession, CK_VOID_PTR pParameter, CK_ULONG ulParameterLen))             \
  X(C_VerifyMessageNext,                                                                       \
    (CK_SESSION_HANDLE hSession, CK_VOID_PTR pParameter, CK_ULONG ulParameterLen,              \
     CK_BYTE_PTR pData, CK_ULONG ulDataLen, CK_BYTE_PTR pSignature, CK_ULONG ulSignatureLen))  \
  X(C_MessageVerifyFinal, (CK_SESSION_HANDLE hSession))
/* clang-format on */

#define CK_DECLARE_POINTER_TYPE_3_0_(name, params) typedef CK_RV(*CK_##name) params;
/* Makes 24 pointer types, for example CK_C_SessionCancel for a function taking a session handle
   and flags. They must exist before the list struct, whose members are declared with them. The
   macro supplies the semicolons, so none follows here. */
CK_FUNCTION_TABLE_3_0(CK_DECLARE_POINTER_TYPE_3_0_)
#undef CK_DECLARE_POINTER_TYPE_3_0_

/* Only the two interface functions are a module's entry points; the other 22 are reached
 * through the 3.0 list alone, so they keep the build's default visibility. */
__attribute__((visibility("default"))) CK_RV C_GetInterfaceList(CK_INTERFACE_PTR pInterfacesList,
                                                                CK_ULONG_PTR pulCount);
/* Written out by hand, ahead of the table's expansion, because the table has no place for a
   visibility attribute. The later plain declaration of the same function keeps the visibility
   given here. */
__attribute__((visibility("default"))) CK_RV C_GetInterface(CK_UTF8CHAR_PTR pInterfaceName,
                                                            CK_VERSION_PTR pVersion,
                                                            CK_INTERFACE_PTR_PTR ppInterface,
                                                            CK_FLAGS flags);
/* The params argument carries its own parentheses, so it serves unchanged as the parameter list. */
#define CK_DECLARE_FUNCTION_3_0_(name, params) CK_RV name params;
/* Declares all 24, the two interface functions included. Repeating a declaration is legal when the
   signatures agree, so a hand-written prototype above that drifts from its table row stops the
   build. */
CK_FUNCTION_TABLE_3_0(CK_DECLARE_FUNCTION_3_0_)
#undef CK_DECLARE_FUNCTION_3_0_

typedef struct CK_FUNCTION_LIST_3_0 {
  /* Must stay first: whoever holds only pFunctionList reads this before knowing how long the list
     is. */
  CK_VERSION version;
/* Pastes CK_ before the name to find the pointer type: C_Login becomes a member C_Login of type
   CK_C_Login. */
#define CK_LIST_MEMBER_(name, params) CK_##name name;
  /* The 2.x table goes first so that its words keep their 2.x offsets. The assertions below catch
     the two tables being swapped, but not two rows of equal size being swapped inside one table. */
  CK_FUNCTION_TABLE(CK_LIST_MEMBER_)
  CK_FUNCTION_TABLE_3_0(CK_LIST_MEMBER_)
#undef CK_LIST_MEMBER_
} CK_FUNCTION_LIST_3_0;
typedef CK_FUNCTION_LIST_3_0 *CK_FUNCTION_LIST_3_0_PTR;
typedef CK_FUNCTION_LIST_3_0_PTR *CK_FUNCTION_LIST_3_0_PTR_PTR;

/* The number of words of the 3.0 list, counted from the tables. */
#define CK_COUNT_WORD_3_0_(name, params) +1
/* Each row adds the text "+1", so the value is CK_FUNCTION_COUNT +1 +1 and so on: 68 + 24 = 92.
   The plus sign belongs to the macro because nothing stands between CK_FUNCTION_COUNT and the
   first row. */
enum { CK_FUNCTION_COUNT_3_0 = CK_FUNCTION_COUNT CK_FUNCTION_TABLE_3_0(CK_COUNT_WORD_3_0_) };
#undef CK_COUNT_WORD_3_0_

/* The 3.0 list is the 2.x list with 24 words after it: a 2.x list may be read as its start. */
#ifdef __cplusplus
static_assert(offsetof(CK_FUNCTION_LIST_3_0, C_GetInterfaceList) == sizeof(CK_FUNCTION_LIST),
              "the 3.0 words follow word 68");
/* The check above fixes where the new words start, this one where they end. With 8-byte pointers
   the difference must be (92 - 68) * 8 = 192 bytes, so an extra member or padding at the end stops
   the build. */
static_assert(sizeof(CK_FUNCTION_LIST_3_0) ==
                  sizeof(CK_FUNCTION_LIST) +
                      (CK_FUNCTION_COUNT_3_0 - CK_FUNCTION_COUNT) * sizeof(void (*)()),
              "the 3.0 words, and nothing else, follow word 68");
#endif

#ifdef __cplusplus
}
#endif

#endif
