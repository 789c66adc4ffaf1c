// A burst of sprites for hits: each particle leaves the object's position with a random speed and
// direction inside the spread, falls with gravity, and shrinks and fades over its lifetime.
// Particles live in world space, so moving or pooling the object does not drag live ones along.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/render/AssetField.h"
#include "platform/render/InstanceList.h"
#include "platform/render/Sprite.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

class ParticleEffect : public Component {
  public:
    ~ParticleEffect() override;

    struct Particle {
        Vector3 position;
        Vector2 velocity;
        float age = 0;
        float lifetime = 1;
        float rotation = 0;  // degrees
        float spin = 0;      // degrees per second
    };

    AssetField<Sprite> sprite;  // none draws each particle as a solid square
    int burstCount = 16;
    float lifetime = 0.6f;        // seconds, scaled game time
    float lifetimeVariation = 0;  // ± seconds
    float minSpeed = 2;           // world units per second
    float maxSpeed = 4;
    float direction = 90;    // degrees, counter-clockwise from +x
    float spread = 360;      // degrees around the direction
    float gravity = 0;       // world units per second², pulling down
    float startSize = 0.3f;  // world units
    float endSize = 0.1f;
    float spin = 0;  // ± degrees per second, random per particle
    Color startColor = Color::white();
    bool fade = true;          // alpha goes to zero over each particle's lifetime
    bool playOnEnable = true;  // a pooled effect bursts each time it is made active
    int sortingLayer = 0;
    int sortingOrder = 0;
    uint32_t seed = 0;  // 0: a different sequence per effect

    // Emits a burst of `burstCount` particles now.
    void Play();
    void Emit(int count);
    void Clear();
    bool isPlaying() const { return !particles_.empty(); }
    int particleCount() const { return static_cast<int>(particles_.size()); }
    const std::vector<Particle>& particles() const { return particles_; }

    // Size and colour of a particle at its age.
    float SizeOf(const Particle& p) const;
    Color ColorOf(const Particle& p) const;

    template <class V>
    void fields(V& v) {
        v("sprite", sprite.AsAsset());
        v("burstCount", burstCount);
        v("lifetime", lifetime);
        v("lifetimeVariation", lifetimeVariation);
        v("minSpeed", minSpeed);
        v("maxSpeed", maxSpeed);
        v("direction", direction);
        v("spread", spread);
        v("gravity", gravity);
        v("startSize", startSize);
        v("endSize", endSize);
        v("spin", spin);
        v("startColor", startColor);
        v("fade", fade);
        v("playOnEnable", playOnEnable);
        v("sortingLayer", sortingLayer);
        v("sortingOrder", sortingOrder);
        v("seed", seed);
        v.Method("Play", &ParticleEffect::Play);
        v.Method("Clear", &ParticleEffect::Clear);
    }

    static const std::vector<ParticleEffect*>& All() { return InstanceList<ParticleEffect>::All(); }
    uint32_t serial() const { return instances_.serial(); }

  protected:
    void OnEnable() override;
    // A pooled effect handed back mid-burst must not show stale sparks when it is reused.
    void OnDisable() override { Clear(); }
    void Update() override;

  private:
    friend class InstanceList<ParticleEffect>;
    float Random01();

    std::vector<Particle> particles_;
    uint32_t rng_ = 0;
    InstanceList<ParticleEffect> instances_{this};
};

}  // namespace engine
