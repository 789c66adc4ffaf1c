// Whole-file reads with a size cap: how the engine, the game and its tools read any file they
// did not write in this run (content, charts, scripts, stores, caches).
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace engine {

inline constexpr size_t kMiB = size_t(1) << 20;

// The largest file of each kind the engine reads. Each is far beyond any real file of its kind
// and small enough that reading it cannot hurt a phone.
inline constexpr size_t kMaxSceneFileBytes = 16 * kMiB;        // scene and prefab files
inline constexpr size_t kMaxTextAssetBytes = 16 * kMiB;        // charts, catalogues, any text
inline constexpr size_t kMaxPictureBytes = 64 * kMiB;          // PNG and other picture files
inline constexpr size_t kMaxSpriteSettingsBytes = 4 * kMiB;    // .sprite side files, atlases
inline constexpr size_t kMaxFontBytes = 32 * kMiB;             // TrueType and OpenType files
inline constexpr size_t kMaxWholeSoundBytes = 256 * kMiB;      // WAV clips, read whole
// OGG clips, streamed: 4 GiB, or one byte short of it where size_t has 32 bits (phones, the
// browser), on which 4096 MiB would wrap round to nothing and refuse every clip.
inline constexpr size_t kMaxStreamedSoundBytes =
    sizeof(size_t) > 4 ? size_t(4096) * kMiB : ~size_t(0);
inline constexpr size_t kMaxPreferenceStoreBytes = 16 * kMiB;  // the preference store

struct FileText {
    // System: the open or the read failed (systemError says why: ENOENT none, EACCES or EPERM
    // not allowed); NotRegular: a folder, device, pipe or socket, or a link where none is
    // followed; TooLarge: the contents run past the cap.
    enum class Refusal { None, System, NotRegular, TooLarge };

    std::string text;   // the whole file, when it was read
    std::string error;  // otherwise one line naming the file and the problem
    Refusal refusal = Refusal::None;
    int systemError = 0;  // Refusal::System: the errno of opening or reading (ENOENT: none)

    bool ok() const { return error.empty(); }
};

// Reads the whole of `file` when it is a regular file of at most `cap` bytes. Folders, devices,
// pipes and sockets are refused without reading, and never more than cap + 1 bytes are read, so
// a file that grows while it is read cannot grow memory either. `what` names the kind of file
// with its article ("a chart", "an audio clip") for the error line.
FileText ReadFileCapped(const std::filesystem::path& file, size_t cap, std::string_view what);

// As ReadFileCapped, but a link under the file's name is refused unread ("is a link"): the reads
// of the game's own files in the data folder, where someone else may have left one.
FileText ReadFileCappedNoLinks(const std::filesystem::path& file, size_t cap,
                               std::string_view what);

// Whether a system error means "not allowed" (the file or a folder above it), as opposed to a
// file that is not there or a damaged disk.
bool IsPermissionError(int systemError);

// The error ReadFileCapped would give for this file before reading it (not there, not a regular
// file, over the cap), for readers that stream a file instead of reading it whole; empty when
// the file may be read.
std::string CheckFileCapped(const std::filesystem::path& file, size_t cap, std::string_view what);

// "512 bytes", "3.5 KiB", "16 MiB": sizes as error lines give them.
std::string ByteSize(size_t bytes);

// 1 to 64 letters, digits, '-' and '_': a name from a file or a setting that stays one folder
// (or file) of its parent wherever it is joined into a path, so it cannot climb out of it.
bool IsPlainName(std::string_view name);

}  // namespace engine
