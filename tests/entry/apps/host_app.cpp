// An application that loads its PKCS #11 module with dlopen and makes three calls. It is also
// built with each sanitizer, as people build their own programs to debug them, whatever the
// flags of the proxy it loads. argv[1] is the module.
#include "support/app.h"

int main(int argc, char **argv) {
  if (!start(argc, argv, 1, "MODULE")) return 2;
  if (!load(argv[1])) return 2;
  CK_INFO info{};
  check("C_GetInfo", p11->C_GetInfo(&info));
  return finish();
}
