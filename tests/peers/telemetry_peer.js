// Loopback peer for the Socket.IO client tests and benchmark. Listens on 127.0.0.1 only, reports
// what it sees as JSON lines on stdout and takes JSON commands, one a line, on stdin.
//
//   node telemetry_peer.js --mode sio|raw|silent [--port N] [--path /publish/]
//        [--tls-key FILE --tls-cert FILE] [--ping-interval MS] [--ping-timeout MS]
//        [--max-payload BYTES] [--refuse-handshake]
//
// sio:    a real socket.io 4.8 server. Reports connection (query, id), event, pong, disconnect.
//         Echoes "echo" events; counts "bench" events per socket and emits "bench_done" when the
//         count set by "bench_reset" is reached.
// raw:    a bare WebSocket server the test scripts frame by frame (hostile-server cases).
// silent: accepts TCP connections and never answers.
'use strict';

const fs = require('fs');
const http = require('http');
const https = require('https');
const net = require('net');
const readline = require('readline');

function parseArgs(argv) {
  const out = { mode: 'sio', port: 0, path: '/publish/' };
  for (let i = 0; i < argv.length; i++) {
    const key = argv[i].replace(/^--/, '');
    if (key === 'refuse-handshake') { out.refuseHandshake = true; continue; }
    out[key.replace(/-([a-z])/g, (_, c) => c.toUpperCase())] = argv[++i];
  }
  out.port = Number(out.port || 0);
  return out;
}

const args = parseArgs(process.argv.slice(2));

function report(obj) {
  process.stdout.write(JSON.stringify(obj) + '\n');
}

function makeHttpServer() {
  if (args.tlsKey) {
    const s = https.createServer({ key: fs.readFileSync(args.tlsKey), cert: fs.readFileSync(args.tlsCert) });
    s.on('secureConnection', (tls) => report({ type: 'tls', servername: tls.servername || null, protocol: tls.getProtocol() }));
    return s;
  }
  return http.createServer();
}

const handlers = {};
let server;

if (args.mode === 'silent') {
  const held = [];
  server = net.createServer((s) => {
    held.push(s);
    s.on('error', () => {});
    report({ type: 'connection' });
  });
} else if (args.mode === 'raw') {
  const { WebSocketServer } = require('ws');
  server = makeHttpServer();
  const wss = new WebSocketServer({ server, maxPayload: 16 * 1024 * 1024 });
  let current = null;
  let count = 0;
  wss.on('connection', (ws, req) => {
    current = ws;
    const index = count++;
    report({ type: 'connection', index, url: req.url });
    ws.on('message', (data, isBinary) => {
      if (isBinary) report({ type: 'binary', index, size: data.length });
      else report({ type: 'frame', index, text: data.toString() });
    });
    ws.on('close', (code) => report({ type: 'closed', index, code }));
    ws.on('error', () => {});
  });
  handlers.send = (c) => current && current.send(c.repeat ? c.text.repeat(c.repeat) : c.text);
  handlers.send_binary = (c) => current && current.send(Buffer.alloc(c.size || 4, 7), { binary: true });
  handlers.close = () => current && current.close();
  handlers.terminate = () => current && current.terminate();
} else {
  const { Server } = require('socket.io');
  server = makeHttpServer();
  const options = {
    path: args.path,
    transports: ['websocket'],
    serveClient: false,
  };
  if (args.pingInterval) options.pingInterval = Number(args.pingInterval);
  if (args.pingTimeout) options.pingTimeout = Number(args.pingTimeout);
  if (args.maxPayload) options.maxHttpBufferSize = Number(args.maxPayload);
  if (args.refuseHandshake) options.allowRequest = (req, cb) => cb('refused by the test', false);
  const io = new Server(server, options);
  let refusal = null;
  io.use((socket, next) => {
    if (!refusal) return next();
    const err = new Error(refusal.message);
    err.data = refusal.data;
    next(err);
  });
  const benchTarget = new Map();
  const benchCount = new Map();
  io.on('connection', (socket) => {
    report({ type: 'connection', id: socket.id, query: socket.handshake.query, auth: socket.handshake.auth, url: socket.handshake.url });
    socket.conn.on('packet', (p) => { if (p.type === 'pong') report({ type: 'pong', id: socket.id }); });
    socket.onAny((name, ...rest) => {
      if (name === 'bench') {
        const n = (benchCount.get(socket.id) || 0) + 1;
        benchCount.set(socket.id, n);
        if (n === benchTarget.get(socket.id)) socket.emit('bench_done', n);
        return;
      }
      if (name === 'bench_reset') {
        benchCount.set(socket.id, 0);
        benchTarget.set(socket.id, Number(rest[0]));
        return;
      }
      if (name === 'echo') {
        socket.emit('echo', ...rest);
        return;
      }
      report({ type: 'event', id: socket.id, name, args: rest });
    });
    socket.on('disconnect', (reason) => report({ type: 'disconnect', id: socket.id, reason }));
  });
  handlers.emit = (c) => {
    for (let i = 0; i < (c.count || 1); i++) io.emit(c.event, ...(c.args || []));
    report({ type: 'emitted', event: c.event });
  };
  handlers.disconnect = () => io.disconnectSockets(true);
  handlers.refuse = (c) => { refusal = c.message ? { message: c.message, data: c.data } : null; report({ type: 'refusing' }); };
}

server.on('error', (e) => { report({ type: 'error', message: String(e) }); process.exit(1); });
server.listen(args.port, '127.0.0.1', () => report({ type: 'listening', port: server.address().port }));

const rl = readline.createInterface({ input: process.stdin });
rl.on('line', (line) => {
  if (!line.trim()) return;
  let c;
  try { c = JSON.parse(line); } catch (e) { report({ type: 'error', message: 'bad command' }); return; }
  if (c.cmd === 'exit') process.exit(0);
  const h = handlers[c.cmd];
  if (h) h(c); else report({ type: 'error', message: 'unknown command ' + c.cmd });
});
// The test that started us is gone: do not linger.
rl.on('close', () => process.exit(0));
