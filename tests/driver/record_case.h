// One case of a word through the proxy and the scripted mock target, run in a fresh process and
// checked whole: the log from header to footer, the value the application got back, how often
// the target's word ran and the arguments it received.
//
//     expect_record({"an error", MOCK_C_DestroyObject, nullptr, nullptr,
//                    CKR_OBJECT_HANDLE_INVALID,
//                    "hSession = 7\nhObject = 12\n" + rv_lines("CKR_OBJECT_HANDLE_INVALID"),
//                    {7, 12}});
//
// The log must read: the header, record 1 of the word (its head, then lines), and the footer.
// A case that calls more than once puts the further records, heads included, into lines too.
#pragma once

#include <stdint.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "cryptoki.h"
#include "driver/driver.h"
#include "mock/mock.h"

struct RecordCase {
  std::string what;  // shown after the word's name when the case fails
  int word;          // the word under test; its name heads record 1
  // In the child before the call: hooks and what they play back. The word itself already
  // answers rv, and hooks return g_case_rv.
  std::function<void(MockControl *)> script;
  // The calls; returns the last return value. When empty, the word is called once through the
  // proxy's export with sent as its arguments.
  std::function<CK_RV(Proxy &)> call;
  CK_RV rv;           // what the application gets back
  std::string lines;  // what follows record 1's head, up to the footer
  // The arguments the target's word received in its last call, raw; the first sent.size() of
  // them are checked.
  std::vector<uintptr_t> sent = {};
  unsigned long calls = 1;  // how often the target's word ran
  const char *target = OMBREL_MOCK;
  const char *maxdatasize = "8";
  std::string library = OMBREL_LIB;  // the proxy's file
  // The record of the word under test. A case whose calls first fetch a list (the 3.2 one,
  // through C_GetInterface) has its word's record later: then the log must begin with the
  // header and end with that record and the footer.
  int record = 1;
};

// A case as a test parameter: its word and what.
inline void PrintTo(const RecordCase &c, std::ostream *os) {
  *os << kMockWordName[c.word] << ": " << c.what;
}

// In the child while a case runs: its rv, for hooks (which cannot capture) to answer with.
extern CK_RV g_case_rv;

// Hooks that every case of a table shares, set in the child before the case's script.
using MockFixture = void (*)(MockControl *);

// Runs the case in a fresh process and hands back what it left; the child's standard output
// holds the return value, the word's call count and its arguments.
Outcome run_case(const RecordCase &c, MockFixture fixture = nullptr);
// Runs the case and checks all of it.
void expect_record(const RecordCase &c, MockFixture fixture = nullptr);
void expect_records(const std::vector<RecordCase> &cases, MockFixture fixture = nullptr);
