// The offline cache of important records: the file "ImportantMessage" in the data folder, one
// JSON document naming each record's kind, written whole to a temporary file that is renamed
// over the old one, readable by the owner only.
#include "platform/data_path.h"
#include "platform/json.h"
#include "platform/log.h"
#include "telemetry/CSRecords.h"
#include "telemetry/NetManager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <ctime>
#include <functional>
#include <stdexcept>
#include <system_error>

namespace telemetry {

namespace fs = std::filesystem;

namespace {

using Json = nlohmann::json;

constexpr const char* kFileName = "ImportantMessage";
constexpr const char* kFormat = "rhythm-game important messages";
constexpr int kVersion = 1;
// A file this large was not written by us (we keep it under kMaxCacheBytes).
constexpr std::size_t kMaxReadBytes = 2 * NetManager::kMaxCacheBytes;

struct PersistableKind {
    const char* typeName;
    std::function<std::unique_ptr<CSMessage>()> make;
};

template <class T>
PersistableKind KindOf() {
    return PersistableKind{T::kTypeName, [] { return std::make_unique<T>(); }};
}

const std::vector<PersistableKind>& PersistableKinds() {
    static const std::vector<PersistableKind> kinds = {
        KindOf<CSInAppLog>(), KindOf<CSResourceLog>(),    KindOf<CSAdLog>(),
        KindOf<CSUpdateAdLog>(), KindOf<CSFCMReceivedLog>(),
    };
    return kinds;
}

std::string ErrnoText(int e) {
    return std::error_code(e, std::generic_category()).message();
}

// {"type":"CSAdLog","record":{...}}
std::string EntryText(const CSMessage& record) {
    if (!record.Persistable()) {
        throw std::runtime_error(
            fmt::format("{} cannot be stored in the offline cache", record.TypeName()));
    }
    Json entry = {{"type", std::string(record.TypeName())}, {"record", record.ToJson()}};
    return entry.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string Document(const std::vector<std::string>& entries, size_t first = 0) {
    std::string out = fmt::format(R"({{"format":"{}","version":{},"records":[)", kFormat, kVersion);
    for (size_t i = first; i < entries.size(); ++i) {
        if (i > first)
            out += ',';
        out += entries[i];
    }
    out += "]}\n";
    return out;
}

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool Fsync(int fd) {
    while (::fsync(fd) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

std::string TimeSuffix() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &local);
    return buf;
}

// Keeps a cache we cannot read for whoever wants to look at it, under a name no later set-aside
// reuses, so the important records that follow have a file to go to.
void MoveAside(const fs::path& file, const std::string& why) {
    std::string base = file.string() + ".corrupt-" + TimeSuffix();
    std::string aside = base;
    std::error_code ec;
    for (int n = 2; fs::symlink_status(aside, ec).type() != fs::file_type::not_found; ++n)
        aside = base + "-" + std::to_string(n);
    if (::rename(file.c_str(), aside.c_str()) != 0) {
        engine::Log::Error(
            "Error read file: {} ({}); it cannot be moved aside ({}); starting an empty queue",
            file.string(), why, ErrnoText(errno));
        return;
    }
    engine::Log::Error("Error read file: {} ({}); moved it to {} and started an empty queue",
                       file.string(), why, aside);
}

}  // namespace

fs::path NetManager::CacheFilePath() {
    return engine::DataPath() / kFileName;
}

std::string NetManager::ObjectToByteArray(const std::deque<std::unique_ptr<CSMessage>>& queue) {
    std::vector<std::string> entries;
    entries.reserve(queue.size());
    for (const auto& record : queue)
        entries.push_back(EntryText(*record));
    return Document(entries);
}

std::deque<std::unique_ptr<CSMessage>> NetManager::ByteArrayToObject(std::string_view bytes) {
    Json document;
    std::string error;
    if (!engine::jsonmap::Parse(bytes, document, error))
        throw std::runtime_error("not JSON: " + error);
    if (!document.is_object() || document.value("format", "") != kFormat)
        throw std::runtime_error("not a queue of important records");
    if (!document["version"].is_number_integer() || document["version"].get<int>() != kVersion)
        throw std::runtime_error("a version of the queue this build cannot read");
    const Json& records = document["records"];
    if (!records.is_array())
        throw std::runtime_error("the queue has no list of records");
    std::deque<std::unique_ptr<CSMessage>> queue;
    for (size_t i = 0; i < records.size(); ++i) {
        const Json& entry = records[i];
        const Json* type = entry.is_object() && entry.contains("type") ? &entry["type"] : nullptr;
        if (!type || !type->is_string() || !entry.contains("record"))
            throw std::runtime_error(fmt::format("record {} has no kind or body", i));
        std::unique_ptr<CSMessage> record;
        for (const PersistableKind& kind : PersistableKinds()) {
            if (*type == kind.typeName)
                record = kind.make();
        }
        if (!record) {
            throw std::runtime_error(
                fmt::format("record {} is of an unknown kind {}", i, type->dump()));
        }
        if (!entry["record"].is_object() || !record->FromJson(entry["record"], &error))
            throw std::runtime_error(fmt::format("record {} cannot be read: {}", i, error));
        queue.push_back(std::move(record));
    }
    return queue;
}

std::string NetManager::FileToByteArray(const fs::path& fileName) {
    int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return {};
        throw std::runtime_error("cannot open it: " + ErrnoText(errno));
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && static_cast<std::uintmax_t>(st.st_size) > kMaxReadBytes) {
        ::close(fd);
        throw std::runtime_error(fmt::format("larger than {} bytes", kMaxReadBytes));
    }
    std::string data;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            int e = errno;
            ::close(fd);
            throw std::runtime_error("cannot read it: " + ErrnoText(e));
        }
        if (n == 0)
            break;
        data.append(buf, static_cast<size_t>(n));
        if (data.size() > kMaxReadBytes) {
            ::close(fd);
            throw std::runtime_error(fmt::format("larger than {} bytes", kMaxReadBytes));
        }
    }
    ::close(fd);
    return data;
}

bool NetManager::ByteArrayToFile(const fs::path& fileName, std::string_view byteArray) {
    fs::path temp = fileName;
    temp += ".tmp";
    auto fail = [&](const char* step) {
        engine::Log::Error("Exception caught in process: writing {} failed at {} ({})",
                           fileName.string(), step, ErrnoText(errno));
        return false;
    };
    // Owner-only from the first byte: the records name the player's purchases and ads.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return fail("opening the temporary file");
    if (::fchmod(fd, 0600) != 0 || !WriteAll(fd, byteArray) || !Fsync(fd)) {
        int e = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        errno = e;
        return fail("writing the temporary file");
    }
    if (::close(fd) != 0) {
        int e = errno;
        ::unlink(temp.c_str());
        errno = e;
        return fail("closing the temporary file");
    }
    // A kill at any moment leaves the old queue or the new one under the cache's name.
    if (::rename(temp.c_str(), fileName.c_str()) != 0) {
        int e = errno;
        ::unlink(temp.c_str());
        errno = e;
        return fail("renaming the temporary file over the cache");
    }
    fs::path folder = fileName.parent_path();
    int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return fail("opening the data folder");
    bool synced = Fsync(dir);
    int e = errno;
    ::close(dir);
    errno = e;
    return synced || fail("flushing the data folder");
}

void NetManager::ReadFile() {
    fs::path file = CacheFilePath();
    try {
        std::string bytes = FileToByteArray(file);
        if (bytes.empty())
            return;
        queueImportantMessage = ByteArrayToObject(bytes);
    } catch (const std::exception& e) {
        queueImportantMessage.clear();
        MoveAside(file, e.what());
    }
}

void NetManager::WriteToFile() {
    std::vector<std::string> entries;
    entries.reserve(queueImportantMessage.size());
    size_t total = 0;
    for (const auto& record : queueImportantMessage) {
        entries.push_back(EntryText(*record));
        total += entries.back().size() + 1;
    }
    size_t dropped = 0;
    while (total > kMaxCacheBytes && dropped < entries.size()) {
        total -= entries[dropped].size() + 1;
        queueImportantMessage.pop_front();
        ++dropped;
    }
    if (dropped > 0) {
        engine::Log::Warning(
            "Telemetry: the offline cache passed {} bytes; dropped its {} oldest records",
            kMaxCacheBytes, dropped);
    }
    ByteArrayToFile(CacheFilePath(), Document(entries, dropped));
}

}  // namespace telemetry
