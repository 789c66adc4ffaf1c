// What the browser-build tests and benchmarks share: the system's Chromium in a phone's
// landscape shape with touch, the page's server and the development telemetry peer on loopback
// ports the OS chooses, the page's console lines, PASS/FAIL lines, and pictures compared with
// the desktop game's offscreen frames.
import { spawn, spawnSync } from "node:child_process";
import { mkdtempSync, rmSync, existsSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../..");

// A phone in landscape: CSS pixels, pixel ratio, touch.
export const kPhone = { width: 915, height: 412, deviceScaleFactor: 2.625 };

// Reads `--flag value` pairs into `options` (whose keys are the flags in camelCase); a flag that
// is not there or lacks its value ends the process with the usage.
export function readOptions(name, usage, options, required = []) {
  for (let i = 2; i < process.argv.length; i += 2) {
    const [flag, value] = [process.argv[i], process.argv[i + 1]];
    const key = flag.startsWith("--") ? flag.slice(2).replace(/-([a-z])/g, (_, c) => c.toUpperCase()) : "";
    if (!(key in options) || value === undefined) {
      console.error(`${name}: ${flag} ${key in options ? "needs a value" : "is not an option"}; ${usage}`);
      process.exit(2);
    }
    options[key] = value;
  }
  const missing = required.filter((k) => !options[k]);
  if (missing.length) {
    console.error(`${name}: ${missing.map((k) => "--" + k.replace(/[A-Z]/g, (c) => "-" + c.toLowerCase())).join(" and ")} needed; ${usage}`);
    process.exit(2);
  }
  return options;
}

// The system's Chromium: GAME_CHROMIUM, or the first chromium on PATH.
export function findChromium() {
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
export function startChild(command, args, pattern) {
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

// The page's server on loopback: { base, child }; on `port` (the same origin again after a
// restart) or one the OS chooses.
export async function startServer(build, port = 0) {
  const server = await startChild(process.execPath,
    [path.join(root, "tools/web-serve/serve.mjs"), "--root", build, "--port", String(port)], /^(http:\/\/\S+)$/);
  return { base: server.match[1], child: server.child };
}

// The development telemetry peer on loopback: { url, lines, child }; `lines` grows with its
// JSON lines.
export async function startTelemetryPeer() {
  const peer = await startChild(process.execPath,
    [path.join(root, "tools/telemetry-peer/telemetry-peer.js"), "--port", "0", "--json"], /"type":"listening","port":(\d+)/);
  return { url: `ws://127.0.0.1:${peer.match[1]}/publish/`, lines: peer.lines, child: peer.child };
}

// Headless Chromium with a fresh profile, in the phone's shape (or `shape`) with touch. Returns
// { context, page, close } ; close() also removes the profile. Playwright adds --no-sandbox itself
// when it runs as root. Sound plays without a gesture, as in an installed app, unless
// `extraArgs` gives an --autoplay-policy of its own (headless Chromium holds it back otherwise,
// and the page would wait on its "tap to start").
export async function launchPhone(shape = kPhone, extraArgs = []) {
  const chromiumPath = findChromium();
  if (!chromiumPath) throw new Error("no chromium on PATH (run ./scripts/setup) and GAME_CHROMIUM unset");
  const profile = mkdtempSync(path.join(tmpdir(), "game-chromium-"));
  const args = ["--headless=new", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--no-first-run", "--disable-quic", ...extraArgs];
  if (!extraArgs.some((a) => a.startsWith("--autoplay-policy="))) args.push("--autoplay-policy=no-user-gesture-required");
  let context;
  try {
    context = await chromium.launchPersistentContext(profile, {
      executablePath: chromiumPath, headless: true, args,
      viewport: { width: shape.width, height: shape.height }, deviceScaleFactor: shape.deviceScaleFactor,
      hasTouch: true, isMobile: true,
    });
  } catch (error) {
    rmSync(profile, { recursive: true, force: true });
    throw error;
  }
  const page = context.pages()[0] || (await context.newPage());
  const close = async () => {
    await context.close();
    rmSync(profile, { recursive: true, force: true });
  };
  return { context, page, close };
}

// PASS/FAIL lines, one per check, and the count at the end.
export class Checks {
  constructor() {
    this.passed = 0;
    this.failed = 0;
  }
  check(name, ok, detail = "") {
    if (ok) this.passed++;
    else this.failed++;
    console.log(`${ok ? "PASS" : "FAIL"} ${name}${detail ? ": " + detail : ""}`);
  }
  // Prints the count and ends the process: 1 when a check failed.
  finish() {
    console.log(`${this.passed} passed, ${this.failed} failed`);
    process.exit(this.failed ? 1 : 0);
  }
}

// The game's console lines: its JSON lines (as a headless run prints them) and the page's own.
export class Console {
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
export async function pictureDistance(page, a, b) {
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

// The desktop game's offscreen frame of the same moment, at the phone's shape in canvas pixels,
// saved as desktop-NAME.png in `out`.
export function desktopFrame(desktopGame, out, name, args) {
  const file = path.join(out, `desktop-${name}.png`);
  const data = mkdtempSync(path.join(tmpdir(), "game-desktop-"));
  const run = spawnSync(desktopGame, [...args, "--screenshot", file, "--window", "2402x1082"], {
    env: { ...process.env, GAME_DATA_DIR: data, ASAN_OPTIONS: "detect_leaks=0" },
    encoding: "utf8", timeout: 120000,
  });
  rmSync(data, { recursive: true, force: true });
  if (run.status !== 0) throw new Error(`the desktop game could not shoot ${name}: ${run.stderr}`);
  return readFileSync(file);
}
