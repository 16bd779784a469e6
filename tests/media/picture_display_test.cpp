// The picture on screen is the frame the position names, on irregular
// files: the video window's shot against ffmpeg's own picture n (and its
// neighbours), for clips whose pictures show their number.
#include "tests/media/fixture.h"

#include "platform/media/testing.h"
#include "platform/registry.h"
#include "platform/testing.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace zorv::mediatest;

namespace {

struct Case {
    const char* clip;
    std::vector<DWORD> frames; // around each irregularity, and the last
};

class PictureOnScreenTest : public ::testing::TestWithParam<Case> {};

// Each position's shot is closer to ffmpeg's picture n than to n-1 and
// n+1. Where the engine cannot seek (no picture times) the position names
// the picture it stands on instead.
TEST_P(PictureOnScreenTest, ShotMatchesFfmpegsPictureN) {
    const Case& c = GetParam();
    zorv::test::TempDir dir;
    const std::string clip = zorv::test::MakeNumberedClip(c.clip);
    const int count = zorv::test::CountPictures(clip);
    // Every picture as ffmpeg numbers them, once.
    ASSERT_TRUE(zorv::test::ExtractPictures(clip, dir.path()));
    auto ref = [&](long n) { return zorv::test::PicturePath(dir.path(), n); };
    ASSERT_TRUE(zorv::test::FileExists(ref(count - 1)));

    Opened o = Open(clip);
    ASSERT_EQ(o.error, 0u);
    ASSERT_TRUE(zorv::testing::PumpUntil(
        [&] { return Status(o.id, MCI_STATUS_LENGTH) == static_cast<DWORD>(count); }, 5000))
        << Status(o.id, MCI_STATUS_LENGTH) << " for " << count;
    zorv::media::Facts f;
    ASSERT_TRUE(zorv::media::ReadFacts(o.id, f));
    const std::string id = std::to_string(zorv::native::NativeWindowId(f.window));
    for (DWORD frame : c.frames) {
        SCOPED_TRACE(frame);
        ASSERT_EQ(SeekTo(o.id, frame), 0u);
        ASSERT_TRUE(WaitSettled(o.id));
        zorv::testing::Pump(300); // the engine draws
        const long at = static_cast<long>(Status(o.id, MCI_STATUS_POSITION));
        const std::string shot = dir / ("shot-" + std::to_string(frame) + ".png");
        ASSERT_EQ(std::system(("import -silent -window " + id + " '" + shot + "'").c_str()), 0);
        const double here = zorv::test::PictureDistance(shot, ref(at));
        for (long n : {at - 1, at + 1}) {
            if (n < 0 || n >= count) continue;
            EXPECT_LT(here, zorv::test::PictureDistance(shot, ref(n)))
                << "position " << at << " shows picture " << n << " (" << shot << ")";
        }
        if (const char* keep = std::getenv("ZORV_KEEP_SCREENSHOT"); keep && *keep)
            std::system(("cp '" + shot + "' '" + keep + "-" + c.clip + "-" + std::to_string(frame) +
                         ".png'")
                            .c_str());
    }
    Close(o.id);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PictureOnScreenTest,
                         ::testing::Values(
                             // 48 pictures at 24 fps, then 60 at 30 fps.
                             Case{"vfr.mp4", {46, 47, 48, 49, 50, 107, 60}},
                             // Pictures 39 and 40 lie 14 slots apart.
                             Case{"gaps.avi", {38, 39, 40, 41, 86}}, Case{"mjpeg.avi", {28, 29, 1}},
                             Case{"untimed.mpg", {37, 74, 0}},
                             // Only picture 0 is a key picture.
                             Case{"onekey.m2ts", {50, 99, 1}}, Case{"cfr.mpg", {37, 74}},
                             Case{"cfr.mkv", {37, 74}}, Case{"cfr.mp4", {37, 74}},
                             Case{"cfr.webm", {37, 74}},
                             // Key pictures every 12: seeks onto one, just
                             // after one and just before the next.
                             Case{"keys.mkv", {12, 13, 23, 24, 25, 1, 36, 0}}),
                         [](const auto& info) {
                             return zorv::test::KindAsTestName(info.param.clip);
                         });

} // namespace
