// The fuzz targets' own main outside libFuzzer: feeds every seed file (each file named, and each
// regular file in each folder named) to LLVMFuzzerTestOneInput once, so an ordinary build runs
// every target over its seeds. A target that finds a fault aborts, as under libFuzzer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

// Far beyond any seed; libFuzzer's own inputs stay far below it too.
constexpr std::uintmax_t kMaxSeedBytes = 64u << 20;

bool ReadSeed(const std::filesystem::path& file, std::string& data) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::symlink_status(file, ec);
    if (ec || !std::filesystem::is_regular_file(status)) {
        std::fprintf(stderr, "%s: not a regular seed file\n", file.c_str());
        return false;
    }
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec || size > kMaxSeedBytes) {
        std::fprintf(stderr, "%s: over the seed limit of 64 MiB\n", file.c_str());
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    data.assign(static_cast<size_t>(size), '\0');
    if (!in.read(data.data(), static_cast<std::streamsize>(size))) {
        std::fprintf(stderr, "%s: cannot be read\n", file.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s SEED-FILE-OR-FOLDER...\n", argv[0]);
        return 2;
    }
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    std::vector<std::filesystem::path> seeds;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path arg = argv[i];
        std::error_code ec;
        if (std::filesystem::is_directory(std::filesystem::symlink_status(arg, ec))) {
            for (std::filesystem::directory_iterator it(arg, ec), end; !ec && it != end;
                 it.increment(ec))
                seeds.push_back(it->path());
            if (ec) {
                std::fprintf(stderr, "%s: cannot be listed (%s)\n", arg.c_str(),
                             ec.message().c_str());
                return 2;
            }
        } else {
            seeds.push_back(arg);
        }
    }
    std::sort(seeds.begin(), seeds.end());
    if (seeds.empty()) {
        std::fprintf(stderr, "no seed files given\n");
        return 2;
    }
    std::string data;
    for (const std::filesystem::path& seed : seeds) {
        if (!ReadSeed(seed, data))
            return 2;
        std::fprintf(stderr, "seed %s (%zu bytes)\n", seed.c_str(), data.size());
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
    }
    std::printf("%zu seeds ran\n", seeds.size());
    return 0;
}
