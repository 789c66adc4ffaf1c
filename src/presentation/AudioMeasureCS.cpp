// Loudness, pitch and equaliser bars from an audio source's output.
#include "presentation/AudioMeasureCS.h"

#include "platform/time.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace presentation {

// Turns an audio source's current output into loudness, pitch and bar heights, and writes the
// heights to transforms as scales. Start sizes the bar state from visualList. Each LateUpdate then
// refills the buffers, moves the bar values from the fresh spectrum and applies them, in that
// order. Both components share this path and differ in the kind of transform they drive and in the
// light that AudioMeasureCS also sets.
GAME_REGISTER_COMPONENT(AudioMeasureCS);
GAME_REGISTER_COMPONENT(AudioMeasureCSUI);

AudioMeasureCS::~AudioMeasureCS() = default;
AudioMeasureCSUI::~AudioMeasureCSUI() = default;

using engine::Vector3;

namespace {

Vector3 Scaled(Vector3 base, Vector3 perUnit, float value) {
    return {base.x + perUnit.x * value, base.y + perUnit.y * value, base.z + perUnit.z * value};
}

}  // namespace

void AudioMeasure::Prepare(size_t bars, float sampleRate) {
    visualScale_.assign(bars, 0.0f);
    _fSample = sampleRate;
}

void AudioMeasure::AnalyzeSound(engine::AudioSource* source) {
    if (source) {
        source->GetOutputData(_samples, 0);
        source->GetSpectrumData(_spectrum, 0, engine::FFTWindow::BlackmanHarris);
    } else {
        // Without a source the buffers are cleared, so the bars sink instead of holding the last
        // sound.
        _samples.fill(0);
        _spectrum.fill(0);
    }
    Measure();
}

void AudioMeasure::Measure() {
    float sum = 0;
    for (float s : _samples)
        sum += s * s;
    RmsValue = std::sqrt(sum * (1.0f / QSamples));
    // An RMS of 1 gives 20 dB. Silence makes the logarithm minus infinity, which the floor turns
    // into -160.
    DbValue = std::max(20 * std::log10(RmsValue / RefValue), -160.0f);

    float maxV = 0;
    int maxN = 0;
    for (int i = 0; i < QSamples; ++i) {
        float v = _spectrum[static_cast<size_t>(i)];
        if (v > maxV && v > Threshold) {
            maxV = v;
            maxN = i;
        }
    }
    float freqN = static_cast<float>(maxN);
    // A peak in the first or last bin lacks a neighbour to interpolate with. Bin 0 also stands for
    // no peak above Threshold, so the divisor below is never zero.
    if (maxN > 0 && maxN < QSamples - 1) {
        const size_t k = static_cast<size_t>(maxN);
        float dL = _spectrum[k - 1] / _spectrum[k];
        float dR = _spectrum[k + 1] / _spectrum[k];
        // Shifts the peak towards its stronger neighbour: at bin 10 with dL 0.5 and dR 0.8 the
        // result is 10.195.
        freqN += 0.5f * (dR * dR - dL * dL);
    }
    // The bins span half the sample rate, so at 48000 Hz each is 93.75 Hz wide and bin 10.195
    // reads as about 956 Hz.
    PitchValue = freqN * (_fSample / 2) / QSamples;
}

void AudioMeasure::UpdateScales(float deltaTime) {
    const size_t n = visualScale_.size();
    if (n == 0)
        return;
    // Bins averaged into each bar: keeping 0.5 of 256 bins for 8 bars gives 16.
    const int b = static_cast<int>(keepPercentage * QSamples / static_cast<float>(n));
    // Fewer bins than bars: each bar still reads a bin of its own, never past the spectrum.
    const size_t per = static_cast<size_t>(std::max(b, 1));
    for (size_t i = 0; i < n; ++i) {
        float sum = 0;
        for (size_t j = i * per; j < (i + 1) * per && j < _spectrum.size(); ++j)
            sum += _spectrum[j];
        const float avg = sum / static_cast<float>(per);
        float& scale = visualScale_[i];
        // A bar falls at a steady smoothSpeed per second but jumps up at once when the sound is
        // louder than its current value.
        scale -= deltaTime * smoothSpeed;
        if (scale < avg * visualModifier)
            scale = avg * visualModifier;
        if (scale > maxVisualScale) {
            // Rescales the gain for the bars and frames that follow: with a maximum of 25, a value
            // of 50 turns a modifier of 500 into 250. The result is never below 200.
            if (autoAdjustVisualModifier)
                visualModifier = std::max(maxVisualScale * visualModifier / scale, 200.0f);
            scale = maxVisualScale;
        }
    }
}

Vector3 AudioMeasure::BarScale(size_t i) const {
    return Scaled(defautVector, scaleVector, visualScale_[i]);
}

Vector3 AudioMeasure::MirrorScale(size_t i) const {
    return Scaled(defautMirrorVector, scaleMirrorVector, visualScale_[i]);
}

// --- the two components -------------------------------------------------------------------------

namespace {

engine::Transform* TransformOf(const engine::Ref<engine::Transform>& t) {
    return t.get();
}
engine::Transform* TransformOf(const engine::Ref<engine::RectTransform>& t) {
    return t ? t->transform() : nullptr;
}

// The bar count was fixed in Start, while the lists may differ in length or hold empty references,
// so each entry is checked before use.
template <class List>
void ApplyBars(const AudioMeasure& m, const List& visualList, const List& similarList,
               const List& mirrorVisualList) {
    const size_t n = m.visualScale().size();
    for (size_t i = 0; i < n; ++i) {
        const Vector3 s = m.BarScale(i);
        if (i < visualList.size()) {
            if (engine::Transform* t = TransformOf(visualList[i]))
                t->SetLocalScale(s);
        }
        // Every entry of similarList copies the first bar.
        if (i == 0) {
            for (const auto& similar : similarList) {
                if (engine::Transform* t = TransformOf(similar))
                    t->SetLocalScale(s);
            }
        }
        if (i < mirrorVisualList.size()) {
            if (engine::Transform* t = TransformOf(mirrorVisualList[i]))
                t->SetLocalScale(m.MirrorScale(i));
        }
    }
}

}  // namespace

void AudioMeasureCS::Start() {
    Prepare(visualList.size(), static_cast<float>(engine::AudioOutputSampleRate()));
}

void AudioMeasureCS::LateUpdate() {
    AnalyzeSound(audioSource.get());
    UpdateScales(engine::Time::deltaTime());
    ApplyBars(*this, visualList, similarList, mirrorVisualList);
    if (!visualScale().empty()) {
        if (engine::SpriteRenderer* light = lightEffect.get())
            light->color.a = visualScale()[0] * 0.8f;
    }
}

void AudioMeasureCSUI::Start() {
    Prepare(visualList.size(), static_cast<float>(engine::AudioOutputSampleRate()));
}

void AudioMeasureCSUI::LateUpdate() {
    AnalyzeSound(audioSource.get());
    UpdateScales(engine::Time::deltaTime());
    ApplyBars(*this, visualList, similarList, mirrorVisualList);
}

}  // namespace presentation
