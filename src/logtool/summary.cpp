// summary: per function the calls, their return values and, with time data, their durations;
// errors: the records that failed (with --all: every record that did not return CKR_OK).
#include <inttypes.h>
#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "logtool/tool.h"

namespace logtool {

// Durations in nanoseconds. Up to kExact values are kept and give exact percentiles; past that
// they go into buckets of 128 per power of two (one per value below 256), so memory stays
// bounded: a value v of 2^(e+7) or more shares its bucket with the values of its top 8 bits,
// whose upper bound is less than 2^e above it, less than 1/128 (0.79 %) of v.
struct Durations {
  // The 4097th value triggers the move to buckets. From then on a non-empty buckets vector is the
  // sign that exact is no longer used.
  static constexpr size_t kExact = 4096;
  std::vector<uint64_t> exact;
  std::vector<uint64_t> buckets;
  uint64_t count = 0, max = 0;
  double total = 0;

  static size_t bucket(uint64_t v) {
    if (v < 256) return static_cast<size_t>(v);
    const int e = 64 - __builtin_clzll(v) - 8;  // v >> e is in [128, 256)
    return 256 + static_cast<size_t>(e - 1) * 128 + static_cast<size_t>((v >> e) - 128);
  }
  static uint64_t upper(size_t b) {
    if (b < 256) return b;
    const int e = static_cast<int>((b - 256) / 128) + 1;
    const uint64_t top = (b - 256) % 128 + 128;
    return ((top + 1) << e) - 1;  // the last bucket's wraps to UINT64_MAX, as it should
  }
  void add(uint64_t v) {
    ++count;
    total += static_cast<double>(v);
    max = std::max(max, v);
    if (buckets.empty() && exact.size() < kExact) {
      exact.push_back(v);
      return;
    }
    if (buckets.empty()) {
      buckets.assign(bucket(UINT64_MAX) + 1, 0);
      for (uint64_t x : exact) ++buckets[bucket(x)];
      exact.clear();
      exact.shrink_to_fit();
    }
    ++buckets[bucket(v)];
  }
  // Nearest rank: the smallest value with at least p percent of the values at or below it.
  uint64_t percentile(double p) {
    if (count == 0) return 0;
    uint64_t rank = static_cast<uint64_t>(ceil(p / 100.0 * static_cast<double>(count)));
    rank = std::max<uint64_t>(rank, 1);
    if (buckets.empty()) {
      std::nth_element(exact.begin(), exact.begin() + static_cast<long>(rank - 1), exact.end());
      return exact[rank - 1];
    }
    uint64_t seen = 0;
    for (size_t b = 0; b < buckets.size(); ++b) {
      seen += buckets[b];
      if (seen >= rank) return std::min(upper(b), max);
    }
    return max;
  }
};

namespace {

struct Function {
  std::string name;
  uint64_t calls = 0, failed = 0, answers = 0, unfinished = 0;
  std::map<std::string, uint64_t> rvs;  // by return value
  Durations times;
};

// Also holds the calls without a return, with rv left empty.
struct Failure {
  std::string log, function, rv;
  long long number;
  size_t line;
};

// Integer arithmetic keeps the three decimals exact: 12345 ns gives "12.345" and 5 ns gives
// "0.005".
std::string us(uint64_t ns) {
  char t[32];
  snprintf(t, sizeof t, "%" PRIu64 ".%03" PRIu64, ns / 1000, ns % 1000);
  return t;
}

std::string num(uint64_t n) { return std::to_string(n); }

// Prints rows of cells, each column as wide as its widest cell; numbers to the right.
void table(FILE *out, const std::vector<std::vector<std::string>> &rows,
           const std::vector<bool> &right) {
  std::vector<size_t> width;
  for (const auto &row : rows)
    for (size_t i = 0; i < row.size(); ++i) {
      // Rows may differ in length; the width list grows with the longest one.
      if (width.size() <= i) width.push_back(0);
      width[i] = std::max(width[i], row[i].size());
    }
  for (const auto &row : rows) {
    std::string line;
    for (size_t i = 0; i < row.size(); ++i) {
      const size_t pad = width[i] - row[i].size();
      const bool last = i + 1 == row.size();
      if (i > 0) line += "  ";
      // Columns beyond the end of right are aligned left. A left-aligned last cell gets no
      // padding, so lines do not end in blanks.
      if (i < right.size() && right[i]) line.append(pad, ' ');
      line += row[i];
      if (!(i < right.size() && right[i]) && !last) line.append(pad, ' ');
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    fprintf(out, "%s\n", line.c_str());
  }
}

constexpr size_t kFirstFailures = 10;

}  // namespace

int summary(const std::vector<std::string> &logs, FILE *out) {
  std::map<std::string, Function> functions;
  std::vector<Failure> failures, open_calls, notes;
  uint64_t failed_total = 0, answers_total = 0, open_total = 0, notes_total = 0;
  std::vector<std::vector<std::string>> files = {
      {"LOG", "RECORDS", "FAILED", "PROBES", "NO RETURN", "TARGET"}};
  bool timed = false;
  int status = 0;
  logread::Options options;
  options.keep_results = false;  // the arguments tell an answer to a probe from a failure
  for (const std::string &log : logs) {
    uint64_t records = 0, failed = 0, answers = 0, unfinished = 0;
    std::string target;
    Outcomes outcomes;
    const int s = read_log(log, options, [&](logread::Event e, logread::Reader &r) {
      if (e == logread::Event::header) {
        target = "\"" + r.header().target + "\"";
        outcomes.new_log();
      }
      if (e == logread::Event::note && notes_total++ < kFirstFailures)
        notes.push_back({log, "", r.note(), 0, r.note_line()});
      if (e != logread::Event::finished && e != logread::Event::unfinished) return;
      const logread::Record &rec = r.record();
      Function &f = functions[rec.function];
      if (f.name.empty()) f.name = rec.function;
      ++f.calls;
      ++records;
      if (e == logread::Event::unfinished) {
        ++f.unfinished;
        ++unfinished;
        ++f.rvs["(no return)"];
        if (open_calls.size() < kFirstFailures)
          open_calls.push_back({log, rec.function, "", rec.number, rec.line});
        return;
      }
      if (rec.returned()) ++f.rvs[rec.rv];
      if (rec.has_duration) {
        timed = true;
        f.times.add(static_cast<uint64_t>(llround(rec.duration_us * 1000.0)));
      }
      const Outcome outcome = outcomes.of(rec);
      if (outcome == Outcome::answer) {
        ++f.answers;
        ++answers;
      } else if (outcome == Outcome::failed) {
        ++f.failed;
        ++failed;
        if (failures.size() < kFirstFailures)
          failures.push_back({log, rec.function, rec.rv, rec.number, rec.line});
      }
    });
    if (s != 0) status = s;
    failed_total += failed;
    answers_total += answers;
    open_total += unfinished;
    files.push_back({log, num(records), num(failed), num(answers), num(unfinished), target});
  }
  const bool several = logs.size() > 1;
  auto where = [&](const Failure &f) {
    return (several ? f.log + ":" : std::string("line ")) + std::to_string(f.line);
  };
  // The failure to look at first, before everything else.
  if (!failures.empty()) {
    const Failure &x = failures.front();
    fprintf(out, "FIRST FAILURE: call %lld %s %s at %s\n\n", x.number, x.function.c_str(),
            x.rv.c_str(), where(x).c_str());
  } else if (!open_calls.empty()) {
    const Failure &x = open_calls.front();
    fprintf(out, "NO FAILED CALL; FIRST CALL WITHOUT A RETURN: call %lld %s at %s\n\n", x.number,
            x.function.c_str(), where(x).c_str());
  }
  table(out, files, {false, true, true, true, true, false});

  std::vector<Function *> order;
  for (auto &f : functions) order.push_back(&f.second);
  std::stable_sort(order.begin(), order.end(),
                   [](const Function *a, const Function *b) { return a->calls > b->calls; });
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> head = {"FUNCTION", "CALLS", "FAILED", "PROBES"};
  if (timed)
    for (const char *h : {"TOTAL us", "MEAN us", "P50 us", "P99 us", "MAX us"}) head.push_back(h);
  head.push_back("RETURN VALUES");
  rows.push_back(head);
  uint64_t calls = 0;
  Durations all;
  for (Function *f : order) {
    calls += f->calls;
    std::vector<std::string> row = {f->name, num(f->calls), num(f->failed), num(f->answers)};
    if (timed) {
      Durations &d = f->times;
      if (d.count == 0) {
        row.insert(row.end(), 5, "-");
      } else {
        const uint64_t total = static_cast<uint64_t>(llround(d.total));
        row.push_back(us(total));
        row.push_back(us(static_cast<uint64_t>(llround(d.total / static_cast<double>(d.count)))));
        row.push_back(us(d.percentile(50)));
        row.push_back(us(d.percentile(99)));
        row.push_back(us(d.max));
      }
      all.total += d.total;
    }
    std::vector<std::pair<std::string, uint64_t>> rvs(f->rvs.begin(), f->rvs.end());
    std::stable_sort(rvs.begin(), rvs.end(),
                     [](const auto &a, const auto &b) { return a.second > b.second; });
    std::string text;
    for (const auto &rv : rvs) text += (text.empty() ? "" : ", ") + rv.first + " " + num(rv.second);
    row.push_back(text);
    rows.push_back(row);
  }
  std::vector<std::string> total = {"TOTAL", num(calls), num(failed_total), num(answers_total)};
  if (timed) {
    total.push_back(us(static_cast<uint64_t>(llround(all.total))));
    total.insert(total.end(), 4, "");
  }
  total.push_back("");
  rows.push_back(total);
  fprintf(out, "\n");
  std::vector<bool> right = {false, true, true, true};
  if (timed) right.insert(right.end(), 5, true);
  table(out, rows, right);

  if (!failures.empty()) {
    fprintf(out, "\nFIRST FAILING CALLS%s\n",
            failed_total > failures.size()
                ? (" (" + num(failures.size()) + " of " + num(failed_total) + ")").c_str()
                : "");
    std::vector<std::vector<std::string>> f = {{"CALL", "FUNCTION", "RETURN VALUE", "AT"}};
    for (const Failure &x : failures)
      f.push_back({num(static_cast<uint64_t>(x.number)), x.function, x.rv, where(x)});
    table(out, f, {true});
  }
  if (!notes.empty()) {
    // The proxy could not bind its target: every call got CKR_CRYPTOKI_NOT_INITIALIZED.
    fprintf(out, "\nTHE TARGET COULD NOT BE BOUND%s\n",
            notes_total > notes.size()
                ? (" (" + num(notes.size()) + " of " + num(notes_total) + " notes)").c_str()
                : "");
    std::vector<std::vector<std::string>> f = {{"AT", "NOTE"}};
    for (const Failure &x : notes) f.push_back({where(x), x.rv});
    table(out, f, {});
  }
  if (!open_calls.empty()) {
    fprintf(out, "\nCALLS WITHOUT A RETURN (crashed, hung, or the log was cut)\n");
    std::vector<std::vector<std::string>> f = {{"CALL", "FUNCTION", "AT"}};
    for (const Failure &x : open_calls)
      f.push_back({num(static_cast<uint64_t>(x.number)), x.function, where(x)});
    table(out, f, {true});
  }
  return status != 0 ? status : notes_total > 0 ? 1 : 0;
}

int errors(const std::string &log, FILE *out, bool all) {
  std::string text;
  bool noted = false;
  Outcomes outcomes;
  uint64_t answers = 0;
  const int status = read_log(log, {}, [&](logread::Event e, logread::Reader &r) {
    if (e == logread::Event::header) outcomes.new_log();
    if (e == logread::Event::note) {
      noted = true;
      fprintf(out, "\n%s\n", r.note().c_str());
    } else if (e == logread::Event::second && r.record().failed()) {
      if (outcomes.of(r.record()) == Outcome::answer && !all) {
        ++answers;
        return;
      }
      text.clear();
      record_text(r.record(), &text);
      fwrite(text.data(), 1, text.size(), out);
    } else if (e == logread::Event::second) {
      outcomes.of(r.record());
    } else if (e == logread::Event::unfinished) {
      text.clear();
      record_text(r.record(), &text);
      text += "\n(NO RETURN: the call had not returned when the log ended)\n";
      fwrite(text.data(), 1, text.size(), out);
    }
  });
  if (answers > 0)
    fprintf(out, "\n(answers to probes left out: %" PRIu64 "; errors --all lists them too)\n",
            answers);
  return status != 0 ? status : noted ? 1 : 0;
}

}  // namespace logtool
