// The device's tools on real clips, offscreen: the picture into a file that
// never replaces another, a frame's own time, and the tracks.
#include "tests/media/fixture.h"

#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace zorv::mediatest;

namespace {

namespace fs = std::filesystem;

MCIERROR Capture(MCIDEVICEID id, const std::string& path) {
    std::string name = path;
    MCI_DGV_CAPTURE_PARMS p{0, name.data(), {}};
    return mciSendCommandA(id, MCI_CAPTURE, MCI_DGV_CAPTURE_AS, reinterpret_cast<DWORD_PTR>(&p));
}

std::vector<MCI_TRACK_INFO> Tracks(MCIDEVICEID id) {
    std::vector<MCI_TRACK_INFO> t(16);
    MCI_TRACKS_PARMS p{0, t.data(), static_cast<DWORD>(t.size()), 0};
    EXPECT_EQ(mciSendCommandA(id, MCI_TRACKS, 0, reinterpret_cast<DWORD_PTR>(&p)), 0u);
    t.resize(p.count);
    return t;
}

MCIERROR Select(MCIDEVICEID id, DWORD kind, DWORD track) {
    MCI_SELECT_TRACK_PARMS p{0, kind, track};
    return mciSendCommandA(id, MCI_SELECT_TRACK, 0, reinterpret_cast<DWORD_PTR>(&p));
}

// "a1 eng Main *" for each track: kind letter and id, language, title,
// a star when selected.
std::vector<std::string> Described(const std::vector<MCI_TRACK_INFO>& tracks) {
    std::vector<std::string> out;
    for (const MCI_TRACK_INFO& t : tracks) {
        std::string d(1, t.kind == MCI_TRACK_AUDIO ? 'a' : 's');
        d.append(std::to_string(t.id)).append(1, ' ').append(t.language).append(1, ' ');
        d.append(t.title).append(t.external ? " ext" : "").append(t.selected ? " *" : "");
        out.push_back(d);
    }
    return out;
}

bool IsPng(const std::string& path) {
    return zorv::test::ReadFile(path).substr(0, 8) == "\x89PNG\r\n\x1a\n";
}

TEST(DeviceTools, CapturesIntoANewFileOnlyAndNeverThroughALink) {
    zorv::test::TempDir dir;
    Opened o = Open(zorv::test::MakeClip("mp4", 50));
    ASSERT_EQ(o.error, 0u);
    ASSERT_EQ(SeekTo(o.id, 10), 0u);
    ASSERT_TRUE(WaitSettled(o.id));

    EXPECT_EQ(Capture(o.id, dir / "a.png"), 0u);
    EXPECT_TRUE(IsPng(dir / "a.png"));

    // Taken names: a file, a link to a file, a dangling link; none is touched.
    zorv::test::WriteFile(dir / "kept", "kept");
    zorv::test::WriteFile(dir / "taken.png", "mine");
    fs::create_symlink(dir / "kept", dir / "link.png");
    fs::create_symlink(dir / "nowhere", dir / "dangling.png");
    for (const char* name : {"taken.png", "link.png", "dangling.png"})
        EXPECT_EQ(Capture(o.id, dir / name), MCIERR_FILE_EXISTS) << name;
    EXPECT_EQ(zorv::test::ReadFile(dir / "taken.png"), "mine");
    EXPECT_EQ(zorv::test::ReadFile(dir / "kept"), "kept");
    EXPECT_FALSE(fs::exists(dir / "nowhere"));

    // A folder that takes nothing: an error, and no half file left behind.
    EXPECT_EQ(Capture(o.id, dir / "no-such-folder/b.png"), MCIERR_FILE_NOT_SAVED);
    EXPECT_EQ(Capture(o.id, ""), MCIERR_MISSING_PARAMETER);
    Close(o.id);
}

TEST(DeviceTools, AFramesTimeIsItsPicturesOwn) {
    // The sound starts 0.2 s before the first picture.
    const std::string clip = zorv::test::MakeSoundClip("mkv", 50);
    const std::vector<double> times = zorv::test::PictureTimes(clip);
    ASSERT_EQ(times.size(), 50u);
    ASSERT_GT(times[0], 0.19);
    Opened o = Open(clip);
    ASSERT_EQ(o.error, 0u);
    MCI_STATUS_PARMS s{0, 0, MCI_DGV_STATUS_FRAME_TIME, 5};
    const auto flags = MCI_STATUS_ITEM | MCI_TRACK;
    ASSERT_EQ(mciSendCommandA(o.id, MCI_STATUS, flags, reinterpret_cast<DWORD_PTR>(&s)), 0u);
    EXPECT_NEAR(static_cast<double>(s.dwReturn), times[5] * 1e6, 500);
    s.dwTrack = 51; // past the end of the media
    EXPECT_EQ(mciSendCommandA(o.id, MCI_STATUS, flags, reinterpret_cast<DWORD_PTR>(&s)),
              MCIERR_OUTOFRANGE);
    Close(o.id);
}

TEST(DeviceTools, ListsAndChoosesTracksAndEachOpenStartsFromTheDefaults) {
    zorv::test::TempDir dir;
    const std::string clip = dir / "film.mkv";
    fs::copy_file(zorv::test::MakeTracksClip(50), clip);
    zorv::test::WriteFile(dir / "film.srt", "1\n00:00:00,000 --> 00:00:09,000\nBESIDE\n\n");
    // Not subtitle files: another name, a folder, a FIFO (which must not block).
    zorv::test::WriteFile(dir / "film2.srt", "1\n00:00:00,000 --> 00:00:09,000\nNO\n\n");
    fs::create_directory(dir / "film.vtt");
    ASSERT_EQ(::mkfifo((dir / "film.ass").c_str(), 0600), 0);

    Opened o = Open(clip);
    ASSERT_EQ(o.error, 0u);
    const std::vector<std::string> defaults = {"a1 eng Main *", "a2 fra Commentary", "s1 deu ",
                                               "s2  film.srt ext"};
    EXPECT_EQ(Described(Tracks(o.id)), defaults);

    EXPECT_EQ(Select(o.id, MCI_TRACK_AUDIO, 2), 0u);
    EXPECT_EQ(Select(o.id, MCI_TRACK_SUBTITLE, 2), 0u);
    EXPECT_EQ(Described(Tracks(o.id)),
              (std::vector<std::string>{"a1 eng Main", "a2 fra Commentary *", "s1 deu ",
                                        "s2  film.srt ext *"}));
    EXPECT_EQ(Select(o.id, MCI_TRACK_SUBTITLE, 0), 0u);
    EXPECT_EQ(Described(Tracks(o.id))[3], "s2  film.srt ext");
    // No such track, no such kind: refused, the choice stands.
    EXPECT_EQ(Select(o.id, MCI_TRACK_AUDIO, 3), MCIERR_OUTOFRANGE);
    EXPECT_EQ(Select(o.id, 7, 1), MCIERR_OUTOFRANGE);
    EXPECT_EQ(Described(Tracks(o.id))[1], "a2 fra Commentary *");
    Close(o.id);

    o = Open(clip);
    ASSERT_EQ(o.error, 0u);
    EXPECT_EQ(Described(Tracks(o.id)), defaults);
    Close(o.id);
}

} // namespace
