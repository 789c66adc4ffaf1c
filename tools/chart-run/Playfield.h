// A minimal play scene built in code: four lanes of note templates, targets, glows and lane
// buttons, an end-tail and a hit-effect template, the pool, the motion component, the lane
// input and the chart player with headless audio. The chart runner, tests and benchmarks play
// songs on it; the game itself builds its screens from scene files.
#pragma once

#include "play/ArrowInput.h"
#include "play/InputButton.h"
#include "play/NoteReader.h"
#include "play/PoolObjects.h"
#include "presentation/MoveObject.h"

#include "platform/audio.h"
#include "platform/scene.h"

#include <array>
#include <memory>

namespace chartrun {

struct PlayfieldSettings {
    float spawnY = 4;    // the lanes' spawn height
    float targetY = -2;  // the lanes' target height
    // How fast the virtual audio device's clock runs against the frame clock.
    double audioClockRate = 1.0;
};

struct Playfield {
    play::NoteReader* reader = nullptr;
    play::ArrowInput* input = nullptr;
    play::PoolObjects* pool = nullptr;
    presentation::MoveObject* move = nullptr;
    std::array<engine::GameObject*, 4> buttons{};
    std::array<engine::GameObject*, 4> templates{};
    engine::GameObject* tailTemplate = nullptr;
    engine::GameObject* hitTemplate = nullptr;
    // The virtual output device, driven by the frame loop; goes before the engine does.
    std::unique_ptr<engine::AudioSystem> audio;
    engine::AudioSource* instSource = nullptr;
    engine::AudioSource* voicesSource = nullptr;
    engine::AudioSource* missSource = nullptr;

    engine::AudioSource& inst() { return *instSource; }
    engine::AudioSource& voices() { return *voicesSource; }
    engine::AudioSource& miss() { return *missSource; }
};

// A silent clip of the given length, for headless songs whose stems do not matter.
std::shared_ptr<engine::AudioClip> SilentClip(std::string name, double seconds);

// Builds the objects in the engine's current scene (inside one construction scope).
Playfield BuildPlayfield(engine::Engine& engine, const PlayfieldSettings& settings = {});

}  // namespace chartrun
