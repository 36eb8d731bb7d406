// The ombrel-log page in a real browser (the machine's headless Chromium):
//   node page_test.js OMBREL_LOG GOLDEN_DIR OUT_DIR
// It opens without script errors, shows the right record count, the filters narrow the list, a
// click on a timeline bar shows that record; the same for a log of 100,000 records. The pages
// and a screenshot stay in OUT_DIR. Exit 77: the browser cannot start (the test is skipped).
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

let puppeteer;
try {
  puppeteer = require("puppeteer-core");
} catch (e) {
  console.log("SKIP: puppeteer-core is not installed (npm ci in tests/logtool/browser): " + e.message);
  process.exit(SKIP);
}
const browserPath = process.env.OMBREL_CHROMIUM || "/usr/bin/chromium";

// A log of n records on four threads with thread and time data; every 97th call fails.
function bigLog(file, n) {
  const rule = "=".repeat(78);
  const out = fs.openSync(file, "w");
  let text = rule + "\nLOG STARTED AT Thu Dec 24 17:41:55 2026\n" +
    'USING TARGET DLL "/usr/lib/softhsm/libsofthsm2.so" (maxdatasize=8, format="%02x ")\n' +
    "OPTIONS: thread time\n";
  const fns = ["C_GetSessionInfo", "C_GenerateRandom", "C_Sign", "C_FindObjects"];
  let t = 0;
  for (let i = 1; i <= n; i++) {
    const fn = fns[i % 4], th = 9000 + (i % 4), us = (t += 7) % 1000000, s = 17 + Math.floor(t / 1000000);
    const when = "2026-12-24T17:41:" + String(s).padStart(2, "0") + "." + String(us).padStart(6, "0") + "Z";
    text += "\n" + rule + "\n" + String(i).padStart(3) + ": CALL " + fn + "():\n" + "-".repeat(fn.length + 13) +
      "\nTHREAD: " + th + "\nSTARTED AT: " + when + "\nhSession = " + (1 + (i % 4)) + "\npData = 0x7f0000001000\n" +
      "\nRETURN OF CALL: " + i + "\nTHREAD: " + th + "\nDURATION: " + (3 + (i % 11)) + ".250 us\n" +
      "RETURN VALUE: " + (i % 97 === 0 ? "CKR_DEVICE_ERROR" : "CKR_OK") + "\n\n";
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
    await page.click("#ffail");
    check((await text(page, "#count")) === "2 of 16 records", "failures only: 2");
    check((await page.$$("#list .row.failed")).length === 2, "both marked as failed");
    await page.click("#ffail");
    const bar = await page.evaluate(() => window.ombrelBar(12));
    check(bar !== null, "call 12 has a bar on the timeline");
    if (bar) {
      await page.mouse.click(bar.x, bar.y);
      const detail = await text(page, "#detail");
      check(detail.includes(" 12: CALL C_Sign():") && detail.includes("DURATION: 180.000 us"),
        "a click on its bar shows record 12");
    }
    await page.screenshot({ path: path.join(outDir, "ombrel-log-page.png"), fullPage: true });
    check(errors.length === 0, "no script errors, no network requests" + (errors.length ? ": " + errors.join("; ") : ""));
    await page.close();

    // 100,000 records: it still opens, filters and answers a click.
    const logFile = path.join(outDir, "big.log"), big = path.join(outDir, "big.html");
    bigLog(logFile, 100000);
    execFileSync(tool, ["html", logFile, "-o", big]);
    fs.unlinkSync(logFile);
    const t0 = Date.now();
    const b = await open(browser, big);
    console.log("       (100,000 records opened in " + (Date.now() - t0) + " ms)");
    check((await text(b.page, "#count")) === "100000 records", "100000 records shown");
    check((await b.page.$$("#list .row")).length < 100, "only the rows in view are in the document");
    await b.page.click("#ffail");
    check((await text(b.page, "#count")) === "1030 of 100000 records", "failures only: 1030");
    const bigBar = await b.page.evaluate(() => window.ombrelBar(97));
    if (bigBar) await b.page.mouse.click(bigBar.x, bigBar.y);
    check(bigBar !== null && (await text(b.page, "#detail")).includes(" 97: CALL C_GenerateRandom():"),
      "a click on the bar of call 97 shows it");
    check(b.errors.length === 0, "no script errors" + (b.errors.length ? ": " + b.errors.join("; ") : ""));
    fs.unlinkSync(big);
  } finally {
    await browser.close();
  }
  console.log(failures ? failures + " failed" : "all page checks passed");
  process.exit(failures ? 1 : 0);
}
main().catch((e) => { console.log("FAILED: " + e.stack); process.exit(1); });
