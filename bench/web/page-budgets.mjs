// The browser build's budgets, measured in headless Chromium on loopback in a phone's landscape
// shape: what the page downloads before the menu's first frame (as the server sends it,
// gzip-compressed where it compresses) and the time from the page's start to that frame. Prints
// one line per figure with its budget and a verdict; exits 1 when a budget is missed.
//   node bench/web/page-budgets.mjs --build BUILD_WEB [--runs N]
import { launchPhone, startServer } from "../../tests/platform/web/web-harness.mjs";

const usage = "usage: page-budgets.mjs --build BUILD_WEB [--runs 1-20]";
let build = "";
let runs = 3;
for (let i = 2; i < process.argv.length; i += 2) {
  const [flag, value] = [process.argv[i], process.argv[i + 1]];
  if (flag === "--build" && value) build = value;
  else if (flag === "--runs" && /^\d+$/.test(value || "") && +value >= 1 && +value <= 20) runs = +value;
  else {
    console.error(`page-budgets: ${flag} ${value ?? ""} is refused; ${usage}`);
    process.exit(2);
  }
}
if (!build) {
  console.error(`page-budgets: --build is needed; ${usage}`);
  process.exit(2);
}

const server = await startServer(build);
const base = server.base;
const kBudgetBytes = 6 * 1000 * 1000;
const kBudgetMs = 2000;
const bytes = [];
const times = [];
try {
  for (let run = 0; run < runs; ++run) {
    const phone = await launchPhone();
    try {
      const page = phone.page;
      const context = phone.context;
      const cdp = await context.newCDPSession(page);
      await cdp.send("Network.enable");
      let wire = 0;
      let counting = true;
      cdp.on("Network.loadingFinished", (e) => { if (counting) wire += e.encodedDataLength; });
      await page.goto(base);
      await page.waitForFunction(() => window.gameFirstFrameMs !== undefined, null, { timeout: 60000 });
      counting = false;
      bytes.push(wire);
      times.push(await page.evaluate(() => window.gameFirstFrameMs));
    } finally {
      await phone.close();
    }
  }
} finally {
  server.child.kill("SIGTERM");
}
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const mb = median(bytes) / 1e6;
const ms = median(times);
console.log(`downloaded before the menu's first frame: ${mb.toFixed(2)} MB (budget 6 MB): ${mb * 1e6 <= kBudgetBytes ? "within" : "OVER"}`);
console.log(`page start to the menu's first frame: ${ms.toFixed(0)} ms (budget 2000 ms): ${ms <= kBudgetMs ? "within" : "OVER"}`);
process.exit(mb * 1e6 <= kBudgetBytes && ms <= kBudgetMs ? 0 : 1);
