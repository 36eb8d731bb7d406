/* PKCS #11 v2.10 types, records and the function list, laid out for the ABI that this
 * platform's modules use: CK_ULONG is unsigned long, records have the compiler's default
 * alignment, and the function list is a CK_VERSION followed by one pointer for each function of
 * CK_FUNCTION_TABLE. */
#ifndef OMBREL_CRYPTOKI_H
#define OMBREL_CRYPTOKI_H

#ifdef __cplusplus
extern "C" {
#endif

/* Defines the binary interface between a PKCS #11 caller and a module: scalar aliases first, then
   the records built from them, then the functions. CK_FUNCTION_TABLE is expanded four times, into
   exported prototypes, pointer types, the members of the function list and a count, so an entry's
   place in that table decides which word of the list it occupies. A caller obtains the list
   through C_GetFunctionList, and ck_list_words tells how many of its words exist. Reordering
   fields or table entries still compiles, but no longer matches modules that are already built. */
typedef unsigned char CK_BYTE;
typedef CK_BYTE CK_CHAR;
typedef CK_BYTE CK_UTF8CHAR;
/* A boolean one byte wide, not an int. Converting a wider flag test to it keeps only the low byte,
   so 0x100 would become 0; compare with zero first. */
typedef CK_BYTE CK_BBOOL;
/* The width of this type sets the layout of the records that hold it. Where unsigned long has 8
   bytes, such a field starts at a multiple of 8, with padding before it if needed; a fixed 32-bit
   type here would move the fields that follow. */
typedef unsigned long CK_ULONG;
typedef long CK_LONG;
typedef CK_ULONG CK_FLAGS;

typedef CK_BYTE *CK_BYTE_PTR;
typedef CK_CHAR *CK_CHAR_PTR;
typedef CK_UTF8CHAR *CK_UTF8CHAR_PTR;
/* In calls that fill a buffer this length travels both ways: the caller stores the capacity before
   the call and reads the produced length afterwards. Passing a null buffer asks for the length
   alone, which is why callers often make the same call twice. */
typedef CK_ULONG *CK_ULONG_PTR;
typedef void *CK_VOID_PTR;
/* Lets a callee hand back an opaque pointer: CK_CREATEMUTEX stores the new mutex through it, while
   the other mutex callbacks receive the stored pointer itself. */
typedef CK_VOID_PTR *CK_VOID_PTR_PTR;

/* Two single bytes, so the size is 2 and the alignment 1. The minor number counts hundredths:
   v2.10 is {2, 10} and v2.01 is {2, 1}. Compare major first and then minor as integers. */
typedef struct CK_VERSION {
  CK_BYTE major;
  CK_BYTE minor;
} CK_VERSION;
typedef CK_VERSION *CK_VERSION_PTR;

/* With an 8-byte CK_ULONG, the version and the first text end at offset 34, and 6 bytes of padding
   put flags at 40. libraryDescription then starts at 48, libraryVersion at 80, and tail padding
   makes the record 88 bytes. */
typedef struct CK_INFO {
  CK_VERSION cryptokiVersion;
  /* Text fields in these records are padded with blanks to their full size and have no terminating
     zero. Copy them by sizeof and trim the trailing blanks; strlen or a plain %s would run on into
     the next field. */
  CK_UTF8CHAR manufacturerID[32];
  CK_FLAGS flags;
  CK_UTF8CHAR libraryDescription[32];
  CK_VERSION libraryVersion;
} CK_INFO;
typedef CK_INFO *CK_INFO_PTR;

typedef CK_ULONG CK_NOTIFICATION;
typedef CK_ULONG CK_SLOT_ID;
typedef CK_SLOT_ID *CK_SLOT_ID_PTR;

/* The two texts fill 96 bytes, so flags needs no padding before it. With an 8-byte CK_ULONG the
   versions sit at 104 and 106, and the record is rounded up from 108 to 112 bytes. */
typedef struct CK_SLOT_INFO {
  CK_UTF8CHAR slotDescription[64];
  CK_UTF8CHAR manufacturerID[32];
  CK_FLAGS flags;
  CK_VERSION hardwareVersion;
  CK_VERSION firmwareVersion;
} CK_SLOT_INFO;
typedef CK_SLOT_INFO *CK_SLOT_INFO_PTR;

/* The four texts take 32 + 32 + 16 + 16 = 96 bytes, so flags starts at 96. With an 8-byte CK_ULONG
   the ten counters run from 104 to 184, the versions take 4 bytes, utcTime starts at 188, and the
   size is rounded up from 204 to 208. */
typedef struct CK_TOKEN_INFO {
  CK_UTF8CHAR label[32];
  CK_UTF8CHAR manufacturerID[32];
  CK_UTF8CHAR model[16];
  CK_CHAR serialNumber[16];
  CK_FLAGS flags;
  /* The session counts and memory sizes can carry a marker instead of a number: all bits set means
     that the token does not tell, and 0 in a maximum session count means no practical limit. Check
     for these before comparing or subtracting. */
  CK_ULONG ulMaxSessionCount;
  CK_ULONG ulSessionCount;
  CK_ULONG ulMaxRwSessionCount;
  CK_ULONG ulRwSessionCount;
  CK_ULONG ulMaxPinLen;
  CK_ULONG ulMinPinLen;
  CK_ULONG ulTotalPublicMemory;
  CK_ULONG ulFreePublicMemory;
  CK_ULONG ulTotalPrivateMemory;
  CK_ULONG ulFreePrivateMemory;
  CK_VERSION hardwareVersion;
  CK_VERSION firmwareVersion;
  /* Digits without a terminating zero, and meaningful only when flags says that the token has its
     own clock. */
  CK_CHAR utcTime[16];
} CK_TOKEN_INFO;
typedef CK_TOKEN_INFO *CK_TOKEN_INFO_PTR;

/* Session handles, object handles and slot numbers are all the same unsigned long to the compiler.
   Passing hObject where hSession belongs therefore compiles without a warning, so check the
   argument order by eye. Zero is the invalid value for a session handle. */
typedef CK_ULONG CK_SESSION_HANDLE;
typedef CK_SESSION_HANDLE *CK_SESSION_HANDLE_PTR;
typedef CK_ULONG CK_USER_TYPE;
typedef CK_ULONG CK_STATE;

typedef struct CK_SESSION_INFO {
  CK_SLOT_ID slotID;
  CK_STATE state;
  CK_FLAGS flags;
  CK_ULONG ulDeviceError;
} CK_SESSION_INFO;
typedef CK_SESSION_INFO *CK_SESSION_INFO_PTR;

/* A handle names an object within the module that issued it and is not a pointer. Zero is the
   invalid handle, so it can mark a variable that holds no object yet. */
typedef CK_ULONG CK_OBJECT_HANDLE;
typedef CK_OBJECT_HANDLE *CK_OBJECT_HANDLE_PTR;
typedef CK_ULONG CK_OBJECT_CLASS;
typedef CK_OBJECT_CLASS *CK_OBJECT_CLASS_PTR;
typedef CK_ULONG CK_HW_FEATURE_TYPE;
typedef CK_ULONG CK_KEY_TYPE;
typedef CK_ULONG CK_CERTIFICATE_TYPE;
typedef CK_ULONG CK_ATTRIBUTE_TYPE;

/* One entry of a template, which is passed as a pointer to the first entry and a count. The caller
   owns both the array and the memory behind each pValue. With 8-byte words the fields lie at 0, 8
   and 16, so an array advances by 24 bytes per entry. */
typedef struct CK_ATTRIBUTE {
  CK_ATTRIBUTE_TYPE type;
  CK_VOID_PTR pValue;
  /* A length in bytes, not in elements: a CK_ULONG value has sizeof(CK_ULONG) here.
     C_GetAttributeValue writes this field back, with all bits set for an attribute it cannot give,
     so test for that before using it as a size. */
  CK_ULONG ulValueLen;
} CK_ATTRIBUTE;
typedef CK_ATTRIBUTE *CK_ATTRIBUTE_PTR;

/* Digits as characters, with leading zeros and no terminator: March is '0', '3', not the number 3.
   All members are byte arrays, so the record is exactly 8 bytes without padding and can serve
   directly as an attribute's value. */
typedef struct CK_DATE {
  CK_CHAR year[4];
  CK_CHAR month[2];
  CK_CHAR day[2];
} CK_DATE;

typedef CK_ULONG CK_MECHANISM_TYPE;
typedef CK_MECHANISM_TYPE *CK_MECHANISM_TYPE_PTR;

/* The parameter's type depends on the mechanism, so only a pointer and a byte length are carried
   here. A mechanism without a parameter takes a null pointer and length 0. */
typedef struct CK_MECHANISM {
  CK_MECHANISM_TYPE mechanism;
  CK_VOID_PTR pParameter;
  CK_ULONG ulParameterLen;
} CK_MECHANISM;
typedef CK_MECHANISM *CK_MECHANISM_PTR;

/* The unit of both sizes depends on the mechanism: RSA mechanisms count in bits, for example 2048,
   while AES ones count in bytes, for example 16 to 32. Do not compare the sizes of different
   mechanisms. */
typedef struct CK_MECHANISM_INFO {
  CK_ULONG ulMinKeySize;
  CK_ULONG ulMaxKeySize;
  CK_FLAGS flags;
} CK_MECHANISM_INFO;
typedef CK_MECHANISM_INFO *CK_MECHANISM_INFO_PTR;

/* Unsigned, with zero for success, so a test for a negative result would never be true. Compare
   with zero or with a named code. */
typedef CK_ULONG CK_RV;

/* Called by the module back into the application. C_OpenSession takes this pointer together with
   pApplication, and the same pApplication value comes back here, so the application can find its
   own state without a global. */
typedef CK_RV (*CK_NOTIFY)(CK_SESSION_HANDLE hSession, CK_NOTIFICATION event,
                           CK_VOID_PTR pApplication);

typedef CK_RV (*CK_CREATEMUTEX)(CK_VOID_PTR_PTR ppMutex);
typedef CK_RV (*CK_DESTROYMUTEX)(CK_VOID_PTR pMutex);
typedef CK_RV (*CK_LOCKMUTEX)(CK_VOID_PTR pMutex);
typedef CK_RV (*CK_UNLOCKMUTEX)(CK_VOID_PTR pMutex);

/* Passed to C_Initialize through its untyped pInitArgs, so the compiler cannot check that the
   argument really is this record. The four callbacks go together: supply them all or leave them
   all null, since a module cannot lock with only part of the set. */
typedef struct CK_C_INITIALIZE_ARGS {
  CK_CREATEMUTEX CreateMutex;
  CK_DESTROYMUTEX DestroyMutex;
  CK_LOCKMUTEX LockMutex;
  CK_UNLOCKMUTEX UnlockMutex;
  CK_FLAGS flags;
  /* Must be null; a module may refuse to initialize otherwise. */
  CK_VOID_PTR pReserved;
} CK_C_INITIALIZE_ARGS;
typedef CK_C_INITIALIZE_ARGS *CK_C_INITIALIZE_ARGS_PTR;

/* Named before its body because the two depend on each other: C_GetFunctionList takes a pointer to
   a pointer to this record, and the record holds a pointer to C_GetFunctionList. An incomplete
   type is enough for the pointer types. */
typedef struct CK_FUNCTION_LIST CK_FUNCTION_LIST;
typedef CK_FUNCTION_LIST *CK_FUNCTION_LIST_PTR;
/* The extra level of indirection lets C_GetFunctionList hand out the address of a list that the
   module owns. The caller receives a pointer and must not free it. */
typedef CK_FUNCTION_LIST_PTR *CK_FUNCTION_LIST_PTR_PTR;

/* The functions in the order of the function list, each with its parameter list. The
 * declarations, the list record and every table over the functions come from this one list. */
/* clang-format off */
#define CK_FUNCTION_TABLE(X)                                                                  \
  X(C_Initialize, (CK_VOID_PTR pInitArgs))                                                    \
  X(C_Finalize, (CK_VOID_PTR pReserved))                                                      \
  X(C_GetInfo, (CK_INFO_PTR pInfo))                                                           \
  X(C_GetFunctionList, (CK_FUNCTION_LIST_PTR_PTR ppFunctionList))                             \
  X(C_GetSlotList, (CK_BBOOL tokenPresent, CK_SLOT_ID_PTR pSlotList, CK_ULONG_PTR pulCount))  \
  X(C_GetSlotInfo, (CK_SLOT_ID slotID, CK_SLOT_INFO_PTR pInfo))                               \
  X(C_GetTokenInfo, (CK_SLOT_ID slotID, CK_TOKEN_INFO_PTR pInfo))                             \
  X(C_GetMechanismList,                                                                       \
    (CK_SLOT_ID slotID, CK_MECHANISM_TYPE_PTR pMechanismList, CK_ULONG_PTR pulCount))         \
  X(C_GetMechanismInfo,                                                                       \
    (CK_SLOT_ID slotID, CK_MECHANISM_TYPE type, CK_MECHANISM_INFO_PTR pInfo))                 \
  X(C_InitToken,                                                                              \
    (CK_SLOT_ID slotID, CK_UTF8CHAR_PTR pPin, CK_ULONG ulPinLen, CK_UTF8CHAR_PTR pLabel))     \
  X(C_InitPIN, (CK_SESSION_HANDLE hSession, CK_UTF8CHAR_PTR pPin, CK_ULONG ulPinLen))         \
  X(C_SetPIN, (CK_SESSION_HANDLE hSession, CK_UTF8CHAR_PTR pOldPin, CK_ULONG ulOldLen,        \
               CK_UTF8CHAR_PTR pNewPin, CK_ULONG ulNewLen))                                   \
  X(C_OpenSession, (CK_SLOT_ID slotID, CK_FLAGS flags, CK_VOID_PTR pApplication,              \
                    CK_NOTIFY Notify, CK_SESSION_HANDLE_PTR phSession))                       \
  X(C_CloseSession, (CK_SESSION_HANDLE hSession))                                             \
  X(C_CloseAllSessions, (CK_SLOT_ID slotID))                                                  \
  X(C_GetSessionInfo, (CK_SESSION_HANDLE hSession, CK_SESSION_INFO_PTR pInfo))                \
  X(C_GetOperationState, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pOperationState,            \
                          CK_ULONG_PTR pulOperationStateLen))                                 \
  X(C_SetOperationState,                                                                      \
    (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pOperationState, CK_ULONG ulOperationStateLen,   \
     CK_OBJECT_HANDLE hEncryptionKey, CK_OBJECT_HANDLE hAuthenticationKey))                   \
  X(C_Login, (CK_SESSION_HANDLE hSession, CK_USER_TYPE userType, CK_UTF8CHAR_PTR pPin,        \
              CK_ULONG ulPinLen))                                                             \
  X(C_Logout, (CK_SESSION_HANDLE hSession))                                                   \
  X(C_CreateObject, (CK_SESSION_HANDLE hSession, CK_ATTRIBUTE_PTR pTemplate, CK_ULONG ulCount, \
                     CK_OBJECT_HANDLE_PTR phObject))                                          \
  X(C_CopyObject, (CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject,                      \
                   CK_ATTRIBUTE_PTR pTemplate, CK_ULONG ulCount,                              \
                   CK_OBJECT_HANDLE_PTR phNewObject))                                         \
  X(C_DestroyObject, (CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject))                  \
  X(C_GetObjectSize,                                                                          \
    (CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject, CK_ULONG_PTR pulSize))             \
  X(C_GetAttributeValue, (CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject,               \
                          CK_ATTRIBUTE_PTR pTemplate, CK_ULONG ulCount))                      \
  X(C_SetAttributeValue, (CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject,               \
                          CK_ATTRIBUTE_PTR pTemplate, CK_ULONG ulCount))                      \
  X(C_FindObjectsInit,                                                                        \
    (CK_SESSION_HANDLE hSession, CK_ATTRIBUTE_PTR pTemplate, CK_ULONG ulCount))               \
  X(C_FindObjects, (CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE_PTR phObject,                \
                    CK_ULONG ulMaxObjectCount, CK_ULONG_PTR pulObjectCount))                  \
  X(C_FindObjectsFinal, (CK_SESSION_HANDLE hSession))                                         \
  X(C_EncryptInit,                                                                            \
    (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey))         \
  X(C_Encrypt, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulDataLen,            \
                CK_BYTE_PTR pEncryptedData, CK_ULONG_PTR pulEncryptedDataLen))                \
  X(C_EncryptUpdate, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pPart, CK_ULONG ulPartLen,      \
                      CK_BYTE_PTR pEncryptedPart, CK_ULONG_PTR pulEncryptedPartLen))          \
  X(C_EncryptFinal, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pLastEncryptedPart,              \
                     CK_ULONG_PTR pulLastEncryptedPartLen))                                   \
  X(C_DecryptInit,                                                                            \
    (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey))         \
  X(C_Decrypt, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pEncryptedData,                       \
                CK_ULONG ulEncryptedDataLen, CK_BYTE_PTR pData, CK_ULONG_PTR pulDataLen))     \
  X(C_DecryptUpdate, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pEncryptedPart,                 \
                      CK_ULONG ulEncryptedPartLen, CK_BYTE_PTR pPart, CK_ULONG_PTR pulPartLen)) \
  X(C_DecryptFinal,                                                                           \
    (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pLastPart, CK_ULONG_PTR pulLastPartLen))         \
  X(C_DigestInit, (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism))                  \
  X(C_Digest, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulDataLen,             \
               CK_BYTE_PTR pDigest, CK_ULONG_PTR pulDigestLen))                               \
  X(C_DigestUpdate, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pPart, CK_ULONG ulPartLen))      \
  X(C_DigestKey, (CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hKey))                         \
  X(C_DigestFinal,                                                                            \
    (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pDigest, CK_ULONG_PTR pulDigestLen))             \
  X(C_SignInit,                                                                               \
    (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey))         \
  X(C_Sign, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulDataLen,               \
             CK_BYTE_PTR pSignature, CK_ULONG_PTR pulSignatureLen))                           \
  X(C_SignUpdate, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pPart, CK_ULONG ulPartLen))        \
  X(C_SignFinal,                                                                              \
    (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pSignature, CK_ULONG_PTR pulSignatureLen))       \
  X(C_SignRecoverInit,                                                                        \
    (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey))         \
  X(C_SignRecover, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulDataLen,        \
                    CK_BYTE_PTR pSignature, CK_ULONG_PTR pulSignatureLen))                    \
  X(C_VerifyInit,                                                                             \
    (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey))         \
  X(C_Verify, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulDataLen,             \
               CK_BYTE_PTR pSignature, CK_ULONG ulSignatureLen))                              \
  X(C_VerifyUpdate, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pPart, CK_ULONG ulPartLen))      \
  X(C_VerifyFinal,                                                                            \
    (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pSignature, CK_ULONG ulSignatureLen))            \
  X(C_VerifyRecoverInit,                                                                      \
    (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey))         \
  X(C_VerifyRecover, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pSignature,                     \
                      CK_ULONG ulSignatureLen, CK_BYTE_PTR pData, CK_ULONG_PTR pulDataLen))   \
  X(C_DigestEncryptUpdate, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pPart, CK_ULONG ulPartLen, \
                            CK_BYTE_PTR pEncryptedPart, CK_ULONG_PTR pulEncryptedPartLen))    \
  X(C_DecryptDigestUpdate,                                                                    \
    (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pEncryptedPart, CK_ULONG ulEncryptedPartLen,     \
     CK_BYTE_PTR pPart, CK_ULONG_PTR pulPartLen))                                             \
  X(C_SignEncryptUpdate, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pPart, CK_ULONG ulPartLen,  \
                          CK_BYTE_PTR pEncryptedPart, CK_ULONG_PTR pulEncryptedPartLen))      \
  X(C_DecryptVerifyUpdate,                                                                    \
    (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pEncryptedPart, CK_ULONG ulEncryptedPartLen,     \
     CK_BYTE_PTR pPart, CK_ULONG_PTR pulPartLen))                                             \
  X(C_GenerateKey, (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism,                  \
                    CK_ATTRIBUTE_PTR pTemplate, CK_ULONG ulCount, CK_OBJECT_HANDLE_PTR phKey)) \
  X(C_GenerateKeyPair,                                                                        \
    (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism,                                 \
     CK_ATTRIBUTE_PTR pPublicKeyTemplate, CK_ULONG ulPublicKeyAttributeCount,                 \
     CK_ATTRIBUTE_PTR pPrivateKeyTemplate, CK_ULONG ulPrivateKeyAttributeCount,               \
     CK_OBJECT_HANDLE_PTR phPublicKey, CK_OBJECT_HANDLE_PTR phPrivateKey))                    \
  X(C_WrapKey, (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism,                      \
                CK_OBJECT_HANDLE hWrappingKey, CK_OBJECT_HANDLE hKey, CK_BYTE_PTR pWrappedKey, \
                CK_ULONG_PTR pulWrappedKeyLen))                                               \
  X(C_UnwrapKey,                                                                              \
    (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hUnwrappingKey, \
     CK_BYTE_PTR pWrappedKey, CK_ULONG ulWrappedKeyLen, CK_ATTRIBUTE_PTR pTemplate,           \
     CK_ULONG ulAttributeCount, CK_OBJECT_HANDLE_PTR phKey))                                  \
  X(C_DeriveKey,                                                                              \
    (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hBaseKey,      \
     CK_ATTRIBUTE_PTR pTemplate, CK_ULONG ulAttributeCount, CK_OBJECT_HANDLE_PTR phKey))      \
  X(C_SeedRandom, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pSeed, CK_ULONG ulSeedLen))        \
  X(C_GenerateRandom,                                                                         \
    (CK_SESSION_HANDLE hSession, CK_BYTE_PTR RandomData, CK_ULONG ulRandomLen))               \
  X(C_GetFunctionStatus, (CK_SESSION_HANDLE hSession))                                        \
  X(C_CancelFunction, (CK_SESSION_HANDLE hSession))                                           \
  X(C_WaitForSlotEvent, (CK_FLAGS flags, CK_SLOT_ID_PTR pSlot, CK_VOID_PTR pReserved))
/* clang-format on */

#define CK_DECLARE_FUNCTION_(name, params) __attribute__((visibility("default"))) CK_RV name params;
/* Turns each table entry into a prototype. Default visibility keeps the symbols exported when the
   library is built with hidden visibility; without it, a lookup by name such as
   dlsym("C_GetFunctionList") would fail. */
CK_FUNCTION_TABLE(CK_DECLARE_FUNCTION_)
#undef CK_DECLARE_FUNCTION_

#define CK_DECLARE_POINTER_TYPE_(name, params) typedef CK_RV(*CK_##name) params;
CK_FUNCTION_TABLE(CK_DECLARE_POINTER_TYPE_)
#undef CK_DECLARE_POINTER_TYPE_

struct CK_FUNCTION_LIST {
  /* Comes first so that it can be read before anything is assumed about the list's length. With
     8-byte pointers, 6 bytes of padding follow it: C_Initialize lies at offset 8, C_Finalize at
     16, and word i at 8 + 8 * i. */
  CK_VERSION version;
#define CK_LIST_MEMBER_(name, params) CK_##name name;
  CK_FUNCTION_TABLE(CK_LIST_MEMBER_)
#undef CK_LIST_MEMBER_
};

/* The number of words of the function list, counted from the table. */
#define CK_COUNT_WORD_(name, params) +1
/* Each entry adds "+1", so the value is the constant 0 +1 +1 and so on, 68 for this table. Being a
   compile-time constant, it can size arrays, and it follows the table when an entry is added. */
enum { CK_FUNCTION_COUNT = 0 CK_FUNCTION_TABLE(CK_COUNT_WORD_) };
#undef CK_COUNT_WORD_

/* The words a module's list holds: a list of version 2.0 ends before the last word,
 * C_WaitForSlotEvent, which version 2.01 added. A list of version 3.0 has them all. */
static inline int ck_list_words(const CK_FUNCTION_LIST *list) {
  /* Both parts must match: {2, 0} gives 67, while {2, 1}, {2, 10} and {3, 0} give 68. Testing
     minor alone would cut the last word from a 3.0 list. Only the version is read here, so the
     call is valid on a short list, but the pointer must not be null. Use the result as the loop
     bound when copying or walking a module's list, because reading word 67 of a 2.0 list goes past
     its end. */
  return list->version.major == 2 && list->version.minor == 0 ? CK_FUNCTION_COUNT - 1
                                                              : CK_FUNCTION_COUNT;
}

#ifdef __cplusplus
}
#endif

#include "cryptoki_consts.h"

#endif
