// otlp: the logs as OTLP/JSON, one TracesData object a line (what the OpenTelemetry Collector's
// OTLP JSON file receiver reads, and an OTLP/HTTP endpoint takes in one POST). A span per call;
// the calls of a session are children of a span from C_OpenSession to its close. Ids are
// derived from the log itself (process, start, call number), so the same log always gives the
// same file.
#include "logtool/otlp.h"

#include <math.h>
#include <stdio.h>
#include <time.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "logtool/facts.h"
#include "logtool/tool.h"

#ifndef OMBREL_VERSION
#define OMBREL_VERSION ""
#endif

namespace logtool {

size_t otlp_batch = 256;

namespace {

uint64_t mix(uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

uint64_t hash(std::string_view key, uint64_t salt) {
  uint64_t h = mix(salt);
  for (unsigned char c : key) h = mix(h ^ c);
  return h;
}

void hex64(uint64_t v, std::string *out) {
  static const char kHex[] = "0123456789abcdef";
  char t[16];
  for (int i = 15; i >= 0; --i, v >>= 4) t[i] = kHex[v & 15];
  out->append(t, sizeof t);
}

// An attribute's head; key is JSON text already (a name of ours, or what json_string wrote).
void attr(std::string_view key, std::string_view kind, std::string *out) {
  if (out->back() != '[') *out += ',';
  *out += "{\"key\":\"";
  out->append(key);
  *out += "\",\"value\":{\"";
  out->append(kind);
  *out += "\":";
}
void str_attr(std::string_view key, std::string_view v, std::string *out) {
  attr(key, "stringValue", out);
  json_string(v, out);
  *out += "}}";
}
void int_attr(std::string_view key, long long v, std::string *out) {
  attr(key, "intValue", out);  // 64-bit integers are strings in OTLP/JSON
  *out += '"';
  append_decimal(v, out);
  *out += "\"}}";
}
void false_attr(std::string_view key, std::string *out) {
  attr(key, "boolValue", out);
  *out += "false}}";
}

struct Session {
  std::string trace_id, span_id;
  long long open_call = 0, handle = 0, slot = -1;
  long long start_ns = 0;
};

struct Writer {
  FILE *out;
  std::string resource;  // the resource object of the spans being gathered
  uint64_t resource_key = 0;
  std::string spans;
  size_t count = 0;
  std::string scope;

  explicit Writer(FILE *f) : out(f) {
    scope = "{\"name\":\"ombrel\"";
    if (OMBREL_VERSION[0] != '\0') scope += ",\"version\":\"" OMBREL_VERSION "\"";
    scope += "}";
  }

  // key names the resource: spans of another go on another line.
  void add(uint64_t key, const std::string &res, const std::string &span) {
    if (count > 0 && (count >= otlp_batch || key != resource_key)) flush();
    if (count == 0) resource = res, resource_key = key;
    if (count > 0) spans += ',';
    spans += span;
    ++count;
  }
  void flush() {
    if (count == 0) return;
    std::string line = "{\"resourceSpans\":[{\"resource\":" + resource +
                       ",\"scopeSpans\":[{\"scope\":" + scope + ",\"spans\":[";
    fwrite(line.data(), 1, line.size(), out);
    fwrite(spans.data(), 1, spans.size(), out);
    fputs("]}]}]}\n", out);
    spans.clear();
    count = 0;
  }
};

// What a log's header says, and the sessions open in it.
struct LogState {
  std::string log;
  long long number = 0;  // of the log among those read
  long long pid = -1;
  std::string program, target, started;
  long long started_s = 0;  // the header's date, for times in record order
  bool ordered = false;
  long long last_ns = 0;
  std::map<std::pair<long long, long long>, Session> sessions;          // by process and handle
  mutable std::map<long long, std::pair<bool, std::string>> resources;  // by process, with ordered

  uint64_t seed = 0;      // of the log: its start and its place among the logs read
  std::string span, key;  // the span being written, an attribute's key

  // An id from the log's seed, the process, the kind of span (0 a call, 1 a session) and the
  // call's number; never zero, which is no id.
  uint64_t id(long long process, int kind, long long n, uint64_t part) const {
    uint64_t h = mix(seed ^ part);
    h = mix(h ^ static_cast<uint64_t>(process));
    h = mix(h ^ static_cast<uint64_t>(kind));
    h = mix(h ^ static_cast<uint64_t>(n));
    return h == 0 ? 1 : h;
  }
  void trace_id(long long process, int kind, long long n, std::string *out) const {
    hex64(id(process, kind, n, 1), out);
    hex64(id(process, kind, n, 2), out);
  }
  void span_id(long long process, int kind, long long n, std::string *out) const {
    hex64(id(process, kind, n, 3), out);
  }

  uint64_t resource_key(long long process) const {
    return mix(mix(static_cast<uint64_t>(number)) ^ static_cast<uint64_t>(process)) ^ ordered;
  }
  const std::string &resource(long long process) const {
    std::pair<bool, std::string> &c = resources[process];
    if (c.second.empty() || c.first != ordered) c = {ordered, make_resource(process)};
    return c.second;
  }
  std::string make_resource(long long process) const {
    std::string r = "{\"attributes\":[";
    str_attr("service.name", program.empty() ? "ombrel" : program, &r);
    if (process >= 0) int_attr("process.pid", process, &r);
    if (process != pid && pid >= 0) int_attr("process.parent_pid", pid, &r);
    if (!program.empty()) str_attr("process.executable.name", program, &r);
    str_attr("pkcs11.target", target, &r);
    str_attr("ombrel.log.started", started, &r);
    str_attr("ombrel.clock", ordered ? "record order" : "wall clock", &r);
    return r + "]}";
  }
};

long long ctime_seconds(const std::string &text) {
  struct tm t = {};
  if (strptime(text.c_str(), "%a %b %d %H:%M:%S %Y", &t) == nullptr) return 0;
  return static_cast<long long>(timegm(&t));
}

void session_span(Writer &w, LogState &s, long long process, const Session &x, long long end_ns,
                  bool closed) {
  std::string &span = s.span;
  span = "{\"traceId\":\"" + x.trace_id + "\",\"spanId\":\"" + x.span_id +
         "\",\"name\":\"session\",\"kind\":1,\"startTimeUnixNano\":\"";
  append_decimal(x.start_ns, &span);
  span += "\",\"endTimeUnixNano\":\"";
  append_decimal(end_ns, &span);
  span += "\",\"attributes\":[";
  int_attr("pkcs11.session", x.handle, &span);
  if (x.slot >= 0) int_attr("pkcs11.slot", x.slot, &span);
  int_attr("pkcs11.open_call", x.open_call, &span);
  if (!closed) false_attr("pkcs11.session.closed", &span);
  span += "]}";
  w.add(s.resource_key(process), s.resource(process), span);
}

void close_sessions(Writer &w, LogState &s, long long process, long long slot, long long end_ns,
                    bool closed) {
  for (auto it = s.sessions.begin(); it != s.sessions.end();) {
    if ((process < 0 || it->first.first == process) && (slot < 0 || it->second.slot == slot)) {
      session_span(w, s, it->first.first, it->second, end_ns, closed);
      it = s.sessions.erase(it);
    } else {
      ++it;
    }
  }
}

void call_span(Writer &w, LogState &s, const logread::Record &r, bool returned, CallFacts &f) {
  const long long process = r.process >= 0 ? r.process : s.pid;
  long long start_us = 0;
  long long start_ns, end_ns;
  if (!r.started.empty() && iso_micros(r.started, &start_us)) {
    start_ns = start_us * 1000;
    end_ns = start_ns + (returned && r.has_duration ? llround(r.duration_us * 1000.0) : 0);
  } else {
    s.ordered = true;
    start_ns = (s.started_s * 1000000 + r.number * kOrderStepUs) * 1000;
    end_ns = start_ns + (returned ? kOrderStepUs * 500 : 0);
  }
  s.last_ns = std::max(s.last_ns, end_ns);
  call_facts(r, &f);
  const bool ok = r.returned() && r.rv == "CKR_OK";
  // Its session: one it opens, or one opened earlier in this log.
  const Session *parent = nullptr;
  if (f.session >= 0) {
    const auto key = std::make_pair(process, f.session);
    if (r.function == "C_OpenSession" && ok) {
      Session x;
      s.trace_id(process, 1, r.number, &x.trace_id);
      s.span_id(process, 1, r.number, &x.span_id);
      x.open_call = r.number;
      x.handle = f.session;
      x.slot = f.slot;
      x.start_ns = start_ns;
      s.sessions[key] = x;
    }
    auto it = s.sessions.find(key);
    if (it != s.sessions.end()) parent = &it->second;
  }
  std::string &span = s.span;
  span = "{\"traceId\":\"";
  if (parent != nullptr)
    span += parent->trace_id;
  else
    s.trace_id(process, 0, r.number, &span);
  span += "\",\"spanId\":\"";
  s.span_id(process, 0, r.number, &span);
  span += '"';
  if (parent != nullptr) {
    span += ",\"parentSpanId\":\"";
    span += parent->span_id;
    span += '"';
  }
  span += ",\"name\":\"";
  span += r.function;  // a name of the function table
  span += "\",\"kind\":3,\"startTimeUnixNano\":\"";
  append_decimal(start_ns, &span);
  span += "\",\"endTimeUnixNano\":\"";
  append_decimal(end_ns, &span);
  span += "\",\"attributes\":[";
  int_attr("pkcs11.call", r.number, &span);
  if (r.thread >= 0 || r.return_thread >= 0)
    int_attr("thread.id", r.thread >= 0 ? r.thread : r.return_thread, &span);
  if (r.returned()) {
    str_attr("pkcs11.rv", r.rv, &span);
    if (r.rv_known) int_attr("pkcs11.rv_value", static_cast<long long>(r.rv_value), &span);
  }
  if (!returned) false_attr("pkcs11.returned", &span);
  if (f.session >= 0) int_attr("pkcs11.session", f.session, &span);
  if (f.slot >= 0) int_attr("pkcs11.slot", f.slot, &span);
  if (!f.mechanism.empty()) str_attr("pkcs11.mechanism", f.mechanism, &span);
  for (const auto *list : {&f.handles, &f.lengths})
    for (const auto &h : *list) {
      std::string_view name = h.first;
      if (!name.empty() && name[0] == '*') name.remove_prefix(1);
      s.key = "pkcs11.";
      json_string(name, &s.key);
      s.key.erase(7, 1);  // the quotes of the JSON string
      s.key.pop_back();
      int_attr(s.key, static_cast<long long>(h.second), &span);
    }
  span += "]";
  if (!returned)
    span +=
        ",\"status\":{\"code\":2,\"message\":\"no return: the call had not returned when the "
        "log ended\"}";
  else if (r.failed()) {
    span += ",\"status\":{\"code\":2,\"message\":";
    json_string(r.rv, &span);
    span += '}';
  }
  span += "}";
  w.add(s.resource_key(process), s.resource(process), span);
  if (!ok) return;
  if (r.function == "C_CloseSession" && parent != nullptr) {
    const Session x = *parent;
    s.sessions.erase(std::make_pair(process, f.session));
    session_span(w, s, process, x, end_ns, true);
  } else if (r.function == "C_CloseAllSessions") {
    close_sessions(w, s, process, f.slot, end_ns, true);
  } else if (r.function == "C_Finalize") {
    close_sessions(w, s, process, -1, end_ns, true);
  }
}

}  // namespace

int otlp(const std::vector<std::string> &logs, FILE *out) {
  Writer w(out);
  CallFacts facts;
  int status = 0;
  long long number = 0;
  for (const std::string &log : logs) {
    LogState s;
    auto end_log = [&] {
      close_sessions(w, s, -1, -1, s.last_ns, false);
      w.flush();
    };
    const int st = read_log(log, {}, [&](logread::Event e, logread::Reader &r) {
      if (e == logread::Event::header) {
        if (s.number != 0) end_log();
        const logread::Header &h = r.header();
        s = LogState();
        s.log = log;
        s.number = ++number;
        s.pid = h.pid;
        s.program = h.pid >= 0 ? h.program : "";
        s.target = h.target;
        s.started = h.started;
        s.started_s = ctime_seconds(h.started);
        s.seed = hash(h.started, static_cast<uint64_t>(s.number));
        return;
      }
      const bool done = (e == logread::Event::first && r.record().complete) ||
                        e == logread::Event::second || e == logread::Event::unfinished;
      if (done) call_span(w, s, r.record(), e != logread::Event::unfinished, facts);
      if (done && otlp_batch <= 1) w.flush();
    });
    end_log();
    if (st != 0) status = st;
  }
  return status;
}

}  // namespace logtool
