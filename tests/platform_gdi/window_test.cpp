// Drawing and dialogs against real windows of the layer: a control painted
// through its owner-draw path, and the modal boxes keeping the queue going.
#include "platform/testing.h"
#include "platform/win32.h"
#include "tests/support/support.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr int kButton = 100, kLabel = 101;
constexpr UINT kPing = WM_USER + 7;

// Only the button has BS_OWNERDRAW. The label is there as a control that can't be rendered through
// WM_DRAWITEM.
const DialogItemTemplate kItems[] = {
    {kButton, "BUTTON", "", 10, 10, 20, 8, WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 0},
    {kLabel, "STATIC", "label", 10, 30, 40, 8, WS_CHILD | WS_VISIBLE | SS_LEFT, 0},
};
// The last number is the count of entries in kItems and has to change with it.
const DialogTemplate kDialog{"GDI_TEST_DIALOG", 0, 0, 100, 50, WS_POPUP, 0, "Sans", 8, kItems, 2};

// Global because DialogProc is a plain function and has no way to reach the fixture. SetUp empties
// it before each dialog is created.
struct Seen {
    std::vector<DRAWITEMSTRUCT> draws;
    int ticks = 0;
    int pings = 0;
} seen;

INT_PTR DialogProc(HWND, UINT msg, WPARAM, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG: return TRUE;
    case WM_DRAWITEM: {
        const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        // Copied, because the test looks at the fields after the message has returned. The hDC in
        // the copy is not for use by then.
        seen.draws.push_back(*dis);
        HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
        FillRect(dis->hDC, &dis->rcItem, face);
        DeleteObject(face);
        // The selected state shows as a single black pixel at (0, 0), so the test can tell from
        // the first pixel whether the state reached the drawing code, while its neighbour keeps
        // the face colour.
        if (dis->itemState & ODS_SELECTED) {
            const RECT corner{0, 0, 1, 1};
            FillRect(dis->hDC, &corner, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        }
        return TRUE;
    }
    case WM_TIMER: ++seen.ticks; return TRUE;
    case kPing: ++seen.pings; return TRUE;
    default: return FALSE;
    }
}

class GdiWithDialog : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterDialogTemplate(&kDialog);
        seen = Seen{};
        dlg = CreateDialogParamA(nullptr, "GDI_TEST_DIALOG", 0, DialogProc, 0);
        ASSERT_NE(dlg, 0u);
    }
    void TearDown() override { DestroyWindow(dlg); }
    HWND dlg = 0;
};

TEST_F(GdiWithDialog, RenderControlPaintsTheItemRectangleThroughWmDrawitem) {
    HWND button = GetDlgItem(dlg, kButton);
    RECT client{};
    ASSERT_TRUE(GetClientRect(button, &client));
    for (UINT state : {0u, ODS_SELECTED}) {
        // Cleared for each state, so that a size of 1 means this one render sent exactly one
        // WM_DRAWITEM.
        seen.draws.clear();
        std::vector<uint32_t> pixels;
        int w = 0, h = 0;
        ASSERT_TRUE(zorv::testing::RenderControl(button, state, pixels, w, h));
        ASSERT_EQ(seen.draws.size(), 1u);
        const DRAWITEMSTRUCT& dis = seen.draws[0];
        EXPECT_EQ(dis.CtlType, ODT_BUTTON);
        EXPECT_EQ(dis.CtlID, static_cast<UINT>(kButton));
        EXPECT_EQ(dis.itemAction, ODA_DRAWENTIRE);
        EXPECT_EQ(dis.itemState, state);
        EXPECT_EQ(dis.hwndItem, button);
        EXPECT_EQ(dis.rcItem.right, client.right);
        EXPECT_EQ(dis.rcItem.bottom, client.bottom);
        // A client rectangle starts at (0, 0), so its right and bottom are the width and height.
        // The size is read from the window, not taken from the template.
        ASSERT_EQ(w, client.right);
        ASSERT_EQ(h, client.bottom);
        ASSERT_EQ(pixels.size(), static_cast<size_t>(w) * h);
        // Alpha, red, green, blue from the high byte down, unlike a COLORREF, where blue lies
        // above red. D4 is 212, D0 is 208 and C8 is 200.
        const uint32_t face = 0xFFD4D0C8; // 212, 208, 200
        EXPECT_EQ(pixels[0], state ? 0xFF000000u : face);
        EXPECT_EQ(pixels[1], face);
        EXPECT_EQ(pixels.back(), face);
    }
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    EXPECT_FALSE(zorv::testing::RenderControl(GetDlgItem(dlg, kLabel), 0, pixels, w, h));
}

// Closes whatever modal box appears once the dialog has seen enough ticks
// and the posted message, or after a deadline.
void CloseWhenQueueRan(int& waitedMs) {
    // The modal call blocks its caller, so the closing has to come from a timer that fires inside
    // the box's own event loop. The timer has no parent and deletes itself once it has closed the
    // box. It writes to waitedMs by reference, so that variable must outlive it.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, &waitedMs] {
        waitedMs += 20;
        // Goes on waiting until there are three ticks and one ping. After ten seconds the box is
        // closed anyway, so a stalled queue shows up as wrong counts and not as a hang.
        if (waitedMs < 10000 && (seen.ticks < 3 || seen.pings < 1)) return;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                box->done(QMessageBox::Ok);
            // Rejecting the dialog is what makes GetOpenFileNameA return false in the test.
            if (auto* fd = qobject_cast<QFileDialog*>(w); fd && fd->isVisible()) fd->reject();
        }
        timer->deleteLater();
    });
    timer->start(20);
}

TEST_F(GdiWithDialog, ModalBoxesKeepDeliveringPostedMessagesAndTimerTicks) {
    zorv::test::TempDir dir;
    for (bool fileDialog : {false, true}) {
        seen.ticks = seen.pings = 0;
        // The timer and the message are set going before the box opens, so they can only be
        // handled while it is up or after it.
        ASSERT_NE(SetTimer(dlg, 1, 10, nullptr), 0u);
        ASSERT_TRUE(PostMessageA(dlg, kPing, 0, 0));
        int waited = 0;
        CloseWhenQueueRan(waited);
        if (fileDialog) {
            std::vector<char> file(64, '\0');
            OPENFILENAMEA ofn{};
            ofn.hwndOwner = dlg;
            ofn.lpstrFile = file.data();
            ofn.nMaxFile = 64;
            ofn.lpstrInitialDir = dir.path().c_str();
            EXPECT_FALSE(GetOpenFileNameA(&ofn));
        } else {
            EXPECT_EQ(MessageBoxA(dlg, "text", "caption", MB_OK), IDOK);
        }
        KillTimer(dlg, 1);
        // The ticks have only a lower bound, as more may come before the box is closed, but the
        // one posted message must arrive exactly once.
        EXPECT_GE(seen.ticks, 3) << (fileDialog ? "file dialog" : "message box");
        EXPECT_EQ(seen.pings, 1) << (fileDialog ? "file dialog" : "message box");
        zorv::testing::Pump(50);
    }
}

} // namespace
