// Web Audio output through a script node; the JavaScript side lives in the EM_JS blocks below.
#include "platform/web/WebAudioDevice.h"

#include "platform/engine/Log.h"

#include <emscripten.h>

#include <algorithm>
#include <cstring>

// The context is the page's (suspended until the page's first touch or key resumes it); the
// node asks for `frames` frames at a time and copies them out of the module's memory.
EM_JS(int, game_web_audio_open, (void* device, int frames), {
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context)
        return 0;
    // The page's own context (made before the game, for its "tap to start"), else a new one.
    let context = Module.gameAudioContext;
    try {
        if (!context || context.state === "closed")
            context = new Context({latencyHint : "interactive"});
    } catch (e) {
        return 0;
    }
    const node = context.createScriptProcessor(frames, 0, 2);
    node.onaudioprocess = function(event) {
        const out = event.outputBuffer;
        const n = out.length;
        const pointer = Module._GameWebAudioRender(device, n) >> 2;
        const left = out.getChannelData(0);
        const right = out.getChannelData(1);
        const heap = HEAPF32;
        for (let i = 0; i < n; ++i) {
            left[i] = heap[pointer + 2 * i];
            right[i] = heap[pointer + 2 * i + 1];
        }
    };
    node.connect(context.destination);
    // Until the first touch starts the context, the mixer still runs, unheard, at the pace of the
    // page's clock: a song opened by a link plays on (silently) instead of waiting forever. The
    // timer ticks about once a block, and only while the context is not running (each tick is a
    // task of the page's one thread).
    let last = performance.now();
    const tick = function() {
        const now = performance.now();
        // Nothing runs in the background: the game is paused there, its sound stopped.
        if (document.hidden) {
            last = now;
            return;
        }
        let due = Math.min(Math.floor((now - last) / 1000 * context.sampleRate), context.sampleRate / 4);
        while (due >= frames) {
            Module._GameWebAudioRender(device, frames);
            due -= frames;
            last += frames / context.sampleRate * 1000;
        }
        if (now - last > 250)
            last = now - 250;
    };
    const audio = {context : context, node : node, idle : 0};
    const period = Math.max(10, Math.floor(frames / context.sampleRate * 1000));
    // The timer runs only while the context does not and the page is in view.
    audio.follow = function() {
        const unheard = context.state !== "running" && context.state !== "closed" && !document.hidden;
        if (!unheard && audio.idle) {
            clearInterval(audio.idle);
            audio.idle = 0;
        } else if (unheard && !audio.idle) {
            last = performance.now();
            audio.idle = setInterval(tick, period);
        }
    };
    context.addEventListener("statechange", audio.follow);
    document.addEventListener("visibilitychange", audio.follow);
    audio.follow();
    Module.gameAudio = audio;
    if (Module.onGameAudio)
        Module.onGameAudio(context);
    return context.sampleRate;
});

// Seconds; -1 when the context reports nothing. outputLatency (the whole way to the speaker)
// is 0 or missing in browsers that do not know it, or before the context runs.
EM_JS(double, game_web_audio_latency, (), {
    const audio = Module.gameAudio;
    if (!audio)
        return -1;
    const c = audio.context;
    if (c.outputLatency > 0)
        return c.outputLatency;
    return c.baseLatency > 0 ? c.baseLatency : -1;
});

EM_JS(void, game_web_audio_close, (), {
    const audio = Module.gameAudio;
    if (!audio)
        return;
    audio.context.removeEventListener("statechange", audio.follow);
    clearInterval(audio.idle);
    audio.idle = 0;
    audio.node.onaudioprocess = null;
    audio.node.disconnect();
    audio.context.close();
    Module.gameAudio = null;
});

extern "C" EMSCRIPTEN_KEEPALIVE float* GameWebAudioRender(void* device, int frames) {
    return static_cast<engine::WebAudioDevice*>(device)->RenderBlock(frames);
}

namespace engine {

WebAudioDevice::~WebAudioDevice() {
    Close();
}

bool WebAudioDevice::Open(const AudioSettings& wanted, RenderFunction render) {
    Close();
    // Script nodes take a power of two from 256 to 16384 frames; 1024 keeps the page's one
    // thread from being asked too often while staying within a phone's usual latency.
    int frames = 1024;
    while (frames < wanted.bufferFrames && frames < 16384)
        frames *= 2;
    render_ = std::move(render);
    block_.assign(static_cast<size_t>(frames) * 2, 0.0f);
    const int rate = game_web_audio_open(this, frames);
    if (rate <= 0) {
        Log::Warning("The page has no Web Audio: the game plays silent");
        render_ = nullptr;
        return false;
    }
    sampleRate_ = rate;
    bufferFrames_ = frames;
    open_ = true;
    paused_ = true;
    return true;
}

void WebAudioDevice::Close() {
    if (!open_)
        return;
    game_web_audio_close();
    open_ = false;
    render_ = nullptr;
}

std::optional<LatencyReport> WebAudioDevice::reportedLatency() const {
    if (!open_)
        return std::nullopt;
    const double seconds = game_web_audio_latency();
    if (!(seconds > 0))
        return std::nullopt;
    return LatencyReport{seconds * 1000, "the browser"};
}

void WebAudioDevice::SetPaused(bool paused) {
    paused_ = paused;
}

float* WebAudioDevice::RenderBlock(int frames) {
    const size_t need = static_cast<size_t>(frames) * 2;
    if (block_.size() < need)
        block_.resize(need);
    if (paused_ || !render_)
        std::fill(block_.begin(), block_.begin() + static_cast<long>(need), 0.0f);
    else
        render_(block_.data(), frames);
    return block_.data();
}

}  // namespace engine
