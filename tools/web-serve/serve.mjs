// Serves the browser build on loopback: the page, its script, WebAssembly module, service worker,
// app manifest and icons and the content pack, with the right types (application/wasm for the
// module), gzip for clients that take it and validators (ETag) so that unchanged files are not
// sent again, as a web server would send them. Prints the address once it listens.
//   node serve.mjs --root build/web [--port N] [--host 127.0.0.1]
import { createServer } from "node:http";
import { createReadStream, promises as fs } from "node:fs";
import path from "node:path";
import { createGzip } from "node:zlib";

const usage = "usage: serve.mjs --root FOLDER [--port 0-65535] [--host ADDRESS]";
const options = { root: "", port: 8080, host: "127.0.0.1" };
const argv = process.argv.slice(2);
for (let i = 0; i < argv.length; i += 2) {
  const [flag, value] = [argv[i], argv[i + 1]];
  if (value === undefined) {
    console.error(`serve: ${flag} needs a value; ${usage}`);
    process.exit(2);
  }
  if (flag === "--root") options.root = value;
  else if (flag === "--host") options.host = value;
  else if (flag === "--port") {
    if (!/^\d+$/.test(value) || Number(value) > 65535) {
      console.error(`serve: --port ${value} is not a port (0-65535)`);
      process.exit(2);
    }
    options.port = Number(value);
  } else {
    console.error(`serve: unknown argument ${flag}; ${usage}`);
    process.exit(2);
  }
}
if (!options.root) {
  console.error(`serve: --root is needed; ${usage}`);
  process.exit(2);
}
const root = path.resolve(options.root);

const types = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".wasm": "application/wasm",
  ".json": "application/json",
  ".webmanifest": "application/manifest+json",
  ".png": "image/png",
  ".ogg": "audio/ogg",
  ".wav": "audio/wav",
  ".ttf": "font/ttf",
  ".txt": "text/plain; charset=utf-8",
};
// What the page may fetch: the page's own files and the content pack, nothing else of the build.
const served = new RegExp("^/(index\\.html|game\\.js|game\\.wasm|game-page\\.js|sw\\.js|" +
  "manifest\\.webmanifest|version\\.txt|icons/[a-z0-9-]+\\.png|content/[^\\0]*)$");
// Already compressed formats go as they are.
const compressible = new Set([".html", ".js", ".mjs", ".wasm", ".json", ".webmanifest", ".txt", ".ttf"]);

const server = createServer(async (request, response) => {
  let url;
  try {
    url = new URL(request.url, "http://page");
  } catch {
    response.writeHead(400).end();
    return;
  }
  let name = decodeURIComponent(url.pathname);
  if (name === "/") name = "/index.html";
  if (!served.test(name) || name.split("/").includes("..")) {
    response.writeHead(404, { "content-type": "text/plain" }).end("not found\n");
    return;
  }
  const file = path.join(root, name);
  let stat;
  try {
    stat = await fs.lstat(file);
  } catch {
    response.writeHead(404, { "content-type": "text/plain" }).end("not found\n");
    return;
  }
  if (!stat.isFile()) {
    response.writeHead(404, { "content-type": "text/plain" }).end("not found\n");
    return;
  }
  const ext = path.extname(file);
  // Browsers ask again every time (no-cache) and get "not modified" while the file is the same,
  // so a rebuild shows on the next load and nothing stale is kept.
  const etag = `W/"${stat.size.toString(16)}-${Math.floor(stat.mtimeMs).toString(16)}"`;
  const headers = { "content-type": types[ext] || "application/octet-stream", "cache-control": "no-cache", etag };
  if ((request.headers["if-none-match"] || "").split(/\s*,\s*/).includes(etag)) {
    response.writeHead(304, headers).end();
    return;
  }
  const gzip = compressible.has(ext) && /\bgzip\b/.test(request.headers["accept-encoding"] || "");
  if (gzip) headers["content-encoding"] = "gzip";
  else headers["content-length"] = stat.size;
  response.writeHead(200, headers);
  if (request.method === "HEAD") {
    response.end();
    return;
  }
  const stream = createReadStream(file);
  stream.on("error", () => response.destroy());
  (gzip ? stream.pipe(createGzip()) : stream).pipe(response);
});
server.on("error", (error) => {
  console.error(`serve: cannot listen on ${options.host}:${options.port}: ${error.message}`);
  process.exit(1);
});
server.listen(options.port, options.host, () => {
  const { port } = server.address();
  const host = options.host.includes(":") ? `[${options.host}]` : options.host;
  console.log(`http://${host}:${port}/`);
});
for (const signal of ["SIGINT", "SIGTERM"]) process.on(signal, () => server.close(() => process.exit(0)));
