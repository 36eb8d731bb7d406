/* PKCS #11 v2.10 constants: return values, attribute types, object classes, key types,
 * certificate types, mechanisms, session states, user types, hardware features and flags.
 *
 * Names marked "old" come from early versions of the standard and were dropped later (the
 * numbers of the two mechanisms were even given to other mechanisms). Modules written against
 * those versions still return and set them, so the log keeps naming them by their old numbers. */
#ifndef OMBREL_CRYPTOKI_CONSTS_H
#define OMBREL_CRYPTOKI_CONSTS_H

/* One constant a line, values in a column. */
/* clang-format off */

#define CK_FALSE 0
/* The two truth values have no UL suffix, unlike the other constants: a CK_BBOOL is one byte, not
   a CK_ULONG, and an attribute holding one has length 1. */
#define CK_TRUE 1
/* All ones at CK_ULONG width, as this platform's modules write it. */
#define CK_UNAVAILABLE_INFORMATION (~0UL)
/* In the session limits of the token information zero means no limit. Test for it before
   comparing: with 5 sessions open, a plain "5 >= 0" would call the token full. */
#define CK_EFFECTIVELY_INFINITE 0UL

/* Return values */
#define CKR_OK                               0x00000000UL
/* An answer of the application's notify callback, asking the running function to stop. That
   function then returns CKR_FUNCTION_CANCELED, 0x50, to its caller. */
#define CKR_CANCEL                           0x00000001UL
#define CKR_HOST_MEMORY                      0x00000002UL
#define CKR_SLOT_ID_INVALID                  0x00000003UL
/* The numbers have gaps, here at 4, so a return value cannot serve as an index into a dense array
   of names. */
#define CKR_GENERAL_ERROR                    0x00000005UL
#define CKR_FUNCTION_FAILED                  0x00000006UL
#define CKR_ARGUMENTS_BAD                    0x00000007UL
/* Not a failure: C_WaitForSlotEvent returns it when called with CKF_DONT_BLOCK while no slot event
   is pending. */
#define CKR_NO_EVENT                         0x00000008UL
/* C_Initialize returns this when the module cannot work without threads of its own and the
   application forbade it to create them. */
#define CKR_NEED_TO_CREATE_THREADS           0x00000009UL
/* Also from C_Initialize: the kind of locking the application asked for is not available. */
#define CKR_CANT_LOCK                        0x0000000AUL
#define CKR_ATTRIBUTE_READ_ONLY              0x00000010UL
/* C_GetAttributeValue may return this, CKR_ATTRIBUTE_TYPE_INVALID or CKR_BUFFER_TOO_SMALL and
   still have filled in other attributes of the template. The entries it could not give have their
   length set to CK_UNAVAILABLE_INFORMATION, so check each length before using it. */
#define CKR_ATTRIBUTE_SENSITIVE              0x00000011UL
#define CKR_ATTRIBUTE_TYPE_INVALID           0x00000012UL
#define CKR_ATTRIBUTE_VALUE_INVALID          0x00000013UL
#define CKR_DATA_INVALID                     0x00000020UL
#define CKR_DATA_LEN_RANGE                   0x00000021UL
#define CKR_DEVICE_ERROR                     0x00000030UL
#define CKR_DEVICE_MEMORY                    0x00000031UL
#define CKR_DEVICE_REMOVED                   0x00000032UL
/* Concerns ciphertext given to a decryption; CKR_DATA_INVALID is for plain input data. */
#define CKR_ENCRYPTED_DATA_INVALID           0x00000040UL
#define CKR_ENCRYPTED_DATA_LEN_RANGE         0x00000041UL
#define CKR_FUNCTION_CANCELED                0x00000050UL
/* The fixed answer of C_GetFunctionStatus and C_CancelFunction, which remain from the time of
   parallel sessions. */
#define CKR_FUNCTION_NOT_PARALLEL            0x00000051UL
#define CKR_FUNCTION_PARALLEL                0x00000052UL  /* old */
/* Unsupported functions still have an entry in the function list, a stub that returns this, so
   support is learned from the call and not from a null pointer. */
#define CKR_FUNCTION_NOT_SUPPORTED           0x00000054UL
#define CKR_KEY_HANDLE_INVALID               0x00000060UL
#define CKR_KEY_SIZE_RANGE                   0x00000062UL
#define CKR_KEY_TYPE_INCONSISTENT            0x00000063UL
/* This and the next two belong to C_SetOperationState: a key was passed that the saved state does
   not need, a key differs from the one used when saving, or a needed key is missing. */
#define CKR_KEY_NOT_NEEDED                   0x00000064UL
#define CKR_KEY_CHANGED                      0x00000065UL
#define CKR_KEY_NEEDED                       0x00000066UL
/* From C_DigestKey, when the value of this key cannot be fed to a digest. */
#define CKR_KEY_INDIGESTIBLE                 0x00000067UL
#define CKR_KEY_FUNCTION_NOT_PERMITTED       0x00000068UL
/* The key may not be wrapped although it is not marked unextractable; CKR_KEY_UNEXTRACTABLE is for
   keys whose CKA_EXTRACTABLE is false. */
#define CKR_KEY_NOT_WRAPPABLE                0x00000069UL
#define CKR_KEY_UNEXTRACTABLE                0x0000006AUL
#define CKR_MECHANISM_INVALID                0x00000070UL
#define CKR_MECHANISM_PARAM_INVALID          0x00000071UL
#define CKR_OBJECT_HANDLE_INVALID            0x00000082UL
/* An Init call found an operation already running in the session. The next code is the reverse
   case: a call that continues or ends an operation which was never started. */
#define CKR_OPERATION_ACTIVE                 0x00000090UL
#define CKR_OPERATION_NOT_INITIALIZED        0x00000091UL
/* The PIN does not match the stored one. CKR_PIN_INVALID instead rejects a new PIN for the
   characters in it, and CKR_PIN_LEN_RANGE for its length. */
#define CKR_PIN_INCORRECT                    0x000000A0UL
#define CKR_PIN_INVALID                      0x000000A1UL
#define CKR_PIN_LEN_RANGE                    0x000000A2UL
#define CKR_PIN_EXPIRED                      0x000000A3UL
#define CKR_PIN_LOCKED                       0x000000A4UL
/* The session was closed while the call was running; a handle that was already bad at the start
   gives CKR_SESSION_HANDLE_INVALID. */
#define CKR_SESSION_CLOSED                   0x000000B0UL
#define CKR_SESSION_COUNT                    0x000000B1UL
#define CKR_SESSION_EXCLUSIVE_EXISTS         0x000000B2UL  /* old */
#define CKR_SESSION_HANDLE_INVALID           0x000000B3UL
#define CKR_SESSION_PARALLEL_NOT_SUPPORTED   0x000000B4UL
#define CKR_SESSION_READ_ONLY                0x000000B5UL
#define CKR_SESSION_EXISTS                   0x000000B6UL
/* The security officer cannot log in while a read-only session is open. The next code is the same
   rule from the other side: no read-only session can be opened while the officer is logged in. */
#define CKR_SESSION_READ_ONLY_EXISTS         0x000000B7UL
#define CKR_SESSION_READ_WRITE_SO_EXISTS     0x000000B8UL
/* A verification that ran and said no, as opposed to one that could not run.
   CKR_SIGNATURE_LEN_RANGE is a refusal too, decided from the length alone. */
#define CKR_SIGNATURE_INVALID                0x000000C0UL
#define CKR_SIGNATURE_LEN_RANGE              0x000000C1UL
#define CKR_TEMPLATE_INCOMPLETE              0x000000D0UL
#define CKR_TEMPLATE_INCONSISTENT            0x000000D1UL
#define CKR_TOKEN_NOT_PRESENT                0x000000E0UL
#define CKR_TOKEN_NOT_RECOGNIZED             0x000000E1UL
#define CKR_TOKEN_WRITE_PROTECTED            0x000000E2UL
/* C_UnwrapKey has its own codes for the key that unwraps, and C_WrapKey has the ones from 0x113
   for the key that wraps, so they can be told from errors about the key being moved. */
#define CKR_UNWRAPPING_KEY_HANDLE_INVALID    0x000000F0UL
#define CKR_UNWRAPPING_KEY_SIZE_RANGE        0x000000F1UL
#define CKR_UNWRAPPING_KEY_TYPE_INCONSISTENT 0x000000F2UL
#define CKR_USER_ALREADY_LOGGED_IN           0x00000100UL
#define CKR_USER_NOT_LOGGED_IN               0x00000101UL
#define CKR_USER_PIN_NOT_INITIALIZED         0x00000102UL
#define CKR_USER_TYPE_INVALID                0x00000103UL
/* A different user type is logged in, and must log out first; CKR_USER_ALREADY_LOGGED_IN means the
   same user is. */
#define CKR_USER_ANOTHER_ALREADY_LOGGED_IN   0x00000104UL
#define CKR_USER_TOO_MANY_TYPES              0x00000105UL
#define CKR_WRAPPED_KEY_INVALID              0x00000110UL
#define CKR_WRAPPED_KEY_LEN_RANGE            0x00000112UL
#define CKR_WRAPPING_KEY_HANDLE_INVALID      0x00000113UL
#define CKR_WRAPPING_KEY_SIZE_RANGE          0x00000114UL
#define CKR_WRAPPING_KEY_TYPE_INCONSISTENT   0x00000115UL
#define CKR_RANDOM_SEED_NOT_SUPPORTED        0x00000120UL
#define CKR_RANDOM_NO_RNG                    0x00000121UL
#define CKR_INSERTION_CALLBACK_NOT_SUPPORTED 0x00000141UL  /* old */
/* The needed size is stored in the caller's length argument, and a cryptographic operation stays
   active, so the call can be repeated with a larger buffer. Asking with a null buffer returns
   CKR_OK and the size instead. */
#define CKR_BUFFER_TOO_SMALL                 0x00000150UL
#define CKR_SAVED_STATE_INVALID              0x00000160UL
#define CKR_INFORMATION_SENSITIVE            0x00000170UL
/* From C_GetOperationState, when the running operation cannot be saved; CKR_SAVED_STATE_INVALID is
   for a saved state that C_SetOperationState refuses. */
#define CKR_STATE_UNSAVEABLE                 0x00000180UL
#define CKR_CRYPTOKI_NOT_INITIALIZED         0x00000190UL
/* A second C_Initialize in one process. Another component may have made the first call, and a
   C_Finalize would then end the module's use for that component as well. */
#define CKR_CRYPTOKI_ALREADY_INITIALIZED     0x00000191UL
/* This and the next are results of the mutex functions, including callbacks that the application
   hands to C_Initialize. */
#define CKR_MUTEX_BAD                        0x000001A0UL
#define CKR_MUTEX_NOT_LOCKED                 0x000001A1UL

/* Attribute types */
#define CKA_CLASS                            0x00000000UL
/* Each group of constants numbers from its own start: 1 is CKA_TOKEN here, CKO_CERTIFICATE among
   the classes and CKR_CANCEL among the return values. A number can be named only when its group is
   known. */
#define CKA_TOKEN                            0x00000001UL
#define CKA_PRIVATE                          0x00000002UL
#define CKA_LABEL                            0x00000003UL
#define CKA_APPLICATION                      0x00000010UL
/* What it holds depends on CKA_CLASS: the encoded certificate, the content of a data object, a
   public value, or, for secret keys and for DSA and DH private keys, the secret itself. */
#define CKA_VALUE                            0x00000011UL
#define CKA_OBJECT_ID                        0x00000012UL
#define CKA_CERTIFICATE_TYPE                 0x00000080UL
#define CKA_ISSUER                           0x00000081UL
#define CKA_SERIAL_NUMBER                    0x00000082UL
/* This and the next two describe attribute certificates, CKC_X_509_ATTR_CERT, not ordinary X.509
   ones. */
#define CKA_AC_ISSUER                        0x00000083UL
#define CKA_OWNER                            0x00000084UL
#define CKA_ATTR_TYPES                       0x00000085UL
#define CKA_KEY_TYPE                         0x00000100UL
#define CKA_SUBJECT                          0x00000101UL
#define CKA_ID                               0x00000102UL
/* Can be switched from false to true but not back; CKA_EXTRACTABLE likewise goes from true to
   false only. */
#define CKA_SENSITIVE                        0x00000103UL
#define CKA_ENCRYPT                          0x00000104UL
#define CKA_DECRYPT                          0x00000105UL
#define CKA_WRAP                             0x00000106UL
#define CKA_UNWRAP                           0x00000107UL
#define CKA_SIGN                             0x00000108UL
#define CKA_SIGN_RECOVER                     0x00000109UL
#define CKA_VERIFY                           0x0000010AUL
#define CKA_VERIFY_RECOVER                   0x0000010BUL
#define CKA_DERIVE                           0x0000010CUL
/* Dates are a CK_DATE of 8 digit characters, year, month and day, with no terminator. An empty
   value means that no date is set. */
#define CKA_START_DATE                       0x00000110UL
#define CKA_END_DATE                         0x00000111UL
/* Big numbers are unsigned byte strings, most significant byte first, while CKA_MODULUS_BITS is a
   CK_ULONG. A 2048-bit modulus takes 256 bytes. */
#define CKA_MODULUS                          0x00000120UL
#define CKA_MODULUS_BITS                     0x00000121UL
#define CKA_PUBLIC_EXPONENT                  0x00000122UL
/* From here to CKA_COEFFICIENT the RSA values are the secret part of the key. The two primes alone
   are enough to rebuild it. */
#define CKA_PRIVATE_EXPONENT                 0x00000123UL
#define CKA_PRIME_1                          0x00000124UL
#define CKA_PRIME_2                          0x00000125UL
/* The last three speed up private operations by the Chinese remainder theorem: d mod (p-1), d mod
   (q-1), and the inverse of q mod p, where p is CKA_PRIME_1 and q is CKA_PRIME_2. Swapping the
   primes makes all three wrong. */
#define CKA_EXPONENT_1                       0x00000126UL
#define CKA_EXPONENT_2                       0x00000127UL
#define CKA_COEFFICIENT                      0x00000128UL
/* A public domain parameter of DSA and DH keys, not to be confused with the secret RSA factors
   CKA_PRIME_1 and CKA_PRIME_2. */
#define CKA_PRIME                            0x00000130UL
#define CKA_SUBPRIME                         0x00000131UL
#define CKA_BASE                             0x00000132UL
/* Counts bits, while CKA_VALUE_LEN counts bytes: a 128-bit secret key has a CKA_VALUE_LEN of 16. */
#define CKA_VALUE_BITS                       0x00000160UL
#define CKA_VALUE_LEN                        0x00000161UL
#define CKA_EXTRACTABLE                      0x00000162UL
#define CKA_LOCAL                            0x00000163UL
/* A record of the past, kept by the token: true only if CKA_EXTRACTABLE has never been true.
   CKA_ALWAYS_SENSITIVE does the same for CKA_SENSITIVE, so present values do not imply these two. */
#define CKA_NEVER_EXTRACTABLE                0x00000164UL
#define CKA_ALWAYS_SENSITIVE                 0x00000165UL
#define CKA_MODIFIABLE                       0x00000170UL
#define CKA_SECONDARY_AUTH                   0x00000200UL
#define CKA_AUTH_PIN_FLAGS                   0x00000201UL
#define CKA_HW_FEATURE_TYPE                  0x00000300UL
/* This and the next belong to the monotonic counter, CKH_MONOTONIC_COUNTER. */
#define CKA_RESET_ON_INIT                    0x00000301UL
#define CKA_HAS_RESET                        0x00000302UL

/* Object classes */
#define CKO_DATA                             0x00000000UL
#define CKO_CERTIFICATE                      0x00000001UL
#define CKO_PUBLIC_KEY                       0x00000002UL
#define CKO_PRIVATE_KEY                      0x00000003UL
#define CKO_SECRET_KEY                       0x00000004UL
/* C_FindObjects leaves these objects out of its results unless the search template asks for this
   class. */
#define CKO_HW_FEATURE                       0x00000005UL

/* Key types */
#define CKK_RSA                              0x00000000UL
#define CKK_DSA                              0x00000001UL
#define CKK_DH                               0x00000002UL
/* In this list the public-key types lie below 0x10 and the secret-key types start here. */
#define CKK_GENERIC_SECRET                   0x00000010UL
#define CKK_RC2                              0x00000011UL
#define CKK_RC4                              0x00000012UL
#define CKK_DES                              0x00000013UL
/* Two-key triple DES has a 16-byte value, CKK_DES3 a 24-byte one. They are separate key types,
   although both are used with the CKM_DES3 cipher mechanisms. */
#define CKK_DES2                             0x00000014UL
#define CKK_DES3                             0x00000015UL
#define CKK_CAST                             0x00000016UL
#define CKK_CAST3                            0x00000017UL
#define CKK_CAST5                            0x00000018UL
#define CKK_RC5                              0x00000019UL
#define CKK_IDEA                             0x0000001AUL
#define CKK_SKIPJACK                         0x0000001BUL
#define CKK_BATON                            0x0000001CUL
#define CKK_JUNIPER                          0x0000001DUL
#define CKK_CDMF                             0x0000001EUL

/* Certificate types */
#define CKC_X_509                            0x00000000UL
#define CKC_X_509_ATTR_CERT                  0x00000001UL

/* Mechanism types */
#define CKM_RSA_PKCS_KEY_PAIR_GEN            0x00000000UL
/* Pads but does not hash: to sign a SHA-1 digest the caller passes the encoded DigestInfo, 15 + 20
   = 35 bytes. CKM_SHA1_RSA_PKCS takes the message and does both steps itself. */
#define CKM_RSA_PKCS                         0x00000001UL
#define CKM_RSA_9796                         0x00000002UL
/* Raw RSA without any padding; format and checks are left to the caller. */
#define CKM_RSA_X_509                        0x00000003UL
#define CKM_MD2_RSA_PKCS                     0x00000004UL
#define CKM_MD5_RSA_PKCS                     0x00000005UL
#define CKM_SHA1_RSA_PKCS                    0x00000006UL
#define CKM_RIPEMD128_RSA_PKCS               0x00000007UL
#define CKM_RIPEMD160_RSA_PKCS               0x00000008UL
/* Needs a parameter that names the hash and the mask function, unlike CKM_RSA_PKCS, which takes
   none. */
#define CKM_RSA_PKCS_OAEP                    0x00000009UL
#define CKM_DSA_KEY_PAIR_GEN                 0x00000010UL
#define CKM_DSA                              0x00000011UL
#define CKM_DSA_SHA1                         0x00000012UL
#define CKM_DH_PKCS_KEY_PAIR_GEN             0x00000020UL
#define CKM_DH_PKCS_DERIVE                   0x00000021UL
/* Most block ciphers here repeat one pattern from their base number: key generation +0, ECB +1,
   CBC +2, MAC +3, general MAC +4, padded CBC +5. For RC2 that gives 0x100 to 0x105, for DES 0x120
   to 0x125. */
#define CKM_RC2_KEY_GEN                      0x00000100UL
#define CKM_RC2_ECB                          0x00000101UL
#define CKM_RC2_CBC                          0x00000102UL
#define CKM_RC2_MAC                          0x00000103UL
/* Takes the MAC length as its parameter; the plain MAC has a fixed length of half a block, 4 bytes
   for an 8-byte block. */
#define CKM_RC2_MAC_GENERAL                  0x00000104UL
/* Pads the input, so any length is accepted and the output is longer: 16 bytes become 24 with
   8-byte blocks. Plain CBC needs whole blocks and keeps the length. */
#define CKM_RC2_CBC_PAD                      0x00000105UL
#define CKM_RC4_KEY_GEN                      0x00000110UL
#define CKM_RC4                              0x00000111UL
#define CKM_DES_KEY_GEN                      0x00000120UL
#define CKM_DES_ECB                          0x00000121UL
#define CKM_DES_CBC                          0x00000122UL
#define CKM_DES_MAC                          0x00000123UL
#define CKM_DES_MAC_GENERAL                  0x00000124UL
#define CKM_DES_CBC_PAD                      0x00000125UL
#define CKM_DES2_KEY_GEN                     0x00000130UL
/* Triple DES has two key generators, so the usual pattern is shifted by one: ECB is 0x132, not
   0x131, and padded CBC is 0x136. */
#define CKM_DES3_KEY_GEN                     0x00000131UL
#define CKM_DES3_ECB                         0x00000132UL
#define CKM_DES3_CBC                         0x00000133UL
#define CKM_DES3_MAC                         0x00000134UL
#define CKM_DES3_MAC_GENERAL                 0x00000135UL
#define CKM_DES3_CBC_PAD                     0x00000136UL
#define CKM_CDMF_KEY_GEN                     0x00000140UL
#define CKM_CDMF_ECB                         0x00000141UL
#define CKM_CDMF_CBC                         0x00000142UL
#define CKM_CDMF_MAC                         0x00000143UL
#define CKM_CDMF_MAC_GENERAL                 0x00000144UL
#define CKM_CDMF_CBC_PAD                     0x00000145UL
#define CKM_MD2                              0x00000200UL
#define CKM_MD2_HMAC                         0x00000201UL
/* The general HMAC forms take the output length as a parameter; the plain ones return the whole
   digest. */
#define CKM_MD2_HMAC_GENERAL                 0x00000202UL
#define CKM_MD5                              0x00000210UL
#define CKM_MD5_HMAC                         0x00000211UL
#define CKM_MD5_HMAC_GENERAL                 0x00000212UL
#define CKM_SHA_1                            0x00000220UL
#define CKM_SHA_1_HMAC                       0x00000221UL
#define CKM_SHA_1_HMAC_GENERAL               0x00000222UL
#define CKM_RIPEMD128                        0x00000230UL
#define CKM_RIPEMD128_HMAC                   0x00000231UL
#define CKM_RIPEMD128_HMAC_GENERAL           0x00000232UL
#define CKM_RIPEMD160                        0x00000240UL
#define CKM_RIPEMD160_HMAC                   0x00000241UL
#define CKM_RIPEMD160_HMAC_GENERAL           0x00000242UL
#define CKM_CAST_KEY_GEN                     0x00000300UL
#define CKM_CAST_ECB                         0x00000301UL
#define CKM_CAST_CBC                         0x00000302UL
#define CKM_CAST_MAC                         0x00000303UL
#define CKM_CAST_MAC_GENERAL                 0x00000304UL
#define CKM_CAST_CBC_PAD                     0x00000305UL
#define CKM_CAST3_KEY_GEN                    0x00000310UL
#define CKM_CAST3_ECB                        0x00000311UL
#define CKM_CAST3_CBC                        0x00000312UL
#define CKM_CAST3_MAC                        0x00000313UL
#define CKM_CAST3_MAC_GENERAL                0x00000314UL
#define CKM_CAST3_CBC_PAD                    0x00000315UL
#define CKM_CAST5_KEY_GEN                    0x00000320UL
#define CKM_CAST5_ECB                        0x00000321UL
#define CKM_CAST5_CBC                        0x00000322UL
#define CKM_CAST5_MAC                        0x00000323UL
#define CKM_CAST5_MAC_GENERAL                0x00000324UL
#define CKM_CAST5_CBC_PAD                    0x00000325UL
#define CKM_RC5_KEY_GEN                      0x00000330UL
#define CKM_RC5_ECB                          0x00000331UL
#define CKM_RC5_CBC                          0x00000332UL
#define CKM_RC5_MAC                          0x00000333UL
#define CKM_RC5_MAC_GENERAL                  0x00000334UL
#define CKM_RC5_CBC_PAD                      0x00000335UL
#define CKM_IDEA_KEY_GEN                     0x00000340UL
#define CKM_IDEA_ECB                         0x00000341UL
#define CKM_IDEA_CBC                         0x00000342UL
#define CKM_IDEA_MAC                         0x00000343UL
#define CKM_IDEA_MAC_GENERAL                 0x00000344UL
#define CKM_IDEA_CBC_PAD                     0x00000345UL
#define CKM_GENERIC_SECRET_KEY_GEN           0x00000350UL
#define CKM_CONCATENATE_BASE_AND_KEY         0x00000360UL
/* The base key comes first and the data after it. The next mechanism joins them the other way
   round and so derives a different key. */
#define CKM_CONCATENATE_BASE_AND_DATA        0x00000362UL
#define CKM_CONCATENATE_DATA_AND_BASE        0x00000363UL
#define CKM_XOR_BASE_AND_DATA                0x00000364UL
/* The parameter is the position of the first bit to take from the base key, counted in bits and
   not bytes. */
#define CKM_EXTRACT_KEY_FROM_KEY             0x00000365UL
#define CKM_SSL3_PRE_MASTER_KEY_GEN          0x00000370UL
#define CKM_SSL3_MASTER_KEY_DERIVE           0x00000371UL
/* Derives several keys and the IVs in one call and returns them through the parameter structure,
   not through the usual key handle argument. */
#define CKM_SSL3_KEY_AND_MAC_DERIVE          0x00000372UL
#define CKM_SSL3_MD5_MAC                     0x00000380UL
#define CKM_SSL3_SHA1_MAC                    0x00000381UL
/* MD5 comes before MD2 here, although the digests themselves are numbered with MD2 first, 0x200
   and 0x210. */
#define CKM_MD5_KEY_DERIVATION               0x00000390UL
#define CKM_MD2_KEY_DERIVATION               0x00000391UL
#define CKM_SHA1_KEY_DERIVATION              0x00000392UL
#define CKM_PBE_MD2_DES_CBC                  0x000003A0UL
#define CKM_PBE_MD5_DES_CBC                  0x000003A1UL
#define CKM_PBE_MD5_CAST_CBC                 0x000003A2UL
#define CKM_PBE_MD5_CAST3_CBC                0x000003A3UL
#define CKM_PBE_MD5_CAST5_CBC                0x000003A4UL
#define CKM_PBE_SHA1_CAST5_CBC               0x000003A5UL
#define CKM_KEY_WRAP_LYNKS                   0x00000400UL
#define CKM_KEY_WRAP_SET_OAEP                0x00000401UL
#define CKM_SKIPJACK_KEY_GEN                 0x00001000UL
#define CKM_SKIPJACK_ECB64                   0x00001001UL
#define CKM_SKIPJACK_CBC64                   0x00001002UL
#define CKM_SKIPJACK_OFB64                   0x00001003UL
#define CKM_SKIPJACK_CFB64                   0x00001004UL
#define CKM_SKIPJACK_CFB32                   0x00001005UL
#define CKM_SKIPJACK_CFB16                   0x00001006UL
#define CKM_SKIPJACK_CFB8                    0x00001007UL
#define CKM_SKIPJACK_WRAP                    0x00001008UL
#define CKM_SKIPJACK_PRIVATE_WRAP            0x00001009UL
#define CKM_SKIPJACK_RELAYX                  0x0000100AUL
#define CKM_KEA_KEY_PAIR_GEN                 0x00001010UL
#define CKM_KEA_KEY_DERIVE                   0x00001011UL
#define CKM_FORTEZZA_TIMESTAMP               0x00001020UL
#define CKM_BATON_KEY_GEN                    0x00001030UL
#define CKM_BATON_ECB128                     0x00001031UL
#define CKM_BATON_ECB96                      0x00001032UL
#define CKM_BATON_CBC128                     0x00001033UL
#define CKM_BATON_COUNTER                    0x00001034UL
#define CKM_BATON_SHUFFLE                    0x00001035UL
#define CKM_BATON_WRAP                       0x00001036UL
#define CKM_ECDSA_KEY_PAIR_GEN               0x00001040UL
/* Signs a digest that the caller has already computed; CKM_ECDSA_SHA1 hashes the message first. */
#define CKM_ECDSA                            0x00001041UL
#define CKM_ECDSA_SHA1                       0x00001042UL
/* In the present standard 0x1050 is CKM_ECDH1_DERIVE and 0x1051 is CKM_ECDH1_COFACTOR_DERIVE. The
   number alone does not tell which is meant; that depends on the version the module was written
   for. */
#define CKM_MAYFLY_KEY_PAIR_GEN              0x00001050UL  /* old */
#define CKM_MAYFLY_KEY_DERIVE                0x00001051UL  /* old */
#define CKM_JUNIPER_KEY_GEN                  0x00001060UL
#define CKM_JUNIPER_ECB128                   0x00001061UL
#define CKM_JUNIPER_CBC128                   0x00001062UL
#define CKM_JUNIPER_COUNTER                  0x00001063UL
#define CKM_JUNIPER_SHUFFLE                  0x00001064UL
#define CKM_JUNIPER_WRAP                     0x00001065UL
#define CKM_FASTHASH                         0x00001070UL

/* Session states */
#define CKS_RO_PUBLIC_SESSION                0x00000000UL
#define CKS_RO_USER_FUNCTIONS                0x00000001UL
#define CKS_RW_PUBLIC_SESSION                0x00000002UL
#define CKS_RW_USER_FUNCTIONS                0x00000003UL
/* States are plain values, not bits to be tested. There is no read-only state for the security
   officer, who can work in read/write sessions only. */
#define CKS_RW_SO_FUNCTIONS                  0x00000004UL

/* User types */
#define CKU_SO                               0x00000000UL
/* The security officer is 0, so a user type that was merely zeroed means the officer and not the
   ordinary user. */
#define CKU_USER                             0x00000001UL

/* Hardware feature types */
#define CKH_MONOTONIC_COUNTER                0x00000001UL
#define CKH_CLOCK                            0x00000002UL

/* Session flags */
#define CKF_EXCLUSIVE_SESSION                0x00000001UL  /* old */
#define CKF_RW_SESSION                       0x00000002UL
/* C_OpenSession requires this bit, and without it returns CKR_SESSION_PARALLEL_NOT_SUPPORTED. A
   read-only session is therefore opened with 4 and a read/write one with 2 | 4 = 6. */
#define CKF_SERIAL_SESSION                   0x00000004UL
#define CKF_INSERTION_CALLBACK               0x00000008UL  /* old */

/* Slot flags */
#define CKF_TOKEN_PRESENT                    0x00000001UL
/* The flag groups reuse the same bits: 2 is a removable device in slot information, write
   protection in token information and a read/write session in session flags. Decode a flags word
   by the structure it came from. */
#define CKF_REMOVABLE_DEVICE                 0x00000002UL
#define CKF_HW_SLOT                          0x00000004UL

/* Token flags */
#define CKF_RNG                              0x00000001UL
#define CKF_WRITE_PROTECTED                  0x00000002UL
#define CKF_LOGIN_REQUIRED                   0x00000004UL
#define CKF_USER_PIN_INITIALIZED             0x00000008UL
#define CKF_EXCLUSIVE_EXISTS                 0x00000010UL  /* old */
#define CKF_RESTORE_KEY_NOT_NEEDED           0x00000020UL
#define CKF_CLOCK_ON_TOKEN                   0x00000040UL
#define CKF_SUPPORTS_PARALLEL                0x00000080UL  /* old */
/* The PIN is entered on the device itself, so C_Login is called with a null PIN pointer. */
#define CKF_PROTECTED_AUTHENTICATION_PATH    0x00000100UL
#define CKF_DUAL_CRYPTO_OPERATIONS           0x00000200UL
#define CKF_TOKEN_INITIALIZED                0x00000400UL
#define CKF_SECONDARY_AUTHENTICATION         0x00000800UL
/* Four bits tell the state of the user PIN, and the same four shifted left by 4 tell that of the
   security officer's: 0x00010000 becomes 0x00100000. */
#define CKF_USER_PIN_COUNT_LOW               0x00010000UL
#define CKF_USER_PIN_FINAL_TRY               0x00020000UL
#define CKF_USER_PIN_LOCKED                  0x00040000UL
#define CKF_USER_PIN_TO_BE_CHANGED           0x00080000UL
#define CKF_SO_PIN_COUNT_LOW                 0x00100000UL
#define CKF_SO_PIN_FINAL_TRY                 0x00200000UL
#define CKF_SO_PIN_LOCKED                    0x00400000UL
#define CKF_SO_PIN_TO_BE_CHANGED             0x00800000UL

/* Mechanism flags */
#define CKF_HW                               0x00000001UL
/* The operation bits start at 0x100 and combine: 0x800 | 0x2000 = 0x2800 is a mechanism that both
   signs and verifies. */
#define CKF_ENCRYPT                          0x00000100UL
#define CKF_DECRYPT                          0x00000200UL
#define CKF_DIGEST                           0x00000400UL
#define CKF_SIGN                             0x00000800UL
#define CKF_SIGN_RECOVER                     0x00001000UL
#define CKF_VERIFY                           0x00002000UL
#define CKF_VERIFY_RECOVER                   0x00004000UL
#define CKF_GENERATE                         0x00008000UL
#define CKF_GENERATE_KEY_PAIR                0x00010000UL
#define CKF_WRAP                             0x00020000UL
#define CKF_UNWRAP                           0x00040000UL
#define CKF_DERIVE                           0x00080000UL
/* The top bit of a 32-bit word, so flags must be kept in an unsigned type; a signed 32-bit one
   would turn negative. */
#define CKF_EXTENSION                        0x80000000UL

/* Slot event flags */
#define CKF_DONT_BLOCK                       0x00000001UL

/* clang-format on */

#endif
