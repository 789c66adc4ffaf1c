// The game's service worker: keeps this version's page and module, and every content file the
// player has fetched (the menu's files, the songs played), so the game opens and plays them with
// the network gone. Online, files always come from the server first, so a rebuild shows at once.
"use strict";

const kVersion = "@GAME_VERSION@";
// One cache per version for the page and its module, filled whole before the version takes
// over; one for the content the player fetched, kept across versions.
const kPageCache = "game-page-" + kVersion;
const kContentCache = "game-content";
const kPageFiles = [
  "index.html", "game-page.js", "game.js", "game.wasm", "manifest.webmanifest",
  "icons/icon-192.png", "icons/icon-512.png", "icons/icon-maskable-512.png",
  "icons/apple-touch-icon.png", "content/manifest.json",
];
// Where the page lives: the worker's own folder.
const kBase = new URL("./", self.location.href);

function relativePath(url) {
  return url.origin === kBase.origin && url.pathname.startsWith(kBase.pathname)
    ? url.pathname.slice(kBase.pathname.length) : null;
}
// Content paths as the page fetches them: plain names under content/, nothing climbing out.
function isContent(path) {
  return path.startsWith("content/") && !path.split("/").some((p) => p === ".." || p === "");
}

self.addEventListener("install", (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(kPageCache);
    // Straight from the server, past the browser's own cache: this version's files, together.
    await cache.addAll(kPageFiles.map((f) => new Request(new URL(f, kBase), { cache: "reload" })));
    await self.skipWaiting();
  })());
});

// Content files this version's pack no longer lists (a song taken out) are let go.
async function dropUnlistedContent() {
  const manifestUrl = new URL("content/manifest.json", kBase).href;
  const listed = await (await caches.open(kPageCache)).match(manifestUrl);
  if (!listed) return;
  let files;
  try {
    const paths = (await listed.json()).files.map((f) => "content/" + f.path);
    files = new Set(paths.map((p) => new URL(p, kBase).href));
  } catch {
    return;  // a manifest that does not read lets nothing go
  }
  files.add(manifestUrl);
  const content = await caches.open(kContentCache);
  for (const request of await content.keys()) {
    if (!files.has(request.url)) await content.delete(request);
  }
}

self.addEventListener("activate", (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith("game-page-") && name !== kPageCache) await caches.delete(name);
    }
    await dropUnlistedContent();
    await self.clients.claim();
  })());
});

async function keep(request, response) {
  if (response.status !== 200 || response.type !== "basic") return;
  const cache = await caches.open(kContentCache);
  await cache.put(request.url, response);
}

async function keptCopy(request, path) {
  if (request.mode === "navigate" || path === "") {
    const page = await caches.open(kPageCache);
    return page.match(new URL("index.html", kBase).href);
  }
  const url = new URL(request.url);
  url.search = "";
  if (isContent(path)) {
    const content = await caches.open(kContentCache);
    const hit = await content.match(url.href);
    if (hit) return hit;
  }
  const page = await caches.open(kPageCache);
  return page.match(url.href);
}

async function fromServerOrKept(event, request, path) {
  try {
    const response = await fetch(request);
    // Kept on the side, not as part of the fetch's own lifetime: a copy left unfinished (the
    // page navigated away mid-download) would otherwise hold this worker busy, and a new
    // version's worker waits for it before it takes over, stalling the next page's requests.
    if (isContent(path)) keep(request, response.clone()).catch(() => {});
    return response;
  } catch (error) {
    const kept = await keptCopy(request, path);
    if (kept) return kept;
    throw error;
  }
}

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET") return;
  const path = relativePath(new URL(request.url));
  if (path === null) return;
  event.respondWith(fromServerOrKept(event, request, path));
});

// The page names the files it fetched before this worker took it over (its first start); they
// are kept as if they had come through here. Answers with the count now kept.
self.addEventListener("message", (event) => {
  const data = event.data;
  if (!data || !Array.isArray(data.keep)) return;
  event.waitUntil((async () => {
    const cache = await caches.open(kContentCache);
    let kept = 0;
    for (const href of data.keep.slice(0, 4096)) {
      let url;
      try {
        url = new URL(href, kBase);
      } catch {
        continue;
      }
      const path = relativePath(url);
      if (path === null || !isContent(path) || url.search) continue;
      if (!(await cache.match(url.href))) {
        try {
          const response = await fetch(url.href);
          if (response.status !== 200) continue;
          await cache.put(url.href, response);
        } catch {
          continue;
        }
      }
      ++kept;
    }
    if (event.source) event.source.postMessage({ kept, version: kVersion });
  })());
});
