// The browser build on a slow phone: the page in headless Chromium in a phone's landscape shape
// with its CPU slowed fourfold (the DevTools throttling that stands in for a mid-range phone).
// The pack's densest hard chart played by autoplay (settings in the address) gives the game's
// own work per animation frame (the module's time, read from its frame stats, without the
// browser's drawing), the frames that allocate (counted by the module's operator new), the share
// of frames that came more than 16.7 ms apart, and the page's memory (WebAssembly memory and JS
// heap); then the CPU the page uses on an idle menu (also without the throttle, for reference)
// and while hidden, as a share of one core. One line per figure with its budget and a verdict; exits 1 on
// a miss.
//   node bench/web/slow-phone.mjs --build BUILD_WEB [--seconds 5-120]
import { readdirSync, readFileSync } from "node:fs";
import path from "node:path";
import {
  Console, launchPhone, readOptions, startServer, startTelemetryPeer,
} from "../../tests/platform/web/web-harness.mjs";

const usage = "usage: slow-phone.mjs --build BUILD_WEB [--seconds 5-120]";
const options = readOptions("slow-phone", usage, { build: "", seconds: "20" }, ["build"]);
if (!/^\d+$/.test(options.seconds) || +options.seconds < 5 || +options.seconds > 120) {
  console.error(`slow-phone: --seconds ${options.seconds} is refused: a whole number from 5 to 120; ${usage}`);
  process.exit(2);
}
const kThrottle = 4;
const kPlaySeconds = +options.seconds;
const kIdleSeconds = 6;
const kBudgetWorkMs = 4;
const kBudgetIdleShare = 0.05;
const kBudgetHiddenShare = 0.005;  // "about nothing": half a percent of a core
const kMaxChartBytes = 4 << 20;
// The result panel's Again button in the phone's CSS pixels.
const kAgainButton = { x: 263, y: 260 };

// The song whose hard chart has the most player notes per second of its span (as bench_gameplay
// picks it), from the pack beside the page.
function densestSong(content) {
  let best = { song: "", rate: 0 };
  for (const song of readdirSync(path.join(content, "songs"))) {
    let chart;
    try {
      const file = path.join(content, "songs", song, `${song}-hard_output.json`);
      const text = readFileSync(file, "utf8");
      if (text.length > kMaxChartBytes) {
        console.error(`slow-phone: ${file} is over ${kMaxChartBytes} bytes; left out`);
        continue;
      }
      chart = JSON.parse(text);
    } catch {
      continue;  // no hard chart
    }
    const times = [];
    for (const section of chart.song?.notes || []) {
      for (const { note: [time, direction] } of section.sectionNotes || []) {
        if (section.mustHitSection ? direction <= 3 : direction > 3) times.push(time);
      }
    }
    if (times.length < 2) continue;
    const span = (Math.max(...times) - Math.min(...times)) / 1000;
    const rate = span > 0 ? times.length / span : 0;
    if (rate > best.rate) best = { song, rate };
  }
  return best;
}

const quantile = (xs, q) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length ? s[Math.min(s.length - 1, Math.floor(q * (s.length - 1)))] : 0;
};
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The page's CPU over `seconds`: the renderer's task time (script, layout, paint and the rest
// of its main thread) per second of wall time.
async function cpuShare(cdp, seconds) {
  const read = async () => Object.fromEntries((await cdp.send("Performance.getMetrics")).metrics
    .map((m) => [m.name, m.value]));
  const a = await read();
  await sleep(seconds * 1000);
  const b = await read();
  const wall = b.Timestamp - a.Timestamp;
  return { task: (b.TaskDuration - a.TaskDuration) / wall, script: (b.ScriptDuration - a.ScriptDuration) / wall };
}

const densest = densestSong(path.join(options.build, "content"));
if (!densest.song) {
  console.error(`slow-phone: no song with a hard chart in ${options.build}/content`);
  process.exit(1);
}

const server = await startServer(options.build);
// The telemetry reaches its peer, as a player's game reaches the server: a session that cannot
// connect retries now and then, and each attempt's news is a frame's work of its own.
const peer = await startTelemetryPeer();
const telemetry = `telemetryUrl=${encodeURIComponent(peer.url)}`;
const lines = [];
let ok = true;
const report = (text, within) => {
  ok &&= within;
  lines.push(`${text}: ${within ? "within" : "OVER"}`);
};
let phone;
try {
  phone = await launchPhone();
  const page = phone.page;
  const log = new Console(page);
  const cdp = await phone.context.newCDPSession(page);
  await cdp.send("Emulation.setCPUThrottlingRate", { rate: kThrottle });
  await cdp.send("Performance.enable");

  // The densest chart by autoplay, played once to its result to fill the pools and caches, then
  // again by the result panel's Again button, as a player's second attempt: its first seconds of
  // play are measured (the desktop's bench_gameplay measures a retry too).
  await page.goto(`${server.base}?song=${densest.song}&diff=2&autoplay=true&houseAdFill=never&${telemetry}`);
  const playing = await log.waitFor((l) => l.includes('"state":"PLAYING"'), 90000);
  if (!playing) throw new Error(`${densest.song} (hard) did not start playing`);
  const result = await log.waitFor((l) => l.includes('"event":"result"'), 300000);
  if (!result) throw new Error(`${densest.song} (hard) did not reach its result`);
  await sleep(2000);
  log.lines.length = 0;
  await page.touchscreen.tap(kAgainButton.x, kAgainButton.y);
  const again = await log.waitFor((l) => l.includes('"state":"PLAYING"'), 30000);
  if (!again) throw new Error("the result panel's Again button did not start the song again");
  // From a second into the song: the frame that starts the stems (each opens its stream) is a
  // moment, not a frame of play, as on the desktop.
  await page.waitForFunction(() => Module._GameSongTimeMs() > 1000, null, { timeout: 60000 });
  await page.evaluate(() => Module._GameWebStatsReset());
  await sleep(kPlaySeconds * 1000);
  const play = await page.evaluate(() => {
    const n = Module._GameWebStatsFrames();
    const work = [], interval = [], allocations = [];
    for (let i = 0; i < n; ++i) {
      work.push(Module._GameWebStatsWorkMs(i));
      allocations.push(Module._GameWebStatsAllocations(i));
      if (i > 0) interval.push(Module._GameWebStatsIntervalMs(i));
    }
    return { work, interval, allocations, wasm: Module.HEAP8.buffer.byteLength, js: performance.memory ? performance.memory.usedJSHeapSize : 0 };
  });
  const heap = Object.fromEntries((await cdp.send("Performance.getMetrics")).metrics.map((m) => [m.name, m.value]));
  const jsHeap = heap.JSHeapUsedSize || play.js;
  const still = log.json("state").at(-1);
  const median = quantile(play.work, 0.5);
  const over = play.interval.filter((ms) => ms > 1000 / 60 + 0.05).length / Math.max(1, play.interval.length);
  console.log(`song: ${densest.song} (hard), ${densest.rate.toFixed(1)} player notes a second, ${kPlaySeconds} s of the retry's play at ${kThrottle}x CPU throttle; ` +
    `${play.work.length} frames, state ${still ? still.state : "?"}`);
  report(`game's work per frame: median ${median.toFixed(2)} ms, p99 ${quantile(play.work, 0.99).toFixed(2)} ms, max ${quantile(play.work, 1).toFixed(2)} ms (budget: median 4 ms)`,
    median <= kBudgetWorkMs);
  lines.push(`frames over 16.7 ms apart: ${(100 * over).toFixed(1)} % of ${play.interval.length} (median interval ${quantile(play.interval, 0.5).toFixed(1)} ms; reported, no budget: headless Chromium draws with SwiftShader on the CPU)`);
  // Frames of play once warm: the retry's.
  const allocating = play.allocations.filter((a) => a > 0).length;
  report(`allocations in the page's frames of play (WebGL drawing, input, sound included): ${allocating} frames of ${play.allocations.length} allocate, ` +
    `${play.allocations.reduce((a, b) => a + b, 0)} allocations in all (budget: 0 frames)`, allocating === 0);
  lines.push(`memory: ${(play.wasm / 2 ** 20).toFixed(1)} MiB WebAssembly memory + ${(jsHeap / 2 ** 20).toFixed(1)} MiB JS heap = ${((play.wasm + jsHeap) / 2 ** 20).toFixed(1)} MiB (reported, no budget)`);

  // The menu left alone: once its idle delay has passed it is drawn a few times a second.
  await page.goto(`${server.base}?houseAdFill=never&${telemetry}`);
  const menu = await log.waitFor((l) => l.includes("first frame drawn (scene Menu)"), 60000);
  if (!menu) throw new Error("the menu was not drawn");
  await sleep(3000);
  await page.evaluate(() => Module._GameWebStatsReset());
  const idle = await cpuShare(cdp, kIdleSeconds);
  const idleFrames = await page.evaluate(() => [Module._GameWebStatsFrames(), Module._GameWebStatsDrawn()]);
  report(`idle menu: ${(100 * idle.task).toFixed(1)} % of a core (script ${(100 * idle.script).toFixed(1)} %), ` +
    `${(idleFrames[1] / kIdleSeconds).toFixed(1)} frames drawn a second of ${(idleFrames[0] / kIdleSeconds).toFixed(0)} run (budget: 5 %)`,
    idle.task <= kBudgetIdleShare);
  await cdp.send("Emulation.setCPUThrottlingRate", { rate: 1 });
  const idleFast = await cpuShare(cdp, kIdleSeconds);
  lines.push(`idle menu without the throttle: ${(100 * idleFast.task).toFixed(1)} % of a core (script ${(100 * idleFast.script).toFixed(1)} %) (for reference)`);
  await cdp.send("Emulation.setCPUThrottlingRate", { rate: kThrottle });

  // Hidden, as a phone's home button puts the page away. Headless Chromium keeps a page visible
  // whatever its window does (a tab in front of it, the window minimised), so the page is told
  // it is hidden as the browser test tells it; the browser still gives it animation frames, which
  // a page really hidden does not get: the figure is an upper bound.
  await page.evaluate(() => {
    Object.defineProperty(document, "visibilityState", { configurable: true, get: () => "hidden" });
    Object.defineProperty(document, "hidden", { configurable: true, get: () => true });
    document.dispatchEvent(new Event("visibilitychange"));
  });
  await sleep(1000);
  const state = await page.evaluate(() => document.visibilityState) + ", told";
  const hidden = await cpuShare(cdp, kIdleSeconds);
  report(`hidden page (${state}): ${(100 * hidden.task).toFixed(2)} % of a core (script ${(100 * hidden.script).toFixed(2)} %) (budget: about 0, under 0.5 %)`,
    state.startsWith("hidden") && hidden.task <= kBudgetHiddenShare);
} catch (error) {
  ok = false;
  lines.push(`slow-phone: ${error.message}: OVER`);
} finally {
  if (phone) await phone.close();
  server.child.kill("SIGTERM");
  peer.child.kill("SIGTERM");
}
for (const line of lines) console.log(line);
process.exit(ok ? 0 : 1);
