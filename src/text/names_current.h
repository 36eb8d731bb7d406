// Today's names: those of PKCS #11 2.40 to 3.2, one per value, each table sorted by value
// (generated into names_current.cpp and flags_current.cpp). Where one prefix serves several
// types with the same small values, each type has its table, chosen by where the value stands.
#pragma once

#include "text/names.h"

// The nine lookups' tables, then the enumerations of attribute values and mechanism parameters.
extern const NameTable ckr_table, cka_table, cko_table, ckk_table, ckc_table, ckm_table, cks_table,
    cku_table, ckh_table;
extern const NameTable ckd_table;                   // key derivation functions of ECDH and DH
extern const NameTable ckg_mgf_table;               // mask generation functions
extern const NameTable ckz_table;                   // OAEP encoding parameter sources
extern const NameTable ckp_profile_table;           // CKA_PROFILE_ID
extern const NameTable certificate_category_table;  // CKA_CERTIFICATE_CATEGORY
extern const NameTable security_domain_table;       // CKA_JAVA_MIDP_SECURITY_DOMAIN
extern const NameTable otp_format_table;            // CKA_OTP_FORMAT
extern const NameTable otp_requirement_table;       // CKA_OTP_..._REQUIREMENT
extern const NameTable ckp_pbkdf2_prf_table;        // the PRF of a PBKDF2 parameter
extern const NameTable ckz_salt_table;              // its salt source
extern const NameTable ckg_generator_table;         // IV and nonce generators
extern const NameTable ckp_ml_kem_table;            // CKA_PARAMETER_SET of an ML-KEM key
extern const NameTable ckp_ml_dsa_table;            // ... of an ML-DSA key
extern const NameTable ckp_slh_dsa_table;           // ... of an SLH-DSA key
extern const NameTable ckh_hedge_table;             // hedgeVariant of a signing context
extern const NameTable cks_validation_table;        // C_GetSessionValidationFlags' type
extern const NameTable ckt_table;                   // CKA_TRUST_*
extern const NameTable ckv_type_table;              // CKA_VALIDATION_TYPE
extern const NameTable ckv_authority_table;         // CKA_VALIDATION_AUTHORITY_TYPE
extern const NameTable ckt_nss_table;               // NSS's trust values, its CKA_TRUST_*
