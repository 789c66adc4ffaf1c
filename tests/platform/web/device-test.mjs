// The browser build behaving as a phone app, in Debian's headless Chromium in a phone's shape
// (everything on loopback): "tap to start" while the browser holds sound back (and none when it
// allows it), an uncalibrated device starting from the latency the browser reports, a second tab
// refused the data folder, the back button (a screen back on the settings, the pause panel in a
// song), the screen wake lock in a song and not on the menu, the hidden page (paused, saved into
// IndexedDB, sound suspended, no frames), and a save counted only once it reached IndexedDB.
// Run by ctest (device_test); prints one line per check and "N passed, N failed" at the end.
//   node device-test.mjs --build BUILD_WEB [--out FOLDER]
import { mkdirSync } from "node:fs";
import path from "node:path";
import { Checks, Console, launchPhone, readOptions, startServer } from "./web-harness.mjs";

const usage = "usage: device-test.mjs --build BUILD_WEB [--out FOLDER]";
const options = readOptions("device-test", usage, { build: "", out: "" }, ["build"]);
options.out ||= path.join(options.build, "device-test");
mkdirSync(options.out, { recursive: true });
const checks = new Checks();
const check = (...a) => checks.check(...a);
const server = await startServer(options.build);
const base = `${server.base}?houseAdFill=never`;
// Where the buttons are, in CSS pixels of the phone's landscape view.
const kSongPlay = [757, 96];
const kSettings = [756, 27];
const kPauseMenu = [554, 233];

// The page's tab hidden (or shown) as a phone's home button hides it.
const setHidden = (page, hidden) => page.evaluate((h) => {
  Object.defineProperty(document, "visibilityState", { configurable: true, get: () => (h ? "hidden" : "visible") });
  Object.defineProperty(document, "hidden", { configurable: true, get: () => h });
  document.dispatchEvent(new Event("visibilitychange"));
}, hidden);
// The game's log file in the page's data folder (the console carries the JSON lines).
const gameLog = (page) => page.evaluate(() => FS.readFile("/data/game.log", { encoding: "utf8" }));
// The store's file as IndexedDB holds it (IDBFS: database "/data", store "FILE_DATA").
const storeInIndexedDb = (page) => page.evaluate(() => new Promise((resolve) => {
  const open = indexedDB.open("/data");
  open.onerror = () => resolve(null);
  open.onsuccess = () => {
    const get = open.result.transaction("FILE_DATA").objectStore("FILE_DATA").get("/data/preferences.dat");
    get.onsuccess = () => resolve(get.result ? Array.from(get.result.contents || []) : null);
    get.onerror = () => resolve(null);
  };
}));
const storeInFolder = (page) => page.evaluate(() => Array.from(FS.readFile("/data/preferences.dat")));
// The data folder's copies to IndexedDB held back until released, or failed as a full disk does.
const holdCopies = (page, how) => page.evaluate((how) => {
  window.realSyncfs ||= FS.syncfs;
  window.heldCopies = [];
  FS.syncfs = (populate, done) => {
    if (populate || how === "pass") return window.realSyncfs.call(FS, populate, done);
    if (how === "fail") return setTimeout(() => done(new DOMException("the disk is full", "QuotaExceededError")), 0);
    window.heldCopies.push(() => window.realSyncfs.call(FS, populate, done));
  };
}, how);
const releaseCopies = (page) => page.evaluate(() => {
  const held = window.heldCopies.splice(0);
  FS.syncfs = window.realSyncfs;
  for (const go of held) go();
  return held.length;
});
const saveState = (page) => page.evaluate(() => ["saved", "saving", "failed"][Module._GameWebStoreSaveState()]);
const frames = (page) => page.evaluate(() => Module._GameWebFrames());
const audioState = (page) => page.evaluate(() => Module.gameAudioContext.state);
const count = (log, text) => log.lines.filter((l) => l.includes(text)).length;

let held, allowed;
try {
  // A browser that holds sound until a gesture: "tap to start" stands before the game, which has
  // not started under it; a tap takes it away, starts the sound and the menu comes.
  held = await launchPhone(undefined, ["--autoplay-policy=document-user-activation-required"]);
  {
    const page = held.page;
    const log = new Console(page);
    await page.goto(base);
    const shown = await log.waitFor((l) => l.includes("page: tap to start shown"), 20000);
    await page.waitForTimeout(1500);
    const visible = await page.evaluate(() => getComputedStyle(document.getElementById("tap")).display !== "none");
    const before = await audioState(page);
    const menuEarly = count(log, "first frame drawn");
    await page.screenshot({ path: path.join(options.out, "tap-to-start.png") });
    await page.touchscreen.tap(450, 200);
    const menu = await log.waitFor((l) => l.includes("first frame drawn (scene Menu)"), 30000);
    const gone = await page.evaluate(() => getComputedStyle(document.getElementById("tap")).display === "none");
    const after = await audioState(page);
    check("tap to start shows while sound is held, and a tap starts sound and the menu",
      !!shown && visible && before === "suspended" && menuEarly === 0 && !!menu && gone && after === "running",
      `shown ${!!shown && visible}, sound ${before} then ${after}, menu before the tap ${menuEarly > 0}, after ${!!menu}`);
  }
  await held.close();
  held = null;

  // A browser that lets the page play: no tap screen. The browser reports 43.7 ms of output
  // latency, which a device never calibrated takes as its input offset.
  allowed = await launchPhone();
  await allowed.context.addInitScript(() => {
    Object.defineProperty(AudioContext.prototype, "outputLatency", { configurable: true, get: () => 0.0437 });
    // A headless browser without the wake lock gets one that grants every ask.
    if (!navigator.wakeLock) {
      Object.defineProperty(navigator, "wakeLock", { configurable: true, value: { request: async () => {
        const lock = new EventTarget();
        lock.release = async () => lock.dispatchEvent(new Event("release"));
        return lock;
      } } });
    }
  });
  const page = allowed.page;
  const log = new Console(page);
  await page.goto(base);
  const menu = await log.waitFor((l) => l.includes("first frame drawn (scene Menu)"), 30000);
  check("no tap to start when sound is allowed", !!menu && count(log, "tap to start shown") === 0
    && await audioState(page) === "running");
  const offsetLine = (await gameLog(page)).split("\n").find((l) => l.includes("Input offset starts at"));
  check("an uncalibrated device starts from the reported latency", !!offsetLine && offsetLine.includes("+44 ms"),
    offsetLine || "no line in game.log");

  // A second tab on the same data folder is refused, in the desktop's words. Its link points the
  // telemetry at a third party, which the page leaves out (the browser test's loopback peer is
  // taken).
  {
    const second = await allowed.context.newPage();
    const secondLog = new Console(second);
    await second.goto(`${base}&telemetryUrl=${encodeURIComponent("wss://telemetry.example.invalid/publish/")}`);
    const refused = await secondLog.waitFor((l) => l.includes("another game is running on the data folder /data"), 30000);
    await second.waitForTimeout(500);
    check("a second tab is refused the data folder", !!refused && count(secondLog, "scene Menu") === 0,
      refused || "no refusal line: " + secondLog.lines.slice(0, 8).join(" / "));
    check("a link cannot point the telemetry at another host",
      count(secondLog, "telemetryUrl \"wss://telemetry.example.invalid/publish/\" is neither") === 1);
    await second.close();
  }

  // The back button on another screen goes back a screen, as Escape does.
  await page.touchscreen.tap(...kSettings);
  const settings = await log.waitFor((l) => l.startsWith("page: scene ") && !l.endsWith(" Menu"), 10000);
  log.lines.length = 0;
  await page.goBack();
  const menuAgain = await log.waitFor((l) => l === "page: scene Menu", 10000);
  check("back on the settings goes back to the menu", !!settings && !!menuAgain,
    `${settings || "the settings did not open"}, then ${menuAgain || "no menu"}`);

  // A song: the screen wake lock is taken; the back button opens the pause panel, and again
  // goes on with the song.
  await page.touchscreen.tap(...kSongPlay);
  const playing = await log.waitFor((l) => l.includes('"state":"PLAYING"'), 20000);
  const woke = await log.waitFor((l) => l.includes("page: screen wake lock taken"), 5000);
  check("the screen wake lock is taken in a song", !!playing && !!woke);
  await page.waitForTimeout(1500);
  log.lines.length = 0;
  await page.goBack();
  const backPause = await log.waitFor((l) => l.includes('"state":"PAUSE"'), 10000);
  await page.waitForTimeout(500);
  log.lines.length = 0;
  await page.goBack();
  const backPlay = await log.waitFor((l) => l.includes('"state":"PLAYING"'), 10000);
  const stillHere = await page.evaluate(() => typeof Module === "object" && Module.calledRun === true);
  check("back in a song opens the pause panel and stays on the page", !!backPause && !!backPlay && stillHere,
    `pause ${!!backPause}, resumed by back ${!!backPlay}, page kept ${stillHere}`);
  await page.waitForTimeout(1000);

  // Hidden in the song: it pauses, the store is saved and counts as saved only once its copy
  // reached IndexedDB (held back here), the sound is suspended, no frame runs; shown again the
  // frames, the sound and the wake lock come back.
  log.lines.length = 0;
  await holdCopies(page, "hold");
  await setHidden(page, true);
  await page.waitForTimeout(300);
  const pausedLine = await log.waitFor((l) => l.includes('"state":"PAUSE"'), 3000);
  const whileHeld = await saveState(page);
  const framesHidden = await frames(page);
  await page.waitForTimeout(1500);
  const framesLater = await frames(page);
  const soundHidden = await audioState(page);
  const reachedEarly = count(log, "reached IndexedDB");
  const released = await releaseCopies(page);
  const reached = await log.waitFor((l) => l.includes("page: the data folder reached IndexedDB"), 5000);
  const afterCopy = await saveState(page);
  const inDb = await storeInIndexedDb(page);
  const inFolder = await storeInFolder(page);
  const same = !!inDb && inDb.length === inFolder.length && inDb.every((b, i) => b === inFolder[i]);
  check("the hidden page pauses the song", !!pausedLine);
  check("the hidden page runs no frame and suspends its sound", framesLater === framesHidden && soundHidden === "suspended",
    `${framesLater - framesHidden} frames in 1.5 s, sound ${soundHidden}`);
  check("the hidden page's save counts once it reached IndexedDB",
    whileHeld === "saving" && reachedEarly === 0 && released > 0 && !!reached && afterCopy === "saved" && same,
    `while held: ${whileHeld}; ${released} copies released; then ${afterCopy}; IndexedDB's store ${same ? "is" : "is not"} the folder's`);
  await setHidden(page, false);
  await page.waitForTimeout(1000);
  const framesShown = await frames(page);
  const retaken = await log.waitFor((l) => l.includes("page: screen wake lock taken"), 5000);
  check("shown again, frames, sound and the wake lock come back",
    framesShown > framesLater && await audioState(page) === "running" && !!retaken,
    `${framesShown - framesLater} frames, sound ${await audioState(page)}, wake lock ${retaken ? "taken" : "not taken"}`);

  // The pause panel's menu button: the wake lock is let go on the menu.
  log.lines.length = 0;
  await page.touchscreen.tap(...kPauseMenu);
  const onMenu = await log.waitFor((l) => l === "page: scene Menu", 10000);
  const letGo = await log.waitFor((l) => l.includes("page: screen wake lock released"), 5000);
  check("the wake lock is released on the menu", !!onMenu && !!letGo);

  // A copy that fails (a full disk) is a failed save, told as the desktop tells one: the page
  // opened again (a new game writes its identity into the store) and hidden.
  log.lines.length = 0;
  await page.goto(base);
  await log.waitFor((l) => l.includes("first frame drawn (scene Menu)"), 30000);
  await page.waitForTimeout(500);
  await holdCopies(page, "fail");
  await setHidden(page, true);
  const failedLine = await log.waitFor((l) => l.includes("did not reach IndexedDB"), 5000);
  const failedState = await saveState(page);
  await holdCopies(page, "pass");
  await setHidden(page, false);
  const told = (await gameLog(page)).split("\n").find((l) => l.includes("store /data/preferences.dat was not saved"));
  check("a copy that fails is a failed save", !!failedLine && failedState === "failed" && !!told,
    `${failedState}; ${told || "no line in game.log"}`);
} catch (error) {
  check("the device test ran to its end", false, error.stack || error.message);
} finally {
  if (held) await held.close();
  if (allowed) await allowed.close();
  server.child.kill("SIGTERM");
}
checks.finish();
