#!/usr/bin/env node
// The soak: one headless game process plays many songs back to back from the song menu
// (`game --headless --soak SONGS`), while the development telemetry peer it talks to is killed
// and restarted again and again on the same port. Prints the game's figures after every ten
// songs and a verdict per budget; exits 1 when one fails, 2 for a wrong argument.
//
//   node tools/soak/soak.js [SONGS] [--restarts N] [--game PATH] [--speed X] [--keep]
//
// Budgets: resident memory grows less than 5 MiB after the first ten songs; the engine's live
// objects, the open files and the routines do not grow; the game ends by itself with status 0;
// every finished attempt's level record ("cs_level_log") was received by a peer or dropped by
// the game as not online; the game came back online after every restart.
'use strict';

const { spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const ROOT = path.resolve(__dirname, '..', '..');
const PEER = path.join(ROOT, 'tools', 'telemetry-peer', 'telemetry-peer.js');
const DEFAULT_GAME = path.join(ROOT, 'build', 'release', 'src', 'app', 'game');

// Longer lines than this from the game or the peer are refused; none of theirs comes near.
const MAX_LINE_BYTES = 1 << 20;
// The game says something at least once a song; this long without a line is a hang.
const HANG_SECONDS = 180;
const MEMORY_BUDGET_KIB = 5 * 1024;
const REPORT_EVERY = 10;

function usage(message) {
  if (message) process.stderr.write(`soak: ${message}\n`);
  process.stderr.write(
    'usage: soak [SONGS] [--restarts N] [--game PATH] [--speed X] [--keep]\n' +
    '  SONGS          songs to play, from 20 to 100000 (default 200; the first ten are the baseline)\n' +
    '  --restarts N   times the telemetry peer is killed and restarted, from 0 to SONGS/2 (default 20)\n' +
    '  --game PATH    the game program (default build/release/src/app/game)\n' +
    '  --speed X      at most X times real time, a number from 0 to 100000 (0: unpaced; default: the game\'s)\n' +
    '  --keep         keep the data folder even when every budget holds\n');
  process.exit(2);
}

function wholeNumber(text, name, min, max) {
  if (!/^\d+$/.test(text) || Number(text) < min || Number(text) > max) {
    usage(`${name} takes a whole number from ${min} to ${max}, not "${text}"`);
  }
  return Number(text);
}

function parseArgs(argv) {
  const out = { songs: 200, restarts: null, game: DEFAULT_GAME, speed: null, keep: false };
  let songsGiven = false;
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    const value = () => {
      if (i + 1 >= argv.length) usage(`${a} needs a value`);
      return argv[++i];
    };
    if (a === '--restarts') {
      out.restarts = wholeNumber(value(), '--restarts', 0, 50000);
    } else if (a === '--game') {
      out.game = value();
    } else if (a === '--speed') {
      const v = value();
      if (!/^\d+(\.\d+)?$/.test(v) || Number(v) > 100000) usage(`--speed takes a number from 0 to 100000, not "${v}"`);
      out.speed = v;
    } else if (a === '--keep') {
      out.keep = true;
    } else if (a === '--help' || a === '-h') {
      usage();
    } else if (!a.startsWith('-') && !songsGiven) {
      out.songs = wholeNumber(a, 'SONGS', 20, 100000);
      songsGiven = true;
    } else {
      usage(`unknown argument "${a}"`);
    }
  }
  if (out.restarts === null) out.restarts = Math.min(20, Math.floor(out.songs / 2));
  if (out.restarts > Math.floor(out.songs / 2)) {
    usage(`--restarts takes a whole number from 0 to ${Math.floor(out.songs / 2)} (SONGS/2) for ${out.songs} songs, not "${out.restarts}"`);
  }
  if (!fs.existsSync(out.game)) usage(`--game ${out.game}: no such program (build it with ./scripts/build release)`);
  return out;
}

// Calls onLine for each line of the stream; a line past the cap is refused with one message
// naming the source, and the rest of it skipped.
function readLines(stream, source, onLine) {
  let pending = '';
  let skipping = false;
  stream.setEncoding('utf8');
  stream.on('data', (chunk) => {
    let start = 0;
    for (;;) {
      const nl = chunk.indexOf('\n', start);
      const piece = chunk.slice(start, nl < 0 ? undefined : nl);
      if (!skipping) pending += piece;
      if (!skipping && pending.length > MAX_LINE_BYTES) {
        process.stderr.write(`soak: a line from ${source} is longer than ${MAX_LINE_BYTES} bytes; refused\n`);
        pending = '';
        skipping = true;
      }
      if (nl < 0) break;
      if (!skipping) onLine(pending);
      pending = '';
      skipping = false;
      start = nl + 1;
    }
  });
}

// Keeps the first MAX_ERROR_BYTES of a stream's text, then one line saying the rest was refused.
const MAX_ERROR_BYTES = 65536;
function keepErrors(stream, source, append) {
  let kept = 0;
  let refused = false;
  stream.setEncoding('utf8');
  stream.on('data', (d) => {
    if (kept + d.length <= MAX_ERROR_BYTES) {
      kept += d.length;
      append(d);
    } else if (!refused) {
      refused = true;
      append(`\nsoak: ${source} wrote more than ${MAX_ERROR_BYTES} bytes of errors; the rest is refused\n`);
    }
  });
}

function parseJson(line) {
  try {
    const v = JSON.parse(line);
    return v !== null && typeof v === 'object' ? v : null;
  } catch (e) {
    return null;
  }
}

// One run of the development peer on a port; counts what it saw.
class Peer {
  constructor(port) {
    this.port = port;
    this.levelRecords = 0;
    this.sessions = 0;       // session openings it answered
    this.handshakes = 0;
    this.exited = null;
  }

  start() {
    return new Promise((resolve, reject) => {
      this.process = spawn(process.execPath, [PEER, '--json', '--port', String(this.port)],
        { stdio: ['pipe', 'pipe', 'pipe'] });
      let listening = false;
      let stderr = '';
      keepErrors(this.process.stderr, 'the telemetry peer', (d) => { stderr += d; });
      this.exitPromise = new Promise((done) => this.process.on('exit', (code, signal) => {
        this.exited = { code, signal };
        if (!listening) reject(new Error(`the telemetry peer stopped before listening: ${stderr.trim() || code}`));
        done();
      }));
      readLines(this.process.stdout, 'the telemetry peer', (line) => {
        const j = parseJson(line);
        if (!j) return;
        if (j.type === 'listening') {
          listening = true;
          this.port = j.port;
          resolve(j.port);
        } else if (j.type === 'error' && !listening) {
          reject(new Error(String(j.message)));
        } else if (j.type === 'handshake') {
          this.handshakes++;
        } else if (j.type === 'record' && j.event === 'cs_level_log') {
          this.levelRecords++;
        } else if (j.type === 'sent' && j.event === 'sc_init_session') {
          this.sessions++;
        }
      });
    });
  }

  async kill() {
    if (this.exited) return;
    this.process.kill('SIGKILL');
    await this.exitPromise;
  }

  // Lets it print what is still on its way, then ends it through its input.
  async stop() {
    if (this.exited) return;
    await new Promise((r) => setTimeout(r, 300));
    this.process.stdin.end();
    const timer = setTimeout(() => this.process.kill('SIGKILL'), 3000);
    await this.exitPromise;
    clearTimeout(timer);
  }
}

async function startPeer(port) {
  // Right after a kill the port may still be held for a moment.
  for (let attempt = 0; ; attempt++) {
    const peer = new Peer(port);
    try {
      await peer.start();
      return peer;
    } catch (e) {
      if (attempt >= 50 || !/EADDRINUSE/.test(e.message)) throw e;
      await new Promise((r) => setTimeout(r, 100));
    }
  }
}

function mib(kib) {
  return (kib / 1024).toFixed(2);
}

function verdict(ok) {
  return ok ? 'within budget' : 'OVER BUDGET';
}

async function main() {
  const args = parseArgs(process.argv.slice(2));
  const peers = [await startPeer(0)];
  const data = fs.mkdtempSync(path.join(os.tmpdir(), 'soak-'));
  const port = peers[0].port;
  const url = `http://127.0.0.1:${port}/publish/`;
  const gameArgs = ['--headless', '--soak', String(args.songs), '--data-dir', data, '--telemetry-url', url];
  if (args.speed !== null) gameArgs.push('--soak-speed', args.speed);

  console.log(`soak: ${args.songs} songs in one game process, the telemetry peer on port ${port} killed and ` +
              `restarted ${args.restarts} times; data folder ${data}`);
  console.log(' songs  resident MiB  objects  components  files  sockets  routines  online');

  // The peer is killed in the middle of a song, spread over the run; each time only once the
  // game is online with the peer of the moment, so every restart is a real reconnection.
  const killAfter = [];
  for (let i = 0; i < args.restarts; i++) {
    killAfter.push(Math.max(1, Math.floor((i + 0.5) * args.songs / (args.restarts + 0.5))));
  }
  let restarts = 0;
  let restarting = false;
  let results = 0;
  const reports = [];
  let end = null;
  let stderr = '';
  let lastLine = Date.now();
  let hung = false;

  const game = spawn(args.game, gameArgs, { stdio: ['ignore', 'pipe', 'pipe'] });
  keepErrors(game.stderr, 'the game', (d) => { stderr += d; });
  const gameExit = new Promise((resolve) => game.on('close', (code, signal) => resolve({ code, signal })));
  game.on('error', (e) => { stderr += `cannot start ${args.game}: ${e.message}\n`; });

  async function restartPeer() {
    restarting = true;
    await peers[peers.length - 1].kill();
    peers.push(await startPeer(port));
    restarts++;
    restarting = false;
  }

  readLines(game.stdout, 'the game', (line) => {
    lastLine = Date.now();
    const j = parseJson(line);
    if (!j) return;
    if (j.event === 'result') {
      results++;
    } else if (j.event === 'state' && j.state === 'PLAYING') {
      const current = peers[peers.length - 1];
      if (!restarting && restarts < args.restarts && results >= killAfter[restarts] && current.sessions > 0) {
        restartPeer().catch((e) => { stderr += `soak: the telemetry peer did not restart: ${e.message}\n`; });
      }
    } else if (j.event === 'soak') {
      reports.push(j);
      console.log(`${String(j.songs).padStart(6)}  ${mib(j.residentKiB).padStart(12)}  ${String(j.objects).padStart(7)}  ` +
                  `${String(j.components).padStart(10)}  ${String(j.openFiles).padStart(5)}  ${String(j.sockets).padStart(7)}  ` +
                  `${String(j.routines).padStart(8)}  ${j.online ? 'yes' : 'no'}`);
    } else if (j.event === 'soak-end') {
      end = j;
    }
  });

  const watchdog = setInterval(() => {
    if (Date.now() - lastLine > HANG_SECONDS * 1000) {
      hung = true;
      game.kill('SIGKILL');
    }
  }, 1000);
  const exit = await gameExit;
  clearInterval(watchdog);
  while (restarting) await new Promise((r) => setTimeout(r, 50));
  await peers[peers.length - 1].stop();

  // The verdicts.
  const failures = [];
  const check = (ok, text) => {
    console.log(`${text}   ${verdict(ok)}`);
    if (!ok) failures.push(text);
  };
  console.log('');
  const ended = !hung && exit.code === 0 && end !== null;
  const how = hung ? `hung: no line for ${HANG_SECONDS} s, killed` :
    exit.signal ? `killed by ${exit.signal}` :
    exit.code !== 0 ? `exit status ${exit.code}` : end === null ? 'ended without its last line' : 'exit status 0';
  check(ended, `game: ${how}${end ? `, ${end.songs} songs (${end.wins} won, ${end.losses} lost, ${end.retries} of them retried) in ${end.frames} frames` : ''} (budget: no crash, no hang)`);
  if (!ended && stderr.trim()) console.log(stderr.trim().split('\n').slice(-20).map((l) => `  game: ${l}`).join('\n'));

  const base = reports[0];
  const later = reports.slice(1);
  const growth = (key) => (base && later.length ? Math.max(...later.map((r) => r[key])) - base[key] : null);
  const judged = base && later.length > 0;
  if (!judged) {
    check(false, `figures: ${reports.length} report(s), two are needed to judge growth (budget: a report every ${REPORT_EVERY} songs)`);
  } else {
    const memory = growth('residentKiB');
    check(memory < MEMORY_BUDGET_KIB, `resident memory after the first ${base.songs} songs: ${mib(base.residentKiB)} MiB, at most ` +
          `${mib(base.residentKiB + memory)} MiB later, growth ${memory >= 0 ? '+' : ''}${mib(memory)} MiB (budget: < 5 MiB)`);
    const objects = growth('objects');
    check(objects <= 0, `live objects: ${base.objects} after ${base.songs} songs, growth ${objects} ` +
          `(components ${growth('components')}) (budget: no growth)`);
    // The telemetry's one connection comes and goes with the peer: sockets are judged apart.
    const files = Math.max(...later.map((r) => r.openFiles - r.sockets)) - (base.openFiles - base.sockets);
    const sockets = Math.max(...reports.map((r) => r.sockets));
    check(files <= 0 && sockets <= 1, `open file descriptors: ${base.openFiles - base.sockets} besides sockets after ${base.songs} songs, ` +
          `growth ${files}; at most ${sockets} socket(s) at a time (budget: no growth, one connection)`);
    const routines = growth('routines');
    check(routines <= 0, `routines: ${base.routines} after ${base.songs} songs, growth ${routines} (budget: no growth)`);
  }

  const received = peers.reduce((n, p) => n + p.levelRecords, 0);
  const level = end ? end.levelRecords : { emitted: 0, queued: 0, dropped: 0 };
  const attempts = end ? end.songs : results;
  const lost = attempts - received - level.dropped;
  check(end !== null && lost === 0 && attempts === results,
        `level records: ${attempts} finished attempts, ${received} received by the peer (over its ${peers.length} runs), ` +
        `${level.dropped} dropped as not online, ${lost} ${lost >= 0 ? 'lost' : 'too many'} (budget: none lost)`);
  const reconnected = peers.slice(1).filter((p) => p.sessions > 0).length;
  check(restarts === args.restarts && reconnected === restarts,
        `telemetry peer: killed and restarted ${restarts} of ${args.restarts} times, the game back online after ` +
        `${reconnected} of them; ${peers.reduce((n, p) => n + p.sessions, 0)} sessions opened in all (budget: every restart, every reconnection)`);

  if (failures.length) {
    console.log(`soak: ${failures.length} budget(s) failed; the game's data folder (log, store) is kept in ${data}`);
    process.exit(1);
  }
  console.log('soak: every budget holds');
  if (!args.keep) fs.rmSync(data, { recursive: true, force: true });
}

main().catch((e) => {
  process.stderr.write(`soak: ${e.stack || e}\n`);
  process.exit(1);
});
