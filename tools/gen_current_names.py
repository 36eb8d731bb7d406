#!/usr/bin/env python3
"""Writes today's name tables from tools/pkcs11-constants.tsv and the 3.2 additions beside it.

    tools/gen_current_names.py          # rewrites the four files below
    tools/gen_current_names.py --check  # exits 1 when they differ from what it would write
    tools/gen_current_names.py --vendor-from /usr/include/nss
                                        # rewrites tools/vendor-constants.tsv from NSS's header

include/cryptoki_consts_31.h   the constants of PKCS #11 2.40, 3.0 and 3.1 that the 2.10
                               definitions (include/cryptoki_consts.h) lack
include/cryptoki_consts_32.h   the constants that 3.2 adds
src/text/names_current.cpp     one sorted table per lookup or context, one name per value
src/text/flags_current.cpp     one table per flag word, one name per bit

The vendor constants that sessions meet (tools/vendor-constants.tsv: NSS's, read from its
pkcs11n.h, and OpenSC's) join the tables of their prefix, each name marked as its vendor's.

Several 3.2 names share a prefix and small values with older ones (a parameter set and a profile
id, a hedge type and a hardware feature): the section column of the additions names the type a
value belongs to, and each type gets a table of its own.

One name per value: a name that is only another spelling of one defined in its own right
(the alias column) gives way to it, a deprecated name to one that is not, and CAST5 to CAST128
where both are current. Values with bit 31 set are the vendors' and get no row. A 2.10 name
whose value no later version names stays, since a module may still return it.
"""
import os
import re
import sys
from collections import OrderedDict

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TSV = os.path.join(TOP, "tools", "pkcs11-constants.tsv")
TSV_32 = os.path.join(TOP, "tools", "pkcs11-constants-3.2-additions.tsv")
VENDOR_TSV = os.path.join(TOP, "tools", "vendor-constants.tsv")
OLD_HEADER = os.path.join(TOP, "include", "cryptoki_consts.h")
NEW_HEADER = os.path.join(TOP, "include", "cryptoki_consts_31.h")
HEADER_32 = os.path.join(TOP, "include", "cryptoki_consts_32.h")
TABLES = os.path.join(TOP, "src", "text", "names_current.cpp")
FLAG_TABLES = os.path.join(TOP, "src", "text", "flags_current.cpp")

# 2.10 names of values that later versions leave unnamed.
KEPT_OLD = {
    "CKR": ["CKR_FUNCTION_PARALLEL", "CKR_SESSION_EXCLUSIVE_EXISTS",
            "CKR_INSERTION_CALLBACK_NOT_SUPPORTED"],
    "session": ["CKF_EXCLUSIVE_SESSION", "CKF_INSERTION_CALLBACK"],
    "token": ["CKF_EXCLUSIVE_EXISTS", "CKF_SUPPORTS_PARALLEL"],
}

# (table, fallback prefix, which rows): the nine lookups, then the enumerations that
# attribute values and mechanism parameters use.
def by_prefix(p, *not_types):
    return lambda r: r["prefix"] == p and not any(r["section"].startswith(t) for t in not_types)


def of_type(p, type_name):
    """The 3.2 rows whose section names this type."""
    return lambda r: r["prefix"] == p and r["since"] == "3.2" and (
        r["section"] == type_name or r["section"].startswith(type_name + " "))


def by_name(start, section=None):
    def keep(r):
        if not r["name"].startswith(start):
            return False
        return section is None or r["section"].startswith(section)
    return keep


SPECS = [
    ("ckr_current", "CKR_", by_prefix("CKR")),
    ("cka_current", "CKA_", by_prefix("CKA")),
    ("cko_current", "CKO_", by_prefix("CKO")),
    ("ckk_current", "CKK_", by_prefix("CKK")),
    ("ckc_current", "CKC_", by_prefix("CKC")),
    ("ckm_current", "CKM_", by_prefix("CKM")),
    ("cks_current", "CKS_", by_prefix("CKS", "CK_SESSION_VALIDATION_FLAGS_TYPE")),
    ("cku_current", "CKU_", by_prefix("CKU")),
    ("ckh_current", "CKH_", by_prefix("CKH", "CK_HEDGE_TYPE")),
    ("ckd_current", "CKD_", by_prefix("CKD")),
    ("ckg_mgf_current", "CKG_", by_name("CKG_MGF1_")),
    ("ckz_current", "CKZ_", by_name("CKZ_", "The following encoding parameter sources")),
    ("ckp_profile_current", "CKP_", by_name("CKP_", "Profile ID")),
    ("certificate_category_current", "CK_CERTIFICATE_CATEGORY_",
     by_name("CK_CERTIFICATE_CATEGORY_")),
    ("security_domain_current", "CK_SECURITY_DOMAIN_", by_name("CK_SECURITY_DOMAIN_")),
    ("otp_format_current", "CK_OTP_FORMAT_", by_name("CK_OTP_FORMAT_")),
    ("otp_requirement_current", "CK_OTP_PARAM_", by_name("CK_OTP_PARAM_")),
    ("ckp_pbkdf2_prf_current", "CKP_", by_name("CKP_PKCS5_PBKD2_")),
    ("ckz_salt_current", "CKZ_", by_name("CKZ_SALT_")),
    ("ckg_generator_current", "CKG_", by_name("CKG_", "CK_PKCS5_PBKD2_PARAMS2")),
    ("ckp_ml_kem_current", "CKP_", of_type("CKP", "CK_ML_KEM_PARAMETER_SET_TYPE")),
    ("ckp_ml_dsa_current", "CKP_", of_type("CKP", "CK_ML_DSA_PARAMETER_SET_TYPE")),
    ("ckp_slh_dsa_current", "CKP_", of_type("CKP", "CK_SLH_DSA_PARAMETER_SET_TYPE")),
    ("ckh_hedge_current", "CKH_", of_type("CKH", "CK_HEDGE_TYPE")),
    ("cks_validation_current", "CKS_", of_type("CKS", "CK_SESSION_VALIDATION_FLAGS_TYPE")),
    ("ckt_current", "CKT_", of_type("CKT", "CK_TRUST")),
    ("ckv_type_current", "CKV_", of_type("CKV", "CK_VALIDATION_TYPE")),
    ("ckv_authority_current", "CKV_", of_type("CKV", "CK_VALIDATION_AUTHORITY_TYPE")),
    ("ckt_nss_current", "CKT_", lambda r: False),  # NSS's CK_TRUST values: vendor rows only
]

# The tables that vendors' values join, by prefix.
VENDOR_TABLES = {"cka_current": "CKA", "cko_current": "CKO", "ckm_current": "CKM",
                 "ckt_nss_current": "CKT"}

# The working header after 3.2 marks the two KEM templates as array attributes, as every other
# template attribute is; modules built from the published header use the plain values. Both
# values get the name.
ARRAY_TWINS = {"cka_current": ["CKA_ENCAPSULATE_TEMPLATE", "CKA_DECAPSULATE_TEMPLATE"]}
CKF_ARRAY_ATTRIBUTE = 0x40000000


def by_section(*starts):
    return lambda r: r["prefix"] == "CKF" and any(r["section"].startswith(s) for s in starts)


def by_names(*names):
    return lambda r: r["prefix"] == "CKF" and r["name"] in names


def token_flag(r):
    # The header gives most CK_TOKEN_INFO bits a comment of their own ("CKF_CLOCK_ON_TOKEN. If
    # it is set, ..."); the comment of the last one stands over CKF_ERROR_STATE too.
    return r["prefix"] == "CKF" and (
        r["section"].startswith("The flags parameter is defined as follows")
        or re.match(r"CKF_[A-Z_]+\.\s", r["section"]) is not None)


# (table, which rows, kept 2.10 names): the bits of each flag word, by the field that holds it.
# The slot's section of the header holds the bits of C_Initialize's arguments as well.
FLAG_SPECS = [
    ("session_flags_current",
     by_section("The flags are defined in the following table", "CK_SESSION_INFO flags"),
     "session"),
    ("slot_flags_current", by_names("CKF_TOKEN_PRESENT", "CKF_REMOVABLE_DEVICE", "CKF_HW_SLOT"),
     None),
    ("token_flags_current",
     lambda r: token_flag(r) or by_section("CK_TOKEN_INFO flags")(r), "token"),
    ("mechanism_flags_current",
     by_section("The flags are defined as follows", "Specify whether or not a mechanism",
                "Describe a token's EC capabilities", "CK_MECHANISM_INFO flags"), None),
    ("slot_event_flags_current", by_section("CKF_DONT_BLOCK is for the function"), None),
    ("interface_flags_current", by_section("Get functionlist flags"), None),
    ("message_flags_current", by_names("CKF_END_OF_MESSAGE"), None),
    ("initialize_flags_current",
     by_names("CKF_LIBRARY_CANT_CREATE_OS_THREADS", "CKF_OS_LOCKING_OK"), None),
]


def read_rows(path=None):
    if path is None:
        return read_rows(TSV) + read_rows(TSV_32)
    rows = []
    with open(path) as f:
        for line in f:
            if line.startswith("#") or line.startswith("prefix\t"):
                continue
            fields = line.rstrip("\n").split("\t")
            prefix, name, value, since, deprecated, alias, section = fields
            rows.append(dict(prefix=prefix, name=name, value=int(value, 16), since=since,
                             deprecated=deprecated == "yes", alias=alias, section=section))
    return rows


def old_names():
    names = {}
    with open(OLD_HEADER) as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 3 and parts[0] == "#define":
                names[parts[1]] = parts[2]
    return names


def choose(candidates, everything):
    names = {r["name"] for r in candidates}
    left = [r for r in candidates if not (r["alias"] and r["alias"] in names)]
    if any(not r["deprecated"] for r in left):
        left = [r for r in left if not r["deprecated"]]
    if len(left) > 1:
        left = [r for r in left if "CAST5" not in r["name"]] or left
    if len(left) != 1:
        sys.exit("no single current name for 0x%x: %s" % (candidates[0]["value"],
                                                          ", ".join(sorted(names))))
    return left[0]


def one_table(rows, keep, kept, vendor_bit_too=False):
    by_value = OrderedDict()
    for r in rows:
        if keep(r) and (vendor_bit_too or not r["value"] & 0x80000000) and r["value"] <= 0xFFFFFFFF:
            by_value.setdefault(r["value"], []).append(r)
    chosen = {v: choose(c, rows)["name"] for v, c in by_value.items()}
    for name in KEPT_OLD.get(kept, []):
        value = int(old_names()[name].rstrip("UL"), 16)
        if value not in chosen:
            chosen[value] = name
    return sorted(chosen.items())


def vendor_rows():
    rows = []
    with open(VENDOR_TSV) as f:
        for line in f:
            if line.startswith("#") or line.startswith("prefix\t"):
                continue
            prefix, name, value, vendor = line.rstrip("\n").split("\t")
            rows.append((prefix, int(value, 16), "%s (vendor: %s)" % (name, vendor)))
    return rows


def tables(rows):
    out = []
    vendors = vendor_rows()
    for table, prefix, keep in SPECS:
        chosen = one_table(rows, keep, prefix[:-1])
        chosen += [(v, n) for p, v, n in vendors if VENDOR_TABLES.get(table) == p]
        twins = [(value | CKF_ARRAY_ATTRIBUTE, name) for value, name in chosen
                 if name in ARRAY_TWINS.get(table, [])]
        out.append((table, prefix, sorted(chosen + twins)))
    return out


def flag_tables(rows):
    # CKF_EXTENSION is bit 31 of the mechanism word: a bit of the standard, no vendor's value.
    return [(table, one_table(rows, keep, kept, vendor_bit_too=True))
            for table, keep, kept in FLAG_SPECS]


def header_text(rows, v32):
    known = old_names()
    if v32:
        lines = [
            "/* Generated by tools/gen_current_names.py from tools/pkcs11-constants-3.2-additions.tsv:",
            " * edit that, not this file. The constants that PKCS #11 3.2 adds, with the values of the",
            " * published headers. Several share a prefix and values with older ones of another type",
            " * (CKP_, CKH_, CKS_, CKV_): the additions' section column names the type of each. */",
            "#ifndef OMBREL_CRYPTOKI_CONSTS_32_H",
            "#define OMBREL_CRYPTOKI_CONSTS_32_H",
        ]
    else:
        lines = [
            "/* Generated by tools/gen_current_names.py from tools/pkcs11-constants.tsv: edit those,",
            " * not this file. The constants of PKCS #11 2.40, 3.0 and 3.1 beyond the v2.10 ones in",
            " * cryptoki_consts.h, with the values of the published headers. A name marked",
            " * \"deprecated\" or \"same as\" stands beside the current name of its value. */",
            "#ifndef OMBREL_CRYPTOKI_CONSTS_31_H",
            "#define OMBREL_CRYPTOKI_CONSTS_31_H",
        ]
    lines += [
        "",
        "/* One constant a line, values in a column. */",
        "/* clang-format off */",
        "",
    ]
    section = None
    for r in sorted(rows, key=lambda r: (r["prefix"], r["value"], r["name"])):
        name = r["name"]
        if name in known or r["value"] > 0xFFFFFFFF or (r["since"] == "3.2") != v32:
            continue
        if r["prefix"] != section:
            if section is not None:
                lines.append("")
            section = r["prefix"]
        if r["alias"]:
            lines.append("/* same as %s */" % r["alias"])
        elif r["deprecated"]:
            lines.append("/* deprecated */")
        lines.append("#define %-40s 0x%08XUL" % (name, r["value"]))
    lines += ["", "/* clang-format on */", "", "#endif", ""]
    return "\n".join(lines)


def fit(head, tail, opener):
    """One line when it fits in 100 columns, else the tail under the opener's argument."""
    if len(head) + 1 + len(tail) <= 100:
        return head + " " + tail
    return head + "\n" + " " * len(opener) + tail


def cpp_text(summary, includes, tables_out):
    """A generated source: the rows of each table, their checks, then the tables.

    tables_out: (rows' name, table's name, prefix, chosen rows, sorted) for each table."""
    lines = [
        "// Generated by tools/gen_current_names.py from tools/pkcs11-constants.tsv: edit those,",
        "// not this file. " + summary[0],
    ] + ["// " + line for line in summary[1:]]
    lines += ["#include \"%s\"" % name if name else "" for name in includes]
    lines += [
        "",
        "// One row a line, as the generator writes them.",
        "// clang-format off",
        "#define VN(c) {c, #c}",
        "",
        "namespace {",
        "",
    ]
    asserts = []
    definitions = []
    for rows_name, table, prefix, chosen, sort in tables_out:
        lines.append("constexpr valuename %s[] = {" % rows_name)
        for value, name in chosen:
            if value & CKF_ARRAY_ATTRIBUTE and name in ARRAY_TWINS.get(rows_name, []):
                lines.append("    {CKF_ARRAY_ATTRIBUTE | %s, \"%s\"}," % (name, name))
            elif " (vendor: " in name:
                lines.append("    {0x%08XUL, \"%s\"}," % (value, name))
            else:
                lines.append("    VN(%s)," % name)
        lines.append("};")
        if sort:
            check = "table_ok(%s, \"%s\", %d, kSorted)" % (rows_name, prefix, len(chosen))
        else:
            check = "flag_table_ok(%s, %d)" % (rows_name, len(chosen))
        asserts.append(fit("static_assert(%s," % check, "\"%s\");" % table, "static_assert("))
        opener = "constexpr NameTable %s = " % table
        definitions.append(fit(opener + "name_table(%s," % rows_name,
                               "\"%s\", %s);" % (prefix, "kSorted" if sort else "kListed"),
                               opener))
    lines += ["", "#undef VN", ""] + asserts + ["", "}  // namespace", ""] + definitions
    lines += ["// clang-format on", ""]
    return "\n".join(lines)


def tables_text(rows):
    return cpp_text(
        ["Today's names, one per value, each table sorted by value for the",
         "search by halves of name_in()."],
        ["text/names_current.h", "", "cryptoki_consts_31.h", "cryptoki_consts_32.h"],
        [(table, table[:-len("_current")] + "_table", prefix, chosen, True)
         for table, prefix, chosen in tables(rows)])


def flags_text(rows):
    return cpp_text(
        ["Today's names of the bits of each flag word, one per bit, in the order",
         "of the bits."],
        ["cryptoki.h", "cryptoki3.h", "cryptoki_consts_31.h", "cryptoki_consts_32.h",
         "text/flags.h"],
        [(table + "_rows", table, "CKF_", chosen, False) for table, chosen in flag_tables(rows)])


def vendor_tsv(folder):
    """The vendor rows from NSS's pkcs11n.h (with pkcs11t.h for the values it builds on): its
    object classes, attributes, trust values and mechanisms of the vendor range; OpenSC's kept."""
    defs, order = {}, []
    for name in ("pkcs11t.h", "pkcs11n.h"):
        with open(os.path.join(folder, name)) as f:
            for line in f:
                m = re.match(r"\s*#\s*define\s+(\w+)\s+(.+?)\s*(/\*.*)?$", line)
                if m and m.group(1) not in defs:
                    defs[m.group(1)] = (m.group(2), name)
                    order.append(m.group(1))

    def value(name):
        e = re.sub(r"\(\s*(unsigned long|CK_ULONG|__\w+)\s*\)", "", defs[name][0])
        e = re.sub(r"\b(0x[0-9a-fA-F]+|\d+)[UuLl]*\b", r"\1", e)
        return eval(re.sub(r"\b[A-Za-z_]\w*\b", lambda m: str(value(m.group(0))), e))

    wanted = re.compile(r"^(CKO_NSS_|CKA_NSS_|CKT_NSS_|CKM_NSS_|CKA_TRUST_|CKA_CERT_(SHA1|MD5)_HASH$)")
    out = [
        "# Vendor constants that sessions meet, named under current and marked as the vendor's: "
        "NSS's from its pkcs11n.h,",
        "# OpenSC's as its module and pkcs11-tool use it. One name per value: where NSS gives "
        "one value two names, the first.",
        "prefix\tname\tvalue\tvendor",
    ]
    seen = set()
    for name in order:
        if defs[name][1] != "pkcs11n.h" or not wanted.match(name):
            continue
        if name in ("CKA_NSS_MESSAGE", "CKA_NSS_MESSAGE_MASK"):  # masks, not attributes
            continue
        try:
            v = value(name)
        except (KeyError, SyntaxError, TypeError):
            continue
        prefix = name.split("_")[0]
        if not v & 0x80000000 or v > 0xFFFFFFFF or (prefix, v) in seen:
            continue
        seen.add((prefix, v))
        out.append("%s\t%s\t0x%08x\tNSS" % (prefix, name, v))
    out.append("CKA\tCKA_OPENSC_NON_REPUDIATION\t0xcf534301\tOpenSC")
    return "\n".join(out) + "\n"


def main():
    if sys.argv[1:2] == ["--vendor-from"] and len(sys.argv) == 3:
        with open(VENDOR_TSV, "w") as f:
            f.write(vendor_tsv(sys.argv[2]))
        return
    rows = read_rows()
    outputs = [(NEW_HEADER, header_text(rows, False)), (HEADER_32, header_text(rows, True)),
               (TABLES, tables_text(rows)), (FLAG_TABLES, flags_text(rows))]
    if sys.argv[1:] == ["--check"]:
        stale = [p for p, text in outputs if not os.path.exists(p) or open(p).read() != text]
        for p in stale:
            print("out of date: " + os.path.relpath(p, TOP))
        sys.exit(1 if stale else 0)
    for path, text in outputs:
        with open(path, "w") as f:
            f.write(text)


if __name__ == "__main__":
    main()
