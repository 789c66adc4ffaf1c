// The browser build played in Debian's headless Chromium in a phone's landscape shape (915x412
// CSS pixels at a pixel ratio of 2.625, touch), everything on loopback: the menu is drawn and
// matches the desktop's offscreen frame, as do the busy play screen and the win panel, a tap on
// a song starts it (its files fetched once it is picked, none before the menu's first frame),
// the pause button pauses, the tab hidden pauses the song, a won song stores its stars, which a
// reload shows on the song's cell, and the level record reaches the development telemetry peer
// over the page's WebSocket.
// Run by ctest (browser_test); prints one line per check and "N passed, N failed" at the end.
//   node browser-test.mjs --build BUILD_WEB --desktop-game GAME [--out FOLDER]
import { mkdirSync } from "node:fs";
import path from "node:path";
import {
  Checks, Console, desktopFrame, launchPhone, pictureDistance, readOptions, startServer,
  startTelemetryPeer,
} from "./web-harness.mjs";

const usage = "usage: browser-test.mjs --build BUILD_WEB --desktop-game GAME [--out FOLDER]";
const options = readOptions("browser-test", usage, { build: "", desktopGame: "", out: "" },
  ["build", "desktopGame"]);
options.out ||= path.join(options.build, "browser-test");
mkdirSync(options.out, { recursive: true });
const checks = new Checks();
const check = (...a) => checks.check(...a);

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

// The pack's files the page fetched (from its resource timings): each path, when its fetch
// started, and the page's first frame. A song's folder comes only once it is picked.
async function contentFetches(page) {
  return page.evaluate(() => ({
    firstFrame: window.gameFirstFrameMs,
    files: performance.getEntriesByType("resource")
      .map((e) => ({ path: new URL(e.name).pathname, start: e.startTime }))
      .filter((e) => e.path.startsWith("/content/")),
  }));
}
const onDemand = (p) => /^\/content\/(songs|calibration)\//.test(p);

const server = await startServer(options.build);
const base = server.base;
const peer = await startTelemetryPeer();
const telemetryUrl = peer.url;

let phone;
try {
  phone = await launchPhone();
  const page = phone.page;
  const log = new Console(page);
  const at = (x, y) => page.touchscreen.tap(x, y);
  // Room for every file of the pack among the page's resource timings.
  await page.addInitScript(() => performance.setResourceTimingBufferSize(5000));

  // The menu, as a player opens it (without house ads, which would stand over the song started
  // next until closed).
  await page.goto(`${base}?houseAdFill=never&telemetryUrl=${encodeURIComponent(telemetryUrl)}`);
  const menuShown = await log.waitFor((l) => l.includes("first frame drawn (scene Menu)"), 30000);
  check("the menu is drawn", !!menuShown);
  await page.waitForTimeout(1500);
  const menuShot = await page.screenshot({ path: path.join(options.out, "menu.png") });
  const menuDistance = await pictureDistance(page, menuShot, desktopFrame(options.desktopGame, options.out, "menu", ["--frame", "60"]));
  check("the menu matches the desktop's frame", menuDistance < 12, `mean difference ${menuDistance.toFixed(1)} of 255`);

  // A tap on the first song's play button starts it; the pause button pauses it.
  await at(757, 96);
  const playing = await log.waitFor((l) => l.includes('"state":"PLAYING"'), 20000);
  check("a tap on a song starts it", !!playing);

  // What came before the menu's first frame: the menu's files, and no song's stems or charts.
  {
    const { firstFrame, files } = await contentFetches(page);
    const early = files.filter((f) => f.start < firstFrame);
    check("the menu's first frame came with no song's files fetched",
      early.length > 20 && !early.some((f) => onDemand(f.path)),
      `${early.length} files before it: ${early.filter((f) => onDemand(f.path)).map((f) => f.path).join(", ") || "none a song's"}`);
  }
  await page.waitForTimeout(12000);
  await page.screenshot({ path: path.join(options.out, "play.png") });
  const before = log.json("state").length;
  await at(879, 34);
  const paused = await log.waitFor((l) => l.includes('"state":"PAUSE"'), 10000);
  check("the pause button pauses", !!paused && log.json("state").length > before);

  // The menu again (its music fetches the last song won, tamberlo, after the first frame), and a
  // tap on the second hot song, Slapjack: its folder is fetched once it is picked, once, and
  // the song plays; no other song's.
  log.lines.length = 0;
  await page.goto(`${base}?houseAdFill=never`);
  await log.waitFor((l) => l.includes("first frame drawn (scene Menu)"), 30000);
  await page.waitForTimeout(1000);
  const tappedAt = await page.evaluate(() => performance.now());
  await at(757, 179);
  const slapjack = await log.waitFor((l) => l.includes('"state":"PLAYING"'), 20000);
  {
    const { files } = await contentFetches(page);
    const songs = files.filter((f) => /^\/content\/songs\//.test(f.path));
    const picked = songs.filter((f) => f.path.startsWith("/content/songs/slapjack/"));
    const others = songs.filter((f) => !/^\/content\/songs\/(slapjack|tamberlo)\//.test(f.path));
    const once = picked.every((f) => picked.filter((g) => g.path === f.path).length === 1);
    check("a song picked on the menu fetches its files once it is picked, once, and plays",
      !!slapjack && picked.some((f) => f.path.endsWith("/Inst.ogg")) &&
        picked.some((f) => f.path.endsWith("/Voices.ogg")) && picked.every((f) => f.start >= tappedAt) &&
        once && others.length === 0,
      `${picked.length} of its files, from ${picked.length ? (Math.min(...picked.map((f) => f.start)) - tappedAt).toFixed(0) : "-"} ms after the tap` +
        (others.length ? `; others: ${others.map((f) => f.path).join(", ")}` : ""));
  }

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

  // A song opened by a link: the pause panel's Menu button opens the game's menu (the page stays;
  // on the desktop such a run ends there).
  log.lines.length = 0;
  await at(554, 233);
  const linkMenu = await log.waitFor((l) => l === "page: scene Menu", 10000);
  check("a song opened by a link goes on to the menu", !!linkMenu,
    linkMenu ? "" : log.lines.filter((l) => !l.startsWith("{")).slice(-4).join(" / "));

  // A song played through the menu to its win (the game's own menu flow, tapping through the
  // hit tests), then back on the menu; the win's stars are in the menu line.
  log.lines.length = 0;
  await page.goto(`${base}?fromMenu=true&song=tamberlo&diff=1&autoplay=true` +
    `&telemetryUrl=${encodeURIComponent(telemetryUrl)}&waitOnline=10`);
  const result = await log.waitFor((l) => l.includes('"event":"result"') && l.includes('"song":"tamberlo"'), 150000);
  const won = result && JSON.parse(result);
  // Autoplay plays as a perfect player on this device (the page starts its input offset from
  // the browser's reported latency): no note is lost.
  check("the song is won with stars, autoplay losing no note",
    !!won && won.state === "WIN" && won.stars >= 1 && won.loss === 0,
    won ? `${won.state}, ${won.stars} stars, score ${won.score}, loss ${won.loss}` : "no result line");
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

  // The busy play screen and the win panel at the same moments as the desktop's offscreen
  // frames: the same settings on both sides (an offscreen run: fixed 1/60 s steps, the silent
  // audio device, autoplay, no house ad over the panel), the page's run stopping at the moment's
  // frame, which the canvas then holds. Last, since a shot run saves its win too.
  for (const [name, moment, label] of [["play", "busy", "busy play screen"], ["win", "result", "win panel"]]) {
    const settings = { song: "tamberlo", diff: "1", autoplay: "true", houseAdFill: "never", screenshotAt: moment };
    await page.goto(`${base}?${new URLSearchParams({ ...settings, screenshot: `${name}.png` })}`);
    const captured = await page.waitForFunction(() => window.gameCapturedFrame, null, { timeout: 60000 })
      .then(() => true, () => false);
    const shot = await page.screenshot({ path: path.join(options.out, `${name}.png`) });
    // As the page turns its address into the game's arguments.
    const desktopArgs = Object.entries(settings).map(([k, v]) => `--${k.replace(/[A-Z]/g, (c) => "-" + c.toLowerCase())}=${v}`);
    const distance = captured ? await pictureDistance(page, shot, desktopFrame(options.desktopGame, options.out, name, desktopArgs)) : 255;
    check(`the ${label} matches the desktop's frame`, captured && distance < 12,
      captured ? `mean difference ${distance.toFixed(1)} of 255` : "the page's run did not reach the moment");
  }
} catch (error) {
  check("the browser test ran to its end", false, error.message);
} finally {
  if (phone) await phone.close();
  server.child.kill("SIGTERM");
  peer.child.kill("SIGTERM");
}
checks.finish();
