/* CK_C_INITIALIZE_ARGS as p11-kit's PKCS #11 header lays it out. */
#include <p11-kit/pkcs11.h>
#include <stddef.h>

#include "params_abi_probe.h"

#define AT(field) offsetof(CK_C_INITIALIZE_ARGS, field)

const struct AbiRecord kP11KitInitializeArgs = {
    "initialize args",
    sizeof(CK_C_INITIALIZE_ARGS),
    {AT(CreateMutex), AT(DestroyMutex), AT(LockMutex), AT(UnlockMutex), AT(flags), AT(pReserved)}};
