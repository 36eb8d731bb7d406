// A PKCS #11 application that manages objects on a token: it creates a data object, a
// certificate and two secret keys, searches for them, reads and changes their attributes,
// copies one and destroys them all. Everything the module returns goes to standard output,
// so that a run through the proxy can be compared byte for byte with a direct run.
//
//   object_app MODULE USER_PIN
//
// Exit status: 0 when every call that should succeed did, 1 otherwise, 2 when the module
// cannot be used at all.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "support/app.h"
#include "support/object_keys.h"

namespace {

CK_OBJECT_HANDLE create(CK_SESSION_HANDLE s, const char *what, CK_ATTRIBUTE *t, CK_ULONG n) {
  CK_OBJECT_HANDLE h = 0;
  check(what, p11->C_CreateObject(s, t, n, &h));
  printf("  handle=%lu\n", h);
  return h;
}

// Searches with a template, max handles per C_FindObjects call; returns all handles found.
std::vector<CK_OBJECT_HANDLE> find(CK_SESSION_HANDLE s, const char *what, CK_ATTRIBUTE *t,
                                   CK_ULONG n, CK_ULONG max) {
  std::vector<CK_OBJECT_HANDLE> all;
  printf("find %s\n", what);
  check("  C_FindObjectsInit", p11->C_FindObjectsInit(s, t, n));
  for (;;) {
    CK_OBJECT_HANDLE batch[8] = {0};
    CK_ULONG count = 99;
    if (check("  C_FindObjects", p11->C_FindObjects(s, batch, max, &count)) != CKR_OK) break;
    printf("  count=%lu:", count);
    for (CK_ULONG i = 0; i < count && i < max; ++i) {
      printf(" %lu", batch[i]);
      all.push_back(batch[i]);
    }
    printf("\n");
    if (count == 0) break;
  }
  check("  C_FindObjectsFinal", p11->C_FindObjectsFinal(s));
  return all;
}

// Length query, then the values; each attribute's length and value are printed.
void read_attrs(CK_SESSION_HANDLE s, CK_OBJECT_HANDLE h, const char *what,
                const CK_ATTRIBUTE_TYPE *types, CK_ULONG n) {
  printf("read %s\n", what);
  std::vector<CK_ATTRIBUTE> t(n);
  for (CK_ULONG i = 0; i < n; ++i) t[i] = {types[i], nullptr, 0};
  check("  C_GetAttributeValue (lengths)", p11->C_GetAttributeValue(s, h, t.data(), n));
  std::vector<std::vector<CK_BYTE>> buf(n);
  for (CK_ULONG i = 0; i < n; ++i) {
    printf("  type 0x%lx len=%ld\n", t[i].type, static_cast<long>(t[i].ulValueLen));
    buf[i].assign(t[i].ulValueLen + 1, 0xEE);
    t[i].pValue = buf[i].data();
  }
  check("  C_GetAttributeValue (values)", p11->C_GetAttributeValue(s, h, t.data(), n));
  for (CK_ULONG i = 0; i < n; ++i)
    printf("  type 0x%lx len=%lu value=%s\n", t[i].type, t[i].ulValueLen,
           hex(t[i].pValue, t[i].ulValueLen).c_str());
}

int run(const char *module, const char *pin) {
  CK_SLOT_ID slot = 0;
  if (!load(module) || !first_slot(&slot)) return 2;
  const CK_SESSION_HANDLE s = login(slot, pin);

  CK_OBJECT_CLASS cData = CKO_DATA, cCert = CKO_CERTIFICATE, cKey = CKO_SECRET_KEY;
  CK_CERTIFICATE_TYPE x509 = CKC_X_509;
  CK_KEY_TYPE generic = CKK_GENERIC_SECRET;
  char dataLabel[] = "app-data", app[] = "ombrel object test", dataValue[] = "data object bytes";
  char certLabel[] = "app-cert", keyLabel[] = "app-key", sensLabel[] = "app-sensitive";
  CK_BYTE subject[] = {0x30, 0x0e, 0x31, 0x0c, 0x30, 0x0a, 0x06, 0x03,
                       0x55, 0x04, 0x03, 0x0c, 0x03, 0x61, 0x70, 0x70};
  CK_BYTE certId[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a};
  CK_BYTE certDer[] = {0x30, 0x03, 0x02, 0x01, 0x00};
  CK_BYTE keyId[] = {0x4b, 0x01};
  CK_BYTE keyValue[sizeof kKeyValue], sensValue[sizeof kSensitiveValue];
  memcpy(keyValue, kKeyValue, sizeof keyValue);
  memcpy(sensValue, kSensitiveValue, sizeof sensValue);

  CK_ATTRIBUTE dataT[] = {
      {CKA_CLASS, &cData, sizeof cData},         {CKA_TOKEN, &kTrue, 1},
      {CKA_LABEL, dataLabel, strlen(dataLabel)}, {CKA_APPLICATION, app, strlen(app)},
      {CKA_VALUE, dataValue, strlen(dataValue)},
  };
  CK_ATTRIBUTE certT[] = {
      {CKA_CLASS, &cCert, sizeof cCert},
      {CKA_CERTIFICATE_TYPE, &x509, sizeof x509},
      {CKA_TOKEN, &kFalse, 1},
      {CKA_LABEL, certLabel, strlen(certLabel)},
      {CKA_SUBJECT, subject, sizeof subject},
      {CKA_ID, certId, sizeof certId},
      {CKA_VALUE, certDer, sizeof certDer},
  };
  CK_ATTRIBUTE keyT[] = {
      {CKA_CLASS, &cKey, sizeof cKey},
      {CKA_KEY_TYPE, &generic, sizeof generic},
      {CKA_TOKEN, &kTrue, 1},
      {CKA_PRIVATE, &kTrue, 1},
      {CKA_LABEL, keyLabel, strlen(keyLabel)},
      {CKA_ID, keyId, sizeof keyId},
      {CKA_SENSITIVE, &kFalse, 1},
      {CKA_EXTRACTABLE, &kTrue, 1},
      {CKA_SIGN, &kTrue, 1},
      {CKA_VALUE, keyValue, sizeof keyValue},
  };
  CK_ATTRIBUTE sensT[] = {
      {CKA_CLASS, &cKey, sizeof cKey}, {CKA_KEY_TYPE, &generic, sizeof generic},
      {CKA_TOKEN, &kFalse, 1},         {CKA_LABEL, sensLabel, strlen(sensLabel)},
      {CKA_SENSITIVE, &kTrue, 1},      {CKA_VALUE, sensValue, sizeof sensValue},
  };
  const CK_OBJECT_HANDLE hData = create(s, "C_CreateObject data", dataT, 5);
  const CK_OBJECT_HANDLE hCert = create(s, "C_CreateObject certificate", certT, 7);
  const CK_OBJECT_HANDLE hKey = create(s, "C_CreateObject secret key", keyT, 10);
  const CK_OBJECT_HANDLE hSens = create(s, "C_CreateObject sensitive key", sensT, 6);
  {
    CK_OBJECT_HANDLE h = 0;
    CK_ATTRIBUTE incomplete[] = {{CKA_CLASS, &cCert, sizeof cCert}};
    check("C_CreateObject incomplete", p11->C_CreateObject(s, incomplete, 1, &h),
          CKR_TEMPLATE_INCOMPLETE);
  }

  find(s, "all, two at a time", nullptr, 0, 2);
  CK_ATTRIBUTE byClass[] = {{CKA_CLASS, &cKey, sizeof cKey}};
  find(s, "secret keys", byClass, 1, 8);
  CK_ATTRIBUTE byLabel[] = {{CKA_LABEL, certLabel, strlen(certLabel)}};
  find(s, "certificate by label", byLabel, 1, 8);

  const CK_ATTRIBUTE_TYPE dataTypes[] = {CKA_CLASS, CKA_TOKEN, CKA_LABEL, CKA_APPLICATION,
                                         CKA_VALUE};
  const CK_ATTRIBUTE_TYPE certTypes[] = {
      CKA_CLASS, CKA_CERTIFICATE_TYPE, CKA_LABEL, CKA_SUBJECT, CKA_ID, CKA_VALUE};
  const CK_ATTRIBUTE_TYPE keyTypes[] = {CKA_CLASS,     CKA_KEY_TYPE, CKA_LABEL,    CKA_ID,
                                        CKA_SENSITIVE, CKA_VALUE,    CKA_VALUE_LEN};
  read_attrs(s, hData, "data", dataTypes, 5);
  read_attrs(s, hCert, "certificate", certTypes, 6);
  read_attrs(s, hKey, "secret key", keyTypes, 7);
  {
    CK_BYTE small[2];
    CK_ATTRIBUTE t[] = {{CKA_LABEL, small, sizeof small}};
    check("C_GetAttributeValue small buffer", p11->C_GetAttributeValue(s, hKey, t, 1),
          CKR_BUFFER_TOO_SMALL);
    printf("  len=%ld\n", static_cast<long>(t[0].ulValueLen));
  }
  {
    CK_BYTE value[64];
    CK_ATTRIBUTE t[] = {{CKA_VALUE, value, sizeof value}};
    check("C_GetAttributeValue sensitive", p11->C_GetAttributeValue(s, hSens, t, 1),
          CKR_ATTRIBUTE_SENSITIVE);
    printf("  len=%ld\n", static_cast<long>(t[0].ulValueLen));
  }

  char newLabel[] = "renamed-key";
  CK_BYTE newId[] = {0x4b, 0x02, 0x03};
  CK_ATTRIBUTE change[] = {{CKA_LABEL, newLabel, strlen(newLabel)}, {CKA_ID, newId, sizeof newId}};
  check("C_SetAttributeValue secret key", p11->C_SetAttributeValue(s, hKey, change, 2));
  char newCertLabel[] = "renamed-cert";
  CK_ATTRIBUTE changeCert[] = {{CKA_LABEL, newCertLabel, strlen(newCertLabel)}};
  check("C_SetAttributeValue certificate", p11->C_SetAttributeValue(s, hCert, changeCert, 1));
  CK_ATTRIBUTE changeClass[] = {{CKA_CLASS, &cData, sizeof cData}};
  check("C_SetAttributeValue class", p11->C_SetAttributeValue(s, hKey, changeClass, 1),
        CKR_ATTRIBUTE_READ_ONLY);
  const CK_ATTRIBUTE_TYPE labelId[] = {CKA_LABEL, CKA_ID};
  read_attrs(s, hKey, "secret key after change", labelId, 2);
  read_attrs(s, hCert, "certificate after change", labelId, 2);
  CK_ATTRIBUTE byNewLabel[] = {{CKA_LABEL, newLabel, strlen(newLabel)}};
  find(s, "secret key by new label", byNewLabel, 1, 8);

  for (CK_OBJECT_HANDLE h : {hData, hCert, hKey, hSens}) {
    CK_ULONG size = 12345;
    check("C_GetObjectSize", p11->C_GetObjectSize(s, h, &size));
    printf("  size=%ld\n", static_cast<long>(size));
  }

  char copyLabel[] = "app-data-copy";
  CK_ATTRIBUTE copyT[] = {{CKA_LABEL, copyLabel, strlen(copyLabel)}, {CKA_TOKEN, &kFalse, 1}};
  CK_OBJECT_HANDLE hCopy = 0;
  check("C_CopyObject", p11->C_CopyObject(s, hData, copyT, 2, &hCopy));
  printf("  handle=%lu\n", hCopy);
  read_attrs(s, hCopy, "copy", dataTypes, 5);
  CK_ATTRIBUTE byApp[] = {{CKA_APPLICATION, app, strlen(app)}};
  find(s, "data objects by application", byApp, 1, 8);

  for (CK_OBJECT_HANDLE h : {hCopy, hData, hCert, hKey, hSens})
    check("C_DestroyObject", p11->C_DestroyObject(s, h));
  check("C_DestroyObject again", p11->C_DestroyObject(s, hKey), CKR_OBJECT_HANDLE_INVALID);
  find(s, "all after destroying", nullptr, 0, 8);

  return finish(s);
}

}  // namespace

int main(int argc, char **argv) {
  if (!start(argc, argv, 2, "MODULE USER_PIN")) return 2;
  return run(argv[1], argv[2]);
}
