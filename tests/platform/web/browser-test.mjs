// The browser build played in Debian's headless Chromium in a phone's landscape shape (915x412
// CSS pixels at a pixel ratio of 2.625, touch), everything on loopback: the menu is drawn and
// matches the desktop's offscreen frame, a tap on a song starts it, the pause button pauses, the
// tab hidden pauses the song, a won song stores its stars, which a reload shows on the song's
// cell, and the level record reaches the development telemetry peer over the page's WebSocket.
// Run by ctest (browser_test); prints one line per check and "N passed, N failed" at the end.
//   node browser-test.mjs --build BUILD_WEB --desktop-game GAME [--out FOLDER]
import { spawn, spawnSync } from "node:child_process";
import { mkdtempSync, mkdirSync, rmSync, existsSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, "../../..");
const usage = "usage: browser-test.mjs --build BUILD_WEB --desktop-game GAME [--out FOLDER]";
const options = { build: "", desktopGame: "", out: "" };
for (let i = 2; i < process.argv.length; i += 2) {
  const [flag, value] = [process.argv[i], process.argv[i + 1]];
  const key = { "--build": "build", "--desktop-game": "desktopGame", "--out": "out" }[flag];
  if (!key || value === undefined) {
    console.error(`browser-test: ${flag} ${key ? "needs a value" : "is not an option"}; ${usage}`);
    process.exit(2);
  }
  options[key] = value;
}
if (!options.build || !options.desktopGame) {
  console.error(`browser-test: --build and --desktop-game are needed; ${usage}`);
  process.exit(2);
}
options.out ||= path.join(options.build, "browser-test");
mkdirSync(options.out, { recursive: true });

// The system's Chromium: GAME_CHROMIUM, or the first chromium on PATH.
function findChromium() {
  if (process.env.GAME_CHROMIUM) return process.env.GAME_CHROMIUM;
  for (const dir of (process.env.PATH || "").split(":")) {
    for (const name of ["chromium", "chromium-browser"]) {
      const candidate = path.join(dir, name);
      if (dir && existsSync(candidate)) return candidate;
    }
  }
  return "";
}

// A child process that prints its address (or a JSON line with its port) first.
function startChild(command, args, pattern) {
  return new Promise((resolve, reject) => {
    const child = spawn(command, args, { stdio: ["pipe", "pipe", "pipe"] });
    const lines = [];
    let buffered = "";
    let found = false;
    const timer = setTimeout(() => reject(new Error(`${args[0]} did not start in 10 s`)), 10000);
    child.stdout.on("data", (chunk) => {
      buffered += chunk;
      let at;
      while ((at = buffered.indexOf("\n")) >= 0) {
        const line = buffered.slice(0, at);
        buffered = buffered.slice(at + 1);
        lines.push(line);
        const m = !found && line.match(pattern);
        if (m) {
          found = true;
          clearTimeout(timer);
          resolve({ child, lines, match: m });
        }
      }
    });
    child.stderr.on("data", (chunk) => process.stderr.write(chunk));
    child.on("exit", (code) => {
      if (!found) reject(new Error(`${args[0]} exited with ${code} before it listened`));
    });
  });
}

const results = { passed: 0, failed: 0 };
function check(name, ok, detail = "") {
  if (ok) results.passed++;
  else results.failed++;
  console.log(`${ok ? "PASS" : "FAIL"} ${name}${detail ? ": " + detail : ""}`);
}

// The game's console lines: its JSON lines (as a headless run prints them) and the page's own.
class Console {
  constructor(page) {
    this.lines = [];
    this.waiters = [];
    page.on("console", (m) => {
      const text = m.text();
      this.lines.push(text);
      for (const w of [...this.waiters]) w(text);
    });
    page.on("pageerror", (e) => this.lines.push("pageerror: " + e.message));
  }
  json(event) {
    return this.lines.filter((l) => l.startsWith("{")).map((l) => JSON.parse(l))
      .filter((j) => !event || j.event === event);
  }
  waitFor(test, ms) {
    const hit = this.lines.find((l) => test(l));
    if (hit) return Promise.resolve(hit);
    return new Promise((resolve) => {
      const timer = setTimeout(() => { remove(); resolve(null); }, ms);
      const waiter = (l) => { if (test(l)) { clearTimeout(timer); remove(); resolve(l); } };
      const remove = () => { this.waiters = this.waiters.filter((w) => w !== waiter); };
      this.waiters.push(waiter);
    });
  }
}

// How far apart two pictures are: both drawn into a small canvas of the page's aspect, the mean
// difference of their channels, 0 to 255.
async function pictureDistance(page, a, b) {
  return page.evaluate(async ([a, b]) => {
    const load = (data) => new Promise((resolve, reject) => {
      const img = new Image();
      img.onload = () => resolve(img);
      img.onerror = reject;
      img.src = "data:image/png;base64," + data;
    });
    const [ia, ib] = await Promise.all([load(a), load(b)]);
    const w = 240, h = Math.round((240 * ia.height) / ia.width);
    const pixels = (img) => {
      const c = new OffscreenCanvas(w, h);
      const g = c.getContext("2d");
      g.drawImage(img, 0, 0, w, h);
      return g.getImageData(0, 0, w, h).data;
    };
    const pa = pixels(ia), pb = pixels(ib);
    let sum = 0;
    for (let i = 0; i < pa.length; i += 4)
      sum += Math.abs(pa[i] - pb[i]) + Math.abs(pa[i + 1] - pb[i + 1]) + Math.abs(pa[i + 2] - pb[i + 2]);
    return sum / ((pa.length / 4) * 3);
  }, [a.toString("base64"), b.toString("base64")]);
}

// The desktop's offscreen frame of the same moment, at the page's shape in canvas pixels.
function desktopFrame(name, args) {
  const file = path.join(options.out, `desktop-${name}.png`);
  const data = mkdtempSync(path.join(tmpdir(), "game-desktop-"));
  const run = spawnSync(options.desktopGame, [...args, "--screenshot", file, "--window", "2402x1082"], {
    env: { ...process.env, GAME_DATA_DIR: data, ASAN_OPTIONS: "detect_leaks=0" },
    encoding: "utf8", timeout: 120000,
  });
  rmSync(data, { recursive: true, force: true });
  if (run.status !== 0) throw new Error(`the desktop game could not shoot ${name}: ${run.stderr}`);
  return readFileSync(file);
}

// Where the page's song clock stands against node's clock: sampled for a while, the page's clock
// minus node's (each sample at the midpoint of its round trip), and the song time at a page time
// taken from the samples that came just after a frame (the clock moves once a frame).
async function songClock(page, count = 60) {
  const samples = [];
  for (let i = 0; i < count; ++i) {
    const sent = performance.now();
    const [pageNow, song] = await page.evaluate(() => [performance.now(), Module._GameSongTimeMs()]);
    const back = performance.now();
    samples.push({ node: (sent + back) / 2, pageNow, song, trip: back - sent });
    await new Promise((r) => setTimeout(r, 25));
  }
  const best = samples.reduce((a, b) => (b.trip < a.trip ? b : a));
  const pageMinusNode = best.pageNow - best.node;
  // The song clock read at page time p is at most the clock's true value then.
  const songMinusPage = Math.max(...samples.map((s) => s.song - s.pageNow));
  return (song) => song - songMinusPage - pageMinusNode;  // node time of a song time
}

// Presses each note's lane pad at its time on node's clock (touch start, and touch end after
// its length or 60 ms), then the pause button at `pauseAt`; returns how far off the presses went.
async function pressOnTime(page, taps, pauseAt, nextNoteTime) {
  const lanes = [[50, 361], [140, 361], [775, 361], [864, 361]];
  const cdp = await page.context().newCDPSession(page);
  const touch = (type, points) => cdp.send("Input.dispatchTouchEvent", { type, touchPoints: points });
  // Once the music plays, the clock follows it (before, it counts the lead-in on its own).
  await page.waitForFunction(() => typeof Module !== "undefined" && Module.calledRun &&
    Module._GameSongTimeMs() > 1500, null, { timeout: 30000 });
  let nodeTimeOf = await songClock(page);
  const late = [];
  for (const [i, note] of taps.entries()) {
    const [x, y] = lanes[note.lane];
    // The song clock follows the music, which a busy machine may slow: it is read again just
    // before each note that leaves the time for it.
    if (nodeTimeOf(note.time) - performance.now() > 400) nodeTimeOf = await songClock(page, 10);
    const down = nodeTimeOf(note.time);
    await new Promise((r) => setTimeout(r, Math.max(0, down - performance.now() - 2)));
    while (performance.now() < down) {}
    late.push(performance.now() - down);
    await touch("touchStart", [{ x, y, id: 1 }]);
    // A hold is kept a little past its end, as a player does, so that a frame that comes late
    // on a busy machine still sees its last step held; never into the next note's time.
    const next = i + 1 < taps.length ? taps[i + 1].time : nextNoteTime;
    const held = note.length > 0 ? note.length + 120 : 60;
    const up = nodeTimeOf(note.time + Math.max(60, Math.min(held, next - note.time - 40)));
    await new Promise((r) => setTimeout(r, Math.max(0, up - performance.now())));
    await touch("touchEnd", []);
  }
  const pause = Math.min(nodeTimeOf(pauseAt), nodeTimeOf(nextNoteTime - 200));
  await new Promise((r) => setTimeout(r, Math.max(0, pause - performance.now())));
  await page.touchscreen.tap(879, 34);
  return `worst start ${Math.max(...late).toFixed(1)} ms late`;
}

const chromiumPath = findChromium();
if (!chromiumPath) {
  console.error("browser-test: no chromium on PATH (run ./scripts/setup) and GAME_CHROMIUM unset");
  process.exit(1);
}
const server = await startChild(process.execPath,
  [path.join(root, "tools/web-serve/serve.mjs"), "--root", options.build, "--port", "0"], /^(http:\/\/\S+)$/);
const base = server.match[1];
const peer = await startChild(process.execPath,
  [path.join(root, "tools/telemetry-peer/telemetry-peer.js"), "--port", "0", "--json"], /"type":"listening","port":(\d+)/);
const telemetryUrl = `ws://127.0.0.1:${peer.match[1]}/publish/`;

const profile = mkdtempSync(path.join(tmpdir(), "game-chromium-"));
const args = ["--headless=new", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
  "--disable-background-networking", "--disable-component-update", "--disable-sync",
  "--no-first-run", "--disable-quic"];
let context;
try {
  // Playwright adds --no-sandbox itself when it runs as root.
  context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath, headless: true, args,
    viewport: { width: 915, height: 412 }, deviceScaleFactor: 2.625, hasTouch: true, isMobile: true,
  });
  const page = context.pages()[0] || (await context.newPage());
  const log = new Console(page);
  const at = (x, y) => page.touchscreen.tap(x, y);

  // The menu, as a player opens it (without house ads, which would stand over the song started
  // next until closed).
  await page.goto(`${base}?houseAdFill=never&telemetryUrl=${encodeURIComponent(telemetryUrl)}`);
  const menuShown = await log.waitFor((l) => l.includes("first frame drawn (scene Menu)"), 30000);
  check("the menu is drawn", !!menuShown);
  await page.waitForTimeout(1500);
  const menuShot = await page.screenshot({ path: path.join(options.out, "menu.png") });
  const menuDistance = await pictureDistance(page, menuShot, desktopFrame("menu", ["--frame", "60"]));
  check("the menu matches the desktop's frame", menuDistance < 12, `mean difference ${menuDistance.toFixed(1)} of 255`);

  // A tap on the first song's play button starts it; the pause button pauses it.
  await at(757, 96);
  const playing = await log.waitFor((l) => l.includes('"state":"PLAYING"'), 20000);
  check("a tap on a song starts it", !!playing);
  await page.waitForTimeout(12000);
  await page.screenshot({ path: path.join(options.out, "play.png") });
  const before = log.json("state").length;
  await at(879, 34);
  const paused = await log.waitFor((l) => l.includes('"state":"PAUSE"'), 10000);
  check("the pause button pauses", !!paused && log.json("state").length > before);

  // Touches timed to the chart, as a player times them to the music: the first player notes of
  // the tutorial's easy chart, each pressed on its lane pad at its time (a hold kept down for its
  // length), then the pause button; the pause line has them judged and scored.
  log.lines.length = 0;
  await page.goto(`${base}?song=tutorial&diff=0&houseAdFill=never`);
  await log.waitFor((l) => l.includes('"state":"PLAYING"'), 30000);
  const chart = await (await fetch(`${base}content/songs/tutorial/tutorial-easy_output.json`)).json();
  const notes = [];
  for (const section of chart.song.notes) {
    for (const { note: [time, direction, length] } of section.sectionNotes) {
      const player = section.mustHitSection ? direction <= 3 : direction > 3;
      if (player) notes.push({ time, lane: direction % 4, length });
    }
  }
  notes.sort((a, b) => a.time - b.time);
  const taps = notes.slice(0, 8);
  const pauseAt = taps[taps.length - 1].time + taps[taps.length - 1].length + 150;
  const nextNote = notes[taps.length];
  const timed = await pressOnTime(page, taps, pauseAt, nextNote ? nextNote.time : Infinity);
  const pauseLine = await log.waitFor((l) => l.includes('"state":"PAUSE"'), 10000);
  const judged = pauseLine && JSON.parse(pauseLine);
  check("touches timed to the chart are judged and scored",
    !!judged && judged.correct >= taps.length && judged.loss === 0 && judged.score > 0,
    judged ? `${taps.length} notes touched (${timed}), correct ${judged.correct}, loss ${judged.loss}, score ${judged.score}`
      : "no pause line");

  // The tab hidden in the middle of a song pauses it, as a phone's home button does (the page
  // tells the game object, whose pause hook also saves the store); shown again, it stays paused
  // for the player to go on.
  log.lines.length = 0;
  await page.goto(`${base}?song=tutorial&diff=0&houseAdFill=never`);
  const playingAgain = await log.waitFor((l) => l.includes('"state":"PLAYING"'), 30000);
  await page.waitForTimeout(2000);
  const setHidden = (hidden) => page.evaluate((h) => {
    Object.defineProperty(document, "visibilityState", { configurable: true, get: () => (h ? "hidden" : "visible") });
    Object.defineProperty(document, "hidden", { configurable: true, get: () => h });
    document.dispatchEvent(new Event("visibilitychange"));
  }, hidden);
  await setHidden(true);
  const hiddenPause = await log.waitFor((l) => l.includes('"state":"PAUSE"'), 10000);
  await setHidden(false);
  check("the tab hidden pauses the song", !!playingAgain && !!hiddenPause,
    playingAgain ? (hiddenPause ? "" : "no pause line") : "the song did not start");

  // A song played through the menu to its win (the game's own menu flow, tapping through the
  // hit tests), then back on the menu; the win's stars are in the menu line.
  log.lines.length = 0;
  await page.goto(`${base}?fromMenu=true&song=tamberlo&diff=1&autoplay=true` +
    `&telemetryUrl=${encodeURIComponent(telemetryUrl)}&waitOnline=10`);
  const result = await log.waitFor((l) => l.includes('"event":"result"') && l.includes('"song":"tamberlo"'), 150000);
  const won = result && JSON.parse(result);
  check("the song is won with stars", !!won && won.state === "WIN" && won.stars >= 1,
    won ? `${won.state}, ${won.stars} stars, score ${won.score}` : "no result line");
  await page.screenshot({ path: path.join(options.out, "win.png") });
  // The store reaches IndexedDB within a moment of the save.
  await page.waitForTimeout(2000);
  const levelLog = await new Promise((resolve) => {
    const find = () => peer.lines.find((l) => l.includes("cs_level_log"));
    if (find()) return resolve(find());
    const t = setInterval(() => { if (find()) { clearInterval(t); resolve(find()); } }, 200);
    setTimeout(() => { clearInterval(t); resolve(null); }, 10000);
  });
  check("the level record reaches the telemetry peer over the page's WebSocket", !!levelLog);

  // A reload of the page: the song's cell shows the stars of the win.
  log.lines.length = 0;
  await page.goto(`${base}?fromMenu=true&song=tamberlo&diff=1`);
  const menuLine = await log.waitFor((l) => l.includes('"event":"menu"'), 30000);
  const cell = menuLine && JSON.parse(menuLine).cells.find((c) => c.song === "tamberlo" && c.diff === 1);
  check("a reload shows the stars on the song's cell", !!cell && !!won && cell.stars === won.stars,
    cell ? `${cell.stars} stars shown` : "no menu line");
} catch (error) {
  check("the browser test ran to its end", false, error.message);
} finally {
  if (context) await context.close();
  rmSync(profile, { recursive: true, force: true });
  server.child.kill("SIGTERM");
  peer.child.kill("SIGTERM");
}
console.log(`${results.passed} passed, ${results.failed} failed`);
process.exit(results.failed ? 1 : 0);
