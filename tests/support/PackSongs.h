// The songs of a pack as the cases of a parameterised test: the song folders that hold what the
// test needs, sorted, and a test name made of each folder's name.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

namespace testing_support {

// The folders under `songs` for which `isSong(folder, name)` holds, by name. The built pack's
// songs/ also holds the build's own folder for it (CMakeFiles), so each test says what makes a
// folder a song for it.
inline std::vector<std::string> SongFolders(
    const std::filesystem::path& songs,
    const std::function<bool(const std::filesystem::path& folder, const std::string& name)>&
        isSong) {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(songs, ec)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_directory() && isSong(entry.path(), name))
            found.push_back(name);
    }
    std::sort(found.begin(), found.end());
    return found;
}

// A test name of a song folder's name: every character that may not stand in one becomes '_'.
inline std::string SongCaseName(const ::testing::TestParamInfo<std::string>& song) {
    std::string name = song.param;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

}  // namespace testing_support
