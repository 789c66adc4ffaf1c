// The page around the game's module: settings from the address, the content pack fetched into
// /content, the data folder kept in IndexedDB, sound started by the first touch, and the
// module's output on the console (the same JSON lines as a headless run prints).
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

  // The data folder lives in IndexedDB: read back before the game starts, written out after
  // every frame that saved something (the game asks through Module.gameDataChanged) and when the
  // tab goes to the background. A save is complete once its copy reached IndexedDB.
  const data = { syncing: false, again: false, saved: 0, asked: 0 };
  function persist() {
    if (data.syncing) {
      data.again = true;
      return;
    }
    data.syncing = true;
    const asked = ++data.asked;
    FS.syncfs(false, (error) => {
      data.syncing = false;
      if (error) console.warn("page: the data folder did not reach IndexedDB: " + error);
      else data.saved = asked;
      if (data.again) {
        data.again = false;
        persist();
      }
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
      addRunDependency("game-content");
      fetchContent().then(() => {
        document.getElementById("loading").style.display = "none";
        removeRunDependency("game-content");
      }, (error) => showProblem("The game's files could not be loaded: " + error.message));
    }],
    gameDataChanged: persist,
    gameDataSaved: () => data.saved === data.asked && !data.syncing,
    onGameFirstFrame: (scene) => {
      window.gameFirstFrameMs = performance.now();
      console.info(`page: first frame drawn (scene ${scene})`);
    },
    // An offscreen run's moment (?screenshot=NAME&screenshotAt=busy|result|…): the canvas holds
    // that frame from now on, for whoever saves the page's picture.
    onGameCapture: (file) => {
      window.gameCapturedFrame = file;
      console.info(`page: frame for ${file} drawn`);
    },
    onAbort: (what) => showProblem("The game stopped: " + what),
  };

  // Mobile browsers start sound only from a touch or a key.
  const resume = () => {
    const audio = Module.gameAudio;
    if (audio && audio.context.state !== "running") audio.context.resume();
  };
  for (const type of ["touchend", "mousedown", "keydown", "pointerup"])
    window.addEventListener(type, resume, { capture: true, passive: true });

  document.addEventListener("visibilitychange", () => {
    if (document.visibilityState === "hidden" && typeof FS !== "undefined") persist();
  });
  window.addEventListener("pagehide", () => { if (typeof FS !== "undefined") persist(); });
})();
