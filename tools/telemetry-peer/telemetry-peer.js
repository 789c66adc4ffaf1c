#!/usr/bin/env node
// Development telemetry server: a real socket.io server on the game's telemetry path that prints
// every handshake and every record the game sends, one line each, answers the session opening
// with an account code, and sends the client configuration and the remote configuration when
// asked on its standard input.
//
//   node tools/telemetry-peer/telemetry-peer.js --port 7350 [--host 127.0.0.1] [--json]
//        [--first-code N] [--quiet-answers] [--count-only]
//
// Commands on standard input (one a line; `help` lists them):
//   client-config [logAd=false logLevel=false ...]   send "sc_client_config"; switches not named are on
//   remote-config [coinUpdateLevelBase=3 key=value ...]
//                                                    send "sc_remote_config": the record and the map
//   emit EVENT [JSON]                                send any event with one JSON argument
//   clients                                          list the connected games
//   count                                            how many records of each event arrived
//   quit
'use strict';

const http = require('http');
const readline = require('readline');
const { Server } = require('socket.io');

const PATH = '/publish/';
const SWITCHES = ['logAd', 'logLevel', 'logInapp', 'logResource', 'logTimeLoadGame', 'logSessionMode', 'updateAccount'];
// Records print whole, except the push token: it is a credential, and this output is for watching.
const SHOWN_TOKEN_CHARACTERS = 6;

function usage(message) {
  if (message) process.stderr.write(`telemetry-peer: ${message}\n`);
  process.stderr.write(
    'usage: telemetry-peer --port N [--host 127.0.0.1] [--json] [--first-code N] [--quiet-answers] [--count-only]\n' +
    '  --port N         TCP port to listen on (1-65535; 0 picks a free one)\n' +
    '  --host ADDR      address to listen on (default 127.0.0.1, this machine only)\n' +
    '  --json           print JSON lines instead of text (for tools and tests)\n' +
    '  --first-code N   first account code handed to a new device (default 1000)\n' +
    '  --quiet-answers  do not answer "cs_init_session" (to watch a client that stays offline)\n' +
    '  --count-only     count records instead of printing them (load tests; see the count command)\n');
  process.exit(2);
}

function parseArgs(argv) {
  const out = { host: '127.0.0.1', json: false, firstCode: 1000, answer: true, countOnly: false, port: null };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    const value = () => {
      if (i + 1 >= argv.length) usage(`${a} needs a value`);
      return argv[++i];
    };
    if (a === '--port') {
      const v = value();
      if (!/^\d+$/.test(v) || Number(v) > 65535) usage(`--port takes a number from 0 to 65535, not "${v}"`);
      out.port = Number(v);
    } else if (a === '--host') {
      out.host = value();
    } else if (a === '--json') {
      out.json = true;
    } else if (a === '--first-code') {
      const v = value();
      if (!/^\d+$/.test(v) || Number(v) > 2147483647) usage(`--first-code takes a number from 0 to 2147483647, not "${v}"`);
      out.firstCode = Number(v);
    } else if (a === '--quiet-answers') {
      out.answer = false;
    } else if (a === '--count-only') {
      out.countOnly = true;
    } else if (a === '--help' || a === '-h') {
      usage();
    } else {
      usage(`unknown argument "${a}"`);
    }
  }
  if (out.port === null) usage('--port is required');
  return out;
}

const args = parseArgs(process.argv.slice(2));

function shortenTokens(value, depth = 0) {
  if (depth > 32 || value === null || typeof value !== 'object') return value;
  if (Array.isArray(value)) return value.map((v) => shortenTokens(v, depth + 1));
  const out = {};
  for (const [k, v] of Object.entries(value)) {
    if (k === 'fcmToken' && typeof v === 'string') {
      const chars = Array.from(v);
      out[k] = chars.length > SHOWN_TOKEN_CHARACTERS ? chars.slice(0, SHOWN_TOKEN_CHARACTERS).join('') + '…' : '…';
    } else {
      out[k] = shortenTokens(v, depth + 1);
    }
  }
  return out;
}

function clock() {
  return new Date().toISOString().slice(11, 23);
}

// One line per thing seen: text for people, or a JSON object with --json.
function print(type, fields, text) {
  if (args.json) {
    process.stdout.write(JSON.stringify({ type, ...fields }) + '\n');
  } else {
    process.stdout.write(`${clock()} ${text}\n`);
  }
}

function note(text) {
  print('note', { text }, text);
}

const server = http.createServer((req, res) => {
  res.writeHead(404, { 'content-type': 'text/plain' });
  res.end('telemetry peer: Socket.IO lives at ' + PATH + '\n');
});
const io = new Server(server, { path: PATH, transports: ['websocket'], serveClient: false });

const counts = {};

// Account codes by device id, so a device that reconnects keeps its code for this run.
const codes = new Map();
let nextCode = args.firstCode;

function codeFor(record) {
  if (record && Number.isInteger(record.code) && record.code >= 0) return record.code;
  const device = record && typeof record.deviceId === 'string' ? record.deviceId : null;
  if (device !== null && codes.has(device)) return codes.get(device);
  const code = nextCode++;
  if (device !== null) codes.set(device, code);
  return code;
}

function localTimeString(d) {
  const pad = (n) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}`;
}

function answerFields() {
  const now = new Date();
  return { status: 0, message: 'Success', timeServer: now.getTime(), localTimeString: localTimeString(now) };
}

function send(target, event, arg) {
  target.emit(event, arg);
  const to = target === io ? 'all' : target.id;
  print('sent', { to, event, arg }, `sent ${event} to ${to} ${JSON.stringify(arg)}`);
}

io.on('connection', (socket) => {
  const query = socket.handshake.query;
  print('handshake', { id: socket.id, url: socket.handshake.url, query },
    `handshake ${socket.id} ${socket.handshake.url}`);
  socket.onAny((event, ...rest) => {
    counts[event] = (counts[event] || 0) + 1;
    if (args.countOnly && event !== 'cs_init_session') return;
    const arg = rest.length === 1 ? rest[0] : rest;
    const shown = shortenTokens(arg);
    print('record', { id: socket.id, event, arg: shown }, `record ${socket.id} ${event} ${JSON.stringify(shown)}`);
    if (event === 'cs_init_session' && args.answer) {
      send(socket, 'sc_init_session', { ...answerFields(), code: codeFor(rest[0]) });
    }
  });
  socket.on('disconnect', (reason) => print('disconnect', { id: socket.id, reason }, `disconnect ${socket.id} (${reason})`));
});

// "true"/"false" become bools, numbers become numbers, anything else stays text.
function valueOf(text) {
  if (text === 'true') return true;
  if (text === 'false') return false;
  if (text !== '' && !Number.isNaN(Number(text))) return Number(text);
  return text;
}

function pairs(words) {
  const out = {};
  for (const w of words) {
    const eq = w.indexOf('=');
    if (eq <= 0) throw new Error(`"${w}" is not key=value`);
    out[w.slice(0, eq)] = valueOf(w.slice(eq + 1));
  }
  return out;
}

const commands = {
  help() {
    note('commands: client-config [switch=false ...] | remote-config [key=value ...] | emit EVENT [JSON] | clients | count | quit');
    note('switches: ' + SWITCHES.join(' '));
  },
  'client-config'(words) {
    const given = pairs(words);
    const config = answerFields();
    for (const s of SWITCHES) config[s] = true;
    for (const [k, v] of Object.entries(given)) {
      if (!SWITCHES.includes(k)) throw new Error(`unknown switch "${k}"; the switches are ${SWITCHES.join(' ')}`);
      if (typeof v !== 'boolean') throw new Error(`${k} takes true or false`);
      config[k] = v;
    }
    send(io, 'sc_client_config', config);
  },
  'remote-config'(words) {
    const map = pairs(words);
    const record = { coinUpdateLevelBase: typeof map.coinUpdateLevelBase === 'number' ? map.coinUpdateLevelBase : 0 };
    send(io, 'sc_remote_config', { ...answerFields(), remoteConfigData: record, mapKeyValue: map });
  },
  emit(words, line) {
    if (words.length === 0) throw new Error('emit needs an event name');
    const event = words[0];
    const rest = line.trim().replace(/^\S+\s+\S+\s*/, '');
    let arg = {};
    if (rest) {
      try { arg = JSON.parse(rest); } catch (e) { throw new Error(`the argument is not JSON: ${e.message}`); }
    }
    send(io, event, arg);
  },
  count() {
    const total = Object.values(counts).reduce((a, b) => a + b, 0);
    print('count', { counts, total }, `count ${total} ${JSON.stringify(counts)}`);
  },
  clients() {
    const ids = [...io.sockets.sockets.keys()];
    print('clients', { ids }, ids.length ? `clients ${ids.join(' ')}` : 'clients (none)');
  },
  quit() {
    process.exit(0);
  },
};
commands.config = commands['client-config'];

const rl = readline.createInterface({ input: process.stdin });
rl.on('line', (line) => {
  const words = line.trim().split(/\s+/).filter(Boolean);
  if (words.length === 0) return;
  const command = commands[words[0]];
  if (!command) {
    print('error', { message: `unknown command "${words[0]}"` }, `unknown command "${words[0]}" (try help)`);
    return;
  }
  try {
    command(words.slice(1), line);
  } catch (e) {
    print('error', { message: e.message }, `error: ${e.message}`);
  }
});
// Started by a test or a tool whose end closes our input: do not linger. A person at a
// terminal keeps the peer running until Ctrl+C.
rl.on('close', () => { if (!process.stdin.isTTY) process.exit(0); });

server.on('error', (e) => {
  print('error', { message: String(e.message || e) }, `cannot listen on ${args.host}:${args.port}: ${e.message || e}`);
  process.exit(1);
});
server.listen(args.port, args.host, () => {
  const port = server.address().port;
  print('listening', { port, path: PATH }, `listening on http://${args.host}:${port}${PATH} (type help for commands)`);
});
