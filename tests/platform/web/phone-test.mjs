// The browser build as an app on a phone, in Debian's headless Chromium in a phone's shape, all on
// loopback: the app manifest and its icons, a song played before that plays again with the
// network and the server gone, telemetry made offline that reaches the peer once it is back, a
// new build that takes over with its notice said once and the data folder kept, the turn screen
// in portrait, and a notch that moves the buttons. Run by ctest (phone_test); prints one line per
// check and "N passed, N failed" at the end.
//   node phone-test.mjs --build BUILD_WEB [--out FOLDER]
import { cpSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import {
  Checks, Console, kPhone, launchPhone, readOptions, startServer, startTelemetryPeer,
} from "./web-harness.mjs";

const usage = "usage: phone-test.mjs --build BUILD_WEB [--out FOLDER]";
const options = readOptions("phone-test", usage, { build: "", out: "" }, ["build"]);
options.out ||= path.join(options.build, "phone-test");
mkdirSync(options.out, { recursive: true });
const checks = new Checks();
const check = (...a) => checks.check(...a);

// What the server serves is a copy of the build's page and content, so that a new version can
// be stamped into it as a rebuild would.
const site = mkdtempSync(path.join(tmpdir(), "game-phone-site-"));
for (const name of ["index.html", "game-page.js", "game.js", "game.wasm", "sw.js",
  "manifest.webmanifest", "version.txt", "icons", "content"])
  cpSync(path.join(options.build, name), path.join(site, name), { recursive: true });
const oldVersion = readFileSync(path.join(site, "version.txt"), "utf8").trim();

// A PNG's width and height, from its header.
function pngSize(bytes) {
  const signature = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
  if (bytes.length < 24 || signature.some((b, i) => bytes[i] !== b)) return null;
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

async function stopChild(child) {
  if (child.exitCode !== null) return;
  const gone = new Promise((resolve) => child.once("exit", resolve));
  child.kill("SIGTERM");
  await gone;
}

// The page's offline copy: the names in the worker's caches, relative to the page.
const keptFiles = (page, base) => page.evaluate(async (base) => {
  const kept = {};
  for (const name of await caches.keys()) {
    const cache = await caches.open(name);
    kept[name] = (await cache.keys()).map((r) => r.url.slice(base.length));
  }
  return kept;
}, base);

let server = await startServer(site);
const base = server.base;
const port = new URL(base).port;
let peer = await startTelemetryPeer();
// The song with the earliest notes for the player (12.3 s in), hard: a chord first.
const song = "song=pixel-heart&diff=2&autoplay=true&houseAdFill=never";
let phone;
try {
  // The manifest as Chromium reads it, with the fields an install needs, and each icon at its
  // size; the page links it and the iOS home-screen icon.
  const manifestResponse = await fetch(`${base}manifest.webmanifest`);
  const manifest = await manifestResponse.json();
  const icons = [];
  for (const icon of manifest.icons || []) {
    const bytes = Buffer.from(await (await fetch(new URL(icon.src, `${base}manifest.webmanifest`))).arrayBuffer());
    icons.push({ ...icon, actual: pngSize(bytes) });
  }
  const indexHtml = await (await fetch(`${base}index.html`)).text();
  const appleIcon = indexHtml.match(/<link rel="apple-touch-icon" sizes="180x180" href="([^"]+)">/);
  const appleSize = appleIcon && pngSize(Buffer.from(await (await fetch(base + appleIcon[1])).arrayBuffer()));
  const iconWith = (size, purpose) => icons.some((i) => i.sizes === `${size}x${size}` &&
    i.purpose === purpose && i.type === "image/png" && i.actual && i.actual[0] === size && i.actual[1] === size);
  const colour = /^#[0-9a-f]{6}$/;
  check("the manifest has what an install needs and its icons are at their sizes",
    manifestResponse.headers.get("content-type") === "application/manifest+json" &&
    manifest.name === "Rhythm" && !!manifest.short_name && manifest.display === "fullscreen" &&
    manifest.orientation === "landscape" && manifest.start_url === "./" && manifest.scope === "./" &&
    colour.test(manifest.theme_color) && colour.test(manifest.background_color) &&
    iconWith(192, "any") && iconWith(512, "any") && iconWith(512, "maskable") &&
    icons.every((i) => i.actual && `${i.actual[0]}x${i.actual[1]}` === i.sizes) &&
    /<link rel="manifest" href="manifest.webmanifest">/.test(indexHtml) &&
    /<meta name="apple-mobile-web-app-capable" content="yes">/.test(indexHtml) &&
    !!appleSize && appleSize[0] === 180 && appleSize[1] === 180,
    `${icons.map((i) => `${i.src} ${i.purpose} ${i.actual && i.actual.join("x")}`).join(", ")}; ` +
    `apple-touch-icon ${appleSize && appleSize.join("x")}`);

  phone = await launchPhone();
  const page = phone.page;
  const log = new Console(page);
  const cdp = await page.context().newCDPSession(page);

  // A song played once online: the service worker takes the page over and keeps its files.
  await page.goto(`${base}?${song}&telemetryUrl=${encodeURIComponent(peer.url)}`);
  const playedOnline = await log.waitFor((l) => l.includes('"state":"PLAYING"'), 30000);
  await page.waitForFunction(() => navigator.serviceWorker.controller, null, { timeout: 20000 });
  const contentList = await (await fetch(`${base}content/manifest.json`)).json();
  const songFiles = contentList.files.map((f) => "content/" + f.path)
    .filter((p) => p.startsWith("content/songs/pixel-heart/"));
  // Everything the page fetched from the content pack, the song's files among them.
  const fetched = await page.evaluate((base) => performance.getEntriesByType("resource")
    .map((e) => e.name.slice(base.length)).filter((n) => n.startsWith("content/")), base);
  let kept = {};
  for (let i = 0; i < 150; ++i) {
    kept = await keptFiles(page, base);
    const content = kept["game-content"] || [];
    if ([...songFiles, ...fetched].every((f) => content.includes(f))) break;
    await page.waitForTimeout(200);
  }
  const { errors: manifestErrors } = await cdp.send("Page.getAppManifest");
  const { installabilityErrors } = await cdp.send("Page.getInstallabilityErrors");
  check("Chromium reads the manifest without errors and finds the page installable",
    manifestErrors.length === 0 && installabilityErrors.length === 0,
    [...manifestErrors.map((e) => e.message), ...installabilityErrors.map((e) => e.errorId)].join("; "));
  const pageCache = kept[`game-page-${oldVersion}`] || [];
  check("the page, its module and the song's files are kept for offline play",
    !!playedOnline && ["index.html", "game-page.js", "game.js", "game.wasm"].every((f) => pageCache.includes(f)) &&
    songFiles.length > 0 && [...songFiles, ...fetched].every((f) => (kept["game-content"] || []).includes(f)),
    `${pageCache.length} page files, ${(kept["game-content"] || []).length} content files kept`);

  // Offline: the network gone, the server and the telemetry peer stopped. The page opens from
  // the offline copy and autoplay plays the song; the pause button's line has notes judged.
  await stopChild(server.child);
  await stopChild(peer.child);
  await phone.context.setOffline(true);
  log.lines.length = 0;
  await page.goto(`${base}?${song}&telemetryUrl=${encodeURIComponent(peer.url)}`);
  const playingOffline = await log.waitFor((l) => l.includes('"state":"PLAYING"'), 30000);
  // The player's first notes come 12.3 s into the song, which starts 2 s after PLAYING.
  await page.waitForTimeout(15500);
  await page.touchscreen.tap(879, 34);
  const pauseLine = await log.waitFor((l) => l.includes('"state":"PAUSE"'), 10000);
  const paused = pauseLine && JSON.parse(pauseLine);
  check("offline, the page opens and plays the song played before", !!playingOffline && !!paused &&
    paused.correct > 0, paused ? `correct ${paused.correct}, score ${paused.score}` : playingOffline ? "no pause line" : "not playing");
  const dataBefore = await page.evaluate(() => FS.readdir("/data").filter((n) => n !== "." && n !== "..").sort());
  // A song never played online is not there offline: the game goes on to its menu, whose notice
  // strip says so and why (the page's line has the same words).
  log.lines.length = 0;
  await page.goto(`${base}?song=lantern&diff=0&houseAdFill=never`);
  const notKept = await log.waitFor((l) => l.includes("songs/lantern could not be fetched") &&
    l.includes("the network cannot be reached, and no earlier play kept it for offline play"), 30000);
  const menuShown = await log.waitFor((l) => l === "page: scene Menu", 10000);
  await page.waitForTimeout(1000);
  await page.screenshot({ path: path.join(options.out, "offline-unplayed.png") });
  check("offline, a song never played before says it needs the network", !!notKept && !!menuShown,
    notKept || log.lines.filter((l) => !l.startsWith("{") && !l.includes("WebSocket")).slice(-6).join(" / "));

  // Back online with the peer: the game opens its session again. (Records made offline are
  // dropped as the rules say, since none is marked important; the important records' cache file
  // in the data folder was read back from IndexedDB offline all the same.)
  peer = await startTelemetryPeer();
  server = await startServer(site, port);
  await phone.context.setOffline(false);
  log.lines.length = 0;
  await page.goto(`${base}?fromMenu=true&song=tamberlo&diff=1&houseAdFill=never&telemetryUrl=${encodeURIComponent(peer.url)}`);
  const firstMenu = await log.waitFor((l) => l.includes('"event":"menu"'), 30000);
  const session = await new Promise((resolve) => {
    const find = () => peer.lines.find((l) => l.includes('"event":"cs_init_session"'));
    const t = setInterval(() => { if (find()) { clearInterval(t); resolve(find()); } }, 200);
    setTimeout(() => { clearInterval(t); resolve(find()); }, 15000);
  });
  check("offline, the data folder and its telemetry cache open; back online the session opens again",
    dataBefore.includes("ImportantMessage") && !!session, session ? "" : "no session");
  check("the same version says nothing on the menu", !!firstMenu && !JSON.parse(firstMenu).notice,
    firstMenu ? JSON.parse(firstMenu).notice || "" : "no menu line");

  // A rebuild: a new version id in the page and its worker. The next start runs it and says so
  // once on the menu; the start after says nothing; the data folder is the same.
  const newVersion = "a1b2c3d4e5f6";
  for (const name of ["game-page.js", "sw.js"]) {
    const file = path.join(site, name);
    writeFileSync(file, readFileSync(file, "utf8").replaceAll(oldVersion, newVersion));
  }
  const menuLine = async () => {
    log.lines.length = 0;
    await page.goto(`${base}?fromMenu=true&song=tamberlo&diff=1&houseAdFill=never`);
    const line = await log.waitFor((l) => l.includes('"event":"menu"'), 30000);
    return line ? JSON.parse(line) : null;
  };
  const updated = await menuLine();
  await page.screenshot({ path: path.join(options.out, "updated.png") });
  // The new worker installs beside the page, then takes over and drops the old version's files.
  await page.waitForFunction(async ([v, old]) => (await caches.has("game-page-" + v)) &&
    !(await caches.has("game-page-" + old)), [newVersion, oldVersion], { timeout: 20000 }).catch(() => {});
  const again = await menuLine();
  const dataAfter = await page.evaluate(() => FS.readdir("/data").filter((n) => n !== "." && n !== "..").sort());
  const keptNow = await keptFiles(page, base);
  const cachesNow = Object.keys(keptNow);
  check("a new version takes over on the next start and says so once, songs and data folder kept",
    !!updated && updated.notice === `Updated to version ${newVersion}` && !!again && !again.notice &&
    cachesNow.includes(`game-page-${newVersion}`) && !cachesNow.includes(`game-page-${oldVersion}`) &&
    songFiles.every((f) => (keptNow["game-content"] || []).includes(f)) &&
    dataBefore.every((n) => dataAfter.includes(n)),
    `notice ${JSON.stringify(updated && updated.notice)}, then ${JSON.stringify(again && again.notice)}; ` +
    `caches ${cachesNow.join(" ")}; data ${dataAfter.join(" ")}; before ${dataBefore.join(" ")}; missing songs ${songFiles.filter((f) => !(keptNow["game-content"] || []).includes(f)).join(" ")}`);

  // Portrait: the turn screen covers the game, which pauses; turned back, the song waits.
  log.lines.length = 0;
  await page.goto(`${base}?${song}`);
  await log.waitFor((l) => l.includes('"state":"PLAYING"'), 30000);
  await page.setViewportSize({ width: kPhone.height, height: kPhone.width });
  const upright = await log.waitFor((l) => l.includes("held upright"), 5000);
  const portraitPause = await log.waitFor((l) => l.includes('"state":"PAUSE"'), 5000);
  const turn = await page.evaluate(() => {
    const top = document.elementFromPoint(innerWidth / 2, innerHeight / 2);
    return { covered: !!top && !!top.closest("#turn"), text: document.getElementById("turn-text").textContent };
  });
  await page.screenshot({ path: path.join(options.out, "portrait.png") });
  await page.setViewportSize({ width: kPhone.width, height: kPhone.height });
  const sideways = await log.waitFor((l) => l.includes("sideways, the game goes on"), 5000);
  check("portrait shows the turn screen and pauses the song", turn.covered && !!upright &&
    !!portraitPause && !!sideways, `${turn.covered ? "covered" : "not covered"}: "${turn.text}"`);

  // A notch on the right: the play screen's pause button moves clear of it (the insets come
  // through CSS env() as on a phone); the first touch asks for full screen.
  log.lines.length = 0;
  await page.goto(`${base}?${song}`);
  await log.waitFor((l) => l.includes('"state":"PLAYING"'), 30000);
  await cdp.send("Emulation.setSafeAreaInsetsOverride", { insets: { left: 0, right: 60, top: 0, bottom: 0 } });
  const insetLine = await log.waitFor((l) => l.includes("safe area insets"), 5000);
  await page.waitForTimeout(500);
  await page.screenshot({ path: path.join(options.out, "notch.png") });
  const before = log.json("state").length;
  await page.touchscreen.tap(879, 34);
  await page.waitForTimeout(1000);
  const fullScreen = await page.evaluate(() => !!document.fullscreenElement);
  const pausedAtOld = log.json("state").length > before;
  await page.touchscreen.tap(879 - 60, 34);
  const pausedAtNew = await log.waitFor((l) => l.includes('"state":"PAUSE"'), 5000);
  check("a notch moves the pause button clear of it", !!insetLine && !pausedAtOld && !!pausedAtNew,
    `${insetLine || "no inset line"}; ${pausedAtOld ? "the old place still pauses" : ""}`);
  check("the first touch asks for full screen", fullScreen);
} catch (error) {
  check("the phone test ran to its end", false, error.stack);
} finally {
  if (phone) await phone.close();
  await stopChild(server.child);
  await stopChild(peer.child);
  rmSync(site, { recursive: true, force: true });
}
checks.finish();
