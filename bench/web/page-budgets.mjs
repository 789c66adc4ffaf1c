// The browser build's budgets, measured in headless Chromium on loopback in a phone's landscape
// shape: what the page downloads before the menu's first frame (as the server sends it,
// gzip-compressed where it compresses) and the time from the page's start to that frame. Prints
// one line per figure with its budget and a verdict; exits 1 when a budget is missed.
//   node bench/web/page-budgets.mjs --build BUILD_WEB [--runs N]
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync, existsSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const require = createRequire(path.join(root, "tests/platform/web/package.json"));
const { chromium } = require("playwright-core");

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
const chromiumPath = process.env.GAME_CHROMIUM ||
  (process.env.PATH || "").split(":").map((d) => path.join(d, "chromium")).find((p) => existsSync(p));
if (!chromiumPath) {
  console.error("page-budgets: no chromium on PATH (run ./scripts/setup) and GAME_CHROMIUM unset");
  process.exit(1);
}

const server = spawn(process.execPath, [path.join(root, "tools/web-serve/serve.mjs"), "--root", build, "--port", "0"]);
const base = await new Promise((resolve, reject) => {
  server.stdout.once("data", (d) => resolve(String(d).trim()));
  server.once("exit", (code) => reject(new Error(`the server exited with ${code}`)));
});

const kBudgetBytes = 6 * 1000 * 1000;
const kBudgetMs = 2000;
const bytes = [];
const times = [];
try {
  for (let run = 0; run < runs; ++run) {
    const profile = mkdtempSync(path.join(tmpdir(), "game-bench-chromium-"));
    const context = await chromium.launchPersistentContext(profile, {
      executablePath: chromiumPath, headless: true,
      args: ["--headless=new", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
        "--disable-background-networking", "--disable-component-update", "--disable-sync",
        "--no-first-run", "--disable-quic"],
      viewport: { width: 915, height: 412 }, deviceScaleFactor: 2.625, hasTouch: true, isMobile: true,
    });
    try {
      const page = context.pages()[0] || (await context.newPage());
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
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    }
  }
} finally {
  server.kill("SIGTERM");
}
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const mb = median(bytes) / 1e6;
const ms = median(times);
console.log(`downloaded before the menu's first frame: ${mb.toFixed(2)} MB (budget 6 MB): ${mb * 1e6 <= kBudgetBytes ? "within" : "OVER"}`);
console.log(`page start to the menu's first frame: ${ms.toFixed(0)} ms (budget 2000 ms): ${ms <= kBudgetMs ? "within" : "OVER"}`);
process.exit(mb * 1e6 <= kBudgetBytes && ms <= kBudgetMs ? 0 : 1);
