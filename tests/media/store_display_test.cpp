// Steps back served from the store of decoded pictures: the picture in the
// video window is the one the position names, whether the store's still or
// the engine shows it, and what follows (a step forward, a save, a play)
// shows and saves the right picture.
#include "tests/media/fixture.h"

#include "platform/media/testing.h"
#include "platform/registry.h"
#include "platform/testing.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

using namespace zorv::mediatest;

namespace {

class StoreOnScreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The still stays up until something needs the engine's picture.
        zorv::media::SetStillRestForTesting(60000);
        clip_ = zorv::test::MakeNumberedClip(Kind());
        count_ = zorv::test::CountPictures(clip_);
        ASSERT_TRUE(zorv::test::ExtractPictures(clip_, dir_.path()));
        o_ = Open(clip_);
        ASSERT_EQ(o_.error, 0u);
        // The scan's index: the store serves only exact frame numbers.
        ASSERT_TRUE(zorv::testing::PumpUntil(
            [&] { return Status(o_.id, MCI_STATUS_LENGTH) == static_cast<DWORD>(count_); }, 5000));
        zorv::media::Facts f;
        ASSERT_TRUE(zorv::media::ReadFacts(o_.id, f));
        window_ = std::to_string(zorv::native::NativeWindowId(f.window));
    }
    virtual const char* Kind() const { return "keys.mkv"; }
    void TearDown() override {
        zorv::media::SetStillRestForTesting(1000);
        if (o_.id) Close(o_.id);
    }

    std::string Ref(long n) const { return zorv::test::PicturePath(dir_.path(), n); }

    // The window's picture, once the engine has drawn what it was given.
    std::string Shot(const std::string& name) {
        zorv::testing::Pump(150);
        const std::string shot = dir_ / (name + ".png");
        EXPECT_EQ(std::system(("import -silent -window " + window_ + " '" + shot + "'").c_str()),
                  0);
        return shot;
    }

    // The shot is closer to picture n than to either neighbour.
    void ExpectShows(const std::string& shot, long n) {
        const double here = zorv::test::PictureDistance(shot, Ref(n));
        for (long other : {n - 1, n + 1}) {
            if (other < 0 || other >= count_) continue;
            EXPECT_LT(here, zorv::test::PictureDistance(shot, Ref(other)))
                << "position " << n << " shows picture " << other << " (" << shot << ")";
        }
    }

    MCIERROR StepBy(int frames) {
        MCI_DGV_STEP_PARMS p{};
        p.dwFrames = static_cast<DWORD>(frames);
        return mciSendCommandA(o_.id, MCI_STEP, MCI_DGV_STEP_FRAMES,
                               reinterpret_cast<DWORD_PTR>(&p));
    }

    // Saves the picture on screen: the still gives way to the engine's.
    std::string Save(const std::string& name) {
        std::string saved = dir_ / (name + ".png");
        MCI_DGV_CAPTURE_PARMS p{0, saved.data(), {}};
        EXPECT_EQ(mciSendCommandA(o_.id, MCI_CAPTURE, MCI_DGV_CAPTURE_AS,
                                  reinterpret_cast<DWORD_PTR>(&p)),
                  0u);
        return saved;
    }

    // Walks back from `from` by `steps`, the last steps served from the store.
    void StepBackFrom(DWORD from, int steps) {
        ASSERT_EQ(SeekTo(o_.id, from), 0u);
        ASSERT_TRUE(WaitSettled(o_.id));
        for (int i = 0; i < steps; ++i) {
            ASSERT_EQ(StepBackWhenStored(), 0u);
            ASSERT_TRUE(WaitSettled(o_.id));
        }
        ASSERT_EQ(Still(), static_cast<long>(from) - steps);
    }

    // Steps back one frame once the store's job (if any) is done, so that
    // the step is served from the store however busy the machine is.
    MCIERROR StepBackWhenStored() {
        EXPECT_TRUE(zorv::testing::PumpUntil(
            [&] {
                zorv::media::Facts f;
                return zorv::media::ReadFacts(o_.id, f) && !f.storing;
            },
            20000));
        return StepBy(-1);
    }

    // Steps back one frame at a time down to `last`, none served from the
    // store: each the engine's, each showing the picture the position names.
    void EngineStepsBackTo(long last, const std::string& name) {
        const long from = static_cast<long>(Status(o_.id, MCI_STATUS_POSITION));
        for (long frame = from - 1; frame >= last; --frame) {
            SCOPED_TRACE(frame);
            ASSERT_EQ(StepBackWhenStored(), 0u);
            ASSERT_TRUE(WaitSettled(o_.id));
            ASSERT_EQ(static_cast<long>(Status(o_.id, MCI_STATUS_POSITION)), frame);
            EXPECT_EQ(Still(), -1);
            ExpectShows(Shot(name + "-" + std::to_string(frame)), frame);
        }
    }

    long Still() {
        zorv::media::Facts f;
        EXPECT_TRUE(zorv::media::ReadFacts(o_.id, f));
        return f.still;
    }

    std::string clip_;
    int count_ = 0;
    zorv::test::TempDir dir_;
    Opened o_;
    std::string window_;
};

// From frame 40 back to 20, across the key pictures at 36 and 24: each
// picture once, in order, each shot the picture the position names. The
// still stays up until something needs the engine's picture.
TEST_F(StoreOnScreenTest, StepsBackShowThePictureThePositionNames) {
    ASSERT_EQ(SeekTo(o_.id, 40), 0u);
    ASSERT_TRUE(WaitSettled(o_.id));
    int served = 0;
    for (long frame = 39; frame >= 20; --frame) {
        SCOPED_TRACE(frame);
        ASSERT_EQ(StepBackWhenStored(), 0u);
        ASSERT_TRUE(WaitSettled(o_.id));
        ASSERT_EQ(static_cast<long>(Status(o_.id, MCI_STATUS_POSITION)), frame);
        const long still = Still();
        EXPECT_TRUE(still == -1 || still == frame) << "still " << still;
        served += still == frame;
        ExpectShows(Shot("back-" + std::to_string(frame)), frame);
    }
    // The first step is the engine's; the store has the rest.
    EXPECT_EQ(served, 19);
    ASSERT_EQ(Still(), 20);

    // A step forward from a still shows the next picture.
    ASSERT_EQ(StepBy(1), 0u);
    ASSERT_TRUE(WaitSettled(o_.id));
    ASSERT_EQ(Status(o_.id, MCI_STATUS_POSITION), 21u);
    ExpectShows(Shot("forward-21"), 21);
}

// Steps back one after another, each asked for as soon as the one before
// is done, while the store's job may still be decoding: whether the store
// or the engine has it, each shows the picture named.
TEST_F(StoreOnScreenTest, QuickStepsBackShowThePictureThePositionNames) {
    ASSERT_EQ(SeekTo(o_.id, 62), 0u);
    ASSERT_TRUE(WaitSettled(o_.id));
    for (long frame = 61; frame >= 56; --frame) {
        SCOPED_TRACE(frame);
        ASSERT_EQ(StepBy(-1), 0u);
        ASSERT_TRUE(WaitSettled(o_.id));
        ASSERT_EQ(static_cast<long>(Status(o_.id, MCI_STATUS_POSITION)), frame);
        ExpectShows(Shot("quick-" + std::to_string(frame)), frame);
    }
}

static double Psnr(const std::string& a, const std::string& b) {
    const double rmse = zorv::test::PictureDistance(a, b);
    return rmse > 0 ? -20 * std::log10(rmse) : 99;
}

// The still is the decoder's picture with its colours converted by its own
// matrix and range (as ffmpeg converts it), in the engine's picture's place;
// a save after stored steps saves the picture named.
TEST_F(StoreOnScreenTest, TheStillIsThePictureAndASaveSavesIt) {
    ASSERT_NO_FATAL_FAILURE(StepBackFrom(30, 4));
    const std::string still = Shot("still-26");
    EXPECT_GT(Psnr(still, Ref(26)), 35);
    const std::string saved = Save("saved-26");
    // Saving needs the engine's picture: the still has gone.
    EXPECT_EQ(Still(), -1);
    EXPECT_EQ(Status(o_.id, MCI_STATUS_POSITION), 26u);
    ExpectShows(saved, 26);
    const std::string engine = Shot("engine-26");
    ExpectShows(engine, 26);
    // The engine's own conversion differs at sharp colour edges only.
    RecordProperty("still_against_engine_db", std::to_string(Psnr(still, engine)));
}

// A play from a still starts at the still's picture: the engine goes there
// first, and the play runs on from it.
TEST_F(StoreOnScreenTest, PlayFromAStillStartsThere) {
    ASSERT_NO_FATAL_FAILURE(StepBackFrom(50, 3));
    HWND win = NoticeWindow();
    Notices().clear();
    ASSERT_EQ(Play(o_.id, win), 0u);
    ASSERT_TRUE(
        zorv::testing::PumpUntil([&] { return Status(o_.id, MCI_STATUS_POSITION) > 50; }, 5000));
    ASSERT_EQ(Stop(o_.id), 0u);
    EXPECT_EQ(Still(), -1);
    ASSERT_TRUE(WaitSettled(o_.id));
    const long at = static_cast<long>(Status(o_.id, MCI_STATUS_POSITION));
    ExpectShows(Shot("played-" + std::to_string(at)), at);
}

// The still follows the window: at a new size it is scaled again into the
// picture's new place, where the engine's picture then comes.
TEST_F(StoreOnScreenTest, AResizedWindowShowsTheStillAtItsNewSize) {
    ASSERT_NO_FATAL_FAILURE(StepBackFrom(20, 3));
    zorv::media::Facts f;
    ASSERT_TRUE(zorv::media::ReadFacts(o_.id, f));
    SetWindowPos(f.window, HWND_TOP, 0, 0, 700, 400, SWP_NOMOVE);
    zorv::testing::Pump(300);
    ASSERT_EQ(Still(), 17);
    const std::string still = Shot("resized-still-17");
    ExpectShows(Save("resized-saved-17"), 17);
    const std::string engine = Shot("resized-engine-17");
    const double psnr = Psnr(still, engine);
    EXPECT_GT(psnr, 20) << still << " against " << engine;
    RecordProperty("resized_still_against_engine_db", std::to_string(psnr));
}

// A picture the engine turns is never shown from the store, which would
// show it as decoded: the steps back are the engine's, and right.
class TurnedStoreTest : public StoreOnScreenTest {
    const char* Kind() const override { return "rotated.mp4"; }
};

TEST_F(TurnedStoreTest, StepsBackOfATurnedPictureAreTheEngines) {
    ASSERT_EQ(SeekTo(o_.id, 30), 0u);
    ASSERT_TRUE(WaitSettled(o_.id));
    EngineStepsBackTo(26, "turned");
}

// Subtitles are drawn on the engine's picture, which a still would hide:
// once a subtitle track is chosen the still gives way, and the steps back
// are the engine's.
class SubtitledStoreTest : public StoreOnScreenTest {
    const char* Kind() const override { return "subtitled.mkv"; }
};

TEST_F(SubtitledStoreTest, StepsBackWithSubtitlesAreTheEngines) {
    ASSERT_NO_FATAL_FAILURE(StepBackFrom(30, 4));
    MCI_SELECT_TRACK_PARMS subtitles{0, MCI_TRACK_SUBTITLE, 1};
    ASSERT_EQ(mciSendCommandA(o_.id, MCI_SELECT_TRACK, 0, reinterpret_cast<DWORD_PTR>(&subtitles)),
              0u);
    EXPECT_TRUE(zorv::testing::PumpUntil([&] { return Still() == -1; }, 5000));
    ASSERT_TRUE(WaitSettled(o_.id));
    EXPECT_EQ(Status(o_.id, MCI_STATUS_POSITION), 26u);
    ExpectShows(Shot("subtitled-26"), 26);
    EngineStepsBackTo(22, "subtitled");
}

} // namespace
