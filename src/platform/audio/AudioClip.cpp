// Clip loading: format detection, WAV decoding, OGG header and length reading.
#include "platform/audio/AudioClip.h"

#include "platform/audio/OggDecoder.h"
#include "platform/audio/WavReader.h"
#include "platform/engine/FileRead.h"
#include "platform/engine/Resources.h"
#include "platform/log.h"

#include <cstdio>
#include <cstring>

namespace engine {

namespace {

// Builds clips from a file, from bytes in memory or from samples made in code. Load and
// LoadFromMemory both end in FromBytes, where null bytes mean an OGG to be read from its path;
// given bytes are an OGG if they start with "OggS" and are read as WAV if not. WAV samples are
// decoded once and kept, while an OGG keeps its path or its compressed bytes, from which
// OpenDecoder makes a new decoder on each call. Failures to build a clip are logged and give null.
bool LooksLikeOgg(const uint8_t* bytes, size_t size) {
    return size >= 4 && std::memcmp(bytes, "OggS", 4) == 0;
}

// The largest sample rate and length the mixer's frame arithmetic is written for.
constexpr int kMaxFrequency = 384000;

}  // namespace

// The extensions only serve to find files; Load tells the format from the content, so an OGG named
// .wav still streams.
void AudioClip::RegisterLoader() {
    Resources::RegisterLoader<AudioClip>(
        AssetKind::AudioClip, {".ogg", ".wav"},
        [](const AssetFile& f) -> std::shared_ptr<AudioClip> { return Load(f.file); });
}

std::shared_ptr<AudioClip> AudioClip::Load(const std::filesystem::path& path) {
    std::string name = path.stem().string();
    // A streamed clip is read as it plays, so only what the name is and its size are checked now;
    // a folder, a device or a pipe would otherwise be opened and read forever.
    if (std::string refused = CheckFileCapped(path, kMaxStreamedSoundBytes, "an audio clip");
        !refused.empty()) {
        Log::Error("Audio clip: {}", refused);
        return nullptr;
    }
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        Log::Error("Audio clip {}: cannot open the file", path.string());
        return nullptr;
    }
    uint8_t magic[12] = {};
    // A file shorter than four bytes fails the OGG test and goes on to the WAV reader, which has
    // to judge it.
    size_t got = std::fread(magic, 1, sizeof magic, file);
    std::fclose(file);
    if (LooksLikeOgg(magic, got)) {
        // Streamed from the file on every play: only the headers and the last page are read now.
        return FromBytes(nullptr, path, std::move(name));
    }
    // A WAV is held in memory whole, so it has a size limit of its own besides the one checked
    // above.
    FileText read = ReadFileCapped(path, kMaxWholeSoundBytes, "a WAV clip");
    if (!read.ok()) {
        Log::Error("Audio clip: {}", read.error);
        return nullptr;
    }
    std::vector<uint8_t> bytes(read.text.begin(), read.text.end());
    return FromBytes(std::make_shared<const std::vector<uint8_t>>(std::move(bytes)), path,
                     std::move(name));
}

std::shared_ptr<AudioClip> AudioClip::LoadFromMemory(std::vector<uint8_t> bytes, std::string name) {
    return FromBytes(std::make_shared<const std::vector<uint8_t>>(std::move(bytes)), {},
                     std::move(name));
}

std::shared_ptr<AudioClip> AudioClip::FromSamples(std::vector<float> interleaved, int channels,
                                                  int frequency, std::string name) {
    if ((channels != 1 && channels != 2) || frequency < 1 || frequency > kMaxFrequency) {
        Log::Error("Audio clip {}: needs 1 or 2 channels and a sample rate up to {} Hz", name,
                   kMaxFrequency);
        return nullptr;
    }
    std::shared_ptr<AudioClip> clip(new AudioClip());
    clip->name_ = std::move(name);
    // Marks the clip as resident: streamed() is false for this format, so OpenDecoder gives no
    // decoder for it.
    clip->format_ = Format::Wav;
    clip->channels_ = channels;
    clip->frequency_ = frequency;
    // A last incomplete frame is dropped: 7 stereo values make 3 frames, and the resize below cuts
    // the list to 6.
    clip->samples_ = int64_t(interleaved.size() / size_t(channels));
    interleaved.resize(size_t(clip->samples_) * size_t(channels));
    clip->resident_ = std::move(interleaved);
    return clip;
}

std::shared_ptr<AudioClip> AudioClip::FromBytes(std::shared_ptr<const std::vector<uint8_t>> bytes,
                                                std::filesystem::path path, std::string name) {
    // Copied before name is moved into the clip, as the messages below still need it.
    const std::string label = name.empty() ? std::string("(memory)") : name;
    std::shared_ptr<AudioClip> clip(new AudioClip());
    clip->name_ = std::move(name);
    clip->path_ = std::move(path);

    const bool fromFile = !bytes;
    const bool ogg = fromFile || LooksLikeOgg(bytes->data(), bytes->size());
    if (ogg) {
        std::string error;
        // The headers are checked before a decoder is opened on the same data; a failure stops
        // here with the checker's own message.
        bool safe = fromFile ? OggDecoder::CheckFileHeaders(clip->path_, error)
                             : OggDecoder::CheckHeaders(*bytes, error);
        if (!safe) {
            Log::Error("Audio clip {}: {}", label, error);
            return nullptr;
        }
        std::unique_ptr<OggDecoder> decoder = fromFile ? OggDecoder::OpenFile(clip->path_, &error)
                                                       : OggDecoder::OpenMemory(bytes, &error);
        if (!decoder) {
            Log::Error("Audio clip {}: {}", label, error);
            return nullptr;
        }
        // More than two channels are accepted, as mixChannels() limits what is played.
        if (decoder->frequency() < 1000 || decoder->frequency() > kMaxFrequency ||
            decoder->channels() < 1) {
            Log::Error("Audio clip {}: unsupported sample rate or channel count", label);
            return nullptr;
        }
        clip->format_ = Format::OggVorbis;
        clip->channels_ = decoder->channels();
        clip->frequency_ = decoder->frequency();
        int64_t frames = fromFile ? OggDecoder::MeasureFileLength(clip->path_)
                                  : OggDecoder::MeasureLength(*bytes);
        // A length of 0 passes; only a negative result means that no length could be read.
        if (frames < 0) {
            Log::Error("Audio clip {}: no intact audio page", label);
            return nullptr;
        }
        clip->samples_ = frames;
        // Stays null for a clip from a file, which is how OpenDecoder knows to use the path. Moved
        // last, because the length is measured from these bytes.
        clip->bytes_ = std::move(bytes);
        return clip;
    }

    WavReader::Result wav;
    std::string error;
    // bytes is not null here, since null bytes took the OGG branch.
    if (!WavReader::Read(*bytes, wav, error)) {
        Log::Error("Audio clip {}: {}", label, error);
        return nullptr;
    }
    clip->format_ = Format::Wav;
    clip->channels_ = wav.channels;
    clip->frequency_ = wav.frequency;
    clip->samples_ = wav.frames;
    clip->resident_ = std::move(wav.samples);
    // The clip keeps its stated length and is still usable. The count divides by mixChannels(), so
    // channels_ must be set by now: 10 values kept from a six-channel file are 5 frames.
    if (wav.truncated) {
        clip->ReportBadData(fmt::format("the data stops after {} of {} frames",
                                        clip->resident_.size() / size_t(clip->mixChannels()),
                                        wav.frames));
    }
    return clip;
}

std::unique_ptr<AudioDecoder> AudioClip::OpenDecoder() const {
    // Null without a log line: a resident clip needs no decoder, so this is no failure.
    if (!streamed()) {
        return nullptr;
    }
    std::string error;
    // Decoders are not shared, so each playback can keep its own position in the clip.
    std::unique_ptr<OggDecoder> decoder =
        bytes_ ? OggDecoder::OpenMemory(bytes_, &error) : OggDecoder::OpenFile(path_, &error);
    if (!decoder) {
        ReportBadData(error);
    }
    return decoder;
}

void AudioClip::ReportBadData(std::string_view what) const {
    // exchange sets the flag and returns its old value in one step, so of several threads
    // reporting at once only one logs. The flag covers the whole clip: a different problem found
    // later stays silent.
    if (!reportedBadData_.exchange(true)) {
        Log::Warning("Audio clip {}: {}; it plays silence from there on",
                     name_.empty() ? std::string("(memory)") : name_, what);
    }
}

}  // namespace engine
