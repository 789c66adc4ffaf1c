// The services seam: answers reach game code only in the frame's event phase, fakes answer as
// scripted, and the desktop reads the language and time zone the way a player set them.
#include "platform/engine/Engine.h"
#include "platform/headless/HeadlessRunner.h"
#include "platform/services/Services.h"
#include "platform/services/desktop/DesktopDeviceInfo.h"
#include "platform/services/desktop/DesktopServices.h"
#include "platform/services/fake/FakeServices.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <thread>

namespace {

using services::DeviceLanguage;
using services::fake::Reply;
using services::fake::ScopedFakeServices;

struct AdIdResult {
    std::string id;
    bool tracking = false;
    std::string error;
    // Stays -1 until an answer fills it in, which cannot be mistaken for a frame, as those count
    // from 0.
    long frame = -1;
};

// Runs frames on a headless engine that drains the service queue, counting frames.
class ServicesFrames : public ::testing::Test {
  protected:
    void SetUp() override {
        engine_.MakeCurrent();
        services::AttachTo(engine_);
        // The count goes up at the end of a frame, so during the event phase it still equals the
        // number of the running frame, counted from 0.
        engine_.AddFrameHook(engine::FramePhase::FrameEnd, [this] { ++frame_; });
    }
    void Frames(int n) {
        // A new runner each time does no harm to the numbering, because the count lives in the
        // fixture and the hook in the engine.
        engine::HeadlessRunner runner(engine_, 1.0 / 60.0);
        runner.RunFrames(n);
    }
    std::optional<AdIdResult> RequestOnce(bool* accepted = nullptr) {
        // Shared with the callback, because an answer may come after this function has returned,
        // or not at all. The callback's own reference keeps the place it writes to alive.
        auto result = std::make_shared<std::optional<AdIdResult>>();
        bool ok = services::advertisingId().Request(
            [this, result](const std::string& id, bool tracking, const std::string& error) {
                EXPECT_FALSE(result->has_value()) << "answered twice";
                *result = AdIdResult{id, tracking, error, frame_};
            });
        if (accepted)
            *accepted = ok;
        // Six frames are more than the slowest scripted reply needs: three frames late means the
        // fourth frame.
        Frames(6);
        return *result;
    }

    ScopedFakeServices fakes_;
    engine::Engine engine_;
    long frame_ = 0;
};

TEST_F(ServicesFrames, FakeAdvertisingIdAnswersAsScripted) {
    struct Case {
        const char* name;
        Reply reply;
        bool answered;
        std::string error;
        long frame;  // the frame (counted from 0) whose event phase delivered the answer
    };
    const Case cases[] = {
        {"now", Reply::Now(), true, "", 0},
        {"three frames late", Reply::After(3), true, "", 3},
        {"failure", Reply::Failure(), true, "advertising id unavailable", 0},
        {"late failure", Reply::Failure(2), true, "advertising id unavailable", 2},
        {"never", Reply::Silence(), false, "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakes_.advertisingId->script.Queue(c.reply);
        // Frames go on counting from case to case, so each answer is measured from here. The
        // second case starts at frame 6 and is answered in frame 9, which gives 3.
        long start = frame_;
        bool accepted = false;
        std::optional<AdIdResult> r = RequestOnce(&accepted);
        EXPECT_TRUE(accepted);
        ASSERT_EQ(r.has_value(), c.answered);
        if (!r)
            continue;
        EXPECT_EQ(r->error, c.error);
        // An id and an error exclude each other: a success has an id, a failure has none.
        EXPECT_EQ(r->id.empty(), !c.error.empty());
        EXPECT_EQ(r->frame - start, c.frame);
    }
    EXPECT_EQ(fakes_.advertisingId->script.calls(), 5);
    EXPECT_EQ(fakes_.advertisingId->unanswered, 1);
    // The silent request is counted as unanswered by the fake, and leaves nothing waiting in the
    // queue.
    EXPECT_EQ(services::mainThread().pending(), 0u);
}

TEST_F(ServicesFrames, UnsupportedQueryRefusesAtOnceAndNeverAnswers) {
    fakes_.advertisingId->supported = false;
    // Starts as true, so the false below must come from the refused request.
    bool accepted = true;
    EXPECT_FALSE(RequestOnce(&accepted).has_value());
    EXPECT_FALSE(accepted);
    // The desktop has no advertising id either.
    services::ServiceSet desktop = services::desktop::DesktopServices();
    EXPECT_FALSE(desktop.advertisingId->Request([](auto&&...) { FAIL() << "answered"; }));
}

TEST_F(ServicesFrames, AnswersPostedFromAnotherThreadArriveInTheEventPhase) {
    bool inFrame = false;
    int calls = 0;
    std::thread worker([&] {
        services::mainThread().Post([&] {
            inFrame = engine_.inFrame();
            ++calls;
        });
    });
    // Joining first means the post is complete, and no other thread touches the counters while
    // they are read.
    worker.join();
    EXPECT_EQ(calls, 0) << "nothing runs before a frame drains the queue";
    Frames(1);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(inFrame);
    // A call that posts another runs the second one in the next frame, not in the same drain.
    services::mainThread().Post([&] { services::mainThread().Post([&] { ++calls; }); });
    // This frame runs the outer call, which only queues the inner one. Were it run in the same
    // drain, a call that keeps posting itself could hold a frame forever.
    Frames(1);
    EXPECT_EQ(calls, 1);
    Frames(1);
    EXPECT_EQ(calls, 2);
}

TEST_F(ServicesFrames, FakesReplaceTheInstalledSetAndPutItBack) {
    services::vibration().Vibrate(50);
    EXPECT_EQ(fakes_.vibration->calls, std::vector<int>{50});
    {
        // A second set of fakes covers the first until the block ends. The vibration of 20 must be
        // missing from the outer list, and the 50 after the block must be in it.
        ScopedFakeServices inner;
        services::vibration().Vibrate(20);
        EXPECT_EQ(inner.vibration->calls, std::vector<int>{20});
        EXPECT_EQ(services::device().applicationVersion(), "1.2.3");
    }
    services::vibration().Vibrate(50);
    EXPECT_EQ(fakes_.vibration->calls, (std::vector<int>{50, 50}));
}

TEST(ServicesStandIns, NothingInstalledMeansQuietStandIns) {
    // With an empty set the accessors still return something that can be called, so game code
    // needs no checks. The old set is kept and put back because the installation is shared with
    // the tests that follow.
    services::ServiceSet previous = services::Install({});
    services::vibration().Vibrate(50);
    EXPECT_FALSE(services::advertisingId().Request([](auto&&...) {}));
    EXPECT_EQ(services::device().language(), DeviceLanguage::Unknown);
    services::Install(std::move(previous));
}

TEST(DesktopDevice, LanguageFromLocale) {
    struct Case {
        const char* locale;
        DeviceLanguage language;
    };
    // Encoding and modifier are ignored, case does not matter, and "-" separates as well as "_".
    // The region counts for Chinese, where CN and TW differ and a bare "zh" stays general. An
    // empty locale is Unknown, unlike "C", which means English.
    const Case cases[] = {
        {"en_US.UTF-8", DeviceLanguage::English},
        {"C", DeviceLanguage::English},
        {"C.UTF-8", DeviceLanguage::English},
        {"POSIX", DeviceLanguage::English},
        {"pt_BR.UTF-8", DeviceLanguage::Portuguese},
        {"de", DeviceLanguage::German},
        {"zh_CN.GB2312", DeviceLanguage::ChineseSimplified},
        {"zh_TW.UTF-8", DeviceLanguage::ChineseTraditional},
        {"zh", DeviceLanguage::Chinese},
        {"sr_RS@latin", DeviceLanguage::SerboCroatian},
        {"hr_HR", DeviceLanguage::SerboCroatian},
        {"nb_NO.UTF-8", DeviceLanguage::Norwegian},
        {"he_IL", DeviceLanguage::Hebrew},
        {"EN-gb", DeviceLanguage::English},
        {"xx_YY", DeviceLanguage::Unknown},
        {"", DeviceLanguage::Unknown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(services::desktop::LanguageFromLocale(c.locale), c.language) << c.locale;
}

TEST(DesktopDevice, LanguageNamesAsThePlatformSpellsThem) {
    EXPECT_EQ(services::DeviceLanguageName(DeviceLanguage::Afrikaans), "Afrikaans");
    EXPECT_EQ(services::DeviceLanguageName(DeviceLanguage::English), "English");
    EXPECT_EQ(services::DeviceLanguageName(DeviceLanguage::SerboCroatian), "SerboCroatian");
    EXPECT_EQ(services::DeviceLanguageName(DeviceLanguage::ChineseTraditional),
              "ChineseTraditional");
    EXPECT_EQ(services::DeviceLanguageName(DeviceLanguage::Unknown), "Unknown");
    // A number outside the enum must get the fallback name as well.
    EXPECT_EQ(services::DeviceLanguageName(static_cast<DeviceLanguage>(99)), "Unknown");
}

// Sets an environment variable for one scope.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied before setenv, which may make the pointer from getenv invalid. A
        // variable that was not set leaves old_ empty and is removed again at the end, not set to
        // an empty text.
        if (const char* old = std::getenv(name))
            old_ = old;
        setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    // Only the pointer is kept, so the name must outlive this object; string literals do.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(DesktopDevice, ReadsTheLocaleAndTimeZoneOfTheRun) {
    // Built once, before the environment changes, so the checks below show that language and
    // offset are read at each call and not stored at the start.
    services::desktop::DesktopDeviceInfo device("com.rhythmgame.app", "0.1.0");
    {
        ScopedEnv all("LC_ALL", "fr_FR.UTF-8");
        EXPECT_EQ(device.language(), DeviceLanguage::French);
    }
    {
        // LC_ALL and LC_MESSAGES rank above LANG. Setting both to an empty text hides the values
        // of the machine running the test, and shows that empty counts as not set.
        ScopedEnv all("LC_ALL", "");
        ScopedEnv messages("LC_MESSAGES", "");
        ScopedEnv lang("LANG", "ja_JP.UTF-8");
        EXPECT_EQ(device.language(), DeviceLanguage::Japanese);
    }
    // POSIX TZ strings count west of Greenwich as positive.
    const auto at = std::chrono::system_clock::time_point{std::chrono::seconds{1'800'000'000}};
    struct Case {
        const char* tz;
        int minutes;
    };
    // The sign turns round: "IST-5:30" is 5 * 60 + 30 = 330 minutes ahead, and "NST3:30" is 210
    // behind. No zone here has a summer time rule, so the date does not change the result.
    for (Case c :
         {Case{"IST-5:30", 330}, Case{"NST3:30", -210}, Case{"NPT-5:45", 345}, Case{"UTC0", 0}}) {
        ScopedEnv tz("TZ", c.tz);
        EXPECT_EQ(device.utcOffsetMinutes(at), c.minutes) << c.tz;
    }
    EXPECT_EQ(device.applicationVersion(), "0.1.0");
    EXPECT_GT(device.systemMemoryMegabytes(), 0);
    EXPECT_FALSE(device.deviceName().empty());
    EXPECT_FALSE(device.operatingSystem().empty());
}

TEST(Uuids, VersionFourIdentifiersAndTheirTextForm) {
    using services::Uuid;
    EXPECT_EQ(Uuid::Zero().ToString(), "00000000-0000-0000-0000-000000000000");
    EXPECT_TRUE(Uuid::Zero().IsZero());
    std::set<std::string> seen;
    auto desktop = services::desktop::DesktopServices().uuids;
    for (int i = 0; i < 1000; ++i) {
        Uuid u = desktop->NewV4();
        std::string text = u.ToString();
        ASSERT_EQ(text.size(), 36u);
        // The groups have 8, 4, 4, 4 and 12 digits, so the third starts at 8 + 1 + 4 + 1 = 14 and
        // the fourth at 19. The variant's top bits are 10, which leaves 8, 9, a or b.
        EXPECT_EQ(text[14], '4') << text;                                          // the version
        EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos) << text;  // the variant
        for (size_t c = 0; c < text.size(); ++c) {
            bool hyphen = c == 8 || c == 13 || c == 18 || c == 23;
            EXPECT_TRUE(hyphen ? text[c] == '-'
                               : std::isxdigit(static_cast<unsigned char>(text[c])) &&
                                     !std::isupper(static_cast<unsigned char>(text[c])))
                << text;
        }
        EXPECT_EQ(Uuid::Parse(text), u);
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 1000u);
    // Capitals are accepted when reading and come out small.
    EXPECT_EQ(Uuid::Parse("0123ABCD-0000-4000-8000-00000000000F")->ToString(),
              "0123abcd-0000-4000-8000-00000000000f");
    // One fault each: empty, no hyphens, a letter beyond f, one digit too many, and a wrong
    // separator.
    for (const char* bad :
         {"", "0123abcd00004000800000000000000f", "0123abcd-0000-4000-8000-00000000000g",
          "0123abcd-0000-4000-8000-00000000000f0", "0123abcd_0000-4000-8000-00000000000f"})
        EXPECT_FALSE(Uuid::Parse(bad)) << bad;

    ScopedFakeServices fakes;
    // The fake counts up from 1 in the last group and keeps the version and variant digits, so
    // tests get known ids of a valid form.
    EXPECT_EQ(services::uuids().NewV4().ToString(), "00000000-0000-4000-8000-000000000001");
    EXPECT_EQ(services::uuids().NewV4().ToString(), "00000000-0000-4000-8000-000000000002");
    EXPECT_EQ(fakes.uuids->drawn, 2);
}

}  // namespace
