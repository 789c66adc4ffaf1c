// Reads arbitrary bytes back from a file through the capped reader, under a cap chosen by the
// input, and then as a scene file through the same reader: what comes back is exactly the file
// when it fits and nothing but one line naming the file when it does not.
#include "platform/engine/SceneFile.h"
#include "platform/files.h"
#include "platform/log.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace engine;

namespace {

// In memory where the system offers it: the file is rewritten for every input. Removed when the
// fuzzer exits.
struct ScratchFile {
    std::filesystem::path path =
        (std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                   : std::filesystem::temp_directory_path()) /
        ("fuzz-capped-read-" + std::to_string(getpid()) + ".scene.json");
    ~ScratchFile() {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
};

const std::filesystem::path& File() {
    static const ScratchFile file;
    return file.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = [] {
        Log::SetConsole(false);
        return true;
    }();
    (void)quiet;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out(File(), std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    // The first byte picks a cap around the input's own size, so both sides of it are tried.
    size_t cap = size == 0 ? 0 : (size_t(data[0]) * size) / 128;
    FileText r = ReadFileCapped(File(), cap, "a fuzz input");
    if (size <= cap) {
        if (!r.ok() || r.text != bytes)
            std::abort();
    } else if (r.ok() || !r.text.empty() || r.error.find('\n') != std::string::npos ||
               r.error.rfind(File().string() + ": ", 0) != 0) {
        std::abort();
    }
    std::string error;
    auto doc = SceneDocument::LoadFile(File(), &error);
    if (!doc && error.rfind(File().string(), 0) != 0)
        std::abort();  // every refusal names the file
    return 0;
}
