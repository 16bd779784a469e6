// A template dialog on a real X display: what reaches the screen.
#include "platform/qt/window_internal.h"
#include "platform/testing.h"
#include "platform/win32.h"

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

const DialogItemTemplate kItems[] = {
    {10, "STATIC", "", 10, 10, 60, 20, WS_CHILD | WS_VISIBLE | SS_BLACKFRAME, 0},
    {11, "STATIC", "", 80, 10, 20, 20, WS_CHILD | WS_VISIBLE | SS_BLACKRECT, 0},
    {12, "STATIC", "Name", 10, 40, 80, 9, WS_CHILD | WS_VISIBLE | WS_BORDER | SS_CENTER, 0},
    {13, "BUTTON", "Loop", 10, 52, 40, 10, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0},
};
const DialogTemplate kPanel = {"Screen_Test_Panel",
                               0,
                               0,
                               120,
                               70,
                               WS_POPUP | WS_VISIBLE | WS_BORDER | DS_SETFONT,
                               0,
                               "System",
                               14,
                               kItems,
                               static_cast<int>(sizeof kItems / sizeof kItems[0])};

INT_PTR Proc(HWND, UINT msg, WPARAM, LPARAM) {
    if (msg == WM_CTLCOLORSTATIC) return reinterpret_cast<INT_PTR>(GetStockObject(WHITE_BRUSH));
    return msg == WM_INITDIALOG ? TRUE : FALSE;
}

QImage Screenshot(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path});
    if (!p.waitForFinished(10000) || p.exitCode() != 0) return {};
    return QImage(path);
}

// The display tests run where users run the kit: under a window manager
// (./zorv test starts openbox on its server). ZORV_NO_WM=1 asks for a bare one.
TEST(Screen, DisplayIsManagedByAWindowManager) {
    if (!qgetenv("ZORV_NO_WM").isEmpty()) GTEST_SKIP() << "bare server asked for";
    QProcess p;
    p.start(QStringLiteral("xprop"),
            {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_TRUE(p.readAllStandardOutput().contains("window id"))
        << "no window manager on " << qgetenv("DISPLAY").constData();
}

// The frame metrics are known from the start, before any framed window of
// this process is shown: the window manager's frame, or none on a bare server.
TEST(Screen, FrameMetricsAreTheWindowManagersFromTheStart) {
    const int cx = GetSystemMetrics(SM_CXDLGFRAME), cy = GetSystemMetrics(SM_CYDLGFRAME);
    const int cap = GetSystemMetrics(SM_CYCAPTION);
    if (!qgetenv("ZORV_NO_WM").isEmpty()) {
        EXPECT_EQ(cx, 0);
        EXPECT_EQ(cy, 0);
        EXPECT_EQ(cap, 0);
        return;
    }
    EXPECT_GT(cap, cy) << "no title bar measured";
    EXPECT_GE(cx, 0);
    EXPECT_GE(cy, 0);
}

TEST(Screen, TemplateDialogShowsOnTheDisplay) {
    ASSERT_FALSE(qgetenv("DISPLAY").isEmpty()) << "needs an X display";
    RegisterDialogTemplate(&kPanel);
    HWND dlg = CreateDialogParamA(nullptr, "Screen_Test_Panel", 0, Proc, 0);
    ASSERT_NE(dlg, 0u);
    SetWindowPos(dlg, HWND_TOPMOST, 100, 80, 240, 140, 0);
    QWidget* w = zorv::qt::WidgetOf(dlg);
    ASSERT_TRUE(zorv::testing::PumpUntil(
        [&] { return w->windowHandle() && w->windowHandle()->isExposed(); }, 5000));
    zorv::testing::Pump(300);

    RECT outer;
    GetWindowRect(dlg, &outer);
    EXPECT_EQ(outer.left, 100);
    EXPECT_EQ(outer.top, 80);
    EXPECT_EQ(outer.right - outer.left, 240);
    EXPECT_EQ(outer.bottom - outer.top, 140);

    QTemporaryDir dir;
    QImage shot = Screenshot(dir.filePath(QStringLiteral("shot.png")));
    ASSERT_FALSE(shot.isNull()) << "import failed";
    EXPECT_EQ(shot.width(), GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(shot.height(), GetSystemMetrics(SM_CYSCREEN));
    auto rgb = [&](int x, int y) { return shot.pixel(100 + x, 80 + y) & 0xFFFFFF; };
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const QRgb faceRgb = qRgb(GetRValue(face), GetGValue(face), GetBValue(face)) & 0xFFFFFF;
    // The panel's own one-pixel border, inside its rectangle.
    EXPECT_EQ(rgb(0, 0), 0u);
    EXPECT_EQ(rgb(239, 139), 0u);
    EXPECT_EQ(rgb(5, 5), faceRgb);
    // The black frame at 20, 20 (dialog units 10, 10): outline only.
    EXPECT_EQ(rgb(20, 20), 0u);
    EXPECT_EQ(rgb(139, 59), 0u);
    EXPECT_EQ(rgb(60, 40), faceRgb);
    // The black rectangle is filled.
    EXPECT_EQ(rgb(180, 40), 0u);
    // The bordered static: black border, white background from WM_CTLCOLORSTATIC.
    EXPECT_EQ(rgb(20, 80), 0u);
    EXPECT_EQ(rgb(22, 82), 0xFFFFFFu);
    DestroyWindow(dlg);
}

} // namespace
