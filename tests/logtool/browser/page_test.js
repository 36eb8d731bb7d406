// The ombrel-log page in a real browser (the machine's headless Chromium):
//   node page_test.js OMBREL_LOG GOLDEN_DIR OUT_DIR
// It opens without script errors, shows the right record count, the filters and the search
// narrow the list, a click on a timeline bar, a handle or a link shows what it names, answers
// to probes are no failures; a log of a million records opens, scrolls to its end, searches and
// filters. Its times (open within 3 s, search and filter within 0.5 s) are printed, and held
// against those budgets only with OMBREL_PAGE_BUDGETS=1: on a machine busy with other tests a
// time says more about the machine than about the page, and a check that fails by chance
// would block every change. The pages of the golden logs and the screenshots stay in OUT_DIR. Exit 77: the browser cannot start (the test is skipped).
"use strict";
const { execFileSync } = require("child_process");
const fs = require("fs");
const path = require("path");

const [tool, golden, outDir] = process.argv.slice(2);
const SKIP = 77;
let failures = 0;
function check(ok, what) {
  console.log((ok ? "ok     " : "FAILED ") + what);
  if (!ok) failures++;
}
const budgets = process.env.OMBREL_PAGE_BUDGETS === "1";
function budget(ms, limit, what) {
  if (budgets) check(ms <= limit, what + " (" + ms.toFixed(0) + " ms, budget " + limit + " ms)");
  else console.log("time   " + what + ": " + ms.toFixed(0) + " ms (budget " + limit + " ms, held with OMBREL_PAGE_BUDGETS=1)");
}

let puppeteer;
try {
  puppeteer = require("puppeteer-core");
} catch (e) {
  console.log("SKIP: puppeteer-core is not installed (npm ci in tests/logtool/browser): " + e.message);
  process.exit(SKIP);
}
const browserPath = process.env.OMBREL_CHROMIUM || "/usr/bin/chromium";

// A log of n records on four threads with thread and time data, 7 us apart: every 7th call a
// C_GetAttributeValue answering CKR_ATTRIBUTE_TYPE_INVALID (a probe), every 9973rd a
// CKR_DEVICE_ERROR; call 777777 alone names object 4242. Call 3, a C_WaitForSlotEvent on a
// thread of its own, never returns: every later record is finished before it.
function bigLog(file, n) {
  const rule = "=".repeat(78);
  const out = fs.openSync(file, "w");
  let text = rule + "\nLOG STARTED AT Thu Dec 24 17:41:55 2026\n" +
    'USING TARGET DLL "/usr/lib/softhsm/libsofthsm2.so" (maxdatasize=8, format="%02x ")\n' +
    "OPTIONS: thread time\n";
  const fns = ["C_GetSessionInfo", "C_GenerateRandom", "C_Sign", "C_FindObjects"];
  let t = 0;
  for (let i = 1; i <= n; i++) {
    const fn = i % 7 === 0 ? "C_GetAttributeValue" : fns[i % 4], th = 9000 + (i % 4);
    const us = (t += 7) % 1000000, s = 17 + Math.floor(t / 1000000);
    const when = "2026-12-24T17:41:" + String(s).padStart(2, "0") + "." + String(us).padStart(6, "0") + "Z";
    const rv = i % 9973 === 0 ? "CKR_DEVICE_ERROR" : i % 7 === 0 ? "CKR_ATTRIBUTE_TYPE_INVALID" : "CKR_OK";
    text += "\n" + rule + "\n" + String(i).padStart(3) + ": CALL " + fn + "():\n" + "-".repeat(fn.length + 13) +
      "\nTHREAD: " + th + "\nSTARTED AT: " + when + "\nhSession = " + (1 + (i % 4)) + "\npData = 0x7f0000001000\n" +
      (i === 777777 ? "hObject = 4242\n" : "") +
      "\nRETURN OF CALL: " + i + "\nTHREAD: " + th + "\nDURATION: " + (3 + (i % 11)) + ".250 us\n" +
      "RETURN VALUE: " + rv + "\n\n";
    if (i === 3) text = text.slice(0, text.lastIndexOf("\n" + rule)) + "\n" + rule + "\n  3: CALL C_WaitForSlotEvent():\n" +
      "-".repeat(31) + "\nTHREAD: 9100\nSTARTED AT: " + when + "\nflags = 0x0\npSlot = 0x7f0000002000\npReserved = 0x0\n";
    if (text.length > 1 << 20) { fs.writeSync(out, text); text = ""; }
  }
  text += "\n" + rule + "\nLOG FINISHED AT Thu Dec 24 17:42:01 2026\n";
  fs.writeSync(out, text);
  fs.closeSync(out);
}

async function open(browser, page_file) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1300, height: 1100 });
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  page.on("console", (m) => { if (m.type() === "error") errors.push(m.text()); });
  page.on("request", (r) => { if (!r.url().startsWith("file:")) errors.push("network request " + r.url()); });
  await page.goto("file://" + page_file, { waitUntil: "load", timeout: 120000 });
  await page.waitForFunction(() => document.getElementById("count").textContent !== "");
  return { page, errors };
}
const text = (page, sel) => page.$eval(sel, (e) => e.textContent);
const search = (page, q) => page.$eval("#fq", (e, q) => { e.value = q; e.dispatchEvent(new Event("change")); }, q);

async function main() {
  fs.mkdirSync(outDir, { recursive: true });
  let browser;
  try {
    browser = await puppeteer.launch({
      executablePath: browserPath, headless: true,
      args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage"],
    });
  } catch (e) {
    console.log("SKIP: the browser " + browserPath + " cannot start: " + e.message.split("\n")[0]);
    process.exit(SKIP);
  }
  try {
    // The multi-threaded golden log: 16 records on three threads.
    const small = path.join(outDir, "threads.html");
    execFileSync(tool, ["html", path.join(golden, "threads.log"), "-o", small]);
    const { page, errors } = await open(browser, small);
    check((await text(page, "#count")) === "16 records", "16 records shown");
    check((await page.$$("#summary tr")).length === 1 + 9 + 1, "summary: a row per function and the total");
    await page.select("#ffn", "C_Sign");
    check((await text(page, "#count")) === "5 of 16 records", "the function filter keeps the 5 C_Sign calls");
    check((await page.$$("#list .row")).length === 5, "5 rows in the list");
    await page.select("#ffn", "");
    await page.select("#fth", "4713");
    check((await text(page, "#count")) === "3 of 16 records", "the thread filter keeps thread 4713's 3 calls");
    await page.select("#fth", "");
    await page.type("#fses", "2");
    check((await text(page, "#count")) === "5 of 16 records", "the session filter keeps session 2's 5 calls");
    await page.$eval("#fses", (e) => { e.value = ""; e.dispatchEvent(new Event("input")); });
    await page.select("#fout", "failed");
    check((await text(page, "#count")) === "2 of 16 records", "failures: 2");
    check((await page.$$("#list .row.failed")).length === 2, "both marked as failed");
    await page.select("#fout", "");
    await search(page, "CKR_PIN_INCORRECT");
    check((await text(page, "#count")) === "1 of 16 records", "search: the one record with CKR_PIN_INCORRECT");
    await search(page, "");
    const bar = await page.evaluate(() => window.ombrelBar(12));
    check(bar !== null, "call 12 has a bar on the timeline");
    if (bar) {
      await page.mouse.move(bar.x, bar.y);
      check((await text(page, "#tip")).startsWith("call 12  C_Sign"), "its tooltip names the call");
      await page.mouse.click(bar.x, bar.y);
      const detail = await text(page, "#detail");
      check(detail.includes(" 12: CALL C_Sign():") && detail.includes("DURATION: 180.000 us"),
        "a click on its bar shows record 12");
      check(page.url().endsWith("#record-12"), "and the address links to it");
    }
    // A handle in the detail filters; the session view lists the session's calls by thread.
    const handle = await page.$$("#detail .h");
    const sessionLink = await page.$("#sessionview");
    for (const h of handle) if ((await h.evaluate((e) => e.textContent)) === "2") { await h.click(); break; }
    check((await text(page, "#count")) === "5 of 16 records", "a click on hSession's value keeps session 2's calls");
    if (sessionLink) await page.click("#sessionview");
    check((await page.$$("#detail .srow")).length === 5 && (await text(page, "#sessionhead")).startsWith("Session 2: calls 4 to"),
      "the session view lists session 2's 5 calls from its C_OpenSession");
    await page.screenshot({ path: path.join(outDir, "ombrel-log-page.png"), fullPage: true });
    check(errors.length === 0, "no script errors, no network requests" + (errors.length ? ": " + errors.join("; ") : ""));
    await page.close();

    // An answer to a size query is no failure: the first failure named at the top is call 21,
    // and its link and #record-N in the address show that record.
    const single = path.join(outDir, "single.html");
    execFileSync(tool, ["html", path.join(golden, "single.log"), "-o", single]);
    const s = await open(browser, single + "#record-15");
    check((await text(s.page, "#detail")).includes(" 15: CALL C_GetAttributeValue():"), "#record-15 opens on record 15");
    check((await text(s.page, "#first")).startsWith("First failure: call 21 C_Logout CKR_UNKNOWN (0x1b0)"),
      "the first failure that matters is named at the top");
    await s.page.click("#firstlink");
    const linked = await s.page.waitForFunction(() => document.getElementById("detail").textContent.includes(" 21: CALL C_Logout():"),
      { timeout: 5000 }).then(() => true, () => false);
    check(linked, "its link shows it");
    await s.page.select("#fout", "answer");
    check((await text(s.page, "#count")) === "1 of 23 records", "one answer to a probe: the C_Sign after the size query");
    check(s.errors.length === 0, "no script errors" + (s.errors.length ? ": " + s.errors.join("; ") : ""));
    await s.page.close();

    // A log cut short without a failed call: the first call that never returned is named.
    const cut = path.join(outDir, "cut.html");
    try { execFileSync(tool, ["html", path.join(golden, "cut.log"), "-o", cut], { stdio: "ignore" }); } catch (e) { /* exit 2: cut */ }
    const c = await open(browser, cut);
    check((await text(c.page, "#first")).startsWith("No failed call; the first call without a return: call 5 C_WaitForSlotEvent"),
      "a cut log: the first call without a return is named at the top");
    await c.page.close();

    // A million records: opens in at most 3 s, scrolls to the end, searches and filters in
    // under 0.5 s, zooms the timeline, shows failures at every zoom.
    const n = 1000000;
    const logFile = path.join(outDir, "big.log"), big = path.join(outDir, "big.html");
    bigLog(logFile, n);
    execFileSync(tool, ["html", logFile, "-o", big]);
    const logSize = fs.statSync(logFile).size, pageSize = fs.statSync(big).size;
    fs.unlinkSync(logFile);
    console.log("       (log " + logSize + " bytes, page " + pageSize + " bytes)");
    check(pageSize <= logSize, "the page is no larger than the log");
    const t0 = Date.now();
    const b = await open(browser, big);
    const openMs = Date.now() - t0;
    console.log("       (" + n + " records opened in " + openMs + " ms)");
    budget(openMs, 3000, "a million records open");
    check((await text(b.page, "#count")) === n + " records", n + " records shown");
    check((await b.page.$$("#list .row")).length < 100, "only the rows in view are in the document");
    check((await text(b.page, "#first")).startsWith("First failure: call 9973 C_GenerateRandom CKR_DEVICE_ERROR"),
      "the first failure is named, the 142,857 probe answers before it are not");
    await b.page.$eval("#list", (e) => { e.scrollTop = e.scrollHeight; });
    await b.page.waitForFunction(() => [...document.querySelectorAll("#list .row")].some((r) => r.dataset.n === "1000000"));
    const lastShown = await b.page.evaluate(() => {
      const l = document.getElementById("list").getBoundingClientRect();
      return [...document.querySelectorAll("#list .row")].filter((r) => r.getBoundingClientRect().bottom <= l.bottom + 1).map((r) => r.dataset.n).pop();
    });
    check(lastShown === "1000000", "scrolled to the end, the last record is in view");
    await b.page.screenshot({ path: path.join(outDir, "big-end.png") });
    const timed = async (what, f) => {
      const ms = await b.page.evaluate(f);
      console.log("       (" + what + ": " + ms.toFixed(1) + " ms)");
      return ms;
    };
    budget(await timed("search", () => { const a = performance.now(), q = document.getElementById("fq"); q.value = "hObject = 4242"; q.dispatchEvent(new Event("change")); return performance.now() - a; }), 500,
      "a search answers");
    check((await text(b.page, "#count")) === "1 of " + n + " records", "it finds the one record");
    await search(b.page, "");
    budget(await timed("filter", () => { const a = performance.now(), o = document.getElementById("fout"); o.value = "failed"; o.dispatchEvent(new Event("change")); return performance.now() - a; }), 500,
      "a filter answers");
    check((await text(b.page, "#count")) === "101 of " + n + " records", "failures: the 100 device errors and the call without a return");
    const firstRows = (await b.page.$$eval("#list .row", (rs) => rs.slice(0, 4).map((r) => r.textContent.trim()))).join("|");
    check(firstRows === "3  C_WaitForSlotEvent  (no return)  thread 9100|9973  C_GenerateRandom  CKR_DEVICE_ERROR  thread 9001|" +
      "19946  C_Sign  CKR_DEVICE_ERROR  thread 9002|29919  C_FindObjects  CKR_DEVICE_ERROR  thread 9003",
      "in call order, the call that never returned first: " + firstRows);
    await b.page.select("#fout", "");
    // The timeline: ticks at every zoom, failures drawn at full width and zoomed in.
    const red = () => b.page.evaluate(() => {
      const c = document.getElementById("timeline"), d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
      let k = 0; for (let i = 0; i < d.length; i += 4) if (d[i] === 0xc0 && d[i + 1] === 0x39 && d[i + 2] === 0x2b) k++; return k;
    });
    check((await b.page.evaluate(() => window.ombrelTicks().length)) >= 4 && (await red()) > 0,
      "the whole day: wall-clock ticks and failures drawn");
    for (let k = 0; k < 30; k++) {
      const at = await b.page.evaluate(() => window.ombrelBar(99730));
      await b.page.mouse.move(at.x, at.y);
      await b.page.mouse.wheel({ deltaY: -100 });
    }
    const fail = await b.page.evaluate(() => window.ombrelBar(99730));
    await b.page.mouse.move(fail.x, fail.y);
    const ticks = await b.page.evaluate(() => window.ombrelTicks());
    console.log("       (ticks zoomed in: " + ticks.join(" ") + ")");
    check(ticks.length >= 4 && ticks.every((t) => /^\d\d:\d\d:\d\d(\.\d+)?$/.test(t)), "zoomed in: wall-clock ticks");
    check((await red()) > 0, "zoomed in: the failure in view is drawn");
    check((await text(b.page, "#tip")).startsWith("call 99730  C_Sign\nCKR_DEVICE_ERROR"), "its tooltip names it");
    await b.page.screenshot({ path: path.join(outDir, "big-zoomed.png") });
    for (let k = 0; k < 25; k++) {
      const at = await b.page.evaluate(() => window.ombrelBar(99730));
      await b.page.mouse.move(at.x, at.y);
      await b.page.mouse.wheel({ deltaY: -100 });
    }
    check((await b.page.evaluate(() => window.ombrelLabels())) > 0 && (await red()) > 0 &&
      (await b.page.evaluate(() => window.ombrelTicks().length)) >= 4, "closer still: names on the bars, ticks, the failure");
    await b.page.screenshot({ path: path.join(outDir, "big-names.png") });
    check(b.errors.length === 0, "no script errors" + (b.errors.length ? ": " + b.errors.join("; ") : ""));
    fs.unlinkSync(big);
  } finally {
    await browser.close();
  }
  console.log(failures ? failures + " failed" : "all page checks passed");
  process.exit(failures ? 1 : 0);
}
main().catch((e) => { console.log("FAILED: " + e.stack); process.exit(1); });
