// The reference for the telemetry benchmark: the npm socket.io-client 4.8 in Node.js sends the same
// level records our client sends and reports the CPU time it spent, as one JSON line.
//
//   node telemetry_reference_client.js --url http://127.0.0.1:PORT --path /publish/ --count N
'use strict';

const { io } = require('socket.io-client');

const args = {};
const argv = process.argv.slice(2);
for (let i = 0; i < argv.length; i += 2) args[argv[i].replace(/^--/, '')] = argv[i + 1];
const count = Number(args.count || 10000);

function report(obj) {
  process.stdout.write(JSON.stringify(obj) + '\n');
}

const socket = io(args.url, { path: args.path || '/publish/', transports: ['websocket'], reconnection: false });
socket.on('connect_error', (e) => { report({ type: 'error', message: String(e.message || e) }); process.exit(1); });
socket.on('connect', () => {
  const start = process.cpuUsage();
  for (let i = 0; i < count; i++) {
    socket.emit('cs_level_log', {
      level: i, difficulty: 'normal', duration: 95, status: 'pass', where: 'bench', clientTime: Date.now(),
    });
  }
  // Done when everything emitted has left for the socket.
  const engine = socket.io.engine;
  const drained = () => engine.writeBuffer.length === 0 && (!engine.transport.ws || engine.transport.ws.bufferedAmount === 0);
  const finish = () => {
    if (!drained()) { setImmediate(finish); return; }
    const used = process.cpuUsage(start);
    report({ type: 'result', events: count, cpuUs: used.user + used.system });
    socket.close();
    process.exit(0);
  };
  finish();
});
