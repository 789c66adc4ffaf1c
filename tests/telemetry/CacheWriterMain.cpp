// A child for the offline-cache tests: writes important records to the cache in a data folder as
// fast as it can, offline, until it is killed.
//   telemetry_cache_writer DATA_DIR RUN
#include "platform/data_path.h"
#include "platform/log.h"
#include "telemetry/CSRecords.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: telemetry_cache_writer DATA_DIR RUN\n");
        return 2;
    }
    engine::SetDataPath(argv[1]);
    engine::Log::SetConsole(false);
    std::string run = argv[2];
    // Records carry bulk so that each write takes a while and kills land in the middle of one.
    std::string bulk(256, 'x');
    for (long i = 0;; ++i) {
        telemetry::CSAdLog record("run-" + run, "Interstitial", std::to_string(i), bulk, "writer",
                                  "test", 1);
        record.Send(true);
    }
}
