// The reader in process: how it pairs the halves of calls that overlap when the log does not say
// which call a return belongs to, and that calls that never return cannot make it grow.
#include "read/reader.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <map>
#include <string>
#include <vector>

#include "support/log_text.h"

namespace {

const std::string kHeader = header("x.so", "8", "%02x ", "Thu Dec 24 17:41:55 2026");
std::string first(int n, const std::string &fn) { return record_head(n, fn) + "hSession = 1\n"; }
std::string second(const std::string &rv, const std::string &result) {
  return rv_lines(rv) + result;
}
const std::string kEnd = footer("Thu Dec 24 17:41:56 2026");

// "number function rv" of each record as it completes; "number function -" never returned.
std::vector<std::string> records(const std::string &log, logread::Options opt = {}) {
  logread::Reader r("log", std::string_view(log), opt);
  std::vector<std::string> out;
  for (logread::Event e; (e = r.next()) != logread::Event::end;) {
    EXPECT_NE(e, logread::Event::error) << r.error();
    if (e == logread::Event::error) break;
    if (e != logread::Event::second && e != logread::Event::unfinished) continue;
    const logread::Record &rec = r.record();
    std::string results;
    for (size_t i = rec.results_at; rec.complete && i < rec.second.size(); ++i)
      results += " " + rec.second[i];
    if (e == logread::Event::second)
      out.push_back(std::to_string(rec.number) + " " + rec.function + " " + rec.rv + results);
    if (e == logread::Event::unfinished)
      out.push_back(std::to_string(rec.number) + " " + rec.function + " -");
  }
  return out;
}

// A call that blocks in one thread while another thread makes calls: each return goes to the
// latest waiting call, so the blocked call gets the return that comes last.
TEST(Reader, ReturnsWithoutCallNumbersGoToTheLatestWaitingCall) {
  const std::string log = kHeader + first(1, "C_WaitForSlotEvent") + first(2, "C_GetSessionInfo") +
                          second("CKR_OK", "ulDeviceError = 0\n") + first(3, "C_Logout") +
                          second("CKR_USER_NOT_LOGGED_IN", "") + second("CKR_OK", "*pSlot = 7\n") +
                          kEnd;
  EXPECT_EQ(records(log), (std::vector<std::string>{"2 C_GetSessionInfo CKR_OK ulDeviceError = 0",
                                                    "3 C_Logout CKR_USER_NOT_LOGGED_IN",
                                                    "1 C_WaitForSlotEvent CKR_OK *pSlot = 7"}));
  // Without its return, the blocked call is handed out at the end.
  const std::string hung =
      kHeader + first(1, "C_WaitForSlotEvent") + first(2, "C_Logout") + second("CKR_OK", "") + kEnd;
  EXPECT_EQ(records(hung),
            (std::vector<std::string>{"2 C_Logout CKR_OK", "1 C_WaitForSlotEvent -"}));
}

TEST(Reader, CallsThatNeverReturnAreGivenUpOldestFirst) {
  std::string log = kHeader;
  for (int n = 1; n <= 6; ++n) log += first(n, "C_WaitForSlotEvent");
  log += first(7, "C_Logout") + second("CKR_OK", "") + kEnd;
  logread::Options opt;
  opt.max_waiting = 2;
  EXPECT_EQ(records(log, opt),
            (std::vector<std::string>{"1 C_WaitForSlotEvent -", "2 C_WaitForSlotEvent -",
                                      "3 C_WaitForSlotEvent -", "4 C_WaitForSlotEvent -",
                                      "5 C_WaitForSlotEvent -", "7 C_Logout CKR_OK",
                                      "6 C_WaitForSlotEvent -"}));
}

// Every record once as it completes: finished follows the second half, or the first of
// C_GetFunctionList (which has no second), with the same record; a call that never returned is
// unfinished instead.
TEST(Reader, FinishedFollowsTheHalfThatCompletesEachRecord) {
  const std::string log = kHeader + record_head(1, "C_GetFunctionList") +
                          "RETURNING FUNCTIONLIST OF LOGGER FUNCTIONS\n" +
                          first(2, "C_WaitForSlotEvent") + first(3, "C_Logout") +
                          second("CKR_OK", "") + kEnd;
  logread::Reader r("log", std::string_view(log), {});
  std::vector<std::string> got;
  const std::map<logread::Event, std::string> kNames = {
      {logread::Event::header, "header"}, {logread::Event::first, "first"},
      {logread::Event::second, "second"}, {logread::Event::finished, "finished"},
      {logread::Event::footer, "footer"}, {logread::Event::unfinished, "unfinished"},
      {logread::Event::note, "note"}};
  for (logread::Event e; (e = r.next()) != logread::Event::end;) {
    ASSERT_NE(e, logread::Event::error) << r.error();
    std::string event = kNames.at(e);
    if (e != logread::Event::header && e != logread::Event::footer)
      event += " " + std::to_string(r.record().number) + (r.record().complete ? "" : " open");
    got.push_back(event);
  }
  EXPECT_EQ(got, (std::vector<std::string>{"header", "first 1", "finished 1", "first 2 open",
                                           "first 3 open", "second 3", "finished 3", "footer",
                                           "unfinished 2 open"}));
}

// Return values by their names of either vocabulary, or by the text built for a value that has
// no name.
TEST(Reader, ReturnValuesOfBothVocabulariesHaveTheirNumbers) {
  const std::string log = kHeader + first(1, "C_Logout") + second("CKR_NEW_PIN_MODE", "") +
                          first(2, "C_Logout") + second("CKR_UNKNOWN (0x1b0)", "") +
                          first(3, "C_Logout") + second("CKR_USER_NOT_LOGGED_IN", "") +
                          first(4, "C_Logout") + second("CKR_NO_SUCH_NAME", "") + kEnd;
  logread::Reader r("log", std::string_view(log), {});
  std::vector<std::string> got;
  for (logread::Event e; (e = r.next()) != logread::Event::end && e != logread::Event::error;)
    if (e == logread::Event::second)
      got.push_back(r.record().rv_known ? std::to_string(r.record().rv_value) : "-");
  EXPECT_EQ(got, (std::vector<std::string>{"432", "432", "257", "-"}));
}

}  // namespace
