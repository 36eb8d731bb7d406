// The wrappers that fill an output buffer and report its length, each with the titles of its
// lines: data in and data out, and the final calls, which are the output half alone.
#pragma once

#include "mock/mock.h"

struct OutRow {
  int word;
  const char *in_p, *in_len, *in_dump;     // the input's lines; null for a final call
  const char *out_p, *out_len, *out_dump;  // the output's lines
};

// clang-format off
inline constexpr OutRow kOutRows[] = {
    {MOCK_C_Encrypt,
     "pData = ", "ulDataLen = ", "*pData = ",
     "pEncryptedData = ", "*pulEncryptedDataLen = ", "*pEncryptedData = "},
    {MOCK_C_EncryptUpdate,
     "pPart = ", "ulPartLen = ", "*pPart = ",
     "pEncryptedPart = ", "*pulEncryptedPartLen = ", "*pEncryptedPart = "},
    {MOCK_C_EncryptFinal,
     nullptr, nullptr, nullptr,
     "pLastEncryptedPart = ", "*pulLastEncryptedPartLen = ", "*pLastEncryptedPart = "},
    {MOCK_C_Decrypt,
     "pEncryptedData = ", "ulEncryptedDataLen = ", "*pEncryptedData = ",
     "pData = ", "*pulDataLen = ", "*pData = "},
    {MOCK_C_DecryptUpdate,
     "pEncryptedPart = ", "ulEncryptedPartLen = ", "*pEncryptedPart = ",
     "pPart = ", "*pulPartLen = ", "*pPart = "},
    {MOCK_C_DecryptFinal,
     nullptr, nullptr, nullptr,
     "pLastPart = ", "*pulLastPartLen = ", "*pLastPart = "},
    {MOCK_C_Digest,
     "pData = ", "ulDataLen = ", "*pData = ",
     "pDigest = ", "*pulDigestLen = ", "*pDigest = "},
    {MOCK_C_DigestFinal,
     nullptr, nullptr, nullptr,
     "pDigest = ", "*pulDigestLen = ", "*pDigest = "},
    {MOCK_C_Sign,
     "pData = ", "ulDataLen = ", "*pData = ",
     "pSignature = ", "*pulSignatureLen = ", "*pSignature = "},
    {MOCK_C_SignFinal,
     nullptr, nullptr, nullptr,
     "pSignature = ", "*pulSignatureLen = ", "*pSignature = "},
    {MOCK_C_SignRecover,
     "pData = ", "ulDataLen = ", "*pData = ",
     "pSignature = ", "*pulSignatureLen = ", "*pSignature = "},
    {MOCK_C_VerifyRecover,
     "pSignature = ", "ulSignatureLen = ", "*pSignature = ",
     "pData = ", "*pulDataLen = ", "*pData = "},
    {MOCK_C_DigestEncryptUpdate,
     "pPart = ", "ulPartLen = ", "*pPart = ",
     "pEncryptedPart = ", "*pulEncryptedPartLen = ", "*pEncryptedPart = "},
    {MOCK_C_DecryptDigestUpdate,
     "pEncryptedPart = ", "ulEncryptedPartLen = ", "*pEncryptedPart = ",
     "pPart = ", "*pulPartLen = ", "*pPart = "},
    {MOCK_C_SignEncryptUpdate,
     "pPart = ", "ulPartLen = ", "*pPart = ",
     "pEncryptedPart = ", "*pulEncryptedPartLen = ", "*pEncryptedPart = "},
    {MOCK_C_DecryptVerifyUpdate,
     "pEncryptedPart = ", "ulEncryptedPartLen = ", "*pEncryptedPart = ",
     "pPart = ", "*pulPartLen = ", "*pPart = "},
};
// clang-format on
