// libFuzzer target for the chart reader: any bytes are either refused with a one-line message
// naming the chart, or yield two note lists ascending by start with lanes 0 to 3.
#include "play/Chart.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    play::ChartResult r = play::ReadChart(text, "fuzz.json");
    if (!r.ok) {
        if (r.error.rfind("fuzz.json: ", 0) != 0 || r.error.find('\n') != std::string::npos)
            std::abort();
        return 0;
    }
    if (!(r.data.bmp >= 1) || !(r.data.speed > 0))
        std::abort();
    for (const auto* list : {&r.data.musicNotes_musthit, &r.data.musicNotes_2}) {
        for (size_t i = 0; i < list->size(); ++i) {
            const play::MusicNote& n = (*list)[i];
            if (n.key < 0 || n.key > 3 || n.noteViewer)
                std::abort();
            if (i > 0 && (*list)[i - 1].start > n.start)
                std::abort();
        }
    }
    return 0;
}
