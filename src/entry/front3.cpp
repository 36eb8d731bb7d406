// Linked into libombrel3.so only: the file that exports C_GetInterface binds the target
// through the target's own C_GetInterface and offers the 3.0 interface to its clients.
#include "entry/interface.h"

bool offers_interfaces() { return true; }
