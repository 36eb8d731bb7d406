// The word `current` as applications meet it: the names of every record come from today's
// vocabulary; the header line that names it is tested with the other words (records_test).
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

#include "driver/driver.h"
#include "mock/mock.h"

namespace {

const std::string kMock = OMBREL_MOCK;

// The word chooses the names of every record; an ignored word changes nothing.
TEST(CurrentVocabulary, NamesTodaysConstants) {
  const struct {
    const char *options;
    const char *header_line;
    const char *type_line;
    const char *rv_line;
  } cases[] = {
      {nullptr, "", "type = CKM_UNKNOWN (0x1087)\n", "RETURN VALUE: CKR_UNKNOWN (0x1b0)\n"},
      {"Current", "OPTIONS: (ignored: Current)\n", "type = CKM_UNKNOWN (0x1087)\n",
       "RETURN VALUE: CKR_UNKNOWN (0x1b0)\n"},
      {"current", "OPTIONS: current\n", "type = CKM_AES_GCM\n", "RETURN VALUE: CKR_NEW_PIN_MODE\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.options != nullptr ? c.options : "(unset)");
    Env env;
    env.ombrel = kMock;
    env.options = c.options;
    const Outcome r = run_fresh(env, [](Proxy &p) {
      MockControl *m = mock_open(OMBREL_MOCK);
      m->word[MOCK_C_GetMechanismInfo].rv = 0x1B0;
      printf("rv=0x%lx\n", p.C_GetMechanismInfo(1, 0x1087, nullptr));
      return 0;
    });
    EXPECT_EQ(r.out, "rv=0x1b0\n");
    EXPECT_EQ(normalize(r.log), header(kMock) + c.header_line +
                                    record_head(1, "C_GetMechanismInfo") + c.type_line +
                                    "pInfo = 0x0\n\n" + c.rv_line + "\n" + kFooter);
  }
}

}  // namespace
