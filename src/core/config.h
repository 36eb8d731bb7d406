// Configuration: the environment variables, read once when the library is loaded, and their
// defaults.
#pragma once

#include "cryptoki.h"

constexpr char kDefaultTarget[] = "keyrill";
constexpr char kDefaultLogName[] = "ombrel.txt";
constexpr int kDefaultMaxDataSize = 8;
constexpr char kDefaultFormat[] = "%02x ";

// Fixed by config_load() and never changed afterwards.
extern const char *dllname;     // target library handed to the loader
extern const char *logname;     // log file to create
extern int maxdatasize_given;   // maxdatasize as read, for the log header
extern CK_ULONG maxdatasize;    // most bytes shown of a buffer; ~0UL for no bound
extern const char *dataformat;  // per-byte format in use (a refused one is replaced)

// Reads the environment and renders the per-byte texts; the log's load calls it before it
// opens the file. config_unload() gives back the defaults and frees what the load kept.
void config_load();
void config_unload();
