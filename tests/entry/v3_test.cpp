// 3.x targets behind both library files, the 24 words after word 68 of the 2.10 list, and the
// 3.0 front (libombrel3.so): its interfaces, its 92-word list and the records of the 3.0
// functions. Every case runs in a fresh process against a mock target.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "driver/driver.h"
#include "mock/mock.h"
#include "support/guard.h"

namespace {

bool own_word(int word) {
  return word == MOCK_C_GetFunctionList || word == MOCK_C_GetInterfaceList ||
         word == MOCK_C_GetInterface;
}

// Words whose answers go by the arguments, not by the script: the interface functions.
bool interface_word(int word) {
  return word == MOCK_C_GetInterfaceList || word == MOCK_C_GetInterface;
}

// In the child: the list of the proxy's default interface, or null.
const CK_FUNCTION_LIST_3_0 *interface_list(Proxy &p) {
  CK_INTERFACE_PTR i = nullptr;
  if (p.C_GetInterface == nullptr || p.C_GetInterface(nullptr, nullptr, &i, 0) != CKR_OK ||
      i == nullptr)
    return nullptr;
  return static_cast<const CK_FUNCTION_LIST_3_0 *>(i->pFunctionList);
}

// In the child: calls word w through fn with the probe arguments and prints what went wrong:
// the target's word of the same number must run once with the arguments unchanged, and no
// other word may run.
CK_RV forwarded(MockControl *m, const WordCall &w, void *fn) {
  const unsigned long calls = m->word[w.word].calls;
  const size_t logged = m->nlog;
  uintptr_t sent[kProbeArgs];
  int n = 0;
  const CK_RV rv = w.probe(fn, false, sent, &n);
  if (m->word[w.word].calls != calls + 1)
    printf("%s: its word ran %lu times\n", w.name, m->word[w.word].calls - calls);
  if (m->nlog != logged + 1) printf("%s: %zu target calls\n", w.name, m->nlog - logged);
  for (int a = 0; a < n; ++a)
    if (m->word[w.word].args[a] != sent[a]) printf("%s: argument %d changed\n", w.name, a);
  return rv;
}

// The 36 words after word 68, of the 3.0 and 3.2 layouts.
std::vector<WordCall> after68() {
  std::vector<WordCall> all(std::begin(kWords3), std::end(kWords3));
  all.insert(all.end(), std::begin(kWords32), std::end(kWords32));
  return all;
}

template <typename F>
struct Arity;
template <typename... A>
struct Arity<CK_RV (*)(A...)> {
  static constexpr int value = sizeof...(A);
};

// ---------------------------------------------------------------------------------------------
// Our definitions against NSS's installed header: the 92 functions in its order, each with as
// many parameters.
TEST(Definitions, FunctionsInTheOrderAndArityOfTheInstalledHeader) {
  std::ifstream in("/usr/include/nss/pkcs11f.h");
  if (!in) GTEST_SKIP() << "no NSS header";
  std::stringstream text;
  text << in.rdbuf();
  const std::string h = text.str();
  std::vector<std::pair<std::string, int>> theirs;
  const std::string mark = "CK_PKCS11_FUNCTION_INFO(";
  for (size_t at = h.find(mark); at != std::string::npos; at = h.find(mark, at + 1)) {
    const size_t name_end = h.find(')', at);
    const std::string name = h.substr(at + mark.size(), name_end - at - mark.size());
    if (name.compare(0, 2, "C_") != 0) continue;  // the macro's own definition
    const size_t open = h.find('(', h.find("CK_NEED_ARG_LIST", name_end));
    std::string params;  // without comments, which hold commas and parentheses of their own
    size_t i = open + 1;
    for (; i < h.size() && h[i] != ')'; ++i) {
      if (h.compare(i, 2, "/*") == 0) {
        i = h.find("*/", i) + 1;
        continue;
      }
      params += h[i];
    }
    int commas = 0;
    for (char ch : params) commas += ch == ',';
    theirs.emplace_back(name,
                        params.find_first_not_of(" \t\n") == std::string::npos ? 0 : commas + 1);
  }
  std::vector<std::pair<std::string, int>> ours = {
#define V3_ROW_(name, params) {#name, Arity<CK_##name>::value},
      CK_FUNCTION_TABLE(V3_ROW_) CK_FUNCTION_TABLE_3_0(V3_ROW_)
#undef V3_ROW_
  };
  ASSERT_GE(theirs.size(), ours.size());
  theirs.resize(ours.size());  // later versions add words after 92
  EXPECT_EQ(ours, theirs);
}

// ---------------------------------------------------------------------------------------------
// Targets whose C_GetFunctionList list says 3.x

// The list ends right before an inaccessible page in both mocks, so reading a word after 68
// (as the self-binding check would for a 92-word list) ends the child.
TEST(TargetV3, EveryWordOfAListOfMajorThree) {
  for (const char *target : {OMBREL_MOCK_V30, OMBREL_MOCK_V32}) {
    SCOPED_TRACE(target);
    Env env;
    env.ombrel = target;
    const Outcome r = run_fresh(env, [target](Proxy &p) {
      MockControl *m = mock_open(target);
      CK_FUNCTION_LIST_PTR list = nullptr;
      if (p.C_GetFunctionList(&list) != CKR_OK || list == nullptr) return 1;
      printf("proxy list %d.%d\n", list->version.major, list->version.minor);
      for (const WordCall &w : kWords)
        if (!own_word(w.word) && forwarded(m, w, w.in_list(list)) != CKR_OK)
          printf("%s: not CKR_OK\n", w.name);
      printf("%s", call_log(m).c_str());
      return 0;
    });
    EXPECT_EQ(r.status, 0);
    std::string words = "log 4";  // the binding; a 3.0 target's C_GetInterface is never asked
    for (const WordCall &w : kWords)
      if (!own_word(w.word)) words += " " + std::to_string(w.word);
    EXPECT_EQ(r.out, "proxy list 2.10\n" + words + "\n");
    const std::vector<std::string> parts = split_records(normalize(r.log));
    ASSERT_EQ(parts.size(), 2u + 68u) << r.log;
    EXPECT_EQ(parts[0], header(target));
    int n = 2;
    for (const WordCall &w : kWords) {
      if (own_word(w.word)) continue;
      const std::string &record = parts[static_cast<size_t>(n)];
      EXPECT_EQ(record.substr(0, record_text(n, w.name).size()), record_text(n, w.name));
      EXPECT_NE(record.find("\nRETURN VALUE: CKR_OK\n"), std::string::npos) << record;
      ++n;
    }
  }
}

// Clients that decide by C_GetInfo's version read the 2.10 list as a 3.x one. Each word after
// 68 answers like a 2.x module with a record of its own, reads none of its arguments and never
// reaches the target; so also in the 3.0 front, whose C_GetFunctionList gives the same list.
TEST(ProxyList, WordsAfter68AnswerNotSupported) {
  struct Case {
    const char *library, *target;
  };
  const Case cases[] = {{OMBREL_LIB, OMBREL_MOCK},
                        {OMBREL_LIB, OMBREL_MOCK_V30},
                        {OMBREL3_LIB, OMBREL_MOCK},
                        {OMBREL3_LIB, OMBREL_MOCK_V30}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.library) + " in front of " + c.target);
    Env env;
    env.library = c.library;
    env.ombrel = c.target;
    const Outcome r = run_fresh(env, [&c](Proxy &p) {
      MockControl *m = mock_open(c.target);
      CK_FUNCTION_LIST_PTR list = nullptr;
      if (p.C_GetFunctionList(&list) != CKR_OK || list == nullptr) return 1;
      printf("%d.%d\n", list->version.major, list->version.minor);
      const size_t logged = m->nlog;
      for (const WordCall &w : after68()) {
        uintptr_t sent[kProbeArgs];
        int n = 0;
        const CK_RV rv = w.probe(w.in_list(list), true, sent, &n);
        if (rv != CKR_FUNCTION_NOT_SUPPORTED) printf("%s returned 0x%lx\n", w.name, rv);
      }
      if (m->nlog != logged) printf("the target was called\n");
      return 0;
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "2.10\n");
    std::string expected = header(c.target) + record_head(1, "C_GetFunctionList") +
                           "RETURNING FUNCTIONLIST OF LOGGER FUNCTIONS\n";
    int n = 2;
    for (const WordCall &w : after68())
      expected += record_head(n++, w.name) + "\nRETURN VALUE: CKR_FUNCTION_NOT_SUPPORTED\n\n";
    EXPECT_EQ(normalize(r.log), expected + kFooter);
  }
}

// ---------------------------------------------------------------------------------------------
// The 3.0 front

// Through the 3.2 list, each of the 104 words: the proxy answers word 4 itself; the interface
// words reach the target's once, with the arguments unchanged; every other reaches the target's
// word of its number, once a call, with the arguments unchanged, and its record carries the
// target's return value.
TEST(Front3, EveryWordOfThe3_2List) {
  Env env;
  env.library = OMBREL3_LIB;
  env.ombrel = OMBREL_MOCK_V32I;
  std::vector<WordCall> all(std::begin(kWords), std::end(kWords));
  for (const WordCall &w : after68()) all.push_back(w);
  const Outcome r = run_fresh(env, [&all](Proxy &p) {
    MockControl *m = mock_open(OMBREL_MOCK_V32I);
    const CK_FUNCTION_LIST_3_0 *list = interface_list(p);
    if (list == nullptr) return 1;
    printf("%d.%d target's=%d\n", list->version.major, list->version.minor,
           static_cast<const void *>(list) == m->list32);
    const CK_FUNCTION_LIST *words = reinterpret_cast<const CK_FUNCTION_LIST *>(list);
    for (const WordCall &w : all) {
      if (w.word == MOCK_C_GetFunctionList) {
        const size_t logged = m->nlog;
        uintptr_t sent[kProbeArgs];
        int n = 0;
        w.probe(w.in_list(words), false, sent, &n);
        if (m->nlog != logged) printf("%s reached the target\n", w.name);
        continue;
      }
      if (interface_word(w.word)) {
        forwarded(m, w, w.in_list(words));
        continue;
      }
      for (const CK_RV scripted : {CKR_OK, CKR_DEVICE_ERROR}) {
        m->word[w.word].rv = scripted;
        const CK_RV rv = forwarded(m, w, w.in_list(words));
        if (rv != scripted) printf("%s returned 0x%lx\n", w.name, rv);
      }
    }
    printf("%s", call_log(m).c_str());
    return 0;
  });
  EXPECT_EQ(r.status, 0);
  // The binding: the target's interfaces, then its 3.2 one; then the child's request.
  std::string words = "log 69 70 70";
  for (const WordCall &w : all)
    if (interface_word(w.word))
      words += " " + std::to_string(w.word);
    else if (w.word != MOCK_C_GetFunctionList)
      words += " " + std::to_string(w.word) + " " + std::to_string(w.word);
  EXPECT_EQ(r.out, "3.2 target's=0\n" + words + "\n");
  const std::vector<std::string> parts = split_records(normalize(r.log));
  ASSERT_EQ(parts.size(), 3u + 3u + 101u * 2u) << r.log;
  size_t at = 2;
  for (const WordCall &w : all) {
    SCOPED_TRACE(w.name);
    const int n = static_cast<int>(at);
    EXPECT_EQ(parts[at].substr(0, record_text(n, w.name).size()), record_text(n, w.name));
    if (own_word(w.word)) {
      ++at;
      continue;
    }
    EXPECT_NE(parts[at].find("\nRETURN VALUE: CKR_OK\n"), std::string::npos) << parts[at];
    const std::string failed = "\nRETURN VALUE: CKR_DEVICE_ERROR\n\n";
    const std::string &second = parts[at + 1];
    ASSERT_GE(second.size(), failed.size());
    EXPECT_EQ(second.substr(second.size() - failed.size()), failed);
    at += 2;
  }
}

// C_GetInterface answered as the target answers it, with the proxy's interface in place of a
// standard one. The target's own interface records lie on a read-only page: the proxy hands
// out records and lists of its own and never writes the target's. A target without
// C_GetInterface offers "PKCS 11" at the version of its list, and nothing else.
CK_INTERFACE flagless;  // a target interface without CKF_INTERFACE_FORK_SAFE
CK_RV flagless_interface(CK_UTF8CHAR_PTR, CK_VERSION_PTR, CK_INTERFACE_PTR_PTR pp, CK_FLAGS) {
  *pp = &flagless;
  return CKR_OK;
}
// A standard interface of a later version, whose list may hold words the proxy does not know.
CK_FUNCTION_LIST_3_2 later_list;
CK_INTERFACE later = {nullptr, &later_list, 0};
CK_RV later_interface(CK_UTF8CHAR_PTR, CK_VERSION_PTR, CK_INTERFACE_PTR_PTR pp, CK_FLAGS) {
  *pp = &later;
  return CKR_OK;
}
CK_RV failing_interface(CK_UTF8CHAR_PTR, CK_VERSION_PTR, CK_INTERFACE_PTR_PTR, CK_FLAGS) {
  return CKR_GENERAL_ERROR;
}

TEST(Front3, InterfaceRules) {
  static CK_UTF8CHAR kStandard[] = "PKCS 11";
  static CK_UTF8CHAR kVendor[] = "Vendor Acme";
  static CK_VERSION k30 = {3, 0}, k210 = {2, 10};
  struct Case {
    const char *what;
    const char *target;
    CK_C_GetInterface hook;  // replaces the target's C_GetInterface
    CK_UTF8CHAR_PTR name;
    CK_VERSION_PTR version;
    CK_FLAGS flags;
    bool null_pp;
    const char *out;
  };
  // The binding asks a 3.0 target for its interfaces (69), for its 3.2 interface and then for
  // its default one (70 70); the call's own request comes last.
  // clang-format off
  const Case cases[] = {
      {"null name and version: the default, with the target's flags", OMBREL_MOCK_V30, nullptr,
       nullptr, nullptr, 0, false, "rv=0x0 3.0 flags=0x1 own\nlog 69 70 70 70\n"},
      {"the standard name and version, fork safety asked for", OMBREL_MOCK_V30, nullptr,
       kStandard, &k30, CKF_INTERFACE_FORK_SAFE, false,
       "rv=0x0 3.0 flags=0x1 own\nlog 69 70 70 70\n"},
      {"a version not offered: the target's refusal", OMBREL_MOCK_V30, nullptr,
       kStandard, &k210, 0, false, "rv=0x7 untouched\nlog 69 70 70 70\n"},
      {"a vendor's interface the target lacks", OMBREL_MOCK_V30, nullptr,
       kVendor, nullptr, 0, false, "rv=0x7 untouched\nlog 69 70 70 70\n"},
      {"no place to store it", OMBREL_MOCK_V30, nullptr,
       nullptr, nullptr, 0, true, "rv=0x7\nlog 69 70 70 70\n"},
      {"a target without fork safety: its flags passed on", OMBREL_MOCK_V30, flagless_interface,
       nullptr, nullptr, 0, false, "rv=0x0 3.0 flags=0x0 own\nlog 69 70 70\n"},
      {"a target that ignores the flags asked for: its answer", OMBREL_MOCK_V30,
       flagless_interface, nullptr, nullptr, CKF_INTERFACE_FORK_SAFE, false,
       "rv=0x0 3.0 flags=0x0 own\nlog 69 70 70\n"},
      {"the target's C_GetInterface fails: bound through C_GetFunctionList, its failure passed on",
       OMBREL_MOCK_V30, failing_interface, nullptr, nullptr, 0, false,
       "rv=0x5 untouched\nlog 69 70 70 4 70\n"},
      {"a 2.x target: its list's version", OMBREL_MOCK, nullptr,
       nullptr, nullptr, 0, false, "rv=0x0 2.10 flags=0x0 own\nlog 4\n"},
      {"a 2.x target asked for its list's version", OMBREL_MOCK, nullptr,
       kStandard, &k210, 0, false, "rv=0x0 2.10 flags=0x0 own\nlog 4\n"},
      {"3.0 asked of a 2.x target", OMBREL_MOCK, nullptr,
       kStandard, &k30, 0, false, "rv=0x7 untouched\nlog 4\n"},
      {"a vendor's interface asked of a 2.x target", OMBREL_MOCK, nullptr,
       kVendor, nullptr, 0, false, "rv=0x7 untouched\nlog 4\n"},
      {"fork safety asked of a 2.x target", OMBREL_MOCK, nullptr,
       nullptr, nullptr, CKF_INTERFACE_FORK_SAFE, false, "rv=0x7 untouched\nlog 4\n"},
      {"a 3.2 list without C_GetInterface: its version, its words after 68 unsupported",
       OMBREL_MOCK_V32, nullptr, nullptr, nullptr, 0, false,
       "rv=0x0 3.2 flags=0x0 own\nlog 4\n"},
      {"a standard interface of a later version: the target's own, untraced", OMBREL_MOCK_V32I,
       later_interface, nullptr, nullptr, 0, false, "rv=0x0 3.3 flags=0x0 target's\nlog 69 70 70\n"},
      // The dependency's C_GetInterface aborts when it is called.
      {"C_GetInterface in a dependency of the target is not the target's", OMBREL_MOCK_DEP,
       nullptr, nullptr, nullptr, 0, false, "rv=0x0 2.10 flags=0x0 own\nlog 4\n"},
      {"no target", "/nonexistent/libnothing.so", nullptr,
       nullptr, nullptr, 0, false, "rv=0x190 untouched\n"},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Env env;
    env.library = OMBREL3_LIB;
    env.ombrel = c.target;
    const Outcome r = run_fresh(env, [&c](Proxy &p) {
      MockControl *m = mock_open(c.target);
      if (m != nullptr && m->list3 != nullptr)
        flagless = {m->iface->pInterfaceName, const_cast<CK_FUNCTION_LIST_3_0 *>(m->list3), 0};
      if (m != nullptr && m->list32 != nullptr) {
        later_list = *m->list32;
        later_list.version = {3, 3};
        later.pInterfaceName = m->iface->pInterfaceName;
      }
      if (m != nullptr && c.hook != nullptr) MOCK_HOOK(m, C_GetInterface, c.hook);
      CK_INTERFACE_PTR const sentinel = reinterpret_cast<CK_INTERFACE_PTR>(probe_area);
      CK_INTERFACE_PTR got = sentinel;
      const CK_RV rv = p.C_GetInterface(c.name, c.version, c.null_pp ? nullptr : &got, c.flags);
      printf("rv=0x%lx", rv);
      if (c.null_pp) {
      } else if (got == sentinel) {
        printf(" untouched");
      } else {
        const CK_VERSION *v = static_cast<const CK_VERSION *>(got->pFunctionList);
        const bool own =
            m == nullptr || (got != m->iface && got != &later && got->pFunctionList != m->list3 &&
                             got->pFunctionList != m->list);
        printf(" %d.%d flags=0x%lx %s", v->major, v->minor, got->flags, own ? "own" : "target's");
      }
      printf("\n");
      if (m != nullptr) printf("%s", call_log(m).c_str());
      return 0;
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out);
  }
}

// ---------------------------------------------------------------------------------------------
// Mirroring a target with several interfaces: "PKCS 11" 3.2, 3.0 and 2.40, and a vendor's.

// In the child: an answer of C_GetInterface as text, and whose record it is.
std::string answer(CK_RV rv, const CK_INTERFACE *i) {
  char text[160];
  if (rv != CKR_OK || i == nullptr) {
    snprintf(text, sizeof text, "rv=0x%lx", rv);
    return text;
  }
  const CK_VERSION *v = static_cast<const CK_VERSION *>(i->pFunctionList);
  snprintf(text, sizeof text, "rv=0x0 \"%s\" %d.%d flags=0x%lx",
           reinterpret_cast<const char *>(i->pInterfaceName), v->major, v->minor, i->flags);
  return text;
}

// Whose an interface record is: one of the target's records, or the proxy's with a list of its own.
std::string whose(const MockControl *m, const CK_INTERFACE *i) {
  for (int k = 0; k < m->nifaces; ++k) {
    if (i == &m->ifaces[k]) return "the target's record";
    if (i->pFunctionList == m->ifaces[k].pFunctionList) return "the target's list";
  }
  return "own";
}

TEST(Front3, InterfaceRequestsAnsweredAsTheTargetAnswers) {
  static CK_UTF8CHAR kStandard[] = "PKCS 11";
  static CK_UTF8CHAR kVendor[] = "Vendor ombrel mock";
  static CK_UTF8CHAR kOther[] = "Vendor Acme";
  static CK_VERSION k32 = {3, 2}, k30 = {3, 0}, k240 = {2, 40}, k210 = {2, 10}, k10 = {1, 0};
  struct Case {
    const char *what;
    CK_UTF8CHAR_PTR name;
    CK_VERSION_PTR version;
    CK_FLAGS flags;
    const char *answer;  // the target's, and so the proxy's
    const char *whose;   // of the proxy's answer
  };
  const Case cases[] = {
      {"the default", nullptr, nullptr, 0, "rv=0x0 \"PKCS 11\" 3.2 flags=0x1", "own"},
      {"the standard name", kStandard, nullptr, 0, "rv=0x0 \"PKCS 11\" 3.2 flags=0x1", "own"},
      {"3.2", kStandard, &k32, CKF_INTERFACE_FORK_SAFE, "rv=0x0 \"PKCS 11\" 3.2 flags=0x1", "own"},
      {"3.0", kStandard, &k30, 0, "rv=0x0 \"PKCS 11\" 3.0 flags=0x1", "own"},
      {"2.40, by its version alone", nullptr, &k240, 0, "rv=0x0 \"PKCS 11\" 2.40 flags=0x0", "own"},
      {"2.40 with fork safety, which it lacks", kStandard, &k240, CKF_INTERFACE_FORK_SAFE, "rv=0x7",
       ""},
      {"a version not offered", kStandard, &k210, 0, "rv=0x7", ""},
      {"the vendor's interface: the target's own, untraced", kVendor, nullptr, 0,
       "rv=0x0 \"Vendor ombrel mock\" 1.0 flags=0x0", "the target's record"},
      {"the vendor's interface by its version", kVendor, &k10, 0,
       "rv=0x0 \"Vendor ombrel mock\" 1.0 flags=0x0", "the target's record"},
      {"another vendor's", kOther, nullptr, 0, "rv=0x7", ""},
  };
  Env env;
  env.library = OMBREL3_LIB;
  env.ombrel = OMBREL_MOCK_V32I;
  const Outcome r = run_fresh(env, [&cases](Proxy &p) {
    MockControl *m = mock_open(OMBREL_MOCK_V32I);
    auto direct = reinterpret_cast<CK_C_GetInterface>(
        dlsym(dlopen(OMBREL_MOCK_V32I, RTLD_NOW), "C_GetInterface"));
    if (m == nullptr || direct == nullptr) return 1;
    for (const Case &c : cases) {
      CK_INTERFACE_PTR theirs = nullptr, ours = nullptr;
      const CK_RV direct_rv = direct(c.name, c.version, &theirs, c.flags);
      const std::string target = answer(direct_rv, theirs);
      const CK_RV rv = p.C_GetInterface(c.name, c.version, &ours, c.flags);
      printf("%s: %s | %s | %s\n", c.what, target.c_str(), answer(rv, ours).c_str(),
             rv == CKR_OK ? whose(m, ours).c_str() : "");
    }
    // The same request twice: the same record.
    CK_INTERFACE_PTR a = nullptr, b = nullptr;
    p.C_GetInterface(nullptr, &k240, &a, 0);
    p.C_GetInterface(nullptr, &k240, &b, 0);
    printf("same=%d\n", a == b);
    return 0;
  });
  EXPECT_EQ(r.status, 0) << r.err;
  std::string expected;
  for (const Case &c : cases)
    expected += std::string(c.what) + ": " + c.answer + " | " + c.answer + " | " + c.whose + "\n";
  EXPECT_EQ(r.out, expected + "same=1\n");
}

// C_GetInterfaceList as the target gives it: its count and room conventions, its interfaces in
// its order with their names, versions and flags; the standard ones with the proxy's lists (the
// same as C_GetInterface hands out), the vendor's with its own. Calls through the proxy's
// 2.40 list are logged; calls through the vendor's list go to the target unseen, as the
// record says.
TEST(Front3, InterfaceListAsTheTargetGivesIt) {
  static CK_INTERFACE ours[4], theirs[4];
  static CK_ULONG count;
  Env env;
  env.library = OMBREL3_LIB;
  env.ombrel = OMBREL_MOCK_V32I;
  const Outcome r = run_fresh(env, [](Proxy &p) {
    MockControl *m = mock_open(OMBREL_MOCK_V32I);
    auto direct = reinterpret_cast<CK_C_GetInterfaceList>(
        dlsym(dlopen(OMBREL_MOCK_V32I, RTLD_NOW), "C_GetInterfaceList"));
    if (m == nullptr || direct == nullptr) return 1;
    // A count query, a list too small, the list, and no count.
    const CK_ULONG rooms[] = {0, 2, 4};
    for (CK_ULONG room : rooms) {
      count = room;
      const CK_RV d = direct(room == 0 ? nullptr : theirs, &count);
      const CK_ULONG dc = count;
      count = room;
      const CK_RV o = p.C_GetInterfaceList(room == 0 ? nullptr : ours, &count);
      printf("room %lu: direct 0x%lx %lu, proxy 0x%lx %lu\n", room, d, dc, o, count);
    }
    printf("no count: direct 0x%lx, proxy 0x%lx\n", direct(ours, nullptr),
           p.C_GetInterfaceList(ours, nullptr));
    for (int k = 0; k < 4; ++k) {
      CK_INTERFACE_PTR got = nullptr;
      p.C_GetInterface(theirs[k].pInterfaceName,
                       static_cast<CK_VERSION_PTR>(theirs[k].pFunctionList), &got, 0);
      printf("%s | %s | %s, from C_GetInterface: %d\n", answer(CKR_OK, &theirs[k]).c_str(),
             answer(CKR_OK, &ours[k]).c_str(), whose(m, &ours[k]).c_str(),
             got != nullptr && got->pFunctionList == ours[k].pFunctionList);
    }
    // The 2.40 list is the proxy's, the vendor's the target's own.
    CK_INFO info;
    const CK_FUNCTION_LIST *l240 = static_cast<const CK_FUNCTION_LIST *>(ours[2].pFunctionList);
    const MockVendorList *vendor = static_cast<const MockVendorList *>(ours[3].pFunctionList);
    const size_t logged = m->nlog;
    const CK_RV info_rv = l240->C_GetInfo(&info);
    printf("0x%lx 0x%lx\n", info_rv, vendor->C_VendorCall(7));
    printf("target: %d %d\n%p %p %p %p\n", m->log[logged], m->log[logged + 1],
           ours[0].pFunctionList, ours[1].pFunctionList, ours[2].pFunctionList,
           static_cast<const void *>(vendor));
    return 0;
  });
  ASSERT_EQ(r.status, 0) << r.err;
  const char *const lines[] = {
      "room 0: direct 0x0 4, proxy 0x0 4\n",
      "room 2: direct 0x150 4, proxy 0x150 4\n",
      "room 4: direct 0x0 4, proxy 0x0 4\n",
      "no count: direct 0x7, proxy 0x7\n",
      "rv=0x0 \"PKCS 11\" 3.2 flags=0x1 | rv=0x0 \"PKCS 11\" 3.2 flags=0x1 | own, from "
      "C_GetInterface: 1\n",
      "rv=0x0 \"PKCS 11\" 3.0 flags=0x1 | rv=0x0 \"PKCS 11\" 3.0 flags=0x1 | own, from "
      "C_GetInterface: 1\n",
      "rv=0x0 \"PKCS 11\" 2.40 flags=0x0 | rv=0x0 \"PKCS 11\" 2.40 flags=0x0 | own, from "
      "C_GetInterface: 1\n",
      "rv=0x0 \"Vendor ombrel mock\" 1.0 flags=0x0 | rv=0x0 \"Vendor ombrel mock\" 1.0 "
      "flags=0x0 | the target's list, from C_GetInterface: 1\n",
      "0x0 0x0\n",
  };
  std::string expected;
  for (const char *l : lines) expected += l;
  expected += "target: " + std::to_string(MOCK_C_GetInfo) + " " + std::to_string(MOCK_VENDOR_CALL);
  ASSERT_EQ(r.out.substr(0, expected.size()), expected);
  void *l32 = nullptr, *l30 = nullptr, *l240 = nullptr, *vendor = nullptr;
  ASSERT_EQ(sscanf(r.out.c_str() + expected.size(), "\n%p %p %p %p", &l32, &l30, &l240, &vendor),
            4);
  // The record of the whole list, and the 2.40 list's C_GetInfo logged; nothing of the vendor's.
  std::string log = normalize(r.log);
  log = name_pointer(log, l32, "<3.2 list>");
  log = name_pointer(log, l30, "<3.0 list>");
  log = name_pointer(log, l240, "<2.40 list>");
  log = name_pointer(log, vendor, "<vendor list>");
  const std::vector<std::string> parts = split_records(log);
  ASSERT_EQ(parts.size(), 1u + 4u + 4u + 1u + 1u) << log;
  EXPECT_EQ(parts[3],
            record_text(3, "C_GetInterfaceList") + "pInterfacesList = " + ptr(ours) +
                "\n*pulCount = 4\n\nRETURN VALUE: CKR_OK\n\n*pulCount = 4\n"
                "pInterfacesList[0]:\npInterfaceName = \"PKCS 11\"\npFunctionList = <3.2 list>\n"
                "version = 3.02\nflags = 0x1   ( CKF_INTERFACE_FORK_SAFE )\n"
                "pInterfacesList[1]:\npInterfaceName = \"PKCS 11\"\npFunctionList = <3.0 list>\n"
                "version = 3.0\nflags = 0x1   ( CKF_INTERFACE_FORK_SAFE )\n"
                "pInterfacesList[2]:\npInterfaceName = \"PKCS 11\"\npFunctionList = <2.40 list>\n"
                "version = 2.4\nflags = 0x0\n"
                "pInterfacesList[3]:\npInterfaceName = \"Vendor ombrel mock\"\n"
                "pFunctionList = <vendor list>\nversion = 1.0\nflags = 0x0\n"
                "UNTRACED: the target's own list, calls through it are not logged\n");
  EXPECT_EQ(parts[9].substr(0, record_text(9, "C_GetInfo").size()), record_text(9, "C_GetInfo"));
}

// The words of a list of the proxy's, but those it answers itself: 2.x, 3.0 and 3.2 layouts.
std::vector<WordCall> target_words(const CK_VERSION &v) {
  std::vector<WordCall> all(std::begin(kWords), std::end(kWords));
  if (v.major == 3) all.insert(all.end(), std::begin(kWords3), std::end(kWords3));
  if (v.major == 3 && v.minor == 2) all.insert(all.end(), std::begin(kWords32), std::end(kWords32));
  std::vector<WordCall> called;
  for (const WordCall &w : all)
    if (!own_word(w.word)) called.push_back(w);
  return called;
}

// Each of the proxy's standard interfaces calls the target's list of that same interface: every
// word through it reaches the target's word once, with its arguments, through the target's list
// of that version, and is logged; so C_GetInfo answers each list's own version, as directly.
TEST(Front3, EachListCallsTheTargetsListOfItsInterface) {
  const CK_VERSION versions[] = {{3, 2}, {3, 0}, {2, 40}};
  Env env;
  env.library = OMBREL3_LIB;
  env.ombrel = OMBREL_MOCK_V32I;
  const Outcome r = run_fresh(env, [](Proxy &p) {
    MockControl *m = mock_open(OMBREL_MOCK_V32I);
    static CK_INTERFACE ours[4];
    CK_ULONG count = 4;
    if (m == nullptr || p.C_GetInterfaceList(ours, &count) != CKR_OK || count != 4) return 1;
    const int tags[] = {32, 30, 240};
    for (int k = 0; k < 3; ++k) {
      const auto *list = static_cast<const CK_FUNCTION_LIST *>(ours[k].pFunctionList);
      for (const WordCall &w : target_words(list->version)) {
        forwarded(m, w, w.in_list(list));
        if (m->word[w.word].via != tags[k])
          printf("%s through %d reached list %d\n", w.name, tags[k], m->word[w.word].via);
      }
      CK_INFO info = {};
      m->word[MOCK_C_GetInfo].rv = CKR_OK;
      const CK_RV rv = list->C_GetInfo(&info);
      printf("%d.%d: C_GetInfo 0x%lx %d.%d\n", list->version.major, list->version.minor, rv,
             info.cryptokiVersion.major, info.cryptokiVersion.minor);
    }
    return 0;
  });
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "3.2: C_GetInfo 0x0 3.2\n3.0: C_GetInfo 0x0 3.0\n2.40: C_GetInfo 0x0 2.40\n");
  // One record for each call, in the order of the calls.
  const std::vector<std::string> parts = split_records(normalize(r.log));
  std::vector<std::string> names = {"C_GetInterfaceList"};
  for (const CK_VERSION &v : versions) {
    for (const WordCall &w : target_words(v)) names.push_back(w.name);
    names.push_back("C_GetInfo");
  }
  ASSERT_EQ(parts.size(), names.size() + 2u) << r.log;
  for (size_t n = 1; n <= names.size(); ++n) {
    const std::string head = record_text(static_cast<int>(n), names[n - 1]);
    EXPECT_EQ(parts[n].substr(0, head.size()), head);
  }
}

// The records of the interface functions, and C_GetInterfaceList's rules: a count query, a
// list too small, the list, and no count at all.
TEST(Front3, InterfaceRecords) {
  static CK_UTF8CHAR kStandard[] = "PKCS 11";
  static CK_VERSION k30 = {3, 0};
  static CK_INTERFACE list[2];
  static CK_ULONG count;
  static CK_INTERFACE_PTR got;
  Env env;
  env.library = OMBREL3_LIB;
  env.ombrel = OMBREL_MOCK_V30;
  const Outcome r = run_fresh(env, [](Proxy &p) {
    CK_RV rv[5];
    CK_ULONG counts[3];
    count = 99;
    rv[0] = p.C_GetInterfaceList(nullptr, &count);
    counts[0] = count;
    count = 0;
    rv[1] = p.C_GetInterfaceList(list, &count);
    counts[1] = count;
    count = 2;
    rv[2] = p.C_GetInterfaceList(list, &count);
    counts[2] = count;
    rv[3] = p.C_GetInterfaceList(list, nullptr);
    rv[4] = p.C_GetInterface(kStandard, &k30, &got, CKF_INTERFACE_FORK_SAFE);
    printf("0x%lx %lu 0x%lx %lu 0x%lx %lu 0x%lx 0x%lx", rv[0], counts[0], rv[1], counts[1], rv[2],
           counts[2], rv[3], rv[4]);
    if (got == nullptr) return 1;
    printf(" same=%d\n%p %p\n",
           got->pFunctionList == list[0].pFunctionList && got->flags == list[0].flags,
           static_cast<void *>(got), got->pFunctionList);
    return 0;
  });
  EXPECT_EQ(r.status, 0);
  const size_t cut = r.out.find('\n') + 1;
  EXPECT_EQ(r.out.substr(0, cut), "0x0 1 0x150 1 0x0 1 0x7 0x0 same=1\n");
  void *interface = nullptr, *ftable3 = nullptr;
  ASSERT_EQ(sscanf(r.out.c_str() + cut, "%p %p", &interface, &ftable3), 2) << r.out;
  std::string log = normalize(r.log);
  log = name_pointer(log, ftable3, "<ftable3>");
  log = name_pointer(log, interface, "<interface>");
  const std::string fields =
      "pInterfaceName = \"PKCS 11\"\npFunctionList = <ftable3>\nversion = 3.0\n"
      "flags = 0x1   ( CKF_INTERFACE_FORK_SAFE )\n";
  EXPECT_EQ(log,
            header(OMBREL_MOCK_V30) + record_head(1, "C_GetInterfaceList") +
                "pInterfacesList = 0x0\n*pulCount = 99\n" +
                "\nRETURN VALUE: CKR_OK\n\n*pulCount = 1\n" + record_head(2, "C_GetInterfaceList") +
                "pInterfacesList = " + ptr(list) +
                "\n*pulCount = 0\n\nRETURN VALUE: CKR_BUFFER_TOO_SMALL\n\n" +
                record_head(3, "C_GetInterfaceList") + "pInterfacesList = " + ptr(list) +
                "\n*pulCount = 2\n\nRETURN VALUE: CKR_OK\n\n*pulCount = 1\npInterfacesList[0]:\n" +
                fields + record_head(4, "C_GetInterfaceList") + "pInterfacesList = " + ptr(list) +
                "\n*pulCount = NULL\n\nRETURN VALUE: CKR_ARGUMENTS_BAD\n\n" +
                record_head(5, "C_GetInterface") + "pInterfaceName = " + ptr(kStandard) +
                "\n*pInterfaceName = \"PKCS 11\"\npVersion = " + ptr(&k30) +
                "\n*pVersion = 3.0\nppInterface = " + ptr(&got) +
                "\nflags = 0x1   ( CKF_INTERFACE_FORK_SAFE )\n\nRETURN VALUE: CKR_OK\n\n"
                "*ppInterface = <interface>\nCK_INTERFACE:\n" +
                fields + kFooter);
}

// A target interface that the gate refuses, with the line of each refusal.
CK_FUNCTION_LIST version4;  // no word is ever called
CK_INTERFACE version4_interface = {nullptr, &version4, 0};
CK_RV version4_getinterface(CK_UTF8CHAR_PTR, CK_VERSION_PTR, CK_INTERFACE_PTR_PTR pp, CK_FLAGS) {
  version4.version = {4, 0};
  *pp = &version4_interface;
  return CKR_OK;
}

TEST(Front3, RefusedTargets) {
  struct Case {
    const char *what, *target;
    CK_C_GetInterface hook;
    std::string line;
  };
  const Case cases[] = {
      {"the 3.0 front itself", OMBREL3_LIB, nullptr,
       "target \"" OMBREL3_LIB "\" is this logger itself!\n"},
      {"an interface list of major 4", OMBREL_MOCK_V30, version4_getinterface,
       "wrong cryptoki version (DLL IS 4.0)!\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Env env;
    env.library = OMBREL3_LIB;
    env.ombrel = c.target;
    const Outcome r = run_fresh(env, [&c](Proxy &p) {
      if (c.hook != nullptr) MOCK_HOOK(mock_open(c.target), C_GetInterface, c.hook);
      CK_INTERFACE_PTR got = nullptr;
      printf("0x%lx 0x%lx\n", p.C_GetInterface(nullptr, nullptr, &got, 0), p.C_Initialize(nullptr));
      return 0;
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "0x190 0x190\n");
    EXPECT_EQ(normalize(r.log), header(c.target) + c.line + c.line + kFooter);
  }
}

// ---------------------------------------------------------------------------------------------
// Records of the 3.0 functions that reach the target

CK_BYTE param[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
CK_BYTE aad[3] = {0xaa, 0xbb, 0xcc};
CK_BYTE text[10] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19};
CK_BYTE sig[4] = {0x5a, 0x00, 0xff, 0x7e};
CK_BYTE out_buf[64];
CK_ULONG out_len;
CK_UTF8CHAR username[] = {'a', 'l', 'i', 'c', 'e'};
CK_MECHANISM des3 = {CKM_DES3_CBC, param, 8};
CK_BYTE produced[10] = {0xa0, 0xa1, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9};

CK_RV produce(CK_BYTE_PTR p, CK_ULONG_PTR pul, CK_ULONG len) {
  if (p != nullptr) memcpy(p, produced, sizeof produced);
  if (pul != nullptr) *pul = len;
  return CKR_OK;
}
CK_RV hook_message(CK_SESSION_HANDLE, CK_VOID_PTR, CK_ULONG, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR,
                   CK_ULONG, CK_BYTE_PTR p, CK_ULONG_PTR pul) {
  return produce(p, pul, p != nullptr ? sizeof produced : 48);
}

struct RecordCase {
  const char *what;
  const char *name;
  CK_RV rv;  // the target's answer, unless a hook gives it
  std::function<void(MockControl *)> script;
  std::function<CK_RV(const CK_FUNCTION_LIST_3_0 *)> call;
  std::function<std::string()> lines;  // in the parent, between the underline and the end
};

TEST(Front3, RecordsOfThe3_0Functions) {
  // The PIN lies on an inaccessible page: its bytes must never be read.
  CK_UTF8CHAR_PTR const pPin = no_access_page();
  const std::string rv_ok = "\nRETURN VALUE: CKR_OK\n\n";
  const std::string param_lines = "pParameter = " + ptr(param) +
                                  "\nulParameterLen = 12\n*pParameter = 00 01 02 03 04 05 06 07 "
                                  "...\n";
  const RecordCase cases[] = {
      {"C_LoginUser masks the PIN and shows the user name", "C_LoginUser", CKR_OK, nullptr,
       [pPin](const CK_FUNCTION_LIST_3_0 *l) {
         return l->C_LoginUser(7, CKU_USER, pPin, 6, username, sizeof username);
       },
       [pPin] {
         return "hSession = 7\nuserType = CKU_USER\npPin = " + ptr(pPin) +
                ", ulPinLen = 6, *pPin = '***'\npUsername = " + ptr(username) +
                ", ulUsernameLen = 5, *pUsername = 'alice'\n" + "\nRETURN VALUE: CKR_OK\n\n";
       }},
      {"C_LoginUser without PIN or user name", "C_LoginUser", CKR_PIN_INCORRECT, nullptr,
       [](const CK_FUNCTION_LIST_3_0 *l) {
         return l->C_LoginUser(7, CKU_SO, nullptr, 0, nullptr, 0);
       },
       [] {
         return std::string(
             "hSession = 7\nuserType = CKU_SO\npPin = 0x0, ulPinLen = 0, *pPin = ''\n"
             "pUsername = 0x0, ulUsernameLen = 0, *pUsername = ''\n"
             "\nRETURN VALUE: CKR_PIN_INCORRECT\n\n");
       }},
      {"C_SessionCancel names the operations", "C_SessionCancel", CKR_OK, nullptr,
       [](const CK_FUNCTION_LIST_3_0 *l) { return l->C_SessionCancel(7, CKF_ENCRYPT | CKF_SIGN); },
       [] {
         return std::string(
             "hSession = 7\nflags = 0x900   ( CKF_ENCRYPT CKF_SIGN )\n"
             "\nRETURN VALUE: CKR_OK\n\n");
       }},
      {"C_MessageEncryptInit shows the mechanism", "C_MessageEncryptInit", CKR_OK, nullptr,
       [](const CK_FUNCTION_LIST_3_0 *l) { return l->C_MessageEncryptInit(7, &des3, 9); },
       [] {
         return "hSession = 7\npMechanism = " + ptr(&des3) +
                "\nmechanism=CKM_DES3_CBC, pParameter=" + ptr(param) +
                ", ulParameterLen=8  (00 01 02 03 04 05 06 07 )\nhKey = 9\n"
                "\nRETURN VALUE: CKR_OK\n\n";
       }},
      {"C_EncryptMessage: parameter, data, and the ciphertext after CKR_OK", "C_EncryptMessage",
       CKR_OK, [](MockControl *m) { MOCK_HOOK(m, C_EncryptMessage, hook_message); },
       [](const CK_FUNCTION_LIST_3_0 *l) {
         out_len = sizeof out_buf;
         return l->C_EncryptMessage(7, param, sizeof param, aad, sizeof aad, text, sizeof text,
                                    out_buf, &out_len);
       },
       [param_lines] {
         return "hSession = 7\n" + param_lines + "pAssociatedData = " + ptr(aad) +
                "\nulAssociatedDataLen = 3\n*pAssociatedData = aa bb cc \npPlaintext = " +
                ptr(text) +
                "\nulPlaintextLen = 10\n*pPlaintext = 10 11 12 13 14 15 16 17 ...\n"
                "pCiphertext = " +
                ptr(out_buf) +
                "\n*pulCiphertextLen = 64\n"
                "\nRETURN VALUE: CKR_OK\n\n*pulCiphertextLen = 10\n"
                "*pCiphertext = a0 a1 a2 a3 a4 a5 a6 a7 ...\n";
       }},
      {"C_DecryptMessage size query: the length, no dump", "C_DecryptMessage", CKR_OK,
       [](MockControl *m) { MOCK_HOOK(m, C_DecryptMessage, hook_message); },
       [](const CK_FUNCTION_LIST_3_0 *l) {
         out_len = 0;
         return l->C_DecryptMessage(7, param, sizeof param, nullptr, 0, text, 2, nullptr, &out_len);
       },
       [param_lines] {
         return "hSession = 7\n" + param_lines +
                "pAssociatedData = 0x0\nulAssociatedDataLen = 0\npCiphertext = " + ptr(text) +
                "\nulCiphertextLen = 2\n*pCiphertext = 10 11 \npPlaintext = 0x0\n"
                "*pulPlaintextLen = 0\n\nRETURN VALUE: CKR_OK\n\n*pulPlaintextLen = 48\n";
       }},
      {"C_EncryptMessageNext, last part, failing: no results", "C_EncryptMessageNext",
       CKR_DEVICE_ERROR, nullptr,
       [](const CK_FUNCTION_LIST_3_0 *l) {
         out_len = sizeof out_buf;
         return l->C_EncryptMessageNext(7, param, sizeof param, text, 1, out_buf, &out_len,
                                        CKF_END_OF_MESSAGE);
       },
       [param_lines] {
         return "hSession = 7\n" + param_lines + "pPlaintextPart = " + ptr(text) +
                "\nulPlaintextPartLen = 1\n*pPlaintextPart = 10 \npCiphertextPart = " +
                ptr(out_buf) +
                "\n*pulCiphertextPartLen = 64\nflags = 0x1   ( CKF_END_OF_MESSAGE )\n"
                "\nRETURN VALUE: CKR_DEVICE_ERROR\n\n";
       }},
      {"C_SignMessageNext before the last part: no signature length", "C_SignMessageNext", CKR_OK,
       nullptr,
       [](const CK_FUNCTION_LIST_3_0 *l) {
         return l->C_SignMessageNext(7, nullptr, 0, text, 2, nullptr, nullptr);
       },
       [] {
         return "hSession = 7\npParameter = 0x0\nulParameterLen = 0\npData = " + ptr(text) +
                "\nulDataLen = 2\n*pData = 10 11 \npSignature = 0x0\n*pulSignatureLen = NULL\n"
                "\nRETURN VALUE: CKR_OK\n\n*pulSignatureLen = NULL\n";
       }},
      {"C_VerifyMessage dumps data and signature", "C_VerifyMessage", CKR_SIGNATURE_INVALID,
       nullptr,
       [](const CK_FUNCTION_LIST_3_0 *l) {
         return l->C_VerifyMessage(7, param, sizeof param, text, 3, sig, sizeof sig);
       },
       [param_lines] {
         return "hSession = 7\n" + param_lines + "pData = " + ptr(text) +
                "\nulDataLen = 3\n*pData = 10 11 12 \npSignature = " + ptr(sig) +
                "\nulSignatureLen = 4\n*pSignature = 5a 00 ff 7e \n"
                "\nRETURN VALUE: CKR_SIGNATURE_INVALID\n\n";
       }},
      {"C_MessageVerifyFinal: the session alone", "C_MessageVerifyFinal", CKR_OK, nullptr,
       [](const CK_FUNCTION_LIST_3_0 *l) { return l->C_MessageVerifyFinal(7); },
       [] { return std::string("hSession = 7\n\nRETURN VALUE: CKR_OK\n\n"); }},
  };
  for (const RecordCase &c : cases) {
    SCOPED_TRACE(c.what);
    Env env;
    env.library = OMBREL3_LIB;
    env.ombrel = OMBREL_MOCK_V30;
    const Outcome r = run_fresh(env, [&c](Proxy &p) {
      MockControl *m = mock_open(OMBREL_MOCK_V30);
      const CK_FUNCTION_LIST_3_0 *list = interface_list(p);
      if (list == nullptr) return 1;
      for (int w = MOCK_C_LoginUser; w < MOCK_WORD_END; ++w) m->word[w].rv = c.rv;
      if (c.script) c.script(m);
      printf("0x%lx\n", c.call(list));
      return 0;
    });
    EXPECT_EQ(r.status, 0);
    char rv[32];
    snprintf(rv, sizeof rv, "0x%lx\n", c.rv);
    EXPECT_EQ(r.out, rv);
    const std::vector<std::string> parts = split_records(normalize(r.log));
    ASSERT_EQ(parts.size(), 4u) << r.log;
    EXPECT_EQ(parts[2], record_text(2, c.name) + c.lines());
  }
}

// Texts the caller hands over: an interface name is read up to its NUL and no further (here it
// ends right before a page that cannot be read), and the control bytes of a name or of a user
// name are escaped, so that neither can start a record of its own nor drive a terminal.
TEST(Front3, CallerTextsReadToTheirNulAndEscaped) {
  struct Case {
    const char *what;
    std::string name;  // placed so that its last byte is the last readable one
    std::string line;
  };
  const std::string forged = "PKCS 11\r\n999: CALL C_Forged():\x1b]0;t\x07\x7f";
  const Case cases[] = {
      {"a name whose NUL is the last readable byte", std::string("PKCS 11", 8),
       "*pInterfaceName = \"PKCS 11\"\n"},
      {"256 bytes without a NUL: 255 shown", std::string(256, 'x'),
       "*pInterfaceName = \"" + std::string(255, 'x') + "\"...\n"},
      {"control bytes", forged + '\0',
       "*pInterfaceName = \"PKCS 11\\r\\n999: CALL C_Forged():\\x1b]0;t\\x07\\x7f\"\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Env env;
    env.library = OMBREL3_LIB;
    env.ombrel = OMBREL_MOCK_V30;
    const Outcome r = run_fresh(env, [&c, &forged](Proxy &p) {
      CK_UTF8CHAR *name = before_guard(c.name.size());
      memcpy(name, c.name.data(), c.name.size());
      CK_INTERFACE_PTR got = nullptr;
      p.C_GetInterface(name, nullptr, &got, 0);
      // The user name is text of its stated length.
      const CK_FUNCTION_LIST_3_0 *list = interface_list(p);
      if (list == nullptr) return 1;
      CK_UTF8CHAR *user = before_guard(forged.size());
      memcpy(user, forged.data(), forged.size());
      list->C_LoginUser(7, CKU_USER, nullptr, 0, user, forged.size());
      return 0;
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.log.find(c.line), std::string::npos) << r.log;
    EXPECT_NE(
        r.log.find(", *pUsername = 'PKCS 11\\r\\n999: CALL C_Forged():\\x1b]0;t\\x07\\x7f'\n"),
        std::string::npos)
        << r.log;
    EXPECT_EQ(r.log.find("\n999: CALL"), std::string::npos);
  }
}

}  // namespace
