// A PKCS #11 application that looks at a module's slots, tokens and mechanisms and works with a
// session: it lists the slots, reads library, slot, token and mechanism information, opens a
// session, logs in and out as user and security officer, sets the PINs (to the same values),
// closes the sessions and initialises the token again. Every return value and every record the
// module fills goes to standard output as hex, so that a run through the proxy can be compared
// byte for byte with a direct run.
//
//   slot_session_app MODULE USER_PIN SO_PIN
//
// Exit status: 0 when every call that should succeed did, 1 otherwise, 2 when the module
// cannot be used at all.
#include <stdio.h>
#include <string.h>

#include <vector>

#include "support/app.h"

namespace {

void dump(const char *what, const void *p, size_t n) {
  printf("  %s=%s\n", what, hex(p, n).c_str());
}

// Records are filled with a pattern first, so that bytes the module leaves alone (padding
// included) read the same in every run.
template <typename T>
void prefill(T *record) {
  memset(record, 0xa5, sizeof *record);
}

void token_info(CK_SLOT_ID slot) {
  CK_TOKEN_INFO info;
  prefill(&info);
  if (check("C_GetTokenInfo", p11->C_GetTokenInfo(slot, &info)) != CKR_OK) return;
  // The time ticks between the runs (a module may fill it in without CKF_CLOCK_ON_TOKEN): it
  // is the one field that may differ.
  memset(info.utcTime, '-', sizeof info.utcTime);
  dump("token", &info, sizeof info);
}

void session_info(CK_SESSION_HANDLE s) {
  CK_SESSION_INFO info;
  prefill(&info);
  if (check("C_GetSessionInfo", p11->C_GetSessionInfo(s, &info)) == CKR_OK)
    dump("session", &info, sizeof info);
}

int run(const char *module, const char *pin, const char *so_pin) {
  if (!load(module)) return 2;

  CK_INFO info;
  prefill(&info);
  if (check("C_GetInfo", p11->C_GetInfo(&info)) == CKR_OK) dump("info", &info, sizeof info);

  // All slots, then those with a token: a size query first, then the list.
  std::vector<CK_SLOT_ID> slots;
  for (CK_BBOOL present : {CK_FALSE, CK_TRUE}) {
    CK_ULONG n = 0;
    check("C_GetSlotList (size)", p11->C_GetSlotList(present, nullptr, &n));
    printf("  count=%lu\n", n);
    slots.assign(n + 1, 0);  // one more than asked for: the module reports the count it used
    n = slots.size();
    check("C_GetSlotList", p11->C_GetSlotList(present, slots.data(), &n));
    slots.resize(n);
    printf("  count=%lu:", n);
    for (CK_SLOT_ID id : slots) printf(" %lu", id);
    printf("\n");
  }
  if (slots.empty()) return 2;
  const CK_SLOT_ID slot = slots[0];

  CK_SLOT_INFO slotinfo;
  prefill(&slotinfo);
  if (check("C_GetSlotInfo", p11->C_GetSlotInfo(slot, &slotinfo)) == CKR_OK)
    dump("slot", &slotinfo, sizeof slotinfo);
  token_info(slot);

  CK_ULONG nmech = 0;
  check("C_GetMechanismList (size)", p11->C_GetMechanismList(slot, nullptr, &nmech));
  std::vector<CK_MECHANISM_TYPE> mechs(nmech);
  check("C_GetMechanismList", p11->C_GetMechanismList(slot, mechs.data(), &nmech));
  mechs.resize(nmech);
  printf("  count=%lu\n", nmech);
  for (CK_MECHANISM_TYPE m : mechs) {
    CK_MECHANISM_INFO mi;
    prefill(&mi);
    printf("mechanism 0x%lx\n", m);
    if (check("  C_GetMechanismInfo", p11->C_GetMechanismInfo(slot, m, &mi)) == CKR_OK)
      dump("mechanism", &mi, sizeof mi);
  }
  CK_MECHANISM_INFO mi;
  check("C_GetMechanismInfo (vendor type)", p11->C_GetMechanismInfo(slot, 0x80001234UL, &mi),
        CKR_MECHANISM_INVALID);

  CK_SESSION_HANDLE s = 0;
  check("C_OpenSession",
        p11->C_OpenSession(slot, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &s));
  printf("  handle=%lu\n", s);
  session_info(s);
  check("C_Login (user)", p11->C_Login(s, CKU_USER, text(pin), strlen(pin)));
  session_info(s);
  token_info(slot);
  CK_ULONG statelen = 0;
  const CK_RV staterv = p11->C_GetOperationState(s, nullptr, &statelen);
  printf("C_GetOperationState: rv=0x%lx len=%lu\n", staterv, statelen);
  check("C_SetPIN", p11->C_SetPIN(s, text(pin), strlen(pin), text(pin), strlen(pin)));
  check("C_Logout", p11->C_Logout(s));
  check("C_Login (security officer)", p11->C_Login(s, CKU_SO, text(so_pin), strlen(so_pin)));
  check("C_InitPIN", p11->C_InitPIN(s, text(pin), strlen(pin)));
  check("C_Logout", p11->C_Logout(s));
  printf("C_Logout (not logged in): rv=0x%lx\n", p11->C_Logout(s));
  session_info(s);
  printf("C_GetFunctionStatus: rv=0x%lx\n", p11->C_GetFunctionStatus(s));
  printf("C_CancelFunction: rv=0x%lx\n", p11->C_CancelFunction(s));
  check("C_CloseSession", p11->C_CloseSession(s));
  check("C_CloseSession (closed)", p11->C_CloseSession(s), CKR_SESSION_HANDLE_INVALID);
  check("C_CloseAllSessions", p11->C_CloseAllSessions(slot));

  CK_SLOT_ID event = 0;
  const CK_RV waitrv = p11->C_WaitForSlotEvent(CKF_DONT_BLOCK, &event, nullptr);
  printf("C_WaitForSlotEvent: rv=0x%lx\n", waitrv);
  if (waitrv == CKR_OK) printf("  slot=%lu\n", event);

  CK_UTF8CHAR label[32];
  memset(label, ' ', sizeof label);
  label[0] = 't';
  check("C_InitToken", p11->C_InitToken(slot, text(so_pin), strlen(so_pin), label));
  token_info(slot);

  return finish();
}

}  // namespace

int main(int argc, char **argv) {
  if (!start(argc, argv, 3, "MODULE USER_PIN SO_PIN")) return 2;
  return run(argv[1], argv[2], argv[3]);
}
