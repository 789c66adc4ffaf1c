// WAV writing by hand and Ogg Vorbis encoding through libvorbisenc.
#include "platform/audio/AudioEncode.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace engine {

namespace {

// Turns interleaved float samples into complete in-memory audio files, with no state kept between
// calls. The WAV path writes its header and samples byte by byte, low byte first, through the
// small helpers here. The Vorbis path feeds the samples to the encoder in chunks, packs the
// resulting packets into Ogg pages and appends each finished page to the output.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
void PutTag(std::vector<uint8_t>& out, const char* tag) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(uint8_t(tag[i]));
    }
}
// resize and memcpy rather than insert: GCC 12 misreads insert's bounds at -O2 and warns.
void Append(std::vector<uint8_t>& out, const unsigned char* bytes, long size) {
    if (size <= 0) {
        return;
    }
    size_t at = out.size();
    out.resize(at + size_t(size));
    std::memcpy(out.data() + at, bytes, size_t(size));
}

}  // namespace

std::vector<uint8_t> EncodeWav16(std::span<const float> interleaved, int channels, int frequency) {
    std::vector<uint8_t> out;
    // Two bytes per sample: 100 stereo frames are 200 samples and 400 data bytes, in a file of 444
    // bytes.
    const uint32_t dataBytes = uint32_t(interleaved.size() * 2);
    out.reserve(44 + dataBytes);
    PutTag(out, "RIFF");
    // The RIFF size leaves out the tag and the size field themselves, so it is 36 rather than 44
    // header bytes plus the data.
    Put32(out, 36 + dataBytes);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    Put32(out, 16);
    Put16(out, 1);
    Put16(out, uint32_t(channels));
    Put32(out, uint32_t(frequency));
    // Bytes per second, then bytes per frame: 48000 Hz stereo gives 192000 and 4.
    Put32(out, uint32_t(frequency * channels * 2));
    Put16(out, uint32_t(channels * 2));
    Put16(out, 16);
    PutTag(out, "data");
    Put32(out, dataBytes);
    for (float s : interleaved) {
        // Clamping first keeps loud samples from wrapping round in 16 bits. The scale is
        // symmetric, so -1 becomes -32767 and -32768 is not produced; 0.5 becomes 16384.
        long v = std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f);
        Put16(out, uint32_t(uint16_t(int16_t(v))));
    }
    return out;
}

std::vector<uint8_t> EncodeOggVorbis(std::span<const float> interleaved, int channels,
                                     int frequency, float quality) {
    std::vector<uint8_t> out;
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, frequency, quality) != 0) {
        vorbis_info_clear(&info);
        return out;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1);

    auto append = [&out](const ogg_page& page) {
        Append(out, page.header, page.header_len);
        Append(out, page.body, page.body_len);
    };
    ogg_packet header, commentPacket, codebooks;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentPacket, &codebooks);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentPacket);
    ogg_stream_packetin(&stream, &codebooks);
    ogg_page page;
    // The first audio page must start on a page of its own.
    while (ogg_stream_flush(&stream, &page) != 0) {
        append(page);
    }

    // Whole frames only; samples left over from an incomplete last frame are dropped.
    const size_t frames = interleaved.size() / size_t(channels);
    const size_t chunk = 4096;
    size_t at = 0;
    bool done = false;
    // 10000 frames go in as 4096, 4096 and 1808, and a fourth pass with n == 0 ends the stream.
    // Empty input goes straight to that last pass.
    while (!done) {
        size_t n = std::min(chunk, frames - at);
        if (n == 0) {
            // Writing zero frames tells the encoder that the input has ended, so the blocks
            // drained below include the last one.
            vorbis_analysis_wrote(&dsp, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&dsp, int(n));
            for (size_t i = 0; i < n; ++i) {
                for (int c = 0; c < channels; ++c) {
                    // The encoder wants one array per channel, so the interleaved samples are
                    // split here.
                    buffer[c][i] = interleaved[(at + i) * size_t(channels) + size_t(c)];
                }
            }
            vorbis_analysis_wrote(&dsp, int(n));
            at += n;
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) {
                    append(page);
                    if (ogg_page_eos(&page)) {
                        done = true;
                    }
                }
            }
        }
        if (n == 0) {
            // Pageout only hands over pages that are full enough; the flush forces out what
            // remains.
            while (ogg_stream_flush(&stream, &page) != 0) {
                append(page);
            }
            done = true;
        }
    }
    // Torn down in reverse order of setup, because the block refers to the DSP state and that
    // refers to the info.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

}  // namespace engine
