// Today's names: those of PKCS #11 2.40, 3.0 and 3.1, one per value, each table sorted by
// value (generated into names_current.cpp and flags_current.cpp).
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
