// --names current: a log written with the default vocabulary, read with today's names. The
// tables are the proxy's own (the text layer's two vocabularies): a
// name of the default tables is read back as its value, an unknown one ("CKM_UNKNOWN (0x40)")
// gives its value in hexadecimal, and the value's name of today takes the old name's place
// ("CKM_SHA256_RSA_PKCS (0x40)"). Nothing else of the line changes.

#include <string.h>

#include <string>
#include <string_view>
#include <unordered_map>

#include "logtool/tool.h"
#include "text/vocabulary.h"

namespace logtool {

bool names_current_on_read = false;

namespace {

// The nine kinds of names, by their prefix, and where each vocabulary keeps them.
struct Kind {
  const char *prefix;  // "CKM_"
  const NameTable *Vocabulary::*table;
};
constexpr Kind kKinds[] = {
    {"CKR_", &Vocabulary::ckr}, {"CKA_", &Vocabulary::cka}, {"CKO_", &Vocabulary::cko},
    {"CKK_", &Vocabulary::ckk}, {"CKC_", &Vocabulary::ckc}, {"CKM_", &Vocabulary::ckm},
    {"CKS_", &Vocabulary::cks}, {"CKU_", &Vocabulary::cku}, {"CKH_", &Vocabulary::ckh},
};

bool word(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// The default vocabulary's names with their values.
const std::unordered_map<std::string_view, CK_ULONG> &old_names() {
  static const std::unordered_map<std::string_view, CK_ULONG> names = [] {
    std::unordered_map<std::string_view, CK_ULONG> m;
    for (const Kind &k : kKinds) {
      const NameTable &t = *(vocabulary_v210.*k.table);
      for (size_t i = 0; i < t.count; ++i) m.emplace(t.rows[i].name, t.rows[i].value);
    }
    return m;
  }();
  return names;
}

// Today's name of a value, or its fallback text.
const char *today(const Kind &k, CK_ULONG value) {
  return name_in(value, *(vocabulary_current.*k.table));
}

// The hexadecimal value of " (0x1b0)" at text[at], and the end of it.
bool hex_value(std::string_view text, size_t at, CK_ULONG *value, size_t *end) {
  if (text.compare(at, 4, " (0x") != 0) return false;
  CK_ULONG v = 0;
  size_t i = at + 4;
  for (; i < text.size() && i - at - 4 < 2 * sizeof(CK_ULONG); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9')
      v = v << 4 | static_cast<CK_ULONG>(c - '0');
    else if (c >= 'a' && c <= 'f')
      v = v << 4 | static_cast<CK_ULONG>(c - 'a' + 10);
    else
      break;
  }
  if (i == at + 4 || i >= text.size() || text[i] != ')') return false;
  *value = v;
  *end = i + 1;
  return true;
}

bool unnamed(std::string_view name, std::string_view prefix) {
  name.remove_prefix(prefix.size());
  return name.compare(0, 7, "UNKNOWN") == 0 || name.compare(0, 14, "VENDOR_DEFINED") == 0;
}

}  // namespace

void current_names(std::string *line) {
  std::string out;
  const std::string_view text = *line;
  size_t done = 0;
  for (size_t i = 0; i + 4 < text.size(); ++i) {
    if (text[i] != 'C' || text[i + 1] != 'K' || (i > 0 && word(text[i - 1]))) continue;
    size_t end = i;
    while (end < text.size() && word(text[end])) ++end;
    const std::string_view token = text.substr(i, end - i);
    const Kind *kind = nullptr;
    for (const Kind &k : kKinds)
      if (token.compare(0, 4, k.prefix) == 0) kind = &k;
    if (kind == nullptr) {
      i = end;
      continue;
    }
    CK_ULONG value = 0;
    size_t after = end;
    const char *name = nullptr;
    if (unnamed(token, kind->prefix)) {
      if (hex_value(text, end, &value, &after)) name = today(*kind, value);
      if (name != nullptr && unnamed(name, kind->prefix)) name = nullptr;
    } else {
      auto it = old_names().find(token);
      if (it != old_names().end()) name = today(*kind, it->second);
      if (name != nullptr && token == name) name = nullptr;
    }
    if (name != nullptr) {
      out.append(text.substr(done, i - done));
      out += name;
      done = end;
    }
    i = after - 1;
  }
  if (done == 0) return;
  out.append(text.substr(done));
  *line = out;
}

}  // namespace logtool
