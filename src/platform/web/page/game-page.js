// The page around the game's module: settings from the address, the content pack fetched into
// /content (what the first screens open before the first frame, a song's files when it is
// picked), the data folder kept in IndexedDB (one tab at a time), a "tap to start" screen while
// the browser holds sound back, sound and full screen started by the first touch, sound stopped
// in the background, the screen kept on in a song, the back button as the game's own, the
// phone's safe area, the offline copy (service worker) and the module's output on the console
// (the same JSON lines as a headless run prints).
"use strict";

(function () {
  const bar = document.querySelector("#loading > div");
  const problem = document.getElementById("problem");
  // This build's version id, stamped in when the page was built.
  const kGameVersion = "@GAME_VERSION@";

  // ?song=tamberlo&diff=1&autoplay=true gives --song=tamberlo --diff=1 --autoplay=true: the keys
  // are those of settings.json, the flags their kebab-case forms.
  // A link may point the telemetry only at the host that served the page or at this device (a
  // development peer), never at a third party.
  function telemetryPeerAllowed(value) {
    let url;
    try {
      url = new URL(value);
    } catch {
      return false;
    }
    const loopback = ["localhost", "127.0.0.1", "[::1]"].includes(url.hostname);
    return ["ws:", "wss:", "http:", "https:"].includes(url.protocol) &&
      (loopback || url.hostname === location.hostname);
  }

  function argumentsFromAddress(search) {
    const args = [];
    for (const [key, value] of new URLSearchParams(search)) {
      if (!/^[a-zA-Z][a-zA-Z0-9]*$/.test(key)) {
        console.warn(`page: the address's setting "${key}" is no settings key; left out`);
        continue;
      }
      if (key === "telemetryUrl" && !telemetryPeerAllowed(value)) {
        console.warn(`page: the address's telemetryUrl "${value}" is neither this page's host nor ` +
          "this device; left out (the telemetry carries the device's id and push token)");
        continue;
      }
      const flag = key.replace(/[A-Z]/g, (c) => "-" + c.toLowerCase());
      args.push(value === "" ? `--${flag}` : `--${flag}=${value}`);
    }
    // The page's console carries the run's JSON lines, as a headless run's output does.
    if (!args.some((a) => a === "--run-lines" || a.startsWith("--run-lines=")))
      args.push("--run-lines");
    return args;
  }

  function showProblem(text) {
    problem.textContent = text;
    problem.style.display = "block";
    document.getElementById("loading").style.display = "none";
  }

  // The data folder lives in IndexedDB: read back before the game starts, written out when the
  // game asks (Module.gameCopyData, after a frame that saved something, and when the tab goes
  // to the background). A save is complete once its copy reached IndexedDB: the game hears of
  // each numbered copy's end (Module._GameWebDataCopied), and counts a failed one as a failed
  // save. One copy runs at a time; what is asked meanwhile goes into the next one.
  const data = { syncing: false, wanted: null };
  const describe = (error) =>
    (error && error.name && error.name !== "Error" ? error.name : error && error.message) || String(error);
  function persist(number) {
    if (data.syncing) {
      data.wanted = Math.max(data.wanted === null ? 0 : data.wanted, number);
      return;
    }
    data.syncing = true;
    FS.syncfs(false, (error) => {
      data.syncing = false;
      if (error) {
        Module.gameDataCopyError = describe(error);
        console.warn(`page: the data folder did not reach IndexedDB (copy ${number}): ${Module.gameDataCopyError}`);
      } else if (number > 0) {
        console.info(`page: the data folder reached IndexedDB (copy ${number})`);
      }
      if (number > 0) Module._GameWebDataCopied(number, error ? 1 : 0);
      if (data.wanted !== null && !data.syncing) {
        const next = data.wanted;
        data.wanted = null;
        persist(next);
      }
    });
  }

  // One game per data folder: a second tab of the page would write the same IndexedDB. The lock
  // lasts as long as the page; a tab that cannot have it starts the game refused, which says so
  // in the same words as a second game on a desktop's data folder.
  function claimDataFolder() {
    if (!navigator.locks) return Promise.resolve(true);
    return new Promise((resolve) => {
      navigator.locks.request("rhythm-game-data:/data", { ifAvailable: true }, (lock) => {
        resolve(!!lock);
        return lock ? new Promise(() => {}) : undefined;
      }).catch(() => resolve(true));
    });
  }

  // Sound: the page makes the audio context the game plays into. Where the browser holds sound
  // back until a gesture (the context stays suspended), a "tap to start" screen stands before
  // the game until the first tap, which starts the sound inside the tap itself, as phones ask.
  const Context = window.AudioContext || window.webkitAudioContext;
  let audioContext = null;
  try {
    if (Context) audioContext = new Context({ latencyHint: "interactive" });
  } catch (error) {
    console.warn("page: no audio context: " + error.message);
  }
  function soundAllowed() {
    if (!audioContext || audioContext.state === "running") return Promise.resolve(true);
    // A context the browser lets play starts running a moment after it is made.
    return new Promise((resolve) => {
      const done = () => resolve(audioContext.state === "running");
      audioContext.addEventListener("statechange", done, { once: true });
      setTimeout(done, 300);
    });
  }
  function tapToStart() {
    const screen = document.getElementById("tap");
    screen.style.display = "flex";
    console.info("page: tap to start shown (the browser holds sound until a gesture)");
    return new Promise((resolve) => {
      const go = (event) => {
        event.preventDefault();
        audioContext.resume();
        for (const type of ["pointerup", "touchend", "keydown"]) screen.removeEventListener(type, go);
        window.removeEventListener("keydown", go);
        screen.style.display = "none";
        console.info("page: tap to start gone, sound started");
        pushBackEntry();
        resolve();
      };
      for (const type of ["pointerup", "touchend"]) screen.addEventListener(type, go);
      window.addEventListener("keydown", go);
    });
  }

  // The pack's files by part (content/manifest.json): the "start" part, what the menu and the
  // first screens open, is fetched before the first frame; every other part (a song's folder,
  // the calibration's) when the game asks for it (Module.gameContent), after the first frame,
  // each file once. A manifest without parts is all "start".
  const kManifestCap = 4 * 1024 * 1024;
  const content = { parts: new Map(), made: new Set(), firstFrame: false, deferred: [] };

  // The response's body, refused past `cap` bytes with one line naming the file; `counted` is
  // told of every block as it arrives.
  async function readCapped(response, cap, source, counted) {
    const refuse = () => new Error(`${source}: larger than its ${cap} bytes, refused`);
    if (!response.body) {
      const bytes = new Uint8Array(await response.arrayBuffer());
      if (bytes.length > cap) throw refuse();
      counted(bytes.length);
      return bytes;
    }
    const reader = response.body.getReader();
    const blocks = [];
    let length = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      length += value.length;
      if (length > cap) {
        reader.cancel();
        throw refuse();
      }
      blocks.push(value);
      counted(value.length);
    }
    const bytes = new Uint8Array(length);
    let at = 0;
    for (const block of blocks) {
      bytes.set(block, at);
      at += block.length;
    }
    return bytes;
  }

  function makeFolders(path) {
    let at = "/content";
    for (const part of path.split("/").slice(0, -1)) {
      at += "/" + part;
      if (!content.made.has(at)) {
        FS.mkdir(at);
        content.made.add(at);
      }
    }
  }

  function writeContentFile(path, bytes) {
    makeFolders(path);
    FS.writeFile("/content/" + path, bytes);
  }

  async function fetchFile(file) {
    const source = "content/" + file.path;
    file.got = 0;
    let response;
    try {
      response = await fetch(source);
    } catch (error) {
      // The server out of reach: the offline copy (the service worker's) would have answered
      // had an earlier play kept the file.
      throw new Error(`${source}: the network cannot be reached, and no earlier play kept it ` +
        `for offline play (${error.message})`);
    }
    if (!response.ok) throw new Error(`${source}: ${response.status} ${response.statusText}`.trim());
    const bytes = await readCapped(response, file.size, source, (n) => { file.got += n; });
    writeContentFile(file.path, bytes);
    file.here = true;
  }

  // Fetches the part's files that are not here yet; a part that failed is tried again.
  function fetchPart(name) {
    const part = content.parts.get(name);
    if (!part || part.stage === "here" || part.stage === "fetching") return part ? part.done : Promise.resolve();
    part.stage = "fetching";
    part.problem = "";
    if (name !== "start" && !content.firstFrame) {
      // Nothing but what the first frame needs goes before it.
      part.done = new Promise((resolve) => content.deferred.push(() => resolve(startPart(part))));
      return part.done;
    }
    part.done = startPart(part);
    return part.done;
  }

  async function startPart(part) {
    const results = await Promise.allSettled(part.files.filter((f) => !f.here).map(fetchFile));
    const failed = results.find((r) => r.status === "rejected");
    if (failed) {
      part.stage = "failed";
      part.problem = failed.reason.message;
      console.warn(`page: the part ${part.name} could not be fetched: ${part.problem}`);
      throw failed.reason;
    }
    part.stage = "here";
  }

  // The parts asked for before the first frame start once it is there.
  function releaseDeferredParts() {
    content.firstFrame = true;
    for (const go of content.deferred.splice(0)) go();
  }

  function partStatus(name) {
    const part = content.parts.get(name);
    if (!part) return { stage: 0, here: 0, total: 0, problem: "" };
    const here = part.files.reduce((n, f) => n + (f.here ? f.size : Math.min(f.got || 0, f.size)), 0);
    const stage = { here: 0, missing: 1, fetching: 2, failed: 3 }[part.stage];
    return { stage, here, total: part.total, problem: part.problem };
  }

  async function fetchContent() {
    const response = await fetch("content/manifest.json", { cache: "no-cache" });
    if (!response.ok) throw new Error("content/manifest.json: " + response.status);
    const manifest = JSON.parse(new TextDecoder().decode(
      await readCapped(response, kManifestCap, "content/manifest.json", () => {})));
    for (const file of manifest.files || []) {
      if (typeof file.path !== "string" || file.path.split("/").some((p) => p === ".." || p === "" || p === "."))
        continue;
      const name = typeof file.part === "string" && file.part ? file.part : "start";
      if (!content.parts.has(name))
        content.parts.set(name, { name, files: [], total: 0, stage: "missing", problem: "" });
      const part = content.parts.get(name);
      part.files.push({ path: file.path, size: Number(file.size) || 0, here: false, got: 0 });
      part.total += Number(file.size) || 0;
    }
    // The pack's folders are all there from the start (the menu lists the songs whose folders
    // the pack has); the files of a part arrive when it is fetched.
    FS.mkdir("/content");
    content.made.add("/content");
    for (const part of content.parts.values())
      for (const file of part.files) makeFolders(file.path);
    const start = content.parts.get("start");
    if (!start) return;
    const shown = setInterval(() => {
      bar.style.width = Math.round((100 * partStatus("start").here) / (start.total || 1)) + "%";
    }, 50);
    try {
      await fetchPart("start");
    } finally {
      clearInterval(shown);
    }
  }

  // A version the player has not run before says so once, on the menu. The data folder
  // (IndexedDB) is not touched by an update.
  function versionNotice() {
    let seen = null;
    try {
      seen = localStorage.getItem("game.version");
      if (seen !== kGameVersion) localStorage.setItem("game.version", kGameVersion);
    } catch {
      return "";  // no storage for the page: nothing to compare with
    }
    if (seen && seen !== kGameVersion) {
      console.info(`page: updated from version ${seen} to ${kGameVersion}`);
      return `Updated to version ${kGameVersion}`;
    }
    return "";
  }

  // The offline copy: the service worker keeps what the page fetches through it. What was
  // fetched before a worker had the page (its very first start) is named to the worker to keep.
  function keepForOffline() {
    if (!("serviceWorker" in navigator) || !window.isSecureContext) {
      console.info("page: no offline copy here (it needs HTTPS or localhost)");
      return;
    }
    const workers = navigator.serviceWorker;
    // Every start asks the server for a newer worker (a new build), which takes over at once
    // and becomes the offline copy; offline, the question simply fails.
    workers.register("sw.js").then((registration) => registration.update().catch(() => {}),
      (error) => console.warn("page: no offline copy of the game (" + error.message + ")"));
    workers.addEventListener("message", (event) => {
      const reply = event.data;
      if (reply && typeof reply.kept === "number")
        console.info(`page: ${reply.kept} files kept for offline play (version ${reply.version})`);
    });
    const content = new URL("content/", location.href).href;
    const missed = new Set();
    let sendTimer = 0;
    // Named in batches, half a second apart at most, while the pack streams in.
    const send = () => {
      if (sendTimer) return;
      sendTimer = setTimeout(() => {
        sendTimer = 0;
        if (!workers.controller || missed.size === 0) return;
        workers.controller.postMessage({ keep: [...missed] });
        missed.clear();
      }, 500);
    };
    if (performance.setResourceTimingBufferSize) performance.setResourceTimingBufferSize(4096);
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) {
        // workerStart is 0 for what no worker handled.
        if (!entry.workerStart && entry.name.startsWith(content)) missed.add(entry.name);
      }
      send();
    }).observe({ type: "resource", buffered: true });
    workers.addEventListener("controllerchange", send);
  }

  // The phone's safe-area insets (CSS pixels: left, right, top, bottom), as CSS's
  // env(safe-area-inset-*) gives them on the #safe-area element; the game reads them each frame
  // through Module.gameSafeArea. Read again after a resize or rotation, and at most 4 times a
  // second otherwise.
  function safeAreaReader() {
    const probe = document.getElementById("safe-area");
    let insets = [0, 0, 0, 0];
    let readMs = -Infinity;
    const read = () => {
      const style = getComputedStyle(probe);
      const px = (value) => Math.max(0, parseFloat(value) || 0);
      insets = [px(style.paddingLeft), px(style.paddingRight), px(style.paddingTop),
        px(style.paddingBottom)];
      readMs = performance.now();
    };
    for (const type of ["resize", "orientationchange"])
      window.addEventListener(type, () => { readMs = -Infinity; });
    return () => {
      if (performance.now() - readMs > 250) read();
      return insets;
    };
  }

  // The first touch asks for full screen and, where the browser lets a page, a landscape lock.
  // A home-screen app is full screen already (its manifest says so); an iPhone's Safari has no
  // full screen for pages, so there only the home-screen app fills the screen.
  function fullScreenOnFirstTouch() {
    const lockLandscape = () => {
      if (screen.orientation && screen.orientation.lock)
        screen.orientation.lock("landscape").catch(() => {});
    };
    const ask = (event) => {
      if (event.pointerType !== "touch") return;
      window.removeEventListener("pointerup", ask, true);
      const root = document.documentElement;
      if (document.fullscreenElement || matchMedia("(display-mode: fullscreen)").matches ||
          !root.requestFullscreen) {
        lockLandscape();
        return;
      }
      root.requestFullscreen({ navigationUI: "hide" }).then(lockLandscape, (error) =>
        console.info("page: full screen refused (" + error.message + ")"));
    };
    window.addEventListener("pointerup", ask, { capture: true, passive: true });
  }

  // Held upright, the page's turn screen (CSS) covers the game, which pauses meanwhile
  // (WebApp); on a computer the same screen asks for a wider window.
  if (!matchMedia("(pointer: coarse)").matches)
    document.getElementById("turn-text").textContent = "Make the window wider than it is tall to play";

  // The back button or gesture: the page keeps one history entry of its own above the page's,
  // taken again each time back is pressed, so back is the game's (the pause panel in a song, a
  // screen back elsewhere) and never leaves the page. Browsers skip entries made without a
  // gesture, so the entry is made at the first one.
  let backEntry = false;
  function pushBackEntry() {
    if (backEntry) return;
    backEntry = true;
    history.pushState({ game: true }, "");
  }
  window.addEventListener("popstate", () => {
    backEntry = false;
    pushBackEntry();
    if (Module.calledRun && Module._GameWebBack) {
      console.info("page: back pressed");
      Module._GameWebBack();
    }
  });

  // The screen stays on while the game asks (a song under way); the browser lets the lock go
  // when the tab is hidden, and the page takes it again when it is shown.
  const wake = { wanted: false, lock: null, asking: false };
  async function takeWakeLock() {
    if (!navigator.wakeLock || wake.lock || wake.asking || document.visibilityState !== "visible") return;
    wake.asking = true;
    try {
      const lock = await navigator.wakeLock.request("screen");
      wake.asking = false;
      lock.addEventListener("release", () => {
        if (wake.lock === lock) wake.lock = null;
      });
      wake.lock = lock;
      console.info("page: screen wake lock taken");
      if (!wake.wanted) releaseWakeLock();
    } catch (error) {
      wake.asking = false;
      console.warn("page: the screen wake lock was refused: " + describe(error));
    }
  }
  function releaseWakeLock() {
    const lock = wake.lock;
    if (!lock) return;
    wake.lock = null;
    lock.release();
    console.info("page: screen wake lock released");
  }

  // In the background: no sound (the context suspended, started again when shown if it ran),
  // the wake lock let go. The game has paused, saved and stopped its frames itself.
  let resumeOnShow = false;
  function background(hidden) {
    if (hidden) {
      resumeOnShow = !!audioContext && audioContext.state === "running";
      if (resumeOnShow) audioContext.suspend();
      releaseWakeLock();
      console.info(`page: hidden, sound ${audioContext ? audioContext.state : "none"}`);
    } else {
      if (resumeOnShow) audioContext.resume();
      resumeOnShow = false;
      if (wake.wanted) takeWakeLock();
      console.info("page: shown");
    }
  }

  window.Module = {
    canvas: document.getElementById("canvas"),
    arguments: argumentsFromAddress(location.search),
    print: (line) => console.log(line),
    printErr: (line) => console.warn(line),
    preRun: [() => {
      ENV.GAME_DATA_DIR = "/data";
      FS.mkdir("/data");
      FS.mount(IDBFS, {}, "/data");
      addRunDependency("game-data");
      FS.syncfs(true, (error) => {
        if (error) console.warn("page: the data folder could not be read from IndexedDB: " + error);
        removeRunDependency("game-data");
      });
      addRunDependency("game-lock");
      claimDataFolder().then((held) => {
        Module.gameDataLockHeld = held;
        if (!held) console.warn("page: another tab holds the data folder");
        removeRunDependency("game-lock");
      });
      addRunDependency("game-sound");
      soundAllowed().then((allowed) => (allowed ? undefined : tapToStart()))
        .then(() => removeRunDependency("game-sound"));
      addRunDependency("game-content");
      fetchContent().then(() => {
        document.getElementById("loading").style.display = "none";
        removeRunDependency("game-content");
      }, (error) => showProblem("The game's files could not be loaded: " + error.message));
    }],
    gameAudioContext: audioContext,
    gameCopyData: persist,
    onGameBackground: background,
    gameKeepScreenOn: (on) => {
      wake.wanted = on;
      if (on) takeWakeLock();
      else releaseWakeLock();
    },
    onGameFirstFrame: (scene) => {
      window.gameFirstFrameMs = performance.now();
      console.info(`page: first frame drawn (scene ${scene})`);
      releaseDeferredParts();
    },
    // The pack's parts for the game (platform/web/WebContent.cpp): fetch one, read where it stands.
    gameContent: {
      fetch: (name) => { fetchPart(name).catch(() => {}); },
      status: partStatus,
      // The game's first frame ran: drawn, or (an offscreen run) stepped without a picture.
      firstFrameRan: releaseDeferredParts,
      anyFetching: () => [...content.parts.values()].some((p) => p.stage === "fetching"),
    },
    // An offscreen run's moment (?screenshot=NAME&screenshotAt=busy|result|…): the canvas holds
    // that frame from now on, for whoever saves the page's picture.
    onGameCapture: (file) => {
      window.gameCapturedFrame = file;
      console.info(`page: frame for ${file} drawn`);
    },
    onGameScene: (scene) => console.info(`page: scene ${scene}`),
    onAbort: (what) => showProblem("The game stopped: " + what),
    gameNotice: versionNotice(),
    gameSafeArea: safeAreaReader(),
  };
  keepForOffline();
  fullScreenOnFirstTouch();

  // Mobile browsers start sound only from a touch or a key; the first one also makes the back
  // button's entry.
  const resume = () => {
    pushBackEntry();
    if (audioContext && audioContext.state === "suspended" && document.visibilityState === "visible")
      audioContext.resume();
  };
  for (const type of ["touchend", "mousedown", "keydown", "pointerup"])
    window.addEventListener(type, resume, { capture: true, passive: true });
})();
