// The particle burst: emission, motion, shrinking and fading.
#include "platform/render/ParticleEffect.h"

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Time.h"
#include "platform/engine/Transform.h"

#include <algorithm>

namespace engine {

// Emits bursts of particles that then move in world space, independent of the emitter. Emit fixes
// each particle's random values, Update ages and moves it, and size and colour are derived from
// its age when asked for, so changes to those settings also affect live particles.
GAME_REGISTER_COMPONENT(ParticleEffect);

ParticleEffect::~ParticleEffect() = default;

float ParticleEffect::Random01() {
    // Zero marks an unseeded generator, and xorshift could never leave zero anyway. The seed is
    // read only at this point.
    if (rng_ == 0)
        rng_ = seed ? seed : 0x9e3779b9u ^ (serial() * 2654435761u);
    // xorshift32: cheap, deterministic for a given seed, good enough for sparks.
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 17;
    rng_ ^= rng_ << 5;
    // Dividing the top 24 bits by 2^24 is exact in a float and stays below 1.
    return static_cast<float>(rng_ >> 8) / static_cast<float>(1u << 24);
}

void ParticleEffect::Play() {
    Emit(burstCount);
}

void ParticleEffect::Emit(int count) {
    if (count <= 0)
        return;
    // A hitch must not turn into an allocation storm: grow once to the largest burst seen.
    particles_.reserve(particles_.size() + static_cast<size_t>(count));
    Vector3 origin = transform()->position();
    for (int i = 0; i < count; ++i) {
        Particle p;
        p.position = origin;
        // Direction 90 with spread 60 gives angles from 60 to 120 degrees. The order of the random
        // draws is part of what a seed reproduces.
        float angle = (direction + (Random01() - 0.5f) * spread) * Mathf::Deg2Rad;
        float speed = Mathf::LerpUnclamped(minSpeed, maxSpeed, Random01());
        p.velocity = {std::cos(angle) * speed, std::sin(angle) * speed};
        // The minimum keeps age / lifetime from dividing by zero.
        p.lifetime = std::max(0.01f, lifetime + (Random01() * 2 - 1) * lifetimeVariation);
        p.spin = (Random01() * 2 - 1) * spin;
        p.rotation = spin != 0 ? Random01() * 360 : 0;
        particles_.push_back(p);
    }
}

void ParticleEffect::Clear() {
    particles_.clear();
}

void ParticleEffect::OnEnable() {
    if (playOnEnable)
        Play();
}

void ParticleEffect::Update() {
    float dt = Time::deltaTime();
    for (size_t i = 0; i < particles_.size();) {
        Particle& p = particles_[i];
        p.age += dt;
        if (p.age >= p.lifetime) {
            // The last particle fills the gap, and i stays put so that it gets its update too.
            particles_[i] = particles_.back();
            particles_.pop_back();
            continue;
        }
        p.velocity.y -= gravity * dt;
        p.position.x += p.velocity.x * dt;
        p.position.y += p.velocity.y * dt;
        p.rotation += p.spin * dt;
        ++i;
    }
}

float ParticleEffect::SizeOf(const Particle& p) const {
    return Mathf::Lerp(startSize, endSize, p.age / p.lifetime);
}

Color ParticleEffect::ColorOf(const Particle& p) const {
    Color c = startColor;
    if (fade)
        c.a *= 1 - Mathf::Clamp01(p.age / p.lifetime);
    return c;
}

}  // namespace engine
