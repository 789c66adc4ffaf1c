// The play scene's frame in WebAssembly against the native build: the same bench_gameplay
// program (the densest hard chart by autoplay, the retry's frames once warm) run natively and,
// built for WebAssembly, under node, one after the other on this machine. Prints both figures
// (median and p99 per frame), their ratio against the budget (WebAssembly at most twice the
// native time) and the WebAssembly build's allocations per frame of play (budget: 0); exits 1
// on a miss.
//   node bench/web/wasm-vs-native.mjs --native BENCH_GAMEPLAY --wasm BENCH_GAMEPLAY_JS
import { spawnSync } from "node:child_process";
import { readOptions } from "../../tests/platform/web/web-harness.mjs";

const usage = "usage: wasm-vs-native.mjs --native BENCH_GAMEPLAY --wasm BENCH_GAMEPLAY_JS";
const options = readOptions("wasm-vs-native", usage, { native: "", wasm: "" }, ["native", "wasm"]);
const kBudgetRatio = 2;
const kMaxOutput = 1 << 20;

// Runs one build; its figures from the lines bench_gameplay prints.
function run(label, command, args) {
  const r = spawnSync(command, args, { encoding: "utf8", timeout: 300000, maxBuffer: kMaxOutput });
  if (r.error || r.status !== 0) {
    console.error(`wasm-vs-native: the ${label} run failed (${r.error ? r.error.message : "status " + r.status}): ${(r.stderr || "").slice(0, 2000)}`);
    process.exit(1);
  }
  const frame = r.stdout.match(/frame time.*median ([\d.]+)\s+p99 ([\d.]+)\s+max ([\d.]+)/);
  const playing = r.stdout.match(/frames of play that allocate: (\d+)/);
  const result = r.stdout.match(/^result: .*$/m);
  if (!frame || !playing) {
    console.error(`wasm-vs-native: the ${label} run printed no frame figures:\n${r.stdout.slice(0, 2000)}`);
    process.exit(1);
  }
  return { median: +frame[1], p99: +frame[2], max: +frame[3], allocating: +playing[1], result: result ? result[0] : "" };
}

const native = run("native", options.native, []);
const wasm = run("WebAssembly", process.execPath, ["--no-experimental-fetch", options.wasm]);
const ratio = wasm.median / native.median;
const p99Ratio = wasm.p99 / native.p99;
console.log(`native:      median ${native.median.toFixed(1)} us  p99 ${native.p99.toFixed(1)} us  max ${native.max.toFixed(1)} us  (${native.result})`);
console.log(`WebAssembly: median ${wasm.median.toFixed(1)} us  p99 ${wasm.p99.toFixed(1)} us  max ${wasm.max.toFixed(1)} us  (${wasm.result}; under node)`);
const within = ratio <= kBudgetRatio;
console.log(`play frame, WebAssembly / native: median ${ratio.toFixed(2)}x, p99 ${p99Ratio.toFixed(2)}x (budget: median 2x): ${within ? "within" : "OVER"}`);
const still = wasm.allocating === 0;
console.log(`WebAssembly frames of play that allocate: ${wasm.allocating} (budget: 0): ${still ? "within" : "OVER"}`);
process.exit(within && still ? 0 : 1);
