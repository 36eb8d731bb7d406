// Which return values other than CKR_OK are failures that matter and which are answers the
// caller asked for: a table of short call sequences, each call's outcome as expected.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "logtool/tool.h"

namespace {

using logtool::Outcome;

struct Call {
  const char *function;
  std::vector<std::string> args;
  const char *rv;  // nullptr: the call never returned
};

// A log of the calls, numbered from 1, one record each.
std::string log_of(const std::vector<Call> &calls) {
  const std::string rule(78, '=');
  std::string t =
      rule + "\nLOG STARTED AT Thu Dec 24 17:41:55 2026\n" +
      "USING TARGET DLL \"/usr/lib/mock/libmock.so\" (maxdatasize=16, format=\"%02x \")\n";
  int n = 0;
  for (const Call &c : calls) {
    char head[32];
    snprintf(head, sizeof head, "%3d: CALL ", ++n);
    t += "\n" + rule + "\n" + head + c.function + "():\n" +
         std::string(strlen(c.function) + 13, '-') + "\n";
    for (const std::string &a : c.args) t += a + "\n";
    if (c.rv != nullptr) t += std::string("\nRETURN VALUE: ") + c.rv + "\n\n";
  }
  if (calls.empty() || calls.back().rv != nullptr)
    t += "\n" + rule + "\nLOG FINISHED AT Thu Dec 24 17:41:56 2026\n";
  return t;
}

std::vector<Outcome> outcomes_of(const std::string &text) {
  logread::Reader reader("test.log", text);
  logtool::Outcomes outcomes;
  std::vector<Outcome> got;
  for (logread::Event e;
       (e = reader.next()) != logread::Event::end && e != logread::Event::error;) {
    if (e == logread::Event::second || e == logread::Event::unfinished ||
        (e == logread::Event::first && reader.record().complete))
      got.push_back(outcomes.of(reader.record()));
  }
  return got;
}

const std::vector<std::string> kSession1 = {"hSession = 1"};
const std::vector<std::string> kSizeQuery = {"hSession = 1", "pData = 0x7ffd1480", "ulDataLen = 20",
                                             "pSignature = 0x0", "*pulSignatureLen = 0"};
const std::vector<std::string> kBuffer = {"hSession = 1", "pData = 0x7ffd1480", "ulDataLen = 20",
                                          "pSignature = 0x7ffd14c0", "*pulSignatureLen = 64"};
const std::vector<std::string> kBufferSession2 = {"hSession = 2", "pData = 0x7ffd1480",
                                                  "ulDataLen = 20", "pSignature = 0x7ffd14c0",
                                                  "*pulSignatureLen = 64"};
const std::vector<std::string> kTemplateQuery = {"hSession = 1", "hObject = 5",
                                                 "pTemplate = 0x7ffd1300", "ulCount = 1",
                                                 " 0:  type=CKA_MODULUS, pValue=0x0, ulValueLen=0"};

struct Case {
  const char *what;
  std::vector<Call> calls;
  std::vector<Outcome> expected;
};

TEST(Outcomes, ProbesAreAnswersAndOtherFailuresCount) {
  const Outcome ok = Outcome::ok, answer = Outcome::answer, failed = Outcome::failed,
                open = Outcome::open;
  // clang-format off
  const Case cases[] = {
      {"an attribute the object lacks", {{"C_GetAttributeValue", kSession1, "CKR_ATTRIBUTE_TYPE_INVALID"}}, {answer}},
      {"an attribute kept secret", {{"C_GetAttributeValue", kSession1, "CKR_ATTRIBUTE_SENSITIVE"}}, {answer}},
      {"any other failure of C_GetAttributeValue", {{"C_GetAttributeValue", kSession1, "CKR_OBJECT_HANDLE_INVALID"}}, {failed}},
      {"the same return value from another function", {{"C_FindObjectsInit", kSession1, "CKR_ATTRIBUTE_TYPE_INVALID"}}, {failed}},
      {"a buffer too small after a size query",
       {{"C_Sign", kSizeQuery, "CKR_OK"}, {"C_Sign", kBuffer, "CKR_BUFFER_TOO_SMALL"}, {"C_Sign", kBuffer, "CKR_OK"}},
       {ok, answer, ok}},
      {"a size query answered as too small", {{"C_Sign", kSizeQuery, "CKR_BUFFER_TOO_SMALL"}}, {answer}},
      {"a template without value buffers answered as too small", {{"C_GetAttributeValue", kTemplateQuery, "CKR_BUFFER_TOO_SMALL"}}, {answer}},
      {"a buffer too small with no size query before", {{"C_Sign", kBuffer, "CKR_BUFFER_TOO_SMALL"}}, {failed}},
      {"a size query counts once: the second too small is a failure",
       {{"C_Sign", kSizeQuery, "CKR_OK"}, {"C_Sign", kBuffer, "CKR_BUFFER_TOO_SMALL"}, {"C_Sign", kBuffer, "CKR_BUFFER_TOO_SMALL"}},
       {ok, answer, failed}},
      {"a size query in another session", {{"C_Sign", kSizeQuery, "CKR_OK"}, {"C_Sign", kBufferSession2, "CKR_BUFFER_TOO_SMALL"}}, {ok, failed}},
      {"a size query of another function", {{"C_Sign", kSizeQuery, "CKR_OK"}, {"C_SignFinal", {"hSession = 1", "pSignature = 0x7ffd14c0", "*pulSignatureLen = 64"}, "CKR_BUFFER_TOO_SMALL"}}, {ok, failed}},
      {"the session closed in between",
       {{"C_Sign", kSizeQuery, "CKR_OK"}, {"C_CloseSession", kSession1, "CKR_OK"}, {"C_Sign", kBuffer, "CKR_BUFFER_TOO_SMALL"}},
       {ok, ok, failed}},
      {"a return value without a name", {{"C_Logout", kSession1, "CKR_UNKNOWN (0x1b0)"}}, {failed}},
      {"an operation the module goes on with, by either vocabulary",
       {{"C_Sign", kBuffer, "CKR_UNKNOWN (0x204)"}, {"C_SignFinal", kSession1, "CKR_PENDING"}}, {answer, answer}},
      {"a call that never returned", {{"C_Login", kSession1, "CKR_OK"}, {"C_Sign", kBuffer, nullptr}}, {ok, open}},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(outcomes_of(log_of(c.calls)), c.expected);
  }
}

// A file of two logs (two loads of the proxy): a size query at the end of the first says
// nothing of a session of the second, whose handles start again.
TEST(Outcomes, EachLogOfAFileHasItsOwnSessions) {
  char path[] = "/tmp/ombrel-outcomes-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::string text = log_of({{"C_Sign", kSizeQuery, "CKR_OK"}}) +
                           log_of({{"C_Sign", kBuffer, "CKR_BUFFER_TOO_SMALL"}});
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fd);
  char *out = nullptr;
  size_t len = 0;
  FILE *f = open_memstream(&out, &len);
  ASSERT_NE(f, nullptr);
  logtool::errors(path, f, false);
  fclose(f);
  const std::string listed(out, len);
  free(out);
  unlink(path);
  EXPECT_NE(listed.find("RETURN VALUE: CKR_BUFFER_TOO_SMALL"), std::string::npos) << listed;
  EXPECT_EQ(listed.find("answers to probes left out"), std::string::npos) << listed;
}

}  // namespace
