// The resource loader: lookup by extension-less path, the shared cache, refused paths and links,
// missing assets, and loaders registered by backends.
#include "platform/data_path.h"
#include "platform/log.h"
#include "platform/resources.h"
#include "platform/settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Stand-ins for the backends' asset types: a sprite read from a text file, and a prefab that
// refers to another asset by path as a real template does.
struct FakeSprite {
    std::string text;
    std::string extension;
};
struct FakePrefab {
    std::shared_ptr<void> part;
};

std::string ReadText(const AssetFile& f) {
    auto bytes = f.ReadBytes();
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

void RegisterFakeSprite() {
    Resources::RegisterLoader<FakeSprite>(
        AssetKind::Sprite, {".sprite", ".txt"},
        [](const AssetFile& f) -> std::shared_ptr<FakeSprite> {
            std::string text = ReadText(f);
            if (text.starts_with("broken"))
                return nullptr;
            return std::make_shared<FakeSprite>(FakeSprite{text, f.extension});
        });
}

// "sprite <path>" or "prefab <path>": the prefab holds what it refers to, or fails without it.
void RegisterFakePrefab() {
    Resources::RegisterLoader<FakePrefab>(AssetKind::Prefab, {".prefab"},
                                          [](const AssetFile& f) -> std::shared_ptr<FakePrefab> {
                                              std::istringstream in(ReadText(f));
                                              std::string kind, path;
                                              in >> kind >> path;
                                              std::shared_ptr<void> part;
                                              if (kind == "sprite")
                                                  part = Resources::Load<FakeSprite>(path);
                                              else
                                                  part = Resources::Load<FakePrefab>(path);
                                              if (!part)
                                                  return nullptr;
                                              return std::make_shared<FakePrefab>(FakePrefab{part});
                                          });
}

void WriteFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

class ResourcesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        unsetenv("GAME_CONTENT_DIR");
        Settings::Shared().Reload();
        const char* source = std::getenv("GAME_SOURCE_DIR");
        if (!source || !*source)
            source = GAME_SOURCE_DIR_BUILT;
        base = DataPath() / ("resources-" + std::to_string(getpid()) + "-" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(base);
        root = base / "content";
        fs::create_directories(base);
        fs::copy(fs::path(source) / "tests/platform/engine/data/content", root,
                 fs::copy_options::recursive);
        Resources::SetRoot(root);
        RegisterFakeSprite();
        RegisterFakePrefab();
    }
    void TearDown() override {
        unsetenv("GAME_CONTENT_DIR");
        Settings::Shared().Reload();
        Resources::UnregisterLoader(AssetKind::Sprite);
        Resources::UnregisterLoader(AssetKind::Prefab);
        Resources::SetRoot(fs::path());
        Resources::UnloadUnused();
        fs::remove_all(base);
    }

    fs::path base;
    fs::path root;
    LogCapture log;
};

TEST_F(ResourcesTest, LoadsTextAssetsByPathWithoutExtension) {
    auto chart = Resources::Load<TextAsset>("songs/tamberlo/tamberlo_output");
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->name(), "tamberlo_output");
    EXPECT_EQ(chart->text(), "{\"song\":{\"song\":\"tamberlo\",\"bpm\":150,\"speed\":2.4}}\n");
    EXPECT_EQ(chart->bytes().size(), chart->text().size());

    auto easy = Resources::Load<TextAsset>("songs/tamberlo/tamberlo-easy_output");
    ASSERT_NE(easy, nullptr);
    EXPECT_NE(easy->text(), chart->text());

    // Extensions are tried in their registered order.
    auto pick = Resources::Load<TextAsset>("order/pick");
    ASSERT_NE(pick, nullptr);
    EXPECT_EQ(pick->text(), "from json\n");

    // An editor's byte-order mark is kept out of the text, not out of the bytes.
    auto bom = Resources::Load<TextAsset>("songs/tamberlo/bom");
    ASSERT_NE(bom, nullptr);
    EXPECT_EQ(bom->text(), "{\"bom\":true}\n");
    ASSERT_EQ(bom->bytes().size(), bom->text().size() + 3);
    EXPECT_EQ(bom->bytes()[0], 0xEF);

    EXPECT_TRUE(Resources::Exists<TextAsset>("songs/tamberlo/notes"));
    EXPECT_FALSE(Resources::Exists<TextAsset>("chars/dad/icon"));  // only a sprite lives there
    EXPECT_TRUE(Resources::Exists<FakeSprite>("chars/dad/icon"));
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(ResourcesTest, SharesLoadedAssetsUntilNobodyHoldsThem) {
    auto first = Resources::Load<TextAsset>("songs/tamberlo/notes");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Resources::Load<TextAsset>("songs/tamberlo/notes"), first);
    // Other spellings of the same path share the same asset.
    EXPECT_EQ(Resources::Load<TextAsset>("songs/./tamberlo//notes"), first);

    // The cache answers while someone holds the asset, even after the file changed.
    WriteFile(root / "songs/tamberlo/notes.txt", "changed\n");
    EXPECT_EQ(Resources::UnloadUnused(), 0u);
    EXPECT_EQ(Resources::Load<TextAsset>("songs/tamberlo/notes")->text(), "notes for tamberlo\n");

    first.reset();
    EXPECT_EQ(Resources::UnloadUnused(), 1u);
    EXPECT_EQ(Resources::Load<TextAsset>("songs/tamberlo/notes")->text(), "changed\n");
}

TEST_F(ResourcesTest, UnloadingATemplateReleasesWhatItHeld) {
    auto dad = Resources::Load<FakePrefab>("chars/dad/dad");
    ASSERT_NE(dad, nullptr);
    auto icon = Resources::Load<FakeSprite>("chars/dad/icon");
    EXPECT_EQ(dad->part, icon);  // the template shares the icon with the health bar
    icon.reset();
    dad.reset();
    EXPECT_EQ(Resources::UnloadUnused(), 2u);
}

TEST_F(ResourcesTest, RefusesPathsThatLeaveTheContentFolder) {
    fs::path outside = base / "outside";
    WriteFile(outside / "secret.txt", "secret\n");
    // A sibling whose name starts like the root's must not pass for the inside.
    WriteFile(base / "content-evil" / "x.txt", "secret\n");
    fs::create_symlink("../outside/secret.txt", root / "escape.txt");
    fs::create_symlink("../outside", root / "linkdir");
    fs::create_symlink("../content-evil/x.txt", root / "trap.txt");
    fs::create_symlink(outside / "secret.txt", root / "songs/absolute.txt");

    const std::string refused[] = {
        "../outside/secret",
        "songs/../../outside/secret",
        "songs/../songs/tamberlo/notes",  // stays inside, but ".." is never taken
        "/etc/hostname",
        (base / "outside/secret").string(),
        std::string("songs/tamberlo/notes\0/../../outside/secret", 42),
        "escape",
        "linkdir/secret",
        "trap",
        "songs/absolute",
        "",
        "./",
    };
    for (const std::string& path : refused) {
        SCOPED_TRACE(path);
        log.Clear();
        EXPECT_EQ(Resources::Load<TextAsset>(path), nullptr);
        EXPECT_EQ(Resources::Load<TextAsset>(path), nullptr);
        EXPECT_FALSE(Resources::Exists<TextAsset>(path));
        ASSERT_EQ(log.Lines().size(), 1u) << "logged once per path";
        EXPECT_TRUE(log.Contains(LogLevel::Warning, "refused")) << log.Lines()[0].text;
    }

    // A link that stays inside the folder is content like any other.
    fs::create_symlink("songs/tamberlo/notes.txt", root / "inner.txt");
    auto inner = Resources::Load<TextAsset>("inner");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->text(), "notes for tamberlo\n");
    EXPECT_EQ(inner->name(), "inner");
}

TEST_F(ResourcesTest, MissingAssetsAreNullAndLoggedOncePerPath) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Resources::Load<TextAsset>("songs/nosuch/nosuch_output"), nullptr);
        EXPECT_EQ(Resources::Load<FakeSprite>("chars/nosuch/icon"), nullptr);
        // A file of another kind at the path is not the asset asked for.
        EXPECT_EQ(Resources::Load<TextAsset>("chars/dad/icon"), nullptr);
    }
    EXPECT_EQ(log.Count("songs/nosuch/nosuch_output"), 1u);
    EXPECT_EQ(log.Count("chars/nosuch/icon"), 1u);
    EXPECT_EQ(log.Count("no text asset at \"chars/dad/icon\""), 1u);
    EXPECT_EQ(log.Lines().size(), 3u);

    // A folder named like an asset file is not one.
    fs::create_directories(root / "songs/folder.json");
    EXPECT_EQ(Resources::Load<TextAsset>("songs/folder"), nullptr);

    // Nor is a file larger than any of its kind: refused unread, naming the file and the limit.
    log.Clear();
    WriteFile(root / "songs/huge.json", "");
    fs::resize_file(root / "songs/huge.json", AssetFileCap(AssetKind::TextAsset) + 1);
    EXPECT_EQ(Resources::Load<TextAsset>("songs/huge"), nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Error,
                             "huge.json: is 16.0 MiB, over the limit of 16 MiB "
                             "for a text asset (for \"songs/huge\")"));

    // Content added later is found: only what was loaded is remembered.
    WriteFile(root / "songs/nosuch/nosuch_output.json", "{}");
    EXPECT_NE(Resources::Load<TextAsset>("songs/nosuch/nosuch_output"), nullptr);
}

TEST_F(ResourcesTest, RegisteredLoadersBuildTheirKind) {
    auto icon = Resources::Load<FakeSprite>("chars/dad/icon");
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->text, "icon 64x64\n");
    EXPECT_EQ(icon->extension, ".sprite");
    // Scene files know an asset field's type only at run time; they get the same shared asset.
    EXPECT_EQ(Resources::LoadOfType(typeid(FakeSprite), "chars/dad/icon"), icon);

    // A file the loader rejects gives null, logged once, and is tried again on the next load.
    EXPECT_EQ(Resources::Load<FakeSprite>("chars/dad/broken"), nullptr);
    EXPECT_EQ(Resources::Load<FakeSprite>("chars/dad/broken"), nullptr);
    EXPECT_EQ(log.Count("not a valid sprite"), 1u);

    // A template that contains itself is refused instead of recursing forever.
    EXPECT_EQ(Resources::Load<FakePrefab>("chars/dad/self"), nullptr);
    EXPECT_TRUE(log.Contains("refers to itself"));

    // Registering again replaces the loader and forgets what the old one built.
    Resources::RegisterLoader<FakeSprite>(AssetKind::Sprite, {".sprite"},
                                          [](const AssetFile&) -> std::shared_ptr<FakeSprite> {
                                              throw std::runtime_error("decoder exploded");
                                          });
    EXPECT_EQ(Resources::Load<FakeSprite>("chars/dad/icon"), nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "decoder exploded"));
    EXPECT_EQ(icon->text, "icon 64x64\n");  // handed-out assets stay valid

    Resources::UnregisterLoader(AssetKind::Sprite);
    log.Clear();
    EXPECT_EQ(Resources::Load<FakeSprite>("chars/dad/icon"), nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "no loader"));
}

TEST_F(ResourcesTest, ContentFolderComesFromTheEnvironmentFirst) {
    fs::path other = base / "other";
    WriteFile(other / "songs/tamberlo/notes.txt", "other pack\n");

    auto ours = Resources::Load<TextAsset>("songs/tamberlo/notes");
    ASSERT_NE(ours, nullptr);

    // Settings are read once, as a program starts; a reload stands for the next start.
    setenv("GAME_CONTENT_DIR", other.c_str(), 1);
    Settings::Shared().Reload();
    EXPECT_EQ(Resources::Root(), other);
    auto theirs = Resources::Load<TextAsset>("songs/tamberlo/notes");
    ASSERT_NE(theirs, nullptr);
    EXPECT_EQ(theirs->text(), "other pack\n");

    unsetenv("GAME_CONTENT_DIR");
    Settings::Shared().Reload();
    EXPECT_EQ(Resources::Root(), root);
    EXPECT_EQ(Resources::Load<TextAsset>("songs/tamberlo/notes")->text(), "notes for tamberlo\n");

    // A content folder that is not there is reported once, however often it is asked.
    Resources::SetRoot(base / "gone");
    EXPECT_EQ(Resources::Load<TextAsset>("songs/tamberlo/notes"), nullptr);
    EXPECT_EQ(Resources::Load<TextAsset>("songs/tamberlo/tamberlo_output"), nullptr);
    EXPECT_EQ(log.Count("content folder"), 1u);
}

}  // namespace
