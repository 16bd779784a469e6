// The simulated device answers as the real one does, on a clock the test
// drives.
#include "tests/sim/sim_mci.h"

#include "platform/testing.h"

#include <gtest/gtest.h>

namespace sim = zorv::sim;

namespace {

// Passes the record's id back even when the open fails; the record starts zeroed. The error code,
// not the id, tells whether the open worked.
MCIERROR Open(const char* path, MCIDEVICEID* id, const char* type = "MPEGVideo") {
    MCI_OPEN_PARMS p{};
    p.lpstrDeviceType = type;
    p.lpstrElementName = path;
    MCIERROR e = mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT,
                                 reinterpret_cast<DWORD_PTR>(&p));
    *id = p.wDeviceID;
    return e;
}

// The 77 put in beforehand lets a test tell an answer from a record left alone: a refused request
// must give 77 back.
DWORD Status(MCIDEVICEID id, DWORD item, MCIERROR* e = nullptr) {
    MCI_STATUS_PARMS p{};
    p.dwItem = item;
    p.dwReturn = 77;
    MCIERROR r = mciSendCommandA(id, MCI_STATUS, MCI_STATUS_ITEM, reinterpret_cast<DWORD_PTR>(&p));
    if (e) *e = r;
    return static_cast<DWORD>(p.dwReturn);
}

MCIERROR Send(MCIDEVICEID id, UINT cmd, DWORD_PTR flags, void* rec) {
    return mciSendCommandA(id, cmd, flags, reinterpret_cast<DWORD_PTR>(rec));
}

// Filled by the window procedure and read by the test. It is global because the procedure has no
// other way to reach the test's data.
std::vector<std::pair<WPARAM, LPARAM>> gNotices;

LRESULT NoticeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == MM_MCINOTIFY) gNotices.emplace_back(wParam, lParam);
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// The simulated device is global state, so each test starts by resetting it. Without that, ids,
// speed and the log would carry over, and a test that expects id 1 would depend on the order of
// the run.
class SimTest : public ::testing::Test {
  protected:
    void SetUp() override {
        sim::Reset();
        sim::SimulatedMovie movie;
        movie.length = 100;
        // At 25 frames a second one frame lasts 40 ms, which the clock steps in the tests are
        // reckoned from.
        movie.fps = 25;
        sim::AddMedia("/m/a.mpg", movie);
        // The same settings serve for the second path, with an error added, so that opening it is
        // refused.
        movie.openError = MCIERR_INVALID_FILE;
        sim::AddMedia("/m/bad.mpg", movie);
    }
};

// Three refused opens come first, for an unknown path, a bad file and a wrong device type. None
// may use up an id, so the first open that works still gets 1. The type matches in lower case too
// and is reported as it was given.
TEST_F(SimTest, OpensOnlyGivenPathsWithIdsFromOne) {
    MCIDEVICEID id = 0;
    EXPECT_EQ(Open("/m/none.mpg", &id), MCIERR_FILE_NOT_FOUND);
    EXPECT_EQ(Open("/m/bad.mpg", &id), MCIERR_INVALID_FILE);
    EXPECT_EQ(Open("/m/a.mpg", &id, "Sequencer"), MCIERR_INVALID_DEVICE_NAME);
    EXPECT_FALSE(sim::IsOpen());
    ASSERT_EQ(Open("/m/a.mpg", &id, "mpegvideo"), 0u);
    EXPECT_EQ(id, 1u);
    EXPECT_TRUE(sim::IsOpen());
    EXPECT_EQ(sim::OpenPath(), "/m/a.mpg");
    EXPECT_EQ(sim::OpenType(), "mpegvideo");
    MCI_GENERIC_PARMS g{};
    ASSERT_EQ(Send(id, MCI_CLOSE, MCI_WAIT, &g), 0u);
    // Closing does not free the number: the next open gets 2, so a stale id cannot name the new
    // device.
    ASSERT_EQ(Open("/m/a.mpg", &id), 0u);
    EXPECT_EQ(id, 2u);
    char text[1024];
    EXPECT_TRUE(mciGetErrorStringA(MCIERR_FILE_NOT_FOUND, text, sizeof text));
}

TEST_F(SimTest, PlayAdvancesWithTheClockAndStopsAtTheEnd) {
    MCIDEVICEID id = 0;
    ASSERT_EQ(Open("/m/a.mpg", &id), 0u);
    MCI_SEEK_PARMS seek{};
    seek.dwTo = 90;
    ASSERT_EQ(Send(id, MCI_SEEK, MCI_TO, &seek), 0u);
    EXPECT_EQ(Status(id, MCI_STATUS_POSITION), 90u);
    MCI_PLAY_PARMS play{};
    ASSERT_EQ(Send(id, MCI_PLAY, 0, &play), 0u);
    EXPECT_EQ(Status(id, MCI_STATUS_MODE), MCI_MODE_PLAY);
    sim::Advance(100); // 2.5 frames: 2, the half carried over
    EXPECT_EQ(Status(id, MCI_STATUS_POSITION), 92u);
    // 20 ms is half a frame. With the half kept from the step before it makes a whole one, 92 to
    // 93; were the remainder dropped, the position would stay at 92.
    sim::Advance(20);
    EXPECT_EQ(Status(id, MCI_STATUS_POSITION), 93u);
    MCI_GENERIC_PARMS g{};
    ASSERT_EQ(Send(id, MCI_STOP, 0, &g), 0u);
    sim::Advance(1000);
    EXPECT_EQ(Status(id, MCI_STATUS_POSITION), 93u);
    ASSERT_EQ(Send(id, MCI_PLAY, 0, &play), 0u);
    // 10000 ms is 250 frames, far more than the 7 left after 93. The position stops at the length,
    // 100, not at the last frame's number, 99, and the mode turns to stopped by itself.
    sim::Advance(10000);
    EXPECT_EQ(Status(id, MCI_STATUS_MODE), MCI_MODE_STOP);
    EXPECT_EQ(Status(id, MCI_STATUS_POSITION), 100u);
    EXPECT_EQ(Status(id, MCI_STATUS_MEDIA_PRESENT), 1u);
}

TEST_F(SimTest, RefusedRequestsLeaveTheRecord) {
    MCIDEVICEID id = 0;
    MCIERROR e = 0;
    // Nothing has been opened yet, so even the media query is refused for id 1. The same query is
    // answered after a close, further down.
    EXPECT_EQ(Status(1, MCI_STATUS_MEDIA_PRESENT, &e), 77u);
    EXPECT_EQ(e, MCIERR_INVALID_DEVICE_ID);
    ASSERT_EQ(Open("/m/a.mpg", &id), 0u);
    MCI_DGV_SET_PARMS set{};
    // A refused speed must leave the one in force, so the speed is still 1000 after all three.
    for (DWORD speed : {0u, 9u, 100001u}) {
        set.dwSpeed = speed;
        EXPECT_NE(Send(id, MCI_SET, MCI_DGV_SET_SPEED, &set), 0u);
    }
    EXPECT_EQ(sim::Speed(), 1000u);
    set.dwSpeed = 2000;
    EXPECT_EQ(Send(id, MCI_SET, MCI_DGV_SET_SPEED, &set), 0u);
    EXPECT_EQ(sim::Speed(), 2000u);
    sim::SetStatusFails(true);
    EXPECT_EQ(Status(id, MCI_STATUS_POSITION, &e), 77u);
    EXPECT_NE(e, 0u);
    sim::SetStatusFails(false);
    MCI_GENERIC_PARMS g{};
    ASSERT_EQ(Send(id, MCI_CLOSE, MCI_WAIT, &g), 0u);
    // Once closed, the device still answers whether media is present, with 0 and no error, while a
    // position request is refused and leaves the 77.
    EXPECT_EQ(Status(id, MCI_STATUS_MEDIA_PRESENT, &e), 0u);
    EXPECT_EQ(e, 0u);
    EXPECT_EQ(Status(id, MCI_STATUS_POSITION, &e), 77u);
    EXPECT_EQ(e, MCIERR_INVALID_DEVICE_ID);
}

TEST_F(SimTest, NoticesAndLog) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = NoticeProc;
    wc.lpszClassName = "ZorvSimNotices";
    RegisterClassA(&wc);
    HWND win =
        CreateWindowExA(0, wc.lpszClassName, "n", 0, 0, 0, 1, 1, 0, nullptr, nullptr, nullptr);
    gNotices.clear();
    MCIDEVICEID id = 0;
    ASSERT_EQ(Open("/m/a.mpg", &id), 0u);
    // Drops the entry of the open, so that the log holds just the seek and the play.
    sim::ClearLog();
    MCI_SEEK_PARMS seek{};
    seek.dwCallback = win;
    // From 97 three frames remain, 120 ms of play, so advancing by 1000 ms surely reaches the end
    // and brings the play's notice.
    seek.dwTo = 97;
    ASSERT_EQ(Send(id, MCI_SEEK, MCI_NOTIFY | MCI_TO, &seek), 0u);
    MCI_PLAY_PARMS play{};
    play.dwCallback = win;
    ASSERT_EQ(Send(id, MCI_PLAY, MCI_NOTIFY, &play), 0u);
    sim::Advance(1000);
    // The window procedure runs as messages are pumped, so the list is checked after a wait and
    // not straight after the clock moves. The seek's notice and the play's both carry the device
    // id.
    ASSERT_TRUE(zorv::testing::PumpUntil([] { return gNotices.size() >= 2; }, 2000));
    EXPECT_EQ(gNotices[0], std::make_pair(MCI_NOTIFY_SUCCESSFUL, static_cast<LPARAM>(id)));
    EXPECT_EQ(gNotices[1], std::make_pair(MCI_NOTIFY_SUCCESSFUL, static_cast<LPARAM>(id)));
    auto log = sim::Log();
    // Moving the clock adds no entry: the log has the two commands in the order they were sent.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].command, MCI_SEEK);
    EXPECT_EQ(log[0].value, 97u);
    EXPECT_EQ(log[1].command, MCI_PLAY);
    DestroyWindow(win);
}

TEST_F(SimTest, WaveOutVolume) {
    DWORD v = 0;
    ASSERT_EQ(waveOutGetVolume(0, &v), MMSYSERR_NOERROR);
    // The low word is the left channel and the high word the right, so a reset device has both at
    // full. The value set next gives each channel 0x1000.
    EXPECT_EQ(v, 0xFFFFFFFFu);
    ASSERT_EQ(waveOutSetVolume(0, 0x10001000), MMSYSERR_NOERROR);
    EXPECT_EQ(sim::Volume(), 0x10001000u);
    EXPECT_EQ(waveOutSetVolume(1, 0), MMSYSERR_BADDEVICEID);
    sim::SetVolumeFails(true);
    // Cleared so that the last check shows a failed read writes nothing; the volume set above
    // would otherwise still be in it.
    v = 0;
    EXPECT_NE(waveOutGetVolume(0, &v), MMSYSERR_NOERROR);
    EXPECT_EQ(v, 0u);
}

} // namespace
