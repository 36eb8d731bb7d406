// Thread checkers that people run on their own threaded programs see through the proxy what
// they see with the module alone: a host built with ThreadSanitizer reports nothing and exits
// as it does directly, and valgrind's helgrind and drd report no error in the proxy's frames.
// The host is threads_app.cpp on a SoftHSM2 token, through this build's plain proxy.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "robust/log_check.h"
#include "support/softhsm.h"

namespace {

class Checkers : public SoftHsmTest {};

// Every half of the threads' calls whole, numbered in file order, the log ended.
void expect_whole_log(const Outcome &proxied) {
  const LogCheck check = check_log(proxied.log);
  for (const std::string &e : check.errors) ADD_FAILURE() << e;
  EXPECT_TRUE(check.footer);
  EXPECT_EQ(numbers_in_order(check), "");
}

TEST_F(Checkers, ThreadSanitizerHostReportsNothingThroughTheProxy) {
  for (const char *threads : {"4", "16"}) {
    SCOPED_TRACE(std::string(threads) + " threads");
    const std::vector<std::string> args = {threads, "40"};
    const Outcome direct =
        run_direct(OMBREL_THREADS_APP_THREAD, args, token(std::string("direct-") + threads));
    if (direct.err.find("unexpected memory mapping") != std::string::npos)
      GTEST_SKIP() << "this kernel's address space layout does not suit ThreadSanitizer";
    ASSERT_EQ(direct.status, 0) << direct.err;
    const Outcome proxied =
        run_proxied(OMBREL_THREADS_APP_THREAD, args, token(std::string("proxied-") + threads));
    EXPECT_EQ(proxied.status, 0);
    EXPECT_EQ(proxied.err.find("ThreadSanitizer"), std::string::npos) << proxied.err;
    EXPECT_EQ(proxied.out, direct.out);
    expect_whole_log(proxied);
  }
}

#ifdef OMBREL_VALGRIND
// The errors of valgrind's XML report that have a frame in the proxy, one line each.
std::string errors_in_proxy(const std::string &xml_path) {
  std::ifstream in(xml_path);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string xml = ss.str();
  std::string found;
  for (size_t at = xml.find("<error>"); at != std::string::npos; at = xml.find("<error>", at + 1)) {
    const size_t end = xml.find("</error>", at);
    const std::string error = xml.substr(at, end == std::string::npos ? end : end - at);
    if (error.find("libombrel") == std::string::npos) continue;
    const size_t kind = error.find("<kind>");
    found += kind == std::string::npos ? "an error\n"
                                       : error.substr(kind, error.find('\n', kind) - kind) + "\n";
  }
  return xml.find("</valgrindoutput>") == std::string::npos ? "no whole report\n" : found;
}

TEST_F(Checkers, HelgrindAndDrdReportNoErrorInTheProxy) {
  for (const std::string tool : {"helgrind", "drd"}) {
    SCOPED_TRACE(tool);
    const std::string xml = dir_ + "/" + tool + ".xml";
    Env env = token(tool);
    env.ombrel = std::string(OMBREL_SOFTHSM_MODULE) + ",ombrel.txt,-1";
    const Outcome proxied =
        run_program({OMBREL_VALGRIND, "--tool=" + tool, "-q", "--xml=yes", "--xml-file=" + xml,
                     OMBREL_THREADS_APP, OMBREL_LIB, "4", "10"},
                    env);
    EXPECT_EQ(proxied.status, 0) << proxied.err;
    EXPECT_EQ(errors_in_proxy(xml), "");
    expect_whole_log(proxied);
  }
}
#endif

}  // namespace
