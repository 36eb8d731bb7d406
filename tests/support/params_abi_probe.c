/* Sizes and field offsets of the parameter records as NSS's PKCS #11 headers lay them out,
 * compiled apart from our own definitions so that the two can be compared. */
#include "params_abi_probe.h"

#include <stddef.h>

#include "pkcs11t.h"
/* NSS's own records need the types above first. */
#include "pkcs11n.h"

#define AT(type, field) offsetof(type, field)

const struct AbiRecord kNssRecords[] = {
    {"OAEP",
     sizeof(CK_RSA_PKCS_OAEP_PARAMS),
     {AT(CK_RSA_PKCS_OAEP_PARAMS, hashAlg), AT(CK_RSA_PKCS_OAEP_PARAMS, mgf),
      AT(CK_RSA_PKCS_OAEP_PARAMS, source), AT(CK_RSA_PKCS_OAEP_PARAMS, pSourceData),
      AT(CK_RSA_PKCS_OAEP_PARAMS, ulSourceDataLen)}},
    {"PSS",
     sizeof(CK_RSA_PKCS_PSS_PARAMS),
     {AT(CK_RSA_PKCS_PSS_PARAMS, hashAlg), AT(CK_RSA_PKCS_PSS_PARAMS, mgf),
      AT(CK_RSA_PKCS_PSS_PARAMS, sLen)}},
    {"ECDH1",
     sizeof(CK_ECDH1_DERIVE_PARAMS),
     {AT(CK_ECDH1_DERIVE_PARAMS, kdf), AT(CK_ECDH1_DERIVE_PARAMS, ulSharedDataLen),
      AT(CK_ECDH1_DERIVE_PARAMS, pSharedData), AT(CK_ECDH1_DERIVE_PARAMS, ulPublicDataLen),
      AT(CK_ECDH1_DERIVE_PARAMS, pPublicData)}},
    {"GCM",
     sizeof(CK_GCM_PARAMS_V3),
     {AT(CK_GCM_PARAMS_V3, pIv), AT(CK_GCM_PARAMS_V3, ulIvLen), AT(CK_GCM_PARAMS_V3, ulIvBits),
      AT(CK_GCM_PARAMS_V3, pAAD), AT(CK_GCM_PARAMS_V3, ulAADLen), AT(CK_GCM_PARAMS_V3, ulTagBits)}},
    {"GCM 2.40",
     sizeof(CK_NSS_GCM_PARAMS),
     {AT(CK_NSS_GCM_PARAMS, pIv), AT(CK_NSS_GCM_PARAMS, ulIvLen), AT(CK_NSS_GCM_PARAMS, pAAD),
      AT(CK_NSS_GCM_PARAMS, ulAADLen), AT(CK_NSS_GCM_PARAMS, ulTagBits)}},
    {"CCM",
     sizeof(CK_CCM_PARAMS),
     {AT(CK_CCM_PARAMS, ulDataLen), AT(CK_CCM_PARAMS, pNonce), AT(CK_CCM_PARAMS, ulNonceLen),
      AT(CK_CCM_PARAMS, pAAD), AT(CK_CCM_PARAMS, ulAADLen), AT(CK_CCM_PARAMS, ulMACLen)}},
    {"CTR",
     sizeof(CK_AES_CTR_PARAMS),
     {AT(CK_AES_CTR_PARAMS, ulCounterBits), AT(CK_AES_CTR_PARAMS, cb)}},
    {"derivation string",
     sizeof(CK_KEY_DERIVATION_STRING_DATA),
     {AT(CK_KEY_DERIVATION_STRING_DATA, pData), AT(CK_KEY_DERIVATION_STRING_DATA, ulLen)}},
    {"DES CBC encrypt data",
     sizeof(CK_DES_CBC_ENCRYPT_DATA_PARAMS),
     {AT(CK_DES_CBC_ENCRYPT_DATA_PARAMS, iv), AT(CK_DES_CBC_ENCRYPT_DATA_PARAMS, pData),
      AT(CK_DES_CBC_ENCRYPT_DATA_PARAMS, length)}},
    {"AES CBC encrypt data",
     sizeof(CK_AES_CBC_ENCRYPT_DATA_PARAMS),
     {AT(CK_AES_CBC_ENCRYPT_DATA_PARAMS, iv), AT(CK_AES_CBC_ENCRYPT_DATA_PARAMS, pData),
      AT(CK_AES_CBC_ENCRYPT_DATA_PARAMS, length)}},
    {"GCM message",
     sizeof(CK_GCM_MESSAGE_PARAMS),
     {AT(CK_GCM_MESSAGE_PARAMS, pIv), AT(CK_GCM_MESSAGE_PARAMS, ulIvLen),
      AT(CK_GCM_MESSAGE_PARAMS, ulIvFixedBits), AT(CK_GCM_MESSAGE_PARAMS, ivGenerator),
      AT(CK_GCM_MESSAGE_PARAMS, pTag), AT(CK_GCM_MESSAGE_PARAMS, ulTagBits)}},
    {"CCM message",
     sizeof(CK_CCM_MESSAGE_PARAMS),
     {AT(CK_CCM_MESSAGE_PARAMS, ulDataLen), AT(CK_CCM_MESSAGE_PARAMS, pNonce),
      AT(CK_CCM_MESSAGE_PARAMS, ulNonceLen), AT(CK_CCM_MESSAGE_PARAMS, ulNonceFixedBits),
      AT(CK_CCM_MESSAGE_PARAMS, nonceGenerator), AT(CK_CCM_MESSAGE_PARAMS, pMAC)}},
    {"ECDH AES key wrap",
     sizeof(CK_ECDH_AES_KEY_WRAP_PARAMS),
     {AT(CK_ECDH_AES_KEY_WRAP_PARAMS, ulAESKeyBits), AT(CK_ECDH_AES_KEY_WRAP_PARAMS, kdf),
      AT(CK_ECDH_AES_KEY_WRAP_PARAMS, ulSharedDataLen),
      AT(CK_ECDH_AES_KEY_WRAP_PARAMS, pSharedData)}},
};
const size_t kNssRecordCount = sizeof kNssRecords / sizeof kNssRecords[0];

/* NSS puts a field of its own before pReserved in CK_C_INITIALIZE_ARGS; the record of the
 * standard is p11-kit's (params_abi_probe_p11kit.c). */
