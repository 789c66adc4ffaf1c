// Reading a touch file through the capped reader.
#include "play/TouchFile.h"

namespace play {

engine::FileText ReadTouchFile(const std::filesystem::path& file) {
    return engine::ReadFileCapped(file, kMaxTouchFileBytes, "a touch file");
}

}  // namespace play
