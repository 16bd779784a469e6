// The store of decoded pictures on its own: each picture numbered as the
// picture index numbers it (on irregular files too), its colours as ffmpeg
// converts them, and never more held than its bound.
#include "platform/media/picture_scan.h"
#include "platform/media/picture_store.h"
#include "platform/testing.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <QImage>

#include <atomic>
#include <cmath>
#include <string>
#include <vector>

namespace {

using zorv::media::PictureStore;
using zorv::media::StoreRun;

int finished = 0;
void Finished(void*) {
    ++finished;
}

zorv::media::PictureIndex IndexOf(const std::string& clip) {
    std::atomic<bool> cancel{false};
    return zorv::media::ReadPictures(clip, true, cancel).index;
}

// Frames first..last of the clip's video (stream 0), `first` moved back to
// its key picture.
StoreRun RunOf(const std::string& clip, const zorv::media::PictureIndex& index, uint32_t first,
               uint32_t last) {
    StoreRun run;
    run.path = clip;
    run.stream = 0;
    while (first > 0 && !index.Pictures()[first].key)
        --first;
    run.first = first;
    for (uint32_t n = first; n <= last; ++n)
        run.times.push_back(index.Pictures()[n].time);
    return run;
}

bool Filled(PictureStore& store, StoreRun run) {
    const int before = finished;
    return store.Fill(std::move(run), Finished, nullptr) &&
           zorv::testing::PumpUntil([&] { return finished > before && !store.Busy(); }, 20000);
}

std::string SaveRendered(PictureStore& store, uint32_t frame, const std::string& path) {
    std::vector<uint8_t> pixels;
    EXPECT_TRUE(store.Render(frame, 320, 240, pixels));
    QImage image(pixels.data(), 320, 240, 320 * 4, QImage::Format_ARGB32);
    EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
    return path;
}

struct Case {
    const char* clip;
    std::vector<uint32_t> frames; // around each irregularity
};

class StorePictureTest : public ::testing::TestWithParam<Case> {};

// Each stored picture n is ffmpeg's picture n, not n-1 or n+1.
TEST_P(StorePictureTest, EachPictureIsTheFrameItIsStoredAs) {
    const Case& c = GetParam();
    zorv::test::TempDir dir;
    const std::string clip = zorv::test::MakeNumberedClip(c.clip);
    ASSERT_TRUE(zorv::test::ExtractPictures(clip, dir.path()));
    const auto index = IndexOf(clip);
    ASSERT_TRUE(index.IsExact());
    const uint32_t low = *std::min_element(c.frames.begin(), c.frames.end());
    const uint32_t high = *std::max_element(c.frames.begin(), c.frames.end());
    PictureStore store;
    store.SetCurrent(high);
    ASSERT_TRUE(Filled(store, RunOf(clip, index, low, high)));
    for (uint32_t n : c.frames) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(store.Has(n));
        const std::string shot =
            SaveRendered(store, n, dir / ("stored-" + std::to_string(n) + ".png"));
        const double here =
            zorv::test::PictureDistance(shot, zorv::test::PicturePath(dir.path(), n));
        EXPECT_LT(here, 0.02) << shot;
        for (long other : {long(n) - 1, long(n) + 1}) {
            if (other < 0 || other >= static_cast<long>(index.Length())) continue;
            EXPECT_LT(here, zorv::test::PictureDistance(
                                shot, zorv::test::PicturePath(dir.path(), other)));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, StorePictureTest,
                         ::testing::Values(
                             // Key pictures at 24 and 36, reordered pictures.
                             Case{"keys.mkv", {23, 24, 25, 35, 36}},
                             // 24 fps, then 30 fps from picture 48.
                             Case{"vfr.mp4", {46, 47, 48, 49}},
                             // Pictures 39 and 40 lie 14 slots apart.
                             Case{"gaps.avi", {38, 39, 40, 41}}, Case{"cfr.webm", {36, 37, 38}}),
                         [](const auto& info) {
                             return zorv::test::KindAsTestName(info.param.clip);
                         });

// A bound of four pictures holds four, the nearest to the position, and
// never more while the job runs.
TEST(PictureStoreTest, HoldsNoMoreThanItsBound) {
    const std::string clip = zorv::test::MakeNumberedClip("keys.mkv");
    const auto index = IndexOf(clip);
    ASSERT_TRUE(index.IsExact());
    PictureStore all;
    ASSERT_TRUE(Filled(all, RunOf(clip, index, 24, 35)));
    ASSERT_EQ(all.Count(), 12u);
    const size_t each = all.Bytes() / all.Count();

    PictureStore four(each * 4 + each / 2);
    four.SetCurrent(35);
    const int before = finished;
    ASSERT_TRUE(four.Fill(RunOf(clip, index, 24, 35), Finished, nullptr));
    size_t most = 0;
    ASSERT_TRUE(zorv::testing::PumpUntil(
        [&] {
            most = std::max(most, four.Bytes());
            return finished > before && !four.Busy();
        },
        20000));
    EXPECT_LE(most, four.Bound());
    EXPECT_EQ(four.Count(), 4u);
    for (uint32_t n = 32; n <= 35; ++n)
        EXPECT_TRUE(four.Has(n)) << n;
    EXPECT_FALSE(four.Has(31));
    EXPECT_EQ(four.Lowest(), 32u);
}

// Forgetting ends the job and drops every picture; a bad run finds none.
TEST(PictureStoreTest, ForgetsAndRefusesBadRuns) {
    const std::string clip = zorv::test::MakeNumberedClip("keys.mkv");
    const auto index = IndexOf(clip);
    PictureStore store;
    ASSERT_TRUE(store.Fill(RunOf(clip, index, 0, 70), Finished, nullptr));
    EXPECT_FALSE(store.Fill(RunOf(clip, index, 0, 10), Finished, nullptr)) << "one job at a time";
    store.Forget();
    EXPECT_FALSE(store.Busy());
    EXPECT_EQ(store.Count(), 0u);
    EXPECT_EQ(store.Bytes(), 0u);

    EXPECT_FALSE(store.Barren()) << "a cancelled job says nothing of the file";

    // Runs that keep no picture: the sound track, a file that is gone,
    // times that are no picture's, HDR pictures. After one such run the store starts no
    // other job.
    StoreRun sound = RunOf(clip, index, 0, 5);
    sound.stream = 1;
    StoreRun missing = RunOf(clip, index, 0, 5);
    missing.path = clip + ".gone";
    StoreRun between = RunOf(clip, index, 0, 5);
    for (double& t : between.times)
        t += 0.013;
    // HDR pictures, which a plain conversion does not show as the engine does.
    const std::string pq = zorv::test::MakeNumberedClip("pq.mkv");
    StoreRun hdr = RunOf(pq, IndexOf(pq), 0, 5);
    for (StoreRun* run : {&sound, &missing, &between, &hdr}) {
        PictureStore barren;
        ASSERT_TRUE(Filled(barren, *run));
        EXPECT_EQ(barren.Count(), 0u);
        EXPECT_TRUE(barren.Barren());
        EXPECT_FALSE(barren.Fill(RunOf(clip, index, 0, 5), Finished, nullptr));
        std::vector<uint8_t> pixels;
        EXPECT_FALSE(barren.Render(3, 320, 240, pixels));
    }
}

} // namespace
