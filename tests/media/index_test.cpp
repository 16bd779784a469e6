// Frame numbers from the pictures themselves: the index of each kind of
// file against ffprobe's count, the device's length and positions through
// it, and the cache of indexes between opens.
#include "tests/media/fixture.h"

#include "platform/media/index_cache.h"
#include "platform/media/picture_scan.h"
#include "platform/media/testing.h"
#include "platform/testing.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>

using namespace zorv::mediatest;
using zorv::media::IndexSource;
using zorv::media::Picture;
using zorv::media::PictureIndex;

namespace {

// Positions on either side of a change of rate meet neighbours that are
// closer than one span of the first rate.
TEST(PictureIndexTest, MapsTimesToThePictureOnScreen) {
    PictureIndex i = PictureIndex::Exact(
        {{1.0, true}, {1.5, false}, {1.1, false}, {1.2, false}, {1.25, false}}, 0);
    ASSERT_TRUE(i.IsExact());
    ASSERT_EQ(i.Length(), 5u);
    struct Case {
        double t;
        uint32_t on, from;
    };
    // Times run from the first picture; an exact seek to t shows the first
    // picture at or after it, the clock at t the last one before it.
    for (const Case& c :
         {Case{-1, 0, 0}, Case{0, 0, 0}, Case{0.05, 0, 1}, Case{0.1, 1, 1}, Case{0.0995, 1, 1},
          Case{0.22, 2, 3}, Case{0.25, 3, 3}, Case{0.5, 4, 4}, Case{9, 4, 4}}) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(i.FrameOfTime(c.t), c.on);
        EXPECT_EQ(i.FrameFromTime(c.t), c.from);
    }
    EXPECT_DOUBLE_EQ(i.TimeOfFrame(0), 0);
    EXPECT_NEAR(i.TimeOfFrame(3), 0.25, 1e-9);
    // The end lies a span after the last picture.
    EXPECT_NEAR(i.TimeOfFrame(5), 0.75, 1e-9);
    EXPECT_NEAR(i.KeyDistance(4), 0.5, 1e-9);

    PictureIndex cfr = PictureIndex::ConstantRate(25, 100);
    EXPECT_FALSE(cfr.IsExact());
    EXPECT_EQ(cfr.FrameOfTime(1.0), 25u);
    EXPECT_EQ(cfr.FrameOfTime(99), 99u);
    EXPECT_DOUBLE_EQ(cfr.TimeOfFrame(50), 2.0);
    EXPECT_TRUE(PictureIndex::Exact({}, 25).Length() == 0);
}

struct Kind {
    const char* name;
    IndexSource quick;    // what the open has at once
    bool seekable = true; // the engine can seek by time in it
};

class NumberedClipTest : public ::testing::TestWithParam<Kind> {};

// Each kind counts as ffprobe counts: empty AVI slots are no pictures, a
// stream without times has as many as it holds, not as long as its sound.
TEST_P(NumberedClipTest, LengthIsThePictureCount) {
    const std::string clip = zorv::test::MakeNumberedClip(GetParam().name);
    const int count = zorv::test::CountPictures(clip);
    ASSERT_GT(count, 0);
    std::atomic<bool> cancel{false};
    zorv::media::ScanResult quick = zorv::media::ReadPictures(clip, false, cancel);
    EXPECT_EQ(quick.source, GetParam().quick == IndexSource::Container ? IndexSource::Container
                                                                       : IndexSource::None);
    zorv::media::ScanResult full = zorv::media::ReadPictures(clip, true, cancel);
    ASSERT_TRUE(full.index.IsExact());
    EXPECT_EQ(full.index.Length(), static_cast<uint32_t>(count));

    Opened o = Open(clip);
    ASSERT_EQ(o.error, 0u);
    // The scan ends soon after the open; the length follows it.
    EXPECT_TRUE(zorv::testing::PumpUntil(
        [&] { return Status(o.id, MCI_STATUS_LENGTH) == static_cast<DWORD>(count); }, 5000))
        << Status(o.id, MCI_STATUS_LENGTH) << " for " << count;
    // Every picture's time is where a seek lands: the engine's clock reads
    // it, and the position reads the frame back.
    zorv::media::Facts f;
    ASSERT_TRUE(zorv::media::ReadFacts(o.id, f));
    const double start = f.timePos;
    // Every kind plays.
    ASSERT_EQ(Play(o.id), 0u);
    EXPECT_TRUE(
        zorv::testing::PumpUntil([&] { return Status(o.id, MCI_STATUS_POSITION) >= 10; }, 5000))
        << Status(o.id, MCI_STATUS_POSITION);
    ASSERT_EQ(Stop(o.id), 0u);
    if (!GetParam().seekable) {
        Close(o.id);
        return;
    }
    for (DWORD n : {DWORD(count / 2), 1u, DWORD(count - 1), 0u}) {
        SCOPED_TRACE(n);
        ASSERT_EQ(SeekTo(o.id, n), 0u);
        ASSERT_TRUE(WaitSettled(o.id));
        EXPECT_EQ(Status(o.id, MCI_STATUS_POSITION), n);
        ASSERT_TRUE(zorv::media::ReadFacts(o.id, f));
        // On the last picture the clock may run on into the sound after it.
        if (n + 1 < DWORD(count)) {
            EXPECT_NEAR(f.timePos - start, full.index.TimeOfFrame(n), 0.002);
        }
    }
    Close(o.id);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, NumberedClipTest,
    ::testing::Values(Kind{"vfr.mp4", IndexSource::Scan}, Kind{"gaps.avi", IndexSource::Container},
                      Kind{"mjpeg.avi", IndexSource::Container},
                      Kind{"untimed.mpg", IndexSource::Scan, false},
                      Kind{"onekey.m2ts", IndexSource::Scan}, Kind{"cfr.mpg", IndexSource::Scan},
                      Kind{"cfr.mkv", IndexSource::Scan}, Kind{"cfr.mp4", IndexSource::Container},
                      Kind{"cfr.webm", IndexSource::Scan}),
    [](const auto& info) { return zorv::test::KindAsTestName(info.param.name); });

// A scanned file's index is kept: the next job finds it in the cache,
// exact before any scan. A damaged entry is read as none and rewritten.
TEST(IndexCacheTest, SecondOpenIsExactAtOnceAndDamageIsIgnored) {
    zorv::test::TempDir dir;
    const std::string clip = dir / "copy.mkv";
    zorv::test::WriteFile(clip, zorv::test::ReadFile(zorv::test::MakeNumberedClip("cfr.mkv")));
    ASSERT_FALSE(zorv::media::LoadCachedIndex(clip));
    auto runJob = [&] {
        zorv::media::IndexJob job(
            clip, [](void*) {}, nullptr);
        std::optional<zorv::media::ScanResult> r;
        zorv::testing::PumpUntil([&] { return (r = job.Take()).has_value(); }, 5000);
        return r;
    };
    auto first = runJob();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->source, IndexSource::Scan);
    EXPECT_EQ(first->index.Length(), 75u);
    const std::string entry = zorv::media::IndexCacheFile(clip);
    ASSERT_TRUE(zorv::test::FileExists(entry)) << entry;

    // Opened again: the device has the exact length without a scan.
    zorv::media::IndexJob again(
        clip, [](void*) {}, nullptr);
    EXPECT_TRUE(again.WaitQuick(2000));
    auto second = again.Take();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->source, IndexSource::Cache);
    EXPECT_EQ(second->index.Length(), 75u);

    // One byte changed in the middle, a cut-off entry, an entry of
    // another file's: each is passed over and the scan's result replaces it.
    const std::string good = zorv::test::ReadFile(entry);
    std::string flipped = good;
    flipped[good.size() / 2] ^= 0x40;
    for (const std::string& bad : {flipped, good.substr(0, good.size() - 5), std::string("x")}) {
        zorv::test::WriteFile(entry, bad);
        EXPECT_FALSE(zorv::media::LoadCachedIndex(clip));
        auto r = runJob();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->source, IndexSource::Scan);
        EXPECT_EQ(r->index.Length(), 75u);
        EXPECT_EQ(zorv::test::ReadFile(entry), good);
    }
    // A file changed since: its old entry no longer names it.
    { std::ofstream(clip, std::ios::app) << "tail"; }
    EXPECT_FALSE(zorv::media::LoadCachedIndex(clip));
}

} // namespace
