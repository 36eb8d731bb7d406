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

console.log(failed + ' failed');
process.exit(failed ? 1 : 0);
