// A player that never shows up: ten starts, one box, then idle. The test
// runs a copy of this executable beside a fake "ZorvKP" that only counts its
// starts, since the player is started from beside the filer's own program.
#include "common/protocol.h"
#include "filer/ids.h"
#include "platform/testing.h"
#include "tests/filer_seq/inproc.h"
#include "tests/support/support.h"

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace zorv::test {
namespace {

constexpr const char* CHILD_ENV = "ZORV_SEQ_LAUNCH_DIR";

int Starts(const std::string& dir) {
    std::string path = dir + "/starts";
    std::string s = FileExists(path) ? ReadFile(path) : "";
    return static_cast<int>(std::count(s.begin(), s.end(), '\n'));
}

TEST(Launch, PlayerThatNeverAppearsIsStartedTenTimes) {
    TempDir dir;
    std::string runtime = MakeRuntimeDir(dir);
    std::filesystem::copy_file("/proc/self/exe", dir / "filer_seq_launch");
    chmod((dir / "filer_seq_launch").c_str(), 0755);
    WriteFile(dir / "ZorvKP", "#!/bin/sh\necho start >> \"$(dirname \"$0\")/starts\"\n");
    chmod((dir / "ZorvKP").c_str(), 0755);
    auto env = ProgramEnv(runtime);
    env[CHILD_ENV] = dir.path();
    Process child(dir / "filer_seq_launch", {"--gtest_filter=LaunchChild.*"}, env);
    std::optional<int> code = child.Wait(60000);
    ASSERT_TRUE(code.has_value()) << "the filer never gave up";
    EXPECT_EQ(*code, 0) << "the sequencer checks in the copy failed";
    EXPECT_EQ(Starts(dir.path()), 10);
}

// The filer's side, in the copy only: it exists as a test there and
// nowhere else, so the suite lists it once, as the launch test above.
class LaunchChild : public FilerDialogTest {
  public:
    void TestBody() override;
};

const bool g_childRegistered =
    std::getenv(CHILD_ENV) &&
    (::testing::RegisterTest("LaunchChild", "BoxAfterTheTenthStartThenIdle", nullptr, nullptr,
                             __FILE__, __LINE__,
                             []() -> FilerDialogTest* { return new LaunchChild; }),
     true);

void LaunchChild::TestBody() {
    const char* dir = std::getenv(CHILD_ENV);
    int boxes = 0;
    int startsAtBox = -1;
    std::string labelAtBox;
    testing::SetMessageBoxHook(
        [&](HWND owner, const std::string& text, const std::string& caption, UINT type) {
            ++boxes;
            startsAtBox = Starts(dir);
            labelAtBox = Label();
            EXPECT_EQ(owner, dlg_);
            EXPECT_EQ(text, "ZorvKPが起動できません。");
            EXPECT_EQ(caption, "ZorvQRT Error");
            EXPECT_EQ(type, MB_OK);
            return IDOK;
        });
    SetEntries({"-> a.mpg"}, filer::PATH_FORM_BARE);
    filer::OnPlayCommand(dlg_);
    EXPECT_EQ(Label(), "    ");
    ASSERT_TRUE(testing::PumpUntil([&] { return boxes > 0; }, 40000));
    EXPECT_EQ(startsAtBox, 10);
    EXPECT_EQ(labelAtBox, "    ");
    EXPECT_EQ(Label(), "PLAY");
    EXPECT_EQ(filer::Filer().seqState, filer::SEQ_IDLE);
    // Nothing more is started once the box has been shown.
    testing::Pump(500);
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(Starts(dir), 10);
}

} // namespace
} // namespace zorv::test
