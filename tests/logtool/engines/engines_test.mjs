// ombrel-log's timeline forms read by the engines' own parsers: the trace file by the trace
// engine of Chrome's DevTools (the parser of its performance panel), every otlp line by the
// OpenTelemetry project's protobuf definitions of OTLP.
//
//     node engines_test.mjs OMBREL_LOG GOLDEN_DIR
// Exit 77 when the packages are not installed (npm ci in this folder).
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { createRequire } from 'node:module';

const [tool, golden] = process.argv.slice(2);
const require = createRequire(import.meta.url);
let Trace;
try {
  Trace = await import('@paulirish/trace_engine');
  require.resolve('@opentelemetry/otlp-transformer/build/src/generated/root.js');
} catch (e) {
  console.log('SKIP: npm ci has not been run in ' + path.dirname(new URL(import.meta.url).pathname));
  process.exit(77);
}
// The engine's handlers measure with DOMRect, a browser class Node does not have.
globalThis.DOMRect ??= class { constructor(x = 0, y = 0, w = 0, h = 0) { Object.assign(this, { x, y, width: w, height: h }); } };

let failed = 0;
function check(ok, what) {
  console.log((ok ? 'ok: ' : 'FAILED: ') + what);
  if (!ok) failed++;
}

function run(...args) {
  try {
    return execFileSync(tool, args, { cwd: golden, encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
  } catch (e) {
    return e.stdout;  // a cut log is exit 2, with everything before the cut
  }
}

// The calls of a log per thread, from its JSON Lines: the tracks the trace must show.
function calls(log) {
  const perThread = new Map();
  let pid = 0, logs = 0;
  for (const line of run('json', log).split('\n').filter(Boolean)) {
    const o = JSON.parse(line);
    if (o.type === 'header') pid = o.process ?? ++logs;
    if (o.type !== 'record' || !o.complete) continue;
    const p = o.process ?? pid;
    const key = p + '/' + (o.thread ?? o.return_thread ?? p);
    perThread.set(key, (perThread.get(key) ?? 0) + 1);
  }
  return perThread;
}

for (const log of ['single.log', 'threads.log', 'processes.log', 'cut.log']) {
  const file = JSON.parse(run('trace', log));
  check(Array.isArray(file.traceEvents) && file.displayTimeUnit === 'ms', log + ': a Trace Event file');
  const model = Trace.TraceModel.Model.createWithAllHandlers();
  await model.parse(file.traceEvents);
  const renderer = model.parsedTrace().data.Renderer;
  const tracks = new Map();
  for (const [pid, p] of renderer.processes)
    for (const [tid, t] of p.threads)
      tracks.set(pid + '/' + tid, t.entries.filter(e => e.ph === 'X').length);
  const want = calls(log);
  check(JSON.stringify([...tracks].sort()) === JSON.stringify([...want].sort()),
        log + ': one track per thread, each with its calls: ' + JSON.stringify([...tracks]));
}

// OTLP/JSON: each line taken into the protobuf messages of OTLP as the OpenTelemetry project
// compiles them (ids from hex, as OTLP/JSON writes them), encoded, decoded and written back: a
// field the schema does not know, or a value of the wrong type, does not come back the same.
const root = require('@opentelemetry/otlp-transformer/build/src/generated/root.js');
const TracesData = root.opentelemetry.proto.trace.v1.TracesData;
const ids = new Set(['traceId', 'spanId', 'parentSpanId']);
const map = (v, f, k) => Array.isArray(v) ? v.map(x => map(x, f))
  : v && typeof v === 'object' && !(v instanceof Uint8Array)
    ? Object.fromEntries(Object.entries(v).map(([k2, x]) => [k2, map(x, f, k2)])) : f(v, k);
const canonical = v => JSON.stringify(v, (k, x) => x && typeof x === 'object' && !Array.isArray(x)
  ? Object.fromEntries(Object.keys(x).sort().map(key => [key, x[key]])) : x);
function roundTrip(obj) {
  const message = TracesData.fromObject(map(obj, (v, k) => ids.has(k) ? Buffer.from(v, 'hex') : v));
  const decoded = TracesData.decode(TracesData.encode(message).finish());
  const back = TracesData.toObject(decoded, { longs: String, enums: Number, bytes: Buffer });
  return map(back, v => v instanceof Uint8Array ? Buffer.from(v).toString('hex') : v);
}

for (const log of ['single.log', 'threads.log', 'processes.log', 'cut.log']) {
  const text = run('otlp', log);
  check(text === run('otlp', log), log + ': the same file from the same log');
  const lines = text.split('\n').filter(Boolean);
  let same = true, wellFormed = true, calls = 0;
  const spans = new Map();
  for (const line of lines) {
    const obj = JSON.parse(line);
    same &&= canonical(roundTrip(obj)) === canonical(obj);
    for (const rs of obj.resourceSpans) {
      wellFormed &&= rs.resource.attributes.some(a => a.key === 'service.name');
      for (const ss of rs.scopeSpans) {
        wellFormed &&= ss.scope.name === 'ombrel';
        for (const span of ss.spans) {
          wellFormed &&= /^[0-9a-f]{32}$/.test(span.traceId) && /^[0-9a-f]{16}$/.test(span.spanId) &&
            !spans.has(span.spanId) && BigInt(span.startTimeUnixNano) <= BigInt(span.endTimeUnixNano);
          spans.set(span.spanId, span);
          if (span.name !== 'session') calls++;
        }
      }
    }
  }
  check(lines.length > 0 && same, log + ': every line decodes as TracesData and comes back the same');
  const parents = [...spans.values()].filter(s => s.parentSpanId);
  check(wellFormed && parents.every(s => spans.get(s.parentSpanId)?.traceId === s.traceId &&
                                         spans.get(s.parentSpanId).name === 'session'),
        log + ': ids well formed, each parent a session span of the same trace');
  const records = run('json', log).split('\n').filter(l => l.includes('"type":"record"')).length;
  check(calls === records, log + ': a span per call (' + calls + ' of ' + records + ')');
}

console.log(failed + ' failed');
process.exit(failed ? 1 : 0);
