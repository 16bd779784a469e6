// The movie device over libmpv on generated clips, offscreen (vo=null).
#include "tests/media/fixture.h"

#include "platform/media/device.h"
#include "platform/media/testing.h"
#include "platform/testing.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace zorv::mediatest;
using zorv::testing::PumpUntil;

namespace {

constexpr int kFrames = 100;
constexpr double kFps = 25;

class ClipTest : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        path_ = zorv::test::MakeClip(GetParam(), kFrames);
        Opened o = Open(path_);
        ASSERT_EQ(o.error, 0u) << path_;
        id_ = o.id;
    }
    void TearDown() override {
        if (id_) Close(id_);
    }
    std::string path_;
    MCIDEVICEID id_ = 0;
};

TEST_P(ClipTest, LengthAndPictureSize) {
    EXPECT_EQ(Status(id_, MCI_STATUS_LENGTH), 100u);
    EXPECT_EQ(Status(id_, MCI_STATUS_POSITION), 0u);
    EXPECT_EQ(Status(id_, MCI_STATUS_MODE), MCI_MODE_STOP);
    EXPECT_NE(Status(id_, MCI_STATUS_MEDIA_PRESENT), 0u);
    RECT rc = Where(id_);
    EXPECT_EQ(rc.left, 0);
    EXPECT_EQ(rc.top, 0);
    EXPECT_EQ(rc.right, 352);
    EXPECT_EQ(rc.bottom, 240);
}

// The position names the picture on screen until mpv has finished the
// seek; then the decoded picture is that frame: its time stamp lies n / fps
// after frame 0's (the streams of a program stream start apart).
TEST_P(ClipTest, ExactSeeksLandOnTheFrame) {
    zorv::media::Facts f;
    ASSERT_TRUE(zorv::media::ReadFacts(id_, f));
    const double start = f.timePos;
    DWORD shown = 0;
    for (DWORD frame : {50u, 0u, 1u, 12u, 13u, 98u, 99u, 13u}) {
        SCOPED_TRACE(frame);
        ASSERT_EQ(SeekTo(id_, frame), 0u);
        EXPECT_EQ(Status(id_, MCI_STATUS_POSITION), shown);
        ASSERT_TRUE(WaitSettled(id_));
        shown = frame;
        EXPECT_EQ(Status(id_, MCI_STATUS_POSITION), frame);
        ASSERT_TRUE(zorv::media::ReadFacts(id_, f));
        EXPECT_NEAR((f.timePos - start) * kFps, frame, 0.01);
        EXPECT_EQ(Status(id_, MCI_STATUS_MODE), MCI_MODE_STOP);
    }
}

TEST_P(ClipTest, PlayRunsToTheEndAndStandsOnIt) {
    ASSERT_EQ(SeekTo(id_, 90), 0u);
    ASSERT_EQ(Play(id_), 0u);
    EXPECT_EQ(Status(id_, MCI_STATUS_MODE), MCI_MODE_PLAY);
    ASSERT_TRUE(PumpUntil([&] { return Status(id_, MCI_STATUS_MODE) == MCI_MODE_STOP; }, 10000));
    EXPECT_EQ(Status(id_, MCI_STATUS_POSITION), 100u);
    EXPECT_NE(Status(id_, MCI_STATUS_MEDIA_PRESENT), 0u);
    // At the end a play has nothing to do; a seek back plays again.
    ASSERT_EQ(Play(id_), 0u);
    EXPECT_EQ(Status(id_, MCI_STATUS_MODE), MCI_MODE_STOP);
    ASSERT_EQ(SeekTo(id_, 97), 0u);
    ASSERT_EQ(Play(id_), 0u);
    EXPECT_EQ(Status(id_, MCI_STATUS_MODE), MCI_MODE_PLAY);
    ASSERT_TRUE(PumpUntil([&] { return Status(id_, MCI_STATUS_MODE) == MCI_MODE_STOP; }, 10000));
    EXPECT_EQ(Status(id_, MCI_STATUS_POSITION), 100u);
}

TEST_P(ClipTest, StopKeepsThePosition) {
    ASSERT_EQ(SeekTo(id_, 10), 0u);
    ASSERT_EQ(Play(id_), 0u);
    ASSERT_TRUE(PumpUntil([&] { return Status(id_, MCI_STATUS_POSITION) >= 20; }, 10000));
    ASSERT_EQ(Stop(id_), 0u);
    EXPECT_EQ(Status(id_, MCI_STATUS_MODE), MCI_MODE_STOP);
    zorv::testing::Pump(200);
    DWORD at = Status(id_, MCI_STATUS_POSITION);
    EXPECT_GE(at, 20u);
    EXPECT_LT(at, 100u);
    zorv::testing::Pump(200);
    EXPECT_EQ(Status(id_, MCI_STATUS_POSITION), at);
}

INSTANTIATE_TEST_SUITE_P(Clips, ClipTest, ::testing::Values("mpg", "avi", "mp4"),
                         [](const auto& info) { return std::string(info.param); });

// Clips cut by time, with sound before and after the picture, played with
// an audio output that keeps a clock (ao=null): the position is the frame
// on screen and the length the number of pictures, whatever the sound does.
class SoundClipTest : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override { path_ = zorv::test::MakeSoundClip(GetParam(), kFrames); }
    static MCIERROR StepBy(MCIDEVICEID id, int frames) {
        MCI_DGV_STEP_PARMS p{};
        p.dwFrames = static_cast<DWORD>(frames);
        return mciSendCommandA(id, MCI_STEP, MCI_DGV_STEP_FRAMES, reinterpret_cast<DWORD_PTR>(&p));
    }
    // The position once the device has settled and mpv has had time to
    // report whatever its clock reads afterwards.
    static DWORD SettledPosition(MCIDEVICEID id) {
        EXPECT_TRUE(WaitSettled(id));
        zorv::testing::Pump(300);
        return Status(id, MCI_STATUS_POSITION);
    }
    std::string path_;
};

TEST_P(SoundClipTest, LengthIsThePicturesAtEveryOpen) {
    for (int open = 0; open < 3; ++open) {
        SCOPED_TRACE(open);
        Opened o = Open(path_);
        ASSERT_EQ(o.error, 0u);
        EXPECT_EQ(Status(o.id, MCI_STATUS_LENGTH), DWORD(kFrames));
        EXPECT_EQ(Status(o.id, MCI_STATUS_POSITION), 0u);
        zorv::media::Facts f;
        ASSERT_TRUE(zorv::media::ReadFacts(o.id, f));
        EXPECT_TRUE(f.sound) << "the clip plays with its sound";
        Close(o.id);
    }
}

TEST_P(SoundClipTest, SeeksAndStepsAtTheLastFrame) {
    Opened o = Open(path_);
    ASSERT_EQ(o.error, 0u);
    const DWORD last = kFrames - 1;
    ASSERT_EQ(SeekTo(o.id, last), 0u);
    EXPECT_EQ(SettledPosition(o.id), last) << "seek to the last frame";
    ASSERT_EQ(StepBy(o.id, -1), 0u);
    EXPECT_EQ(SettledPosition(o.id), last - 1) << "step back from the last frame";
    ASSERT_EQ(StepBy(o.id, 1), 0u);
    EXPECT_EQ(SettledPosition(o.id), last) << "step forward onto the last frame";
    ASSERT_EQ(StepBy(o.id, 1), 0u);
    EXPECT_EQ(SettledPosition(o.id), DWORD(kFrames)) << "step forward to the end";
    ASSERT_EQ(StepBy(o.id, -1), 0u);
    EXPECT_EQ(SettledPosition(o.id), last) << "step back from the end";
    Close(o.id);
}

// A step forward from the picture on screen shows the next picture, also
// right after an exact seek and with the sound running; steps asked for at
// once add up, and until a step's picture is up the position names the one
// before it.
TEST_P(SoundClipTest, StepsForwardShowTheNextPictures) {
    Opened o = Open(path_);
    ASSERT_EQ(o.error, 0u);
    zorv::media::Facts f;
    ASSERT_TRUE(zorv::media::ReadFacts(o.id, f));
    const double start = f.timePos;
    auto shows = [&](DWORD frame) {
        EXPECT_TRUE(WaitSettled(o.id));
        EXPECT_EQ(Status(o.id, MCI_STATUS_POSITION), frame);
        ASSERT_TRUE(zorv::media::ReadFacts(o.id, f));
        EXPECT_NEAR((f.timePos - start) * kFps, frame, 0.01);
    };
    for (DWORD from : {0u, 37u, 62u, 61u, 94u}) {
        SCOPED_TRACE(from);
        ASSERT_EQ(SeekTo(o.id, from), 0u);
        shows(from);
        ASSERT_EQ(StepBy(o.id, 1), 0u);
        EXPECT_EQ(Status(o.id, MCI_STATUS_POSITION), from) << "the step's picture is not up yet";
        shows(from + 1);
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(StepBy(o.id, 1), 0u);
        shows(from + 4);
    }
    // A step asked for while a seek is under way counts from its target.
    ASSERT_EQ(SeekTo(o.id, 20), 0u);
    ASSERT_EQ(StepBy(o.id, 1), 0u);
    shows(21);
    Close(o.id);
}

// The sound goes on after the last picture: the position stays on that
// picture until the media ends, and then reads the length.
TEST_P(SoundClipTest, PlayThroughTheSoundAfterThePicture) {
    Opened o = Open(path_);
    ASSERT_EQ(o.error, 0u);
    ASSERT_EQ(SeekTo(o.id, 90), 0u);
    ASSERT_TRUE(WaitSettled(o.id));
    ASSERT_EQ(Play(o.id), 0u);
    DWORD highest = 0;
    ASSERT_TRUE(PumpUntil(
        [&] {
            if (Status(o.id, MCI_STATUS_MODE) == MCI_MODE_STOP) return true;
            highest = std::max(highest, Status(o.id, MCI_STATUS_POSITION));
            return false;
        },
        10000));
    EXPECT_LE(highest, DWORD(kFrames - 1));
    EXPECT_EQ(Status(o.id, MCI_STATUS_POSITION), DWORD(kFrames));
    // Stopped once the last picture is up: it stays the position, unless the
    // media had already ended (the play's notice says which).
    HWND win = NoticeWindow();
    ASSERT_EQ(SeekTo(o.id, 95), 0u);
    ASSERT_TRUE(WaitSettled(o.id));
    Notices().clear();
    ASSERT_EQ(Play(o.id, win), 0u);
    ASSERT_TRUE(PumpUntil([&] { return Status(o.id, MCI_STATUS_POSITION) >= kFrames - 1; }, 10000));
    ASSERT_EQ(Stop(o.id), 0u);
    DWORD stoppedAt = SettledPosition(o.id);
    ASSERT_FALSE(Notices().empty());
    EXPECT_EQ(stoppedAt, Notices()[0].code == MCI_NOTIFY_ABORTED ? DWORD(kFrames - 1) : kFrames);
    Close(o.id);
}

INSTANTIATE_TEST_SUITE_P(Containers, SoundClipTest, ::testing::Values("mpg", "mkv", "mp4", "webm"),
                         [](const auto& info) { return std::string(info.param); });

class DeviceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = zorv::test::MakeClip("mpg", kFrames);
        Opened o = Open(path_);
        ASSERT_EQ(o.error, 0u);
        id_ = o.id;
    }
    void TearDown() override {
        if (id_) Close(id_);
    }
    double MpvSpeed() {
        zorv::media::Facts f;
        zorv::media::ReadFacts(id_, f);
        return f.speed;
    }
    std::string path_;
    MCIDEVICEID id_ = 0;
};

TEST_F(DeviceTest, SpeedInThousandthsWithinMpvRange) {
    for (DWORD speed : {500u, 1000u, 2000u, 10u, 100000u}) {
        EXPECT_EQ(SetSpeed(id_, speed), 0u) << speed;
        EXPECT_DOUBLE_EQ(MpvSpeed(), speed / 1000.0) << speed;
    }
    ASSERT_EQ(SetSpeed(id_, 2000), 0u);
    for (DWORD speed : {0u, 9u, 100001u, 0xFFFFFFFFu}) {
        EXPECT_NE(SetSpeed(id_, speed), 0u) << speed;
        EXPECT_DOUBLE_EQ(MpvSpeed(), 2.0) << speed;
    }
}

TEST_F(DeviceTest, NoticesReachTheCallbackWindow) {
    HWND win = NoticeWindow();
    Notices().clear();
    ASSERT_EQ(SeekTo(id_, 50, win), 0u);
    ASSERT_TRUE(PumpUntil([] { return !Notices().empty(); }, 5000));
    EXPECT_EQ(Notices()[0].code, MCI_NOTIFY_SUCCESSFUL);
    EXPECT_EQ(Notices()[0].device, static_cast<LPARAM>(id_));

    // A play cut short by a stop is aborted; a play that reaches the end succeeds.
    Notices().clear();
    ASSERT_EQ(Play(id_, win), 0u);
    ASSERT_EQ(Stop(id_), 0u);
    ASSERT_TRUE(PumpUntil([] { return !Notices().empty(); }, 5000));
    EXPECT_EQ(Notices()[0].code, MCI_NOTIFY_ABORTED);
    Notices().clear();
    ASSERT_EQ(SeekTo(id_, 96), 0u);
    ASSERT_EQ(Play(id_, win), 0u);
    ASSERT_TRUE(PumpUntil([] { return !Notices().empty(); }, 5000));
    EXPECT_EQ(Notices()[0].code, MCI_NOTIFY_SUCCESSFUL);
    EXPECT_EQ(Status(id_, MCI_STATUS_POSITION), 100u);
}

// Steps back across key pictures (one every 10 pictures) show each picture
// once and in turn, each the one an exact seek to it shows: its time stamp
// lies n / fps after frame 0's.
TEST(StepBackTest, ARunAcrossKeyPicturesShowsEachPictureOnce) {
    Opened o = Open(zorv::test::MakeH264Clip("352x240", 60, 10));
    ASSERT_EQ(o.error, 0u);
    zorv::media::Facts f;
    ASSERT_TRUE(zorv::media::ReadFacts(o.id, f));
    const double start = f.timePos;
    ASSERT_EQ(SeekTo(o.id, 25), 0u);
    ASSERT_TRUE(WaitSettled(o.id));
    MCI_DGV_STEP_PARMS back{};
    back.dwFrames = static_cast<DWORD>(-1);
    for (DWORD frame = 24; frame >= 5; --frame) {
        SCOPED_TRACE(frame);
        ASSERT_EQ(mciSendCommandA(o.id, MCI_STEP, MCI_DGV_STEP_FRAMES,
                                  reinterpret_cast<DWORD_PTR>(&back)),
                  0u);
        ASSERT_TRUE(WaitSettled(o.id));
        EXPECT_EQ(Status(o.id, MCI_STATUS_POSITION), frame);
        ASSERT_TRUE(zorv::media::ReadFacts(o.id, f));
        EXPECT_NEAR((f.timePos - start) * kFps, frame, 0.01);
    }
    Close(o.id);
}

TEST_F(DeviceTest, StepByZeroLeavesThePosition) {
    ASSERT_EQ(SeekTo(id_, 12), 0u);
    MCI_DGV_STEP_PARMS p{};
    p.dwFrames = 0;
    EXPECT_EQ(mciSendCommandA(id_, MCI_STEP, MCI_DGV_STEP_FRAMES, reinterpret_cast<DWORD_PTR>(&p)),
              0u);
    ASSERT_TRUE(WaitSettled(id_));
    EXPECT_EQ(Status(id_, MCI_STATUS_POSITION), 12u);
}

// A request the device cannot answer leaves the record as it was, except
// that a closed device reports no media.
TEST_F(DeviceTest, ClosedAndUnknownDevices) {
    ASSERT_EQ(Close(id_), 0u);
    MCIDEVICEID closed = id_;
    id_ = 0;
    MCIERROR e = 0;
    EXPECT_EQ(Status(closed, MCI_STATUS_MEDIA_PRESENT, &e), 0u);
    EXPECT_EQ(e, 0u);
    EXPECT_EQ(Status(closed, MCI_STATUS_POSITION, &e), 0xDEADBEEFu);
    EXPECT_EQ(e, MCIERR_INVALID_DEVICE_ID);
    EXPECT_EQ(Status(closed + 1000, MCI_STATUS_MEDIA_PRESENT, &e), 0xDEADBEEFu);
    EXPECT_EQ(e, MCIERR_INVALID_DEVICE_ID);
    EXPECT_EQ(SeekTo(closed, 1), MCIERR_INVALID_DEVICE_ID);
    EXPECT_EQ(SetSpeed(closed, 1000), MCIERR_INVALID_DEVICE_ID);
    EXPECT_EQ(Close(closed), MCIERR_INVALID_DEVICE_ID);
    EXPECT_EQ(FindWindowA(nullptr, path_.c_str()), 0u);
}

TEST_F(DeviceTest, VideoWindowTitledWithThePathHidesOnClose) {
    HWND win = FindWindowA(nullptr, path_.c_str());
    ASSERT_NE(win, 0u);
    zorv::media::Facts f;
    ASSERT_TRUE(zorv::media::ReadFacts(id_, f));
    EXPECT_EQ(f.window, win);
    EXPECT_EQ(f.vo, "null"); // offscreen: decoded, never drawn
    SendMessageA(win, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(win));
    EXPECT_NE(Status(id_, MCI_STATUS_MEDIA_PRESENT), 0u);
    ASSERT_EQ(SeekTo(id_, 30), 0u);
    ASSERT_TRUE(WaitSettled(id_));
    EXPECT_EQ(Status(id_, MCI_STATUS_POSITION), 30u);
    ASSERT_EQ(Close(id_), 0u);
    id_ = 0;
    EXPECT_FALSE(IsWindow(win));
}

// The engine is driven only through the device's commands: none of its
// built-in scripts (each a Lua state and a thread of its own) runs.
TEST_F(DeviceTest, TheEngineRunsNoScripts) {
    ASSERT_EQ(Play(id_), 0u);
    ASSERT_TRUE(PumpUntil([&] { return Status(id_, MCI_STATUS_POSITION) >= 5; }, 5000));
    std::vector<std::string> threads;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec))
        threads.push_back(zorv::test::ReadFile(task.path() / "comm"));
    ASSERT_GT(threads.size(), 1u);
    for (const std::string& name : threads)
        EXPECT_EQ(name.find("script"), std::string::npos) << name;
}

// The position rule on the device's own record, no engine: a playing
// device reads the picture whose time has come, and stays on the last one
// while the sound plays on past it; a stopped one the frame it stands on.
TEST(PositionRule, WhatADeviceReadsPlayingOrStopped) {
    const struct {
        const char* name;
        bool playing;
        double timePos;
        DWORD frame;
        bool atEnd;
        DWORD reads;
    } cases[] = {
        {"playing, frame 10's time", true, 0.60, 0, false, 10},
        {"playing, on the last picture", true, 4.16, 0, false, 99},
        {"playing, the sound after the last picture", true, 4.45, 0, false, 99},
        {"playing, the sound before the first picture", true, 0.05, 0, false, 0},
        {"stopped where it stands", false, 4.45, 42, false, 42},
        {"at the end of the media", false, 4.45, 99, true, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zorv::media::Device d;
        d.fps = 25;
        d.start = 0.2; // the picture starts 0.2 s into the sound
        d.index = zorv::media::PictureIndex::ConstantRate(25, 100);
        d.length = 100;
        d.playing = c.playing;
        d.timePos = c.timePos;
        d.frame = c.frame;
        d.atEnd = c.atEnd;
        EXPECT_EQ(zorv::media::PositionOf(d), c.reads);
    }
}

TEST_F(DeviceTest, WaveOutVolumeIsOneLevelForEveryDevice) {
    DWORD v = 0;
    ASSERT_EQ(waveOutGetVolume(0, &v), MMSYSERR_NOERROR);
    EXPECT_EQ(v, 0xFFFFFFFFu);
    // Left in the low word, right in the high one, each kept as set; the
    // engine plays at the louder of the two.
    ASSERT_EQ(waveOutSetVolume(0, 0x80002000u), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutGetVolume(0, &v), MMSYSERR_NOERROR);
    EXPECT_EQ(v, 0x80002000u);
    zorv::media::Facts f;
    ASSERT_TRUE(zorv::media::ReadFacts(id_, f));
    EXPECT_NEAR(f.volume, 100.0 * std::cbrt(0x8000 / 65535.0), 0.5);
    // A device opened later plays at the same level.
    Opened second = Open(zorv::test::MakeClip("avi", kFrames), "AVIVideo");
    ASSERT_EQ(second.error, 0u);
    ASSERT_TRUE(zorv::media::ReadFacts(second.id, f));
    EXPECT_NEAR(f.volume, 100.0 * std::cbrt(0x8000 / 65535.0), 0.5);
    Close(second.id);
    ASSERT_EQ(waveOutSetVolume(0, 0), MMSYSERR_NOERROR);
    ASSERT_TRUE(zorv::media::ReadFacts(id_, f));
    EXPECT_NEAR(f.volume, 0.0, 0.01);
    EXPECT_EQ(waveOutSetVolume(1, 0), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(waveOutGetVolume(1, &v), MMSYSERR_BADDEVICEID);
    ASSERT_EQ(waveOutSetVolume(0, 0xFFFFFFFFu), MMSYSERR_NOERROR);
}

struct BadInput {
    const char* name;
    std::function<std::string(const zorv::test::TempDir&)> make;
    const char* type;
    MCIERROR expected; // 0: any error code
};

std::string Write(const zorv::test::TempDir& dir, const std::string& name,
                  const std::string& bytes) {
    zorv::test::WriteFile(dir / name, bytes);
    return dir / name;
}

std::string RandomBytes(size_t n) {
    std::string s(n, '\0');
    uint32_t x = 0x12345678;
    for (auto& c : s) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

// Each bad input fails with an error code within the bound and leaves the
// device able to open a good file.
TEST(BadInputTest, EveryBadInputFailsQuicklyAndTheNextOpenWorks) {
    zorv::test::TempDir dir;
    const std::string clip = zorv::test::MakeClip("mpg", kFrames);
    const BadInput cases[] = {
        {"missing file", [](auto& d) { return d / "nothing.mpg"; }, "MPEGVideo",
         MCIERR_FILE_NOT_FOUND},
        {"zero bytes", [](auto& d) { return Write(d, "empty.mpg", ""); }, "MPEGVideo",
         MCIERR_INVALID_FILE},
        {"random bytes", [](auto& d) { return Write(d, "noise.mpg", RandomBytes(200000)); },
         "MPEGVideo", 0},
        {"text file",
         [](auto& d) { return Write(d, "notes.txt", "just some words\nand a second line\n"); },
         "MPEGVideo", 0},
        {"playlist of a clip",
         [&](auto& d) { return Write(d, "list.m3u", "#EXTM3U\n" + clip + "\n"); }, "MPEGVideo", 0},
        {"directory",
         [](auto& d) {
             ::mkdir((d / "folder.mpg").c_str(), 0700);
             return d / "folder.mpg";
         },
         "MPEGVideo", MCIERR_INVALID_FILE},
        {"fifo",
         [](auto& d) {
             ::mkfifo((d / "pipe.mpg").c_str(), 0600);
             return d / "pipe.mpg";
         },
         "MPEGVideo", MCIERR_INVALID_FILE},
        {"device node", [](auto&) { return std::string("/dev/null"); }, "MPEGVideo",
         MCIERR_INVALID_FILE},
        {"639-byte path",
         [](auto& d) {
             std::string p = d.path() + "/";
             while (p.size() < 635)
                 p += "long";
             p.resize(635);
             return p + ".mpg";
         },
         "MPEGVideo", MCIERR_FILE_NOT_FOUND},
        {"unknown device type", [&](auto&) { return clip; }, "WaveAudio",
         MCIERR_INVALID_DEVICE_NAME},
        {"empty path", [](auto&) { return std::string(); }, "MPEGVideo", MCIERR_FILE_NOT_FOUND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = c.make(dir);
        if (std::string(c.name) == "639-byte path") {
            EXPECT_EQ(path.size(), 639u);
        }
        Opened o = Open(path, c.type);
        EXPECT_NE(o.error, 0u);
        if (c.expected) {
            EXPECT_EQ(o.error, c.expected);
        }
        char text[1024] = "";
        EXPECT_TRUE(mciGetErrorStringA(o.error, text, sizeof text));
        EXPECT_GT(std::strlen(text), 10u);
        EXPECT_EQ(FindWindowA(nullptr, path.c_str()), 0u);
        if (o.id) Close(o.id);
    }
    // The longest path the player holds (639 bytes) reaches the file whole.
    std::string deep = dir.path();
    while (deep.size() < 560) {
        deep += "/" + std::string(60, 'd');
        ASSERT_EQ(::mkdir(deep.c_str(), 0700), 0);
    }
    std::string longPath = deep + "/" + std::string(639 - deep.size() - 5, 'c') + ".mpg";
    ASSERT_EQ(longPath.size(), 639u);
    ASSERT_EQ(::symlink(clip.c_str(), longPath.c_str()), 0);
    Opened deepOpen = Open(longPath);
    ASSERT_EQ(deepOpen.error, 0u);
    EXPECT_NE(FindWindowA(nullptr, longPath.c_str()), 0u);
    Close(deepOpen.id);
    for (const char* type : {"MPEGVideo", "avivideo", "DigitalVideo"}) {
        Opened good = Open(clip, type);
        ASSERT_EQ(good.error, 0u) << type;
        EXPECT_EQ(Status(good.id, MCI_STATUS_LENGTH), 100u);
        Close(good.id);
    }
}

TEST(BadInputTest, RelativePathOpensAsAFile) {
    zorv::test::TempDir dir;
    const std::string clip = zorv::test::MakeClip("mp4", kFrames);
    std::string local = dir / "clip.mp4";
    ASSERT_EQ(::symlink(clip.c_str(), local.c_str()), 0);
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    Opened o = Open("clip.mp4", "MPEGVideo");
    EXPECT_EQ(o.error, 0u);
    EXPECT_NE(FindWindowA(nullptr, "clip.mp4"), 0u);
    if (o.id) Close(o.id);
    ASSERT_EQ(chdir(cwd), 0);
}

TEST(ErrorTextTest, EveryCodeHasAText) {
    for (MCIERROR e : {MCIERR_INVALID_DEVICE_ID, MCIERR_UNRECOGNIZED_COMMAND, MCIERR_HARDWARE,
                       MCIERR_INVALID_DEVICE_NAME, MCIERR_OUT_OF_MEMORY, MCIERR_CANNOT_LOAD_DRIVER,
                       MCIERR_MISSING_PARAMETER, MCIERR_UNSUPPORTED_FUNCTION, MCIERR_FILE_NOT_FOUND,
                       MCIERR_OUTOFRANGE, MCIERR_FLAGS_NOT_COMPATIBLE, MCIERR_DEVICE_TYPE_REQUIRED,
                       MCIERR_INVALID_FILE}) {
        char text[1024] = "";
        EXPECT_TRUE(mciGetErrorStringA(e, text, sizeof text)) << e;
        EXPECT_GT(std::strlen(text), 10u) << e;
    }
    char small[8];
    EXPECT_TRUE(mciGetErrorStringA(MCIERR_FILE_NOT_FOUND, small, sizeof small));
    EXPECT_EQ(std::strlen(small), 7u);
    char text[64];
    EXPECT_FALSE(mciGetErrorStringA(12345, text, sizeof text));
}

} // namespace
