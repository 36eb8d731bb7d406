// The crypto application against a real SoftHSM2 token, directly and through the proxy: the
// application must get the same results either way, and every call it made must stand in the
// log as one record of its own, with its return value and the results the application got.
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "support/softhsm.h"

namespace {

constexpr char kVaries[] = " (varies)";

bool ends_with(const std::string &s, const std::string &tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// The application's output with the values that depend on the keys and random bytes drawn
// left out.
std::string steady(const std::string &out) {
  std::string s;
  for (std::string l : lines_of(out)) {
    if (ends_with(l, kVaries)) l = l.substr(0, l.find(" = ") + 3) + "<varies>";
    s += l + "\n";
  }
  return s;
}

// One call of the application: its function, its return value and its result lines in the
// log's text.
struct AppCall {
  std::string function;
  std::string rv;
  std::vector<std::string> results;
};

std::vector<AppCall> calls_of(const std::string &out) {
  std::vector<AppCall> calls;
  for (const std::string &l : lines_of(out)) {
    if (l.compare(0, 2, "C_") == 0) {
      const size_t colon = l.find(": rv=");
      calls.push_back({l.substr(0, std::min(l.find(' '), colon)), l.substr(colon + 5), {}});
    } else if (l.compare(0, 3, "  *") == 0 && !calls.empty()) {
      std::string r = l.substr(2);
      if (ends_with(r, kVaries)) r.resize(r.size() - strlen(kVaries));
      calls.back().results.push_back(r);
    }
  }
  return calls;
}

size_t count_of(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class CryptoSoftHsm : public SoftHsmTest {};

TEST_F(CryptoSoftHsm, SameResultsThroughTheProxyAndOneRecordPerCall) {
  const Outcome direct = run_direct(OMBREL_CRYPTO_APP, {kUserPin}, token("direct"));
  ASSERT_EQ(direct.status, 0) << direct.out;

  // Unbounded dumps without blanks: each result line of the application is a line of the log.
  const Outcome proxied = run_proxied(OMBREL_CRYPTO_APP, {kUserPin}, token("proxied"), "%02x");
  EXPECT_EQ(proxied.status, 0) << proxied.out;
  EXPECT_EQ(steady(proxied.out), steady(direct.out));

  const std::vector<AppCall> calls = calls_of(proxied.out);
  ASSERT_GT(calls.size(), 60u);
  // Header, one record per call, footer.
  const std::vector<std::string> records = split_records(normalize(proxied.log));
  ASSERT_EQ(records.size(), calls.size() + 2) << proxied.log;
  EXPECT_EQ(records.back(), "LOG FINISHED AT <date>\n");
  for (size_t i = 0; i < calls.size(); ++i) {
    const AppCall &c = calls[i];
    const std::string &record = records[i + 1];
    SCOPED_TRACE("call " + std::to_string(i + 1) + " " + c.function + "\n" + record);
    char head[128];
    snprintf(head, sizeof head, "%3zu: CALL %s():\n", i + 1, c.function.c_str());
    EXPECT_EQ(record.compare(0, strlen(head), head), 0);
    if (c.function == "C_GetFunctionList") {
      EXPECT_EQ(count_of(record, "RETURN VALUE: "), 0u);
      continue;
    }
    ASSERT_EQ(count_of(record, "\nRETURN VALUE: "), 1u);
    const size_t rv = record.find("\nRETURN VALUE: ");
    if (c.rv == "0x0") {
      EXPECT_EQ(record.compare(rv, 23, "\nRETURN VALUE: CKR_OK\n\n"), 0);
    }
    const std::string after = "\n" + record.substr(record.find('\n', rv + 1));
    for (const std::string &result : c.results)
      EXPECT_NE(after.find("\n" + result + "\n"), std::string::npos) << "result " << result;
  }

  // Each kind of call the application makes is in the log under its own name.
  for (const char *name :
       {"C_GenerateKeyPair", "C_GenerateKey",   "C_Sign",         "C_SignUpdate",
        "C_SignFinal",       "C_Verify",        "C_VerifyUpdate", "C_VerifyFinal",
        "C_Encrypt",         "C_EncryptUpdate", "C_EncryptFinal", "C_Decrypt",
        "C_DecryptUpdate",   "C_DecryptFinal",  "C_Digest",       "C_DigestUpdate",
        "C_DigestKey",       "C_DigestFinal",   "C_WrapKey",      "C_UnwrapKey",
        "C_SeedRandom",      "C_GenerateRandom"})
    EXPECT_NE(proxied.log.find(std::string(": CALL ") + name + "():\n"), std::string::npos) << name;
}

}  // namespace
