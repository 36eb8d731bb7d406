/* PKCS #11 v2.10 constants: return values, attribute types, object classes, key types,
 * certificate types, mechanisms, session states, user types, hardware features and flags. */
#ifndef OMBREL_CRYPTOKI_CONSTS_H
#define OMBREL_CRYPTOKI_CONSTS_H

#define CK_FALSE 0
#define CK_TRUE 1
#define CK_UNAVAILABLE_INFORMATION (~0UL)
#define CK_EFFECTIVELY_INFINITE 0UL

#define CKR_OK 0x00000000UL
#define CKR_FUNCTION_NOT_SUPPORTED 0x00000054UL
#define CKR_BUFFER_TOO_SMALL 0x00000150UL
#define CKR_CRYPTOKI_NOT_INITIALIZED 0x00000190UL

#define CKF_CLOCK_ON_TOKEN 0x00000040UL

#endif
