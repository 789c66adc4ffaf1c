// The offline cache of important records: the file "ImportantMessage" in the data folder, one
// JSON document naming each record's kind, written whole to a temporary file that is renamed
// over the old one, readable by the owner only.
#include "platform/data_path.h"
#include "platform/json.h"
#include "platform/log.h"
#include "telemetry/CSRecords.h"
#include "telemetry/NetManager.h"

#include <fmt/format.h>

#include <functional>
#include <stdexcept>

namespace telemetry {

namespace fs = std::filesystem;

namespace {

using Json = nlohmann::json;

constexpr const char* kFileName = "ImportantMessage";
constexpr const char* kFormat = "rhythm-game important messages";
// ByteArrayToObject accepts exactly this number, so a cache that carries another one counts as
// unreadable: ReadFile moves it aside and starts with an empty queue.
constexpr int kVersion = 1;
// A file this large was not written by us (we keep it under kMaxCacheBytes).
constexpr std::size_t kMaxReadBytes = 2 * NetManager::kMaxCacheBytes;

// Ties the name stored in an entry to a factory for an empty record, which FromJson then fills.
// typeName has to equal what the record's TypeName() returns, because EntryText writes that and
// ByteArrayToObject looks it up here.
struct PersistableKind {
    const char* typeName;
    std::function<std::unique_ptr<CSMessage>()> make;
};

template <class T>
PersistableKind KindOf() {
    return PersistableKind{T::kTypeName, [] { return std::make_unique<T>(); }};
}

// A kind whose Persistable() is true needs a row here too. Without one its records would be
// written but not recognised on reading, and one unknown kind makes ReadFile give up the whole
// file, not just that entry.
const std::vector<PersistableKind>& PersistableKinds() {
    static const std::vector<PersistableKind> kinds = {
        KindOf<CSInAppLog>(),    KindOf<CSResourceLog>(),    KindOf<CSAdLog>(),
        KindOf<CSUpdateAdLog>(), KindOf<CSFCMReceivedLog>(),
    };
    return kinds;
}

// {"type":"CSAdLog","record":{...}}
std::string EntryText(const CSMessage& record) {
    if (!record.Persistable()) {
        throw std::runtime_error(
            fmt::format("{} cannot be stored in the offline cache", record.TypeName()));
    }
    Json entry = {{"type", std::string(record.TypeName())}, {"record", record.ToJson()}};
    // With the replace handler, bytes that are not valid UTF-8 become U+FFFD; the default handler
    // would throw and stop the write.
    return entry.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Joins entries that are already JSON text, leaving out those before `first`. Entries a, b, c with
// first 1 give the list [b,c]; first equal to the size gives an empty list, which still reads back
// as a valid queue.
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

// A cache file the game may not open (not allowed, a link, not a regular file): no damage, so it
// is left where it is.
struct CacheRefused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Keeps a cache we cannot read for whoever wants to look at it, so the important records that
// follow have a file to go to.
void MoveAside(const fs::path& file, const std::string& why) {
    std::string error;
    auto aside = engine::MoveDataFileAside(file, error);
    if (!aside) {
        engine::Log::Error(
            "Error read file: {} ({}); it cannot be moved aside ({}); starting an empty queue",
            file.string(), why, error);
        return;
    }
    engine::Log::Error("Error read file: {} ({}); moved it to {} and started an empty queue",
                       file.string(), why, aside->string());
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

// The queue is built in a local and returned at the end, so one bad entry rejects the lot instead
// of leaving a half-read queue. Callers must expect a std::exception, as ReadFile does.
std::deque<std::unique_ptr<CSMessage>> NetManager::ByteArrayToObject(std::string_view bytes) {
    Json document;
    std::string error;
    if (!engine::jsonmap::Parse(bytes, document, error))
        throw std::runtime_error("not JSON: " + error);
    if (!document.is_object() || document.value("format", "") != kFormat)
        throw std::runtime_error("not a queue of important records");
    // On this non-const object operator[] adds a missing key as null, so an absent version or list
    // fails its type check and throws just as a wrong one does.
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
    engine::DataFileRead read = engine::ReadDataFile(fileName, kMaxReadBytes);
    switch (read.status) {
        case engine::DataFileRead::Status::Read:
            return std::move(read.data);
        case engine::DataFileRead::Status::Missing:
            return {};
        case engine::DataFileRead::Status::Refused:
            break;
    }
    if (!read.contentsAtFault)
        throw CacheRefused(read.problem);
    throw std::runtime_error(read.problem);
}

// The queue is written whole beside the cache and renamed over it, readable by the owner only
// (the records name the player's purchases and ads): a kill at any moment leaves the old queue
// or the new one.
bool NetManager::ByteArrayToFile(const fs::path& fileName, std::string_view byteArray) {
    std::string error;
    if (engine::ReplaceDataFile(fileName, byteArray, "cache", error))
        return true;
    engine::Log::Error("Exception caught in process: writing {} failed at {}", fileName.string(),
                       error);
    return false;
}

void NetManager::ReadFile() {
    fs::path file = CacheFilePath();
    try {
        std::string bytes = FileToByteArray(file);
        if (bytes.empty())
            return;
        queueImportantMessage = ByteArrayToObject(bytes);
    } catch (const CacheRefused& e) {
        queueImportantMessage.clear();
        engine::Log::Error("Error read file: {} ({}); it is left as it is; starting an empty queue",
                           file.string(), e.what());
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
        // The extra byte is for the comma between entries. The document's header is not counted,
        // so the file can end up slightly larger than kMaxCacheBytes.
        total += entries.back().size() + 1;
    }
    // The oldest records go first. The queue's front and entries[dropped] must stay the same
    // record, so both advance together. With a limit of 100 and entries of 60, 50 and 30 bytes,
    // total is 61 + 51 + 31 = 143; dropping the first leaves 82, and Document starts at index 1.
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
    // A failed write is logged but not reported to the caller; the queue in memory stays as it is,
    // so the next WriteToFile tries its records again.
    ByteArrayToFile(CacheFilePath(), Document(entries, dropped));
}

}  // namespace telemetry
