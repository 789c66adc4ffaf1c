// The synthesiser's instruments: each renders one note, added into a stereo stem buffer.
#pragma once

#include "Score.h"

#include <vector>

namespace stemsynth {

// Interleaved stereo, song.length seconds at song.sampleRate, for one stem: every track that
// writes into it, mixed, peak-normalised below full scale and faded out over the last second.
std::vector<float> RenderStem(const Song& song, const std::string& stem);

}  // namespace stemsynth
