// The code-built play scene.
#include "Playfield.h"

#include "platform/render.h"
#include "play/NoteViewer.h"

#include "platform/prefab.h"

#include <algorithm>
#include <string>
#include <vector>

namespace chartrun {

using namespace play;

using engine::Color;
using engine::GameObject;
using engine::Vector3;

namespace {

constexpr std::array<float, 4> kLaneX{-3, -1, 1, 3};
const std::array<const char*, 4> kLaneName{"left", "down", "up", "right"};

// A plain 4 × 4 picture per sprite: the headless field draws nothing, but tests and tools tell
// the sprites apart.
std::shared_ptr<engine::Sprite> MakeSprite(std::string name) {
    auto texture =
        std::make_shared<engine::Texture>(4, 4, std::vector<uint8_t>(4 * 4 * 4, 255), name);
    return engine::Sprite::Create(std::move(texture), {0.5f, 0.5f}, 4, std::move(name));
}

}  // namespace

std::shared_ptr<engine::AudioClip> SilentClip(std::string name, double seconds) {
    // A low rate keeps a long song's silence small (the mixer resamples it and positions stay
    // fractional, so the clip's time is as fine as the output's).
    constexpr int kRate = 1000;
    size_t frames = static_cast<size_t>(std::max(0.0, seconds) * kRate);
    return engine::AudioClip::FromSamples(std::vector<float>(frames, 0.0f), 1, kRate,
                                          std::move(name));
}

Playfield BuildPlayfield(engine::Engine& engine, const PlayfieldSettings& settings) {
    Playfield field;
    engine::Engine::ConstructionScope scope(engine);

    engine::AudioSettings audio;
    audio.clockRate = settings.audioClockRate;
    field.audio = engine::AudioSystem::CreateVirtual(audio);
    field.audio->AttachTo(engine);

    GameObject* systems = engine.CreateObject("PlaySystems");
    field.pool = systems->AddComponent<PoolObjects>();
    field.move = systems->AddComponent<presentation::MoveObject>();
    field.input = systems->AddComponent<ArrowInput>();

    GameObject* readerObject = engine.CreateObject("NoteReader");
    NoteReader* reader = readerObject->AddComponent<NoteReader>();
    field.reader = reader;
    field.instSource = engine.CreateObject("Inst")->AddComponent<engine::AudioSource>();
    field.voicesSource = engine.CreateObject("Voices")->AddComponent<engine::AudioSource>();
    field.missSource = engine.CreateObject("Miss")->AddComponent<engine::AudioSource>();
    reader->audioSources = {engine::Ref<engine::AudioSource>(field.instSource),
                            engine::Ref<engine::AudioSource>(field.voicesSource)};
    reader->missAudiSource.Reset(field.missSource);
    field.missSource->SetClip(SilentClip("miss", 0.3));

    for (size_t i = 0; i < 4; ++i) {
        const std::string lane = kLaneName[i];
        GameObject* target = engine.CreateObject("target-" + lane);
        target->transform()->SetPosition({kLaneX[i], settings.targetY, 0});
        auto* targetView = target->AddComponent<engine::SpriteRenderer>();
        reader->targetRender[i].Reset(targetView);
        reader->normalSprites[i].SetLoaded(MakeSprite("target-" + lane));
        reader->pressSprites[i].SetLoaded(MakeSprite("target-" + lane + "-pressed"));
        reader->correctSprites[i].SetLoaded(MakeSprite("glow-" + lane));

        GameObject* grow = engine.CreateObject("glow-" + lane, target->transform());
        reader->growTargetRender[i].Reset(grow->AddComponent<engine::SpriteRenderer>());
        grow->SetActive(false);

        GameObject* button = engine.CreateObject("button-" + lane);
        auto* b = button->AddComponent<InputButton>();
        ArrowInput* input = field.input;
        const int index = static_cast<int>(i);
        engine::MethodCall down;
        down.target.Reset(input);
        down.method = "TouchDown";
        down.intArgument = index;
        engine::MethodCall up = down;
        up.method = "TouchUp";
        b->onDown = {down};
        b->onUp = {up};
        field.buttons[i] = button;

        // Note templates are inactive copies-to-be, as prefabs are: their position is the spawn
        // point of their lane.
        GameObject* note = engine.CreateObject("note-" + lane);
        note->transform()->SetPosition({kLaneX[i], settings.spawnY, 0});
        note->SetActive(false);
        note->AddComponent<engine::SpriteRenderer>();
        note->AddComponent<engine::SortingGroup>();
        GameObject* trail = engine.CreateObject("trail", note->transform());
        auto* trailRender = trail->AddComponent<engine::SpriteRenderer>();
        trailRender->sprite = MakeSprite("trail-" + lane);
        trailRender->drawMode = engine::SpriteDrawMode::Sized;
        auto* viewer = note->AddComponent<NoteViewer>();
        viewer->target.Reset(target->transform());
        viewer->noteSprites = {engine::Asset<engine::Sprite>({}, MakeSprite("arrow-" + lane))};
        viewer->trail.Reset(trail->transform());
        viewer->noteColors = {Color(1, 1, 1), Color(1, 1, 1, 0)};
        reader->templateNotes[i].Reset(note);
        field.templates[i] = note;
        reader->colors[i] = Color(0.2f * static_cast<float>(i + 1), 0.5f, 1.0f);
    }
    reader->colors[4] = Color(0.5f, 0.5f, 0.5f);

    GameObject* tail = engine.CreateObject("end-tail");
    tail->SetActive(false);
    tail->AddComponent<engine::SpriteRenderer>()->sprite = MakeSprite("end-tail");
    reader->templateTail.Reset(tail);
    field.tailTemplate = tail;

    GameObject* hit = engine.CreateObject("hit-effect");
    hit->SetActive(false);
    reader->particleTemplate = {engine::Ref<GameObject>(hit)};
    field.hitTemplate = hit;
    return field;
}

}  // namespace chartrun
