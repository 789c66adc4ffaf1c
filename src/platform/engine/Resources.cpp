// The resource loader: path checks, file lookup by registered extension, the shared cache.
#include "platform/engine/Resources.h"

#include "platform/engine/FileRead.h"
#include "platform/engine/Log.h"
#include "platform/engine/Prefab.h"
#include "platform/engine/Settings.h"
#include "platform/engine/TextAsset.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <utility>
#include <variant>

namespace engine {
namespace fs = std::filesystem;

namespace {

// Turns an asset type and a relative path into a shared object, loading it at most once while it
// stays cached. LoadOfType finds the registration for the type, normalises the path, looks in the
// cache, then resolves a file inside the content folder and runs the registered loader on it. One
// State holds registrations, cache and log memory under a recursive mutex. The cache belongs to
// one content folder and is emptied when that folder changes, so FollowRoot has to run before a
// lookup. Failures come back as null, with repeated reports kept quiet.
struct Registration {
    AssetKind kind;
    std::type_index type;
    std::vector<std::string> extensions;
    std::function<std::shared_ptr<void>(const AssetFile&)> load;
};

using CacheKey = std::pair<AssetKind, std::string>;

// Cache keys pair the kind with the normalised path, so one path can be cached as several kinds at
// once. The shared_ptr<void> entries still destroy the real type, because the deleter is stored
// with the pointer.
struct State {
    // Recursive: a prefab's loader loads the sprites and clips its fields refer to.
    std::recursive_mutex mutex;
    std::vector<Registration> loaders;
    std::optional<fs::path> appRoot;
    fs::path cacheRoot;  // the folder the cache was filled from
    std::map<CacheKey, std::shared_ptr<void>> cache;
    std::set<CacheKey> loading;      // loads in progress, to catch assets that contain themselves
    std::set<std::string> reported;  // problems already logged, so a retry every frame stays quiet
};

// The built-in loaders are added inside the static's initialiser, so they are present before the
// first caller takes the lock. They are pushed directly because RegisterErased calls GetState,
// which would re-enter this unfinished initialisation.
State& GetState() {
    static State* s = [] {
        static State state;
        // Extensions are tried in this order: with both x.json and x.txt in the folder, "x" gives
        // x.json.
        state.loaders.push_back(Registration{
            AssetKind::TextAsset,
            typeid(TextAsset),
            {".json", ".txt", ".bytes", ".csv", ".xml", ".yaml", ".yml", ".html", ".htm"},
            [](const AssetFile& f) -> std::shared_ptr<void> { return TextAsset::Load(f); }});
        state.loaders.push_back(Registration{
            AssetKind::Prefab,
            typeid(Prefab),
            {".prefab.json"},
            [](const AssetFile& f) -> std::shared_ptr<void> { return Prefab::Load(f); }});
        return &state;
    }();
    return *s;
}

// Paths come from catalogues and scene files; keep a stray newline from forging log lines.
std::string Quote(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, fall
        // below 0x20 and be escaped; they should pass unchanged.
        auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u == 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", u);
            out += buf;
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

std::string JoinExtensions(const std::vector<std::string>& extensions) {
    std::string out;
    for (const auto& e : extensions) {
        if (!out.empty())
            out += ", ";
        out += e;
    }
    return out;
}

// The path in one canonical spelling ("songs/./x" and "songs//x" are "songs/x"), or why it is
// refused. Checked on the text before any file is touched.
std::variant<std::string, std::string> CheckPath(std::string_view path) {
    using Result = std::variant<std::string, std::string>;
    // Both alternatives are strings, so only the index tells them apart: 0 holds the path, 1 the
    // reason for refusal.
    auto refuse = [](const char* why) { return Result(std::in_place_index<1>, why); };
    if (path.find('\0') != std::string_view::npos)
        return refuse("it contains a NUL character");
    // Has to be refused up front, since the loop below would drop the slash and turn "/x" into
    // "x".
    if (!path.empty() && path.front() == '/')
        return refuse("it is an absolute path");
    std::string normal;
    size_t start = 0;
    // Walks the parts between slashes: "songs//./x" gives "songs", "", "." and "x", which join to
    // "songs/x". The <= lets an empty path or a trailing slash yield one last empty part, after
    // which start passes the size and the loop ends.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        std::string_view part = path.substr(start, end - start);
        // Refused wherever it stands, even in "a/../b", which would stay inside. Only a whole part
        // counts, so "a..b" is accepted.
        if (part == "..")
            return refuse("it climbs out with \"..\"");
        if (!part.empty() && part != ".") {
            if (!normal.empty())
                normal += '/';
            normal += part;
        }
        start = end + 1;
    }
    if (normal.empty())
        return refuse("it names no file");
    return Result(std::in_place_index<0>, std::move(normal));
}

// Compares whole components, so /srv/content2/x is not inside /srv/content as a text prefix test
// would claim. Both paths must be canonical, and the root itself does not count as inside.
bool IsInside(const fs::path& root, const fs::path& file) {
    auto [r, f] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
    // A canonical root may end in an empty component ("/srv/content/"); it matches anything.
    return (r == root.end() || (std::next(r) == root.end() && r->empty())) && f != file.end();
}

// The contentDir setting wins over the folder given to SetRoot, and "content" under the working
// directory is the last resort. The folder need not exist yet; Resolve reports that.
fs::path EffectiveRoot(const State& s) {
    fs::path root;
    if (std::string setting = settings::contentDir.Get(); !setting.empty())
        root = setting;
    else if (s.appRoot)
        root = *s.appRoot;
    else
        root = "content";
    std::error_code ec;
    fs::path absolute = fs::absolute(root, ec);
    return ec ? root : absolute;
}

// The cache belongs to one content folder; moving to another starts afresh.
void FollowRoot(State& s) {
    fs::path root = EffectiveRoot(s);
    if (root != s.cacheRoot) {
        s.cache.clear();
        s.reported.clear();
        s.cacheRoot = std::move(root);
    }
}

// The pointer goes into the loaders vector, so it is good only until a loader is added or removed.
const Registration* FindLoader(const State& s, std::type_index type) {
    for (const auto& r : s.loaders)
        if (r.type == type)
            return &r;
    return nullptr;
}

struct Problem {
    std::string once;  // what makes two reports the same
    std::string text;
};

// Finds the file for a checked path: the file, or none and (when `problem` is given) what to
// report.
std::optional<AssetFile> Resolve(State& s, const Registration& r, const std::string& path,
                                 std::optional<Problem>* problem) {
    std::string_view kind = AssetKindName(r.kind);
    std::error_code ec;
    // The root is made canonical like the candidates below; otherwise a content folder reached
    // through a link would make its own files look outside.
    fs::path root = fs::canonical(s.cacheRoot, ec);
    if (ec) {
        if (problem)
            *problem = Problem{"root", fmt::format("Resources: content folder {} cannot be opened "
                                                   "({}); nothing can be loaded",
                                                   Quote(s.cacheRoot.string()), ec.message())};
        return std::nullopt;
    }
    for (const auto& extension : r.extensions) {
        // The extension is appended as text, so dots in the asset path stay: "chars/dad/dad"
        // becomes "chars/dad/dad.prefab.json".
        fs::path candidate = root / (path + extension);
        auto status = fs::status(candidate, ec);
        if (ec || !fs::is_regular_file(status))
            continue;
        // Follows links to the real location, which is what the check below must judge.
        fs::path file = fs::canonical(candidate, ec);
        if (ec)
            continue;
        // A link leading outside ends the search; the remaining extensions are not tried.
        if (!IsInside(root, file)) {
            if (problem)
                *problem = Problem{"refused:" + path,
                                   fmt::format("Resources: refused {} {}: it links outside the "
                                               "content folder",
                                               kind, Quote(path))};
            return std::nullopt;
        }
        return AssetFile{path, std::move(file), extension, r.kind};
    }
    if (problem)
        *problem = Problem{fmt::format("missing:{}:{}", kind, path),
                           fmt::format("Resources: no {} at {} (tried {})", kind, Quote(path),
                                       JoinExtensions(r.extensions))};
    return std::nullopt;
}

// The insert succeeds only the first time a key is seen, so later reports with the same key are
// dropped until the content folder changes.
void ReportOnce(State& s, const Problem& p) {
    if (s.reported.insert(p.once).second)
        Log::Warning("{}", p.text);
}

}  // namespace

std::string_view AssetKindName(AssetKind kind) {
    switch (kind) {
        case AssetKind::TextAsset:
            return "text asset";
        case AssetKind::Sprite:
            return "sprite";
        case AssetKind::AudioClip:
            return "audio clip";
        case AssetKind::Prefab:
            return "prefab";
        case AssetKind::Font:
            return "font";
    }
    return "asset";
}

size_t AssetFileCap(AssetKind kind) {
    switch (kind) {
        case AssetKind::TextAsset:
            return kMaxTextAssetBytes;
        case AssetKind::Sprite:
            return kMaxPictureBytes;
        case AssetKind::AudioClip:
            return kMaxWholeSoundBytes;
        case AssetKind::Prefab:
            return kMaxSceneFileBytes;
        case AssetKind::Font:
            return kMaxFontBytes;
    }
    return kMaxTextAssetBytes;
}

std::optional<std::vector<uint8_t>> AssetFile::ReadBytes() const {
    std::string_view name = AssetKindName(kind);
    // Picks the article for the error text: "an audio clip" but "a sprite".
    bool vowel = !name.empty() && std::string_view("aeiou").find(name[0]) != name.npos;
    FileText read =
        ReadFileCapped(file, AssetFileCap(kind), fmt::format("{} {}", vowel ? "an" : "a", name));
    if (!read.ok()) {
        Log::Error("Resources: {} (for {})", read.error, Quote(path));
        return std::nullopt;
    }
    return std::vector<uint8_t>(read.text.begin(), read.text.end());
}

void Resources::RegisterErased(AssetKind kind, std::type_index type,
                               std::vector<std::string> extensions, ErasedLoader load) {
    auto& s = GetState();
    std::lock_guard lock(s.mutex);
    // Removes a registration that shares the kind or the type, so each has at most one loader; one
    // call can replace two. The predicate also drops the cached assets of each replaced kind, so
    // that the next load goes through the new loader.
    std::erase_if(s.loaders, [&](const Registration& r) {
        if (r.kind != kind && r.type != type)
            return false;
        // Load<T> finds the kind by T, so a type serves one kind only.
        if (r.kind != kind)
            Log::Warning("Resources: the {} loader is replaced by a {} loader of the same type",
                         AssetKindName(r.kind), AssetKindName(kind));
        std::erase_if(s.cache, [&](const auto& e) { return e.first.first == r.kind; });
        return true;
    });
    s.loaders.push_back(Registration{kind, type, std::move(extensions), std::move(load)});
}

void Resources::UnregisterLoader(AssetKind kind) {
    auto& s = GetState();
    std::lock_guard lock(s.mutex);
    std::erase_if(s.loaders, [&](const Registration& r) { return r.kind == kind; });
    std::erase_if(s.cache, [&](const auto& e) { return e.first.first == kind; });
}

// Repeated calls return the same object while it is cached, without looking at the disk again. The
// lock is held while the loader runs, so other threads wait, whereas nested loads on the same
// thread pass through the recursive mutex.
std::shared_ptr<void> Resources::LoadOfType(std::type_index type, std::string_view path) {
    auto& s = GetState();
    std::lock_guard lock(s.mutex);
    FollowRoot(s);
    const Registration* found = FindLoader(s, type);
    if (!found) {
        ReportOnce(s, {fmt::format("noloader:{}", type.name()),
                       fmt::format("Resources: no loader is registered for the asset type of {}",
                                   Quote(path))});
        return nullptr;
    }
    // Copied: the loader may register or unregister loaders while it runs.
    Registration r = *found;
    auto checked = CheckPath(path);
    if (checked.index() == 1) {
        ReportOnce(s, {fmt::format("refused:{}", path),
                       fmt::format("Resources: refused {} {}: {}", AssetKindName(r.kind),
                                   Quote(path), std::get<1>(checked))});
        return nullptr;
    }
    const std::string& normal = std::get<0>(checked);
    CacheKey key{r.kind, normal};
    if (auto hit = s.cache.find(key); hit != s.cache.end())
        return hit->second;

    std::optional<Problem> problem;
    auto file = Resolve(s, r, normal, &problem);
    if (!file) {
        // Resolve fills in the problem on each path that returns no file, so it can be
        // dereferenced here.
        ReportOnce(s, *problem);
        return nullptr;
    }
    // Other threads are held at the lock, so a key already present means a load nested in its own:
    // a prefab that asks for itself finds the outer call's key and gets null.
    if (!s.loading.insert(key).second) {
        ReportOnce(s, {fmt::format("cycle:{}:{}", AssetKindName(r.kind), normal),
                       fmt::format("Resources: {} {} refers to itself", AssetKindName(r.kind),
                                   Quote(normal))});
        return nullptr;
    }
    std::shared_ptr<void> asset;
    // Catching here lets the erase below run. A key left behind would make later loads of this
    // asset look like a cycle.
    try {
        asset = r.load(*file);
    } catch (const std::exception& e) {
        Log::Error("Resources: loading {} {} failed: {}", AssetKindName(r.kind), Quote(normal),
                   e.what());
    }
    s.loading.erase(key);
    // A failure is not cached, so the next call tries the file again, while this report appears
    // once.
    if (!asset) {
        ReportOnce(s, {fmt::format("invalid:{}:{}", AssetKindName(r.kind), normal),
                       fmt::format("Resources: {} is not a valid {}", Quote(file->file.string()),
                                   AssetKindName(r.kind))});
        return nullptr;
    }
    s.cache[key] = asset;
    return asset;
}

// Passes no problem to fill, so a miss logs nothing. The file is found but not read, so a load may
// still fail on its contents.
bool Resources::ExistsErased(std::type_index type, std::string_view path) {
    auto& s = GetState();
    std::lock_guard lock(s.mutex);
    FollowRoot(s);
    const Registration* r = FindLoader(s, type);
    auto checked = CheckPath(path);
    if (!r || checked.index() == 1)
        return false;
    return Resolve(s, *r, std::get<0>(checked), nullptr).has_value();
}

// Returns the number of cache entries dropped over all passes. For an otherwise unused prefab
// holding the last outside references to two sprites, the first pass drops the prefab, the second
// the sprites and the third finds nothing, giving 3.
size_t Resources::UnloadUnused() {
    auto& s = GetState();
    std::lock_guard lock(s.mutex);
    size_t dropped = 0;
    // Dropping a prefab can leave the sprites it held unused in turn.
    for (bool again = true; again;) {
        // Destroyed after the walk, in case an asset's destructor comes back to the loader.
        std::vector<std::shared_ptr<void>> dead;
        for (auto it = s.cache.begin(); it != s.cache.end();) {
            // A count of one means the cache is the only holder left.
            if (it->second.use_count() == 1) {
                dead.push_back(std::move(it->second));
                it = s.cache.erase(it);
            } else {
                ++it;
            }
        }
        dropped += dead.size();
        again = !dead.empty();
    }
    return dropped;
}

// Works out the folder afresh without touching the cache; that waits for the next load, existence
// check or SetRoot.
fs::path Resources::Root() {
    auto& s = GetState();
    std::lock_guard lock(s.mutex);
    return EffectiveRoot(s);
}

// An empty path withdraws the app's choice. While the contentDir setting is filled, the new folder
// is remembered but has no effect, so the cache stays.
void Resources::SetRoot(const fs::path& root) {
    auto& s = GetState();
    std::lock_guard lock(s.mutex);
    if (root.empty())
        s.appRoot.reset();
    else
        s.appRoot = root;
    FollowRoot(s);
}

}  // namespace engine
