// Clip loading and decoding: formats, properties, streaming reads, and damaged or foreign data.
#include "AudioFixtures.h"

#include "platform/audio/AudioStream.h"
#include "platform/log.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace engine;
using namespace audiotest;

namespace {

// Each name ends up as the test's suffix, the clip's name and the stem of the file written, so it
// has to be unique and use only letters, digits and underscores, as gtest requires.
struct ClipCase {
    const char* name;
    bool ogg;
    bool fromFile;
    int channels;
    int rate;
    double seconds;
};

class ClipFormats : public ::testing::TestWithParam<ClipCase> {};

// Returns the whole clip as interleaved floats, whichever way it is held. A streamed clip is read
// out of the ring from its start, which gives the samples in order only while nothing has wrapped:
// the longest Ogg case is 1.5 s at 44100 Hz, 66150 frames, far below 1 << 20.
std::vector<float> DecodeAll(const AudioClip& clip) {
    if (!clip.streamed()) {
        return clip.residentSamples();
    }
    // The deleter does nothing because the caller owns the clip; the stream borrows it and is gone
    // before this function returns.
    AudioStream stream(std::shared_ptr<const AudioClip>(&clip, [](const AudioClip*) {}), 0,
                       1u << 20);
    while (stream.Pump(1u << 20)) {
    }
    const float* ring = stream.ring();
    // written() counts frames, so it is multiplied by the channels to give a number of floats.
    return std::vector<float>(ring, ring + stream.written() * uint64_t(clip.mixChannels()));
}

TEST_P(ClipFormats, LoadsPropertiesAndDecodesTheSamplesItWasMadeFrom) {
    const ClipCase& c = GetParam();
    std::vector<float> tone = Tone(440.0, c.seconds, c.rate, c.channels);
    std::vector<uint8_t> bytes =
        c.ogg ? EncodeOggVorbis(tone, c.channels, c.rate) : EncodeWav16(tone, c.channels, c.rate);
    ASSERT_FALSE(bytes.empty());
    std::shared_ptr<AudioClip> clip =
        c.fromFile
            ? AudioClip::Load(WriteFile(std::string(c.name) + (c.ogg ? ".ogg" : ".wav"), bytes))
            : AudioClip::LoadFromMemory(bytes, c.name);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->channels(), c.channels);
    EXPECT_EQ(clip->frequency(), c.rate);
    // The tone holds every channel's samples, while samples() counts frames: 0.25 s of stereo at
    // 44100 Hz is 22050 floats and 11025 frames.
    EXPECT_EQ(clip->samples(), int64_t(tone.size()) / c.channels);
    EXPECT_NEAR(clip->length(), c.seconds, 1e-9);
    EXPECT_EQ(clip->streamed(), c.ogg);
    if (c.fromFile) {
        // The clip is named after the file without its folder or extension.
        EXPECT_EQ(clip->name(), c.name);
    }

    std::vector<float> decoded = DecodeAll(*clip);
    ASSERT_EQ(decoded.size(), tone.size());
    // Vorbis is lossy and gets the loose bound; a 16-bit WAV differs from the tone only by
    // rounding.
    EXPECT_LT(RelativeError(decoded, tone), c.ogg ? 0.01 : 1e-8);
}

INSTANTIATE_TEST_SUITE_P(
    Clips, ClipFormats,
    ::testing::Values(ClipCase{"wav_mono_file", false, true, 1, 48000, 0.5},
                      ClipCase{"wav_stereo_memory", false, false, 2, 44100, 0.25},
                      ClipCase{"ogg_mono_memory", true, false, 1, 48000, 1.0},
                      ClipCase{"ogg_stereo_file", true, true, 2, 44100, 1.5},
                      ClipCase{"ogg_stereo_22k_memory", true, false, 2, 22050, 0.3}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(ClipLoading, RefusesWhatIsNotAClipWithAnError) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> wav = EncodeWav16(Tone(440, 0.1, 8000), 1, 8000);
    std::vector<uint8_t> badRate = wav;
    // Bytes 24 to 27 of the plain 44-byte WAV header are the sample rate, little-endian.
    badRate[24] = badRate[25] = badRate[26] = badRate[27] = 0;  // 0 Hz
    std::vector<uint8_t> badBits = wav;
    // Byte 34 is the low byte of the bits per sample; its high byte is already 0, so the field now
    // reads 12.
    badBits[34] = 12;
    std::vector<uint8_t> ogg = EncodeOggVorbis(Tone(440, 0.2, 8000), 1, 8000);
    // The first Ogg page, with the 30-byte identification header, takes 27 + 1 + 30 = 58 bytes, so
    // 60 bytes stop two bytes into the next page.
    std::vector<uint8_t> oggHeadersCut(ogg.begin(), ogg.begin() + 60);
    // A comment count near 2^32 made the decoder write far outside its memory.
    std::vector<uint8_t> hugeComments = ogg;
    const uint8_t tag[] = {3, 'v', 'o', 'r', 'b', 'i', 's'};
    auto comment = std::search(hugeComments.begin(), hugeComments.end(), tag, tag + 7);
    ASSERT_NE(comment, hugeComments.end());
    size_t vendor = size_t(comment - hugeComments.begin()) + 7;
    // After the tag come a 32-bit vendor length, the vendor string and then the comment count.
    // Only the length's low byte is read, which is enough for strings under 256 bytes: a length of
    // 20 puts the count at vendor + 24.
    size_t count = vendor + 4 + hugeComments[vendor];
    for (int i = 0; i < 4; ++i) {
        hugeComments[count + size_t(i)] = 0xFF;
    }
    std::vector<Case> cases = {
        {"empty", {}},
        {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'}},
        {"riff header only", std::vector<uint8_t>(wav.begin(), wav.begin() + 12)},
        {"zero sample rate", badRate},
        {"12-bit samples", badBits},
        {"ogg cut inside its headers", oggHeadersCut},
        {"ogg comment count past the packet", hugeComments},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh capture for each case keeps one refusal's message from passing for the next
        // one's.
        LogCapture log;
        EXPECT_FALSE(AudioClip::LoadFromMemory(c.bytes, c.what));
        EXPECT_TRUE(log.Contains(LogLevel::Error, "Audio clip"));
    }
    LogCapture log;
    EXPECT_FALSE(AudioClip::Load(TempDir() / "no-such-clip.ogg"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "no-such-clip"));
}

// A first codebook of 40 dimensions over 2 entries, written over a real stream's first one:
// stb_vorbis sizes it with 3^40 cast to int, which is undefined. `setupAt` is where the setup
// header starts.
std::vector<uint8_t> OggWithAbsurdCodebook(size_t& setupAt) {
    std::vector<uint8_t> ogg = EncodeOggVorbis(Tone(440, 0.2, 8000), 1, 8000);
    const uint8_t tag[] = {5, 'v', 'o', 'r', 'b', 'i', 's'};
    auto setup = std::search(ogg.begin(), ogg.end(), tag, tag + 7);
    if (setup == ogg.end())
        return {};
    // Set only when the header was found; otherwise the result is empty, and the caller has to
    // check that before using the offset.
    setupAt = size_t(setup - ogg.begin());
    // Counted in bits: seven tag bytes and the one-byte codebook count come first.
    size_t bit = (setupAt + 8) * 8;  // after the codebook count
    // Vorbis packs fields from the lowest bit up, within a byte and across bytes. This overwrites
    // bits in place, leaves their neighbours alone and moves the shared position on, so the calls
    // below must follow the order of the fields in the header.
    auto put = [&](uint32_t value, int bits) {
        for (int i = 0; i < bits; ++i, ++bit) {
            uint8_t& byte = ogg[bit / 8];
            byte = uint8_t((byte & ~(1u << (bit % 8))) | ((value >> i & 1u) << (bit % 8)));
        }
    };
    put(0x564342, 24);  // sync
    put(40, 16);        // dimensions
    put(2, 24);         // entries
    put(0, 2);          // not ordered, not sparse
    // Each length is stored in five bits as length minus one, so ten zero bits make two lengths of
    // 1.
    put(0, 10);         // two codewords of length 1
    put(1, 4);          // lookup type 1
    put(0, 32);         // minimum
    put(0, 32);         // delta
    // Lookup type 1 stores r values, r being the largest number with r^40 <= 2, which is 1. The
    // fields add up to 150 bits and end in byte setupAt + 26, so a cut at setupAt + 40 still holds
    // all of them.
    put(0, 4 + 1 + 1);  // 1-bit values, not a sequence, the one value
    return ogg;
}

TEST(ClipLoading, HeadersThatWouldOverflowTheDecoderAreRefusedFromMemoryAndFile) {
    size_t setupAt = 0;
    std::vector<uint8_t> whole = OggWithAbsurdCodebook(setupAt);
    ASSERT_FALSE(whole.empty());
    // The decoder reads on past the end of the data as if zeros followed: a header cut short
    // reaches the same codebook, or a comment count it cannot allocate for and then walks.
    std::vector<uint8_t> cutSetup(whole.begin(), whole.begin() + std::ptrdiff_t(setupAt + 40));
    std::vector<uint8_t> ogg = EncodeOggVorbis(Tone(440, 0.2, 8000), 1, 8000);
    const uint8_t tag[] = {3, 'v', 'o', 'r', 'b', 'i', 's'};
    auto comment = std::search(ogg.begin(), ogg.end(), tag, tag + 7);
    ASSERT_NE(comment, ogg.end());
    const size_t count =
        size_t(comment - ogg.begin()) + 7 + 4 + ogg[size_t(comment - ogg.begin()) + 7];
    // The count's four bytes become the last ones in the data, written little-endian as FF FF FF
    // 7F.
    std::vector<uint8_t> cutComments(ogg.begin(), ogg.begin() + std::ptrdiff_t(count + 4));
    std::fill(cutComments.end() - 4, cutComments.end() - 1, 0xFF);
    cutComments.back() = 0x7F;  // 2^31 - 1 comments
    struct Case {
        const char* what;
        // A reference, so the vectors above must outlive the loop.
        const std::vector<uint8_t>& bytes;
        const char* error;
    };
    for (const Case& c : {Case{"absurd-codebook", whole, "codebook"},
                          Case{"absurd-codebook-cut", cutSetup, "ends inside the headers"},
                          Case{"huge-comment-count-cut", cutComments, "ends inside the headers"}}) {
        SCOPED_TRACE(c.what);
        {
            // The inner scope ends this capture before the file load starts, so each way of
            // loading has to log the error itself.
            LogCapture log;
            EXPECT_FALSE(AudioClip::LoadFromMemory(c.bytes, c.what));
            EXPECT_TRUE(log.Contains(LogLevel::Error, c.error));
        }
        LogCapture log;
        EXPECT_FALSE(AudioClip::Load(WriteFile(std::string(c.what) + ".ogg", c.bytes)));
        EXPECT_TRUE(log.Contains(LogLevel::Error, c.error));
    }
}

TEST(ClipLoading, TruncatedWavKeepsItsLengthAndPlaysSilenceAfterTheCutWithOneWarning) {
    std::vector<float> tone = Tone(1000, 1.0, 8000);
    std::vector<uint8_t> wav = EncodeWav16(tone, 1, 8000);
    wav.resize(44 + 2 * 4000 + 1);  // half the frames and one byte of the next
    LogCapture log;
    std::shared_ptr<AudioClip> clip = AudioClip::LoadFromMemory(wav, "cut");
    ASSERT_TRUE(clip);
    // The length comes from what the header promises, not from the bytes present. Only the 4000
    // whole frames are held, and the odd byte is dropped.
    EXPECT_EQ(clip->samples(), 8000);
    EXPECT_EQ(clip->residentSamples().size(), 4000u);
    EXPECT_EQ(log.Count("plays silence"), 1u);
}

}  // namespace
