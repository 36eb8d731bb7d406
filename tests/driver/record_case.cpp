#include "driver/record_case.h"

#include <gtest/gtest.h>
#include <stdio.h>

CK_RV g_case_rv;

namespace {

std::string seen(CK_RV rv, unsigned long calls, const uintptr_t *args, size_t nargs) {
  std::string s = "rv=" + std::to_string(rv) + " calls=" + std::to_string(calls);
  for (size_t i = 0; i < nargs; i++) s += " " + std::to_string(args[i]);
  return s + "\n";
}

}  // namespace

Outcome run_case(const RecordCase &c, MockFixture fixture) {
  Env env;
  env.library = c.library;
  env.ombrel = std::string(c.target) + ",ombrel.txt," + c.maxdatasize;
  return run_fresh(env, [&c, fixture](Proxy &p) {
    MockControl *m = mock_open(c.target);
    if (m == nullptr) return 3;
    g_case_rv = c.rv;
    m->word[c.word].rv = c.rv;
    if (fixture != nullptr) fixture(m);
    if (c.script) c.script(m);
    CK_RV rv;
    if (c.call) {
      rv = c.call(p);
    } else {
      const WordCall &w = kWords[c.word - 1];
      rv = w.with(w.in_list(&p), c.sent.data());
    }
    const MockWord &got = m->word[c.word];
    printf("%s", seen(rv, got.calls, got.args, c.sent.size()).c_str());
    return 0;
  });
}

void expect_record(const RecordCase &c, MockFixture fixture) {
  const char *name = kMockWordName[c.word];
  SCOPED_TRACE(std::string(name) + ": " + c.what);
  ASSERT_TRUE(c.call || c.sent.size() == static_cast<size_t>(kWords[c.word - 1].nargs))
      << "a case without calls needs every argument of the word";
  const Outcome r = run_case(c, fixture);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, seen(c.rv, c.calls, c.sent.data(), c.sent.size()));
  const std::string log = normalize(r.log), head = header(c.target, c.maxdatasize);
  if (c.record == 1) {
    EXPECT_EQ(log, head + record_head(1, name) + c.lines + kFooter);
    return;
  }
  const std::string tail = record_head(c.record, name) + c.lines + kFooter;
  EXPECT_EQ(log.substr(0, head.size()), head);
  ASSERT_GE(log.size(), tail.size()) << log;
  EXPECT_EQ(log.substr(log.size() - tail.size()), tail);
}

void expect_records(const std::vector<RecordCase> &cases, MockFixture fixture) {
  for (const RecordCase &c : cases) expect_record(c, fixture);
}
