// trace: the logs as one Trace Event file (the JSON form that Perfetto and Chrome's trace viewer
// open): a complete event per call on its process's and thread's track, an instant event for a
// call that never returned and for each of the gate's notes, name events for the tracks.
#include <math.h>
#include <stdio.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "logtool/facts.h"
#include "logtool/tool.h"

namespace logtool {
namespace {

struct TraceWriter {
  explicit TraceWriter(FILE *f) : out(f) {}
  FILE *out;
  std::string o;
  bool any = false;
  std::set<long long> processes;
  std::set<std::pair<long long, long long>> threads;
  bool ordered = false;  // some times come from record order
  CallFacts facts;
  std::string ev;  // the event being written

  void event(const std::string &e) {
    o += any ? ",\n" : "";
    o += e;
    any = true;
    if (o.size() > (1 << 16)) flush();
  }
  void flush() {
    fwrite(o.data(), 1, o.size(), out);
    o.clear();
  }

  static std::string track(long long pid, long long tid) {
    return ",\"pid\":" + std::to_string(pid) + ",\"tid\":" + std::to_string(tid);
  }

  void name_process(long long pid, const std::string &name) {
    if (!processes.insert(pid).second) return;
    std::string e =
        "{\"ph\":\"M\",\"name\":\"process_name\"" + track(pid, pid) + ",\"args\":{\"name\":";
    json_string(name, &e);
    event(e + "}}");
  }
  void name_thread(long long pid, long long tid) {
    if (!threads.insert({pid, tid}).second) return;
    event("{\"ph\":\"M\",\"name\":\"thread_name\"" + track(pid, tid) + ",\"args\":{\"name\":\"" +
          (tid == pid ? std::string("calls") : "thread " + std::to_string(tid)) + "\"}}");
  }
};

void number_arg(std::string_view name, unsigned long long v, std::string *e) {
  *e += ',';
  json_string(name, e);
  *e += ':';
  append_decimal(static_cast<long long>(v), e);
}

}  // namespace

int trace(const std::vector<std::string> &logs, FILE *out) {
  TraceWriter w(out);
  fputs("{\"traceEvents\":[\n", out);
  int status = 0;
  long long log_no = 0, pid = 0, base = 0, last_number = 0, last_ts = 0;
  std::string program;
  for (const std::string &log : logs) {
    const int s = read_log(log, {}, [&](logread::Event e, logread::Reader &r) {
      if (e == logread::Event::header) {
        const logread::Header &h = r.header();
        ++log_no;
        base += last_number;  // logs without times follow one another
        last_number = 0;
        // Without the process option a log's process is unknown: each log gets a track.
        pid = h.pid >= 0 ? h.pid : log_no;
        program = h.pid >= 0 ? h.program : log + " (log " + std::to_string(log_no) + ")";
        w.name_process(pid, program);
        return;
      }
      if (e == logread::Event::note) {
        std::string ev = "{\"ph\":\"i\",\"s\":\"p\",\"cat\":\"gate\",\"name\":";
        json_string(r.note(), &ev);
        w.name_thread(pid, pid);
        w.event(ev + ",\"ts\":" + std::to_string(last_ts) + TraceWriter::track(pid, pid) + "}");
        return;
      }
      const bool done = (e == logread::Event::first && r.record().complete) ||
                        e == logread::Event::second || e == logread::Event::unfinished;
      if (!done) return;
      const logread::Record &rec = r.record();
      const long long p = rec.process >= 0 ? rec.process : pid;
      const long long t = rec.thread >= 0          ? rec.thread
                          : rec.return_thread >= 0 ? rec.return_thread
                                                   : p;
      if (p != pid) w.name_process(p, program + " (forked child " + std::to_string(p) + ")");
      w.name_thread(p, t);
      last_number = std::max(last_number, rec.number);
      long long ts = 0, dur = 0;  // dur in thousandths of a microsecond
      if (!rec.started.empty() && iso_micros(rec.started, &ts)) {
        dur = rec.has_duration ? llround(rec.duration_us * 1000.0) : 0;
      } else {
        w.ordered = true;
        ts = (base + rec.number) * kOrderStepUs;
        dur = kOrderStepUs / 2 * 1000;
      }
      last_ts = ts;
      const bool returned = e != logread::Event::unfinished;
      std::string &ev = w.ev;
      ev = returned ? "{\"ph\":\"X\",\"cat\":\"pkcs11\",\"name\":\""
                    : "{\"ph\":\"i\",\"s\":\"t\",\"cat\":\"pkcs11\",\"name\":\"";
      ev += rec.function;  // a name of the function table
      ev += "\",\"ts\":";
      append_decimal(ts, &ev);
      if (returned) {
        ev += ",\"dur\":";
        append_thousandths(dur, &ev);
      }
      ev += ",\"pid\":";
      append_decimal(p, &ev);
      ev += ",\"tid\":";
      append_decimal(t, &ev);
      ev += ",\"args\":{\"call\":";
      append_decimal(rec.number, &ev);
      if (!returned) ev += ",\"returned\":false";
      if (rec.returned()) {
        ev += ",\"rv\":";
        json_string(rec.rv, &ev);
      }
      call_facts(rec, &w.facts);
      if (w.facts.session >= 0)
        number_arg("session", static_cast<unsigned long long>(w.facts.session), &ev);
      if (w.facts.slot >= 0) number_arg("slot", static_cast<unsigned long long>(w.facts.slot), &ev);
      if (!w.facts.mechanism.empty()) {
        ev += ",\"mechanism\":";
        json_string(w.facts.mechanism, &ev);
      }
      for (const auto &h : w.facts.handles) number_arg(h.first, h.second, &ev);
      for (const auto &l : w.facts.lengths) number_arg(l.first, l.second, &ev);
      ev += "}}";
      w.event(ev);
    });
    if (s != 0) status = s;
  }
  w.flush();
  fprintf(out,
          "\n],\"displayTimeUnit\":\"ms\",\"otherData\":{\"source\":\"ombrel-log "
          "trace\",\"clock\":\"%s\"}}\n",
          w.ordered ? "record order: a call's ts is its number in ms, not its time"
                    : "wall clock (UTC)");
  return status;
}

}  // namespace logtool
