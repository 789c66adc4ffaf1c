// Windowed FFT magnitudes through kissfft: its C library on the desktop, its header-only C++
// transform in the browser build (the same algorithm, so the same bins).
#include "platform/audio/Spectrum.h"

#if defined(__EMSCRIPTEN__)
#include <kissfft.hh>

#include <complex>
#else
#include <kiss_fftr.h>
#endif

#include <cmath>
#include <numbers>

#if defined(__EMSCRIPTEN__)
// A real transform of `size` samples is a complex one of size / 2 with a post-pass.
struct kiss_fftr_state {
    explicit kiss_fftr_state(int size) : fft(size_t(size / 2), false) {}
    kissfft<float> fft;
};

namespace {
kiss_fftr_state* kiss_fftr_alloc(int size, int, void*, void*) { return new kiss_fftr_state(size); }
void kiss_fftr_free(kiss_fftr_state* state) { delete state; }
}  // namespace
#endif

namespace engine {

Spectrum::~Spectrum() {
    if (fft_) {
        kiss_fftr_free(fft_);
    }
}

// A power of two shares no bits with its predecessor: 64 & 63 is 0, while 96 & 95 leaves 64. Zero
// would pass that test too, so the lower bound is what refuses it.
bool Spectrum::ValidBinCount(size_t bins) {
    return bins >= size_t(kMinBins) && bins <= size_t(kMaxBins) && (bins & (bins - 1)) == 0;
}

// Caches in two stages: a new size replaces the FFT plan and both buffers, while a new window
// alone recomputes just the weights and their sum.
void Spectrum::Prepare(int size, FFTWindow window) {
    if (size != size_) {
        if (fft_) {
            kiss_fftr_free(fft_);
        }
        fft_ = kiss_fftr_alloc(size, 0, nullptr, nullptr);
        input_.assign(size_t(size), 0.0f);
        // A real FFT of `size` samples yields size / 2 + 1 complex bins of two floats each, so 128
        // samples need 130 floats.
        output_.assign(size_t(size + 2), 0.0f);
        size_ = size;
        // Empty weights force the recomputation below even when the window type stays the same.
        weights_.clear();
    }
    if (!weights_.empty() && window == window_) {
        return;
    }
    window_ = window;
    weights_.resize(size_t(size));
    // Dividing by size - 1 makes x run from exactly 0 to 1, so the window is symmetric; a size of
    // 1 would divide by zero.
    const double n1 = double(size - 1);
    const double tau = 2.0 * std::numbers::pi;
    double sum = 0.0;
    for (int n = 0; n < size; ++n) {
        const double x = double(n) / n1;
        double w = 1.0;
        switch (window) {
            case FFTWindow::Rectangular:
                w = 1.0;
                break;
            case FFTWindow::Triangle:
                w = 1.0 - std::abs(2.0 * x - 1.0);
                break;
            case FFTWindow::Hamming:
                w = 0.54 - 0.46 * std::cos(tau * x);
                break;
            case FFTWindow::Hanning:
                w = 0.5 - 0.5 * std::cos(tau * x);
                break;
            case FFTWindow::Blackman:
                w = 0.42 - 0.5 * std::cos(tau * x) + 0.08 * std::cos(2 * tau * x);
                break;
            case FFTWindow::BlackmanHarris:
                w = 0.35875 - 0.48829 * std::cos(tau * x) + 0.14128 * std::cos(2 * tau * x) -
                    0.01168 * std::cos(3 * tau * x);
                break;
        }
        weights_[size_t(n)] = float(w);
        sum += w;
    }
    weightSum_ = float(sum);
}

void Spectrum::Compute(std::span<const float> samples, std::span<float> bins, FFTWindow window) {
    const int size = int(bins.size()) * 2;
    Prepare(size, window);
    for (int n = 0; n < size; ++n) {
        input_[size_t(n)] = samples[size_t(n)] * weights_[size_t(n)];
    }
    // A sine of amplitude A centred on bin k gives |X[k]| = A × sum(w) / 2.
    const float scale = 1.0f / weightSum_;
#if defined(__EMSCRIPTEN__)
    auto* out = reinterpret_cast<std::complex<float>*>(output_.data());
    fft_->fft.transform_real(input_.data(), out);
    // The first pair packs the sum (bin 0) with the Nyquist term.
    bins[0] = std::abs(out[0].real()) * scale;
    for (size_t k = 1; k < bins.size(); ++k) {
        bins[k] = std::abs(out[k]) * scale;
    }
#else
    auto* out = reinterpret_cast<kiss_fft_cpx*>(output_.data());
    kiss_fftr(fft_, input_.data(), out);
    for (size_t k = 0; k < bins.size(); ++k) {
        bins[k] = std::sqrt(out[k].r * out[k].r + out[k].i * out[k].i) * scale;
    }
#endif
}

}  // namespace engine
