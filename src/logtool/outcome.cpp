// Which failures matter. Some return values other than CKR_OK are answers the caller asked for
// and expects: an attribute probe (CKR_ATTRIBUTE_TYPE_INVALID or CKR_ATTRIBUTE_SENSITIVE from
// C_GetAttributeValue, the other attributes filled as asked), and CKR_BUFFER_TOO_SMALL to a
// size query (a null output buffer) or to the call that follows one in the same session, and
// CKR_PENDING from a call the module goes on with in an asynchronous session (its own outcome
// comes with C_AsyncComplete). They are counted apart, so that the one failure that matters
// does not drown among them.
#include <map>
#include <set>
#include <string>

#include "logtool/tool.h"

namespace logtool {
namespace {

constexpr unsigned long long kAttributeSensitive = 0x11, kAttributeTypeInvalid = 0x12,
                             kBufferTooSmall = 0x150, kPending = 0x204;

// A call that asks for a length only: an output buffer given as a null pointer, its length
// pointer after it ("pSignature = 0x0", "*pulSignatureLen = 0"), or a template row without a
// value buffer.
bool size_query(const logread::Record &r) {
  const bool templ = r.function == "C_GetAttributeValue";
  for (size_t i = r.args_at; i < r.first.size(); ++i) {
    const std::string &l = r.first[i];
    if (l.size() > 6 && l.compare(l.size() - 6, 6, " = 0x0") == 0 && i + 1 < r.first.size() &&
        r.first[i + 1].compare(0, 4, "*pul") == 0)
      return true;
    if (templ && l.find(", pValue=0x0,") != std::string::npos) return true;
  }
  return false;
}

// The outcome of a call that is no size query, when no size query waits for its answer.
Outcome plain(const logread::Record &r, bool after_query) {
  if (r.rv == "CKR_OK") return Outcome::ok;
  if (!r.rv_known) return Outcome::failed;
  if (r.function == "C_GetAttributeValue" &&
      (r.rv_value == kAttributeSensitive || r.rv_value == kAttributeTypeInvalid))
    return Outcome::answer;
  if (r.rv_value == kBufferTooSmall && after_query) return Outcome::answer;
  if (r.rv_value == kPending) return Outcome::answer;
  return Outcome::failed;
}

}  // namespace

std::string session_of(const logread::Record &r) {
  for (size_t i = r.args_at; i < r.first.size(); ++i)
    if (r.first[i].compare(0, 11, "hSession = ") == 0) return r.first[i].substr(11);
  if (r.returned())
    for (size_t i = r.results_at; i < r.second.size(); ++i)
      if (r.second[i].compare(0, 13, "*phSession = ") == 0) return r.second[i].substr(13);
  return std::string();
}

Outcome Outcomes::of(const logread::Record &r) {
  if (!r.complete) return Outcome::open;
  if (!r.returned()) return Outcome::ok;
  const bool query = size_query(r);
  // Most calls: nothing to remember, nothing to forget.
  if (!query && queried.empty()) return plain(r, false);
  const std::string session = session_of(r);
  if (r.function == "C_CloseAllSessions") queried.clear();
  if (r.function == "C_CloseSession") queried.erase(session);
  auto it = queried.find(session);
  const bool after_query = it != queried.end() && it->second.count(r.function) != 0;
  if (query)
    queried[session].insert(r.function);
  else if (after_query)
    it->second.erase(r.function);
  return plain(r, query || after_query);
}

}  // namespace logtool
