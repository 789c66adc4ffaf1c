// The reference measurement for the Socket.IO client benchmark: the npm socket.io-client 4.8 in
// Node.js runs the same throughput and round-trip loops against the same peer and prints one
// JSON result line.
//
//   node reference_client.js --url http://127.0.0.1:PORT --path /publish/ --count N --rtt N --warmup N
'use strict';

const { io } = require('socket.io-client');

const args = {};
const argv = process.argv.slice(2);
for (let i = 0; i < argv.length; i += 2) args[argv[i].replace(/^--/, '')] = argv[i + 1];
const count = Number(args.count || 100000);
const rttSamples = Number(args.rtt || 2000);
const warmup = Number(args.warmup || 200);

function report(obj) {
  process.stdout.write(JSON.stringify(obj) + '\n');
}

const socket = io(args.url, { path: args.path || '/publish/', transports: ['websocket'], reconnection: false });

function once(name) {
  return new Promise((resolve) => socket.once(name, resolve));
}

socket.on('connect_error', (e) => { report({ type: 'error', message: String(e) }); process.exit(1); });
socket.on('connect', async () => {
  const done = once('bench_done');
  const t0 = process.hrtime.bigint();
  socket.emit('bench_reset', count);
  for (let i = 0; i < count; i++) socket.emit('bench', { i, level: 'song_3', score: 12345, perfect: true });
  await done;
  const seconds = Number(process.hrtime.bigint() - t0) / 1e9;

  const rtts = [];
  for (let i = 0; i < warmup + rttSamples; i++) {
    const echoed = once('echo');
    const start = process.hrtime.bigint();
    socket.emit('echo', { seq: i });
    await echoed;
    if (i >= warmup) rtts.push(Number(process.hrtime.bigint() - start) / 1e3);
  }
  report({ type: 'result', eventsPerSecond: count / seconds, rttUs: rtts });
  socket.close();
  process.exit(0);
});
setTimeout(() => { report({ type: 'error', message: 'timed out' }); process.exit(1); }, 120000).unref();
