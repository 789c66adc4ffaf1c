// The page around the game's module: settings from the address, the content pack fetched into
// /content, the data folder kept in IndexedDB (one tab at a time), a "tap to start" screen while
// the browser holds sound back, sound stopped in the background, the screen kept on in a song,
// the back button as the game's own, and the module's output on the console (the same JSON
// lines as a headless run prints).
"use strict";

(function () {
  const bar = document.querySelector("#loading > div");
  const problem = document.getElementById("problem");

  // ?song=tamberlo&diff=1&autoplay=true gives --song=tamberlo --diff=1 --autoplay=true: the keys
  // are those of settings.json, the flags their kebab-case forms.
  function argumentsFromAddress(search) {
    const args = [];
    for (const [key, value] of new URLSearchParams(search)) {
      if (!/^[a-zA-Z][a-zA-Z0-9]*$/.test(key)) {
        console.warn(`page: the address's setting "${key}" is no settings key; left out`);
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

  // Every file of the pack is fetched at once, in parallel, before the menu's first frame.
  async function fetchContent() {
    const response = await fetch("content/manifest.json", { cache: "no-cache" });
    if (!response.ok) throw new Error("content/manifest.json: " + response.status);
    const manifest = await response.json();
    const total = manifest.files.reduce((n, f) => n + f.size, 0) || 1;
    let loaded = 0;
    FS.mkdir("/content");
    const made = new Set(["/content"]);
    const makeFolders = (path) => {
      const parts = path.split("/");
      let at = "/content";
      for (const part of parts.slice(0, -1)) {
        at += "/" + part;
        if (!made.has(at)) {
          FS.mkdir(at);
          made.add(at);
        }
      }
    };
    await Promise.all(manifest.files.map(async (file) => {
      if (file.path.split("/").some((p) => p === ".." || p === "")) return;
      const r = await fetch("content/" + file.path);
      if (!r.ok) throw new Error(`content/${file.path}: ${r.status}`);
      const bytes = new Uint8Array(await r.arrayBuffer());
      makeFolders(file.path);
      FS.writeFile("/content/" + file.path, bytes);
      loaded += file.size;
      bar.style.width = Math.round((100 * loaded) / total) + "%";
    }));
  }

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
    },
    onGameScene: (scene) => console.info(`page: scene ${scene}`),
    onAbort: (what) => showProblem("The game stopped: " + what),
  };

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
