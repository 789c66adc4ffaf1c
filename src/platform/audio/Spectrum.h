// Magnitude spectra of output samples: a window, a real FFT of twice the bin count, and bins
// scaled so that a full-scale sine centred on a bin reads 0.5 there.
#pragma once

#include <span>
#include <vector>

struct kiss_fftr_state;

namespace engine {

enum class FFTWindow { Rectangular, Triangle, Hamming, Hanning, Blackman, BlackmanHarris };

class Spectrum {
  public:
    static constexpr int kMinBins = 64;
    static constexpr int kMaxBins = 1024;

    Spectrum() = default;
    ~Spectrum();
    Spectrum(const Spectrum&) = delete;
    Spectrum& operator=(const Spectrum&) = delete;

    static bool ValidBinCount(size_t bins);
    // `samples` holds 2 × bins.size() samples, oldest first. Buffers are kept between calls, so
    // asking every frame with the same sizes allocates nothing.
    void Compute(std::span<const float> samples, std::span<float> bins, FFTWindow window);

  private:
    void Prepare(int size, FFTWindow window);

    int size_ = 0;
    FFTWindow window_ = FFTWindow::BlackmanHarris;
    kiss_fftr_state* fft_ = nullptr;
    std::vector<float> weights_;
    float weightSum_ = 1.0f;
    std::vector<float> input_;
    std::vector<float> output_;  // complex pairs
};

}  // namespace engine
