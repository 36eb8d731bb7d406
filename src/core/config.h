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
// The two as the log and standard error show them: the same text, or where it holds control
// bytes (a line end, an escape) a copy with those escaped as token text is, so that no setting
// breaks the header's lines or reaches a terminal raw.
extern const char *dllname_shown;
extern const char *dataformat_shown;

// The words of OMBRELOPTIONS. Each is a flag set by config_load() and never changed
// afterwards; unset, the log is the default text byte for byte.
extern bool opt_current;  // today's vocabulary: names, attribute renderings, decoded parameters
extern bool opt_thread;   // both halves name the calling thread, the second its call number
extern bool opt_time;     // the call's start on the wall clock, the target's call duration
extern bool opt_process;  // the process in the log header, and in a forked child's records
extern bool opt_append;   // the log file keeps what it holds; this load's log follows it
// The header line that names the words in effect and the ignored ones ("OPTIONS: ...\n"), or
// null when the variable gave no word at all.
extern const char *options_line;
// OMBREL is not in the environment at all (the defaults apply), for the gate's explanation.
extern bool ombrel_unset;

// Reads the environment and renders the per-byte texts; the log's load calls it before it
// opens the file. config_unload() gives back the defaults and frees what the load kept.
void config_load();
void config_unload();
