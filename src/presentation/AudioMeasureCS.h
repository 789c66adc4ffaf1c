// The equaliser: measures the sound an audio source plays (loudness as RMS and dB, the dominant
// pitch) once a frame after the per-frame updates, and drives a row of bars from the lowest part
// of its spectrum. AudioMeasureCS moves world transforms and can fade a light with the first
// bar; AudioMeasureCSUI moves user-interface rectangles.
#pragma once

#include "platform/audio.h"
#include "platform/fields.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/ui.h"

#include <array>
#include <vector>

namespace presentation {

// The measuring and the bar arithmetic both components share; a bar is anything with a local
// scale.
class AudioMeasure {
  public:
    static constexpr int QSamples = 256;
    static constexpr float RefValue = 0.1f;    // RMS level of 0 dB
    static constexpr float Threshold = 0.02f;  // weakest spectrum peak that names a pitch

    float RmsValue = 0;
    float DbValue = 0;
    float PitchValue = 0;

    float visualModifier = 50;
    float smoothSpeed = 10;
    float maxVisualScale = 25;
    float keepPercentage = 0.5f;
    engine::Vector3 scaleVector{0.1f, 1, 0.1f};
    engine::Vector3 scaleMirrorVector{-0.1f, 1, 0.1f};
    engine::Vector3 defautVector{1, 1, 1};
    engine::Vector3 defautMirrorVector{-1, 1, 1};
    bool autoAdjustVisualModifier = false;

    // Reads the source's output and spectrum (channel 0) and sets the three measurements.
    void AnalyzeSound(engine::AudioSource* source);
    // Moves the bars' values for this frame; n bars.
    void UpdateScales(float deltaTime);
    // Fixes the bar count (before the first frame) and the output rate.
    void Prepare(size_t bars, float sampleRate);

    const std::vector<float>& visualScale() const { return visualScale_; }
    engine::Vector3 BarScale(size_t i) const;
    engine::Vector3 MirrorScale(size_t i) const;
    // The analysed buffers, for a test to fill instead of an audio source.
    std::array<float, QSamples>& samples() { return _samples; }
    std::array<float, QSamples>& spectrum() { return _spectrum; }
    // The measurements from the buffers as they are.
    void Measure();

  private:
    std::vector<float> visualScale_;
    std::array<float, QSamples> _samples{};
    std::array<float, QSamples> _spectrum{};
    float _fSample = 48000;
};

class AudioMeasureCS : public engine::Component, public AudioMeasure {
  public:
    ~AudioMeasureCS() override;

    engine::Ref<engine::AudioSource> audioSource;
    std::vector<engine::Ref<engine::Transform>> similarList;
    std::vector<engine::Ref<engine::Transform>> visualList;
    std::vector<engine::Ref<engine::Transform>> mirrorVisualList;
    engine::Ref<engine::SpriteRenderer> lightEffect;

    template <class V>
    void fields(V& v) {
        v("audioSource", audioSource);
        v("visualModifier", visualModifier);
        v("smoothSpeed", smoothSpeed);
        v("maxVisualScale", maxVisualScale);
        v("keepPercentage", keepPercentage);
        v("similarList", similarList);
        v("visualList", visualList);
        v("mirrorVisualList", mirrorVisualList);
        v("lightEffect", lightEffect);
        v("scaleVector", scaleVector);
        v("scaleMirrorVector", scaleMirrorVector);
        v("defautVector", defautVector);
        v("defautMirrorVector", defautMirrorVector);
        v("autoAdjustVisualModifier", autoAdjustVisualModifier);
    }

  protected:
    void Start() override;
    void LateUpdate() override;
};

class AudioMeasureCSUI : public engine::Component, public AudioMeasure {
  public:
    ~AudioMeasureCSUI() override;

    engine::Ref<engine::AudioSource> audioSource;
    std::vector<engine::Ref<engine::RectTransform>> similarList;
    std::vector<engine::Ref<engine::RectTransform>> visualList;
    std::vector<engine::Ref<engine::RectTransform>> mirrorVisualList;

    template <class V>
    void fields(V& v) {
        v("audioSource", audioSource);
        v("visualModifier", visualModifier);
        v("smoothSpeed", smoothSpeed);
        v("maxVisualScale", maxVisualScale);
        v("keepPercentage", keepPercentage);
        v("similarList", similarList);
        v("visualList", visualList);
        v("mirrorVisualList", mirrorVisualList);
        v("scaleVector", scaleVector);
        v("scaleMirrorVector", scaleMirrorVector);
        v("defautVector", defautVector);
        v("defautMirrorVector", defautMirrorVector);
        v("autoAdjustVisualModifier", autoAdjustVisualModifier);
    }

  protected:
    void Start() override;
    void LateUpdate() override;
};

}  // namespace presentation
