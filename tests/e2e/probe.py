"""A minimal application that loads a PKCS #11 module and makes three calls, printing each
return value: C_GetFunctionList, C_Initialize and C_GetInfo (the last two through the
exported symbols). Usage: probe.py MODULE"""

import ctypes
import sys


def main():
    lib = ctypes.CDLL(sys.argv[1])
    for f in ("C_GetFunctionList", "C_Initialize", "C_GetInfo"):
        getattr(lib, f).restype = ctypes.c_ulong
    functions = ctypes.c_void_p()
    info = ctypes.create_string_buffer(256)  # larger than a CK_INFO
    for name, rv in (("C_GetFunctionList", lib.C_GetFunctionList(ctypes.byref(functions))),
                     ("C_Initialize", lib.C_Initialize(None)),
                     ("C_GetInfo", lib.C_GetInfo(info))):
        print("%s: 0x%x" % (name, rv), flush=True)
    if functions.value:
        print("C_GetFunctionList stored a function list", flush=True)


if __name__ == "__main__":
    main()
