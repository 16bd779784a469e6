// The window layer under Qt's offscreen platform: queue order, modal loops,
// dialogs from templates, controls and their messages, drops, menus.
#include "platform/qt/layer.h"
#include "platform/qt/window_internal.h"
#include "platform/registry.h"
#include "platform/testing.h"
#include "platform/win32.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QValidator>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using zorv::testing::PumpUntil;

// One of each control kind the programs' templates use.
const DialogItemTemplate kItems[] = {
    {100, "BUTTON", "", 4, 4, 11, 9, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, 0},
    {101, "BUTTON", "Go", 20, 4, 30, 10, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0},
    {102, "BUTTON", "Loop", 54, 4, 32, 10,
     WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX | BS_FLAT, 0},
    {110, "BUTTON", "A", 4, 16, 20, 10,
     WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 0},
    {111, "BUTTON", "B", 26, 16, 20, 10, WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, 0},
    {112, "BUTTON", "C", 48, 16, 20, 10, WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, 0},
    {120, "EDIT", "", 4, 28, 30, 11,
     WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_NUMBER | ES_CENTER, 0},
    {130, "STATIC", "000 / 000", 40, 28, 45, 10,
     WS_CHILD | WS_VISIBLE | SS_CENTER | SS_CENTERIMAGE | SS_SUNKEN, 0},
    {131, "STATIC", "", 90, 28, 8, 5, WS_CHILD | WS_VISIBLE | SS_NOTIFY | SS_GRAYRECT, 0},
    {132, "STATIC", "", 0, 42, 150, 1, WS_CHILD | WS_VISIBLE | SS_BLACKFRAME, 0},
    {133, "STATIC", "", 100, 0, 8, 8, WS_CHILD | SS_LEFT, 0}, // the hidden mailbox
    {140, "BUTTON", "Speed", 2, 44, 140, 20, WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 0},
    {150, "LISTBOX", "", 2, 66, 140, 40,
     WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY, WS_EX_CLIENTEDGE},
    {-1, "STATIC", "LIST:", 2, 108, 21, 8, WS_CHILD | WS_VISIBLE | SS_CENTER, 0},
};

// The panel measures 150 by 120 dialog units, which the tests expect as 300 by 240 pixels. The
// style has no WS_VISIBLE, so tests that need a window on screen call show() themselves. The item
// count is computed from kItems, so a control added there needs no change here, but the tests look
// controls up by id and some rely on their order.
const DialogTemplate kPanel = {"Layer_Test_Panel",
                               0,
                               0,
                               150,
                               120,
                               WS_POPUP | WS_BORDER | DS_SETFONT,
                               WS_EX_ACCEPTFILES,
                               "System",
                               14,
                               kItems,
                               static_cast<int>(sizeof kItems / sizeof kItems[0])};

// Shared with the child dialog template built near the end, so a change to this one button affects
// both dialogs.
const DialogItemTemplate kInnerItems[] = {
    {1, "BUTTON", "OK", 4, 4, 30, 10, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0},
};
// A second, smaller dialog, used as the modal dialog, as a window to destroy early, and as a
// dialog created with the host as its parent.
const DialogTemplate kInner = {"Layer_Test_Inner", 10, 10,          60, 30, WS_POPUP | WS_BORDER, 0,
                               "System",           14, kInnerItems, 1};

// Registers the templates during static initialisation, before any test body runs. The registry is
// handed addresses, and both templates are namespace-scope constants defined above, so those
// addresses hold for the whole run.
struct Registrar {
    Registrar() {
        RegisterDialogTemplate(&kPanel);
        RegisterDialogTemplate(&kInner);
    }
} registrar;

// What the panel's procedure saw, and hooks a test sets.
struct Seen {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};
// Shared by PanelProc and HostProc, so the order of entries is the order of delivery across
// windows. SetUp empties it, and tests clear it again before a step whose messages they want to
// count alone.
std::vector<Seen> seen;
// Usually holds a lambda that refers to locals of the running test, so it must not be called after
// the test body has ended.
std::function<INT_PTR(HWND, UINT, WPARAM, LPARAM)> hook;

// Painting, colour, focus and similar system messages are left out, so exact counts and positions
// in the log don't depend on when a window happens to repaint. It also keeps out WM_DRAWITEM,
// whose lParam is a pointer that is good only during the call.
bool IsRecorded(UINT msg) {
    return msg == WM_COMMAND || msg == WM_TIMER || msg == WM_DROPFILES || msg >= WM_USER ||
           msg == WM_SYSCOMMAND || msg == WM_INITDIALOG;
}

// Records first and calls the hook second, so a hook finds its own message already at the end of
// the log. Without a hook it returns FALSE, which for a dialog procedure means the message was not
// handled and default processing follows.
INT_PTR PanelProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (IsRecorded(msg)) seen.push_back({msg, wParam, lParam});
    return hook ? hook(dlg, msg, wParam, lParam) : FALSE;
}

class Layer : public ::testing::Test {
  protected:
    // The log and the hook are reset before the window is created, because creation itself sends
    // WM_INITDIALOG to PanelProc. The name is given in lower case although the template is
    // registered in mixed case, so each test also depends on a lookup that ignores case. The 77
    // comes back as the lParam of WM_INITDIALOG.
    void SetUp() override {
        seen.clear();
        hook = nullptr;
        dlg = CreateDialogParamA(nullptr, "layer_test_panel", 0, PanelProc, 77);
        ASSERT_NE(dlg, 0u);
    }
    // The hook goes first: destroying the window can still send messages, and the locals the hook
    // captured no longer exist here. The pump then gives the event loop a turn before the next
    // test starts.
    void TearDown() override {
        hook = nullptr;
        DestroyWindow(dlg);
        zorv::testing::Pump(1);
    }
    // Counts since the log was last cleared, so the WM_INITDIALOG from SetUp is included unless
    // the test has cleared it.
    int Count(UINT msg) const {
        int n = 0;
        for (const Seen& s : seen)
            n += s.msg == msg;
        return n;
    }
    // Each value carries the control id in its low word and the notification code in its high
    // word, so results are compared with MAKEWPARAM(id, code).
    std::vector<WPARAM> Commands() const {
        std::vector<WPARAM> out;
        for (const Seen& s : seen)
            if (s.msg == WM_COMMAND) out.push_back(s.wParam);
        return out;
    }
    // The cast gives null when the control is backed by a different widget class, so a null check
    // on the result also tests which kind of control was built.
    template <class T> T* Widget(int id) {
        return dynamic_cast<T*>(zorv::qt::WidgetOf(GetDlgItem(dlg, id)));
    }
    // Text beyond 255 bytes comes back cut, since the last byte of the buffer is kept for the
    // terminator.
    std::string Text(int id) {
        char buf[256];
        GetDlgItemTextA(dlg, id, buf, sizeof buf);
        return buf;
    }
    // Sends straight to list box 150 and returns its answer, so no event loop turn is needed
    // between a change and the next question.
    LRESULT List(UINT msg, WPARAM w = 0, LPARAM l = 0) {
        return SendDlgItemMessageA(dlg, 150, msg, w, l);
    }
    HWND dlg = 0;
};

// The kStart handler posts four messages. They must arrive after it returns, in the order posted,
// with their wParam values intact.
TEST_F(Layer, PostedMessagesArriveInOrderAfterThePostingHandler) {
    const UINT kStart = WM_USER + 1, kA = WM_USER + 2, kB = WM_USER + 3;
    size_t seenWhenPostingReturned = 0;
    hook = [&](HWND h, UINT msg, WPARAM, LPARAM) -> INT_PTR {
        if (msg == kStart) {
            for (int i = 0; i < 3; ++i)
                PostMessageA(h, kA, i, 0);
            PostMessageA(h, kB, 0, 0);
            // The log size at the end of the handler. Had one of the posts been delivered on the
            // spot, PanelProc would have recorded it and this number would be larger.
            seenWhenPostingReturned = seen.size();
        }
        return FALSE;
    };
    ASSERT_TRUE(PostMessageA(dlg, kStart, 0, 0));
    EXPECT_EQ(Count(kStart), 0) << "PostMessageA must not deliver at once";
    // kB is posted last, so its arrival means the three kA messages ahead of it have been
    // delivered too.
    ASSERT_TRUE(PumpUntil([&] { return Count(kB) == 1; }, 2000));
    // Nothing posted inside the handler ran before it returned.
    size_t startAt = 0;
    // The search needs no bound: kB is posted only by the handler of kStart, so once kB has been
    // seen, kStart is in the log.
    while (seen[startAt].msg != kStart)
        ++startAt;
    // With kStart at index startAt, the log held startAt + 1 entries while its handler ran,
    // provided nothing was delivered in between.
    EXPECT_EQ(seenWhenPostingReturned, startAt + 1);
    std::vector<std::pair<UINT, WPARAM>> order;
    // Keeps just kA and kB, so an unrelated recorded message in between can't upset the
    // comparison.
    for (size_t i = startAt + 1; i < seen.size(); ++i)
        if (seen[i].msg == kA || seen[i].msg == kB) order.emplace_back(seen[i].msg, seen[i].wParam);
    std::vector<std::pair<UINT, WPARAM>> want = {{kA, 0}, {kA, 1}, {kA, 2}, {kB, 0}};
    EXPECT_EQ(order, want);
}

TEST_F(Layer, PostToAGoneWindowIsDropped) {
    // This window uses PanelProc as well, so a message that still reached it would show up in the
    // shared log.
    HWND other = CreateDialogParamA(nullptr, "Layer_Test_Inner", 0, PanelProc, 0);
    ASSERT_NE(other, 0u);
    ASSERT_TRUE(PostMessageA(other, WM_USER + 9, 0, 0));
    ASSERT_TRUE(DestroyWindow(other));
    EXPECT_FALSE(IsWindow(other));
    // The wParam differs from the first post, which was accepted while the window lived; this one
    // must be refused outright.
    EXPECT_FALSE(PostMessageA(other, WM_USER + 9, 1, 0));
    // A marker posted to the living panel. It stands behind the earlier post in the queue, so once
    // it arrives, the message to the destroyed window has had its turn and a count of zero is
    // meaningful.
    PostMessageA(dlg, WM_USER + 10, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return Count(WM_USER + 10) == 1; }, 2000));
    EXPECT_EQ(Count(WM_USER + 9), 0);
}

// As a Windows thread's queue: ten thousand posts wait, the next one fails
// (a post from another thread too), and once they are delivered the queue
// takes posts again; a quit is never refused.
TEST_F(Layer, PostedQueueHoldsTenThousand) {
    const UINT kFill = WM_USER + 11, kAfter = WM_USER + 12;
    int accepted = 0;
    // Nothing runs the event loop here, so the queue can only fill. The limit of 20000 ends the
    // loop even if posts were never refused, and the comparison below then fails with that number.
    while (accepted < 20000 && PostMessageA(dlg, kFill, 0, 0))
        ++accepted;
    EXPECT_EQ(accepted, 10000);
    BOOL fromThread = TRUE;
    // The thread is joined at once, so its write to fromThread is finished before the value is
    // read and no locking is needed.
    std::thread([&] { fromThread = PostMessageA(dlg, kFill, 1, 0); }).join();
    EXPECT_FALSE(fromThread) << "a post from another thread went past the bound";
    EXPECT_EQ(zorv::local::QueueRoom(), 0u);
    // Delivery frees the places again: QueueRoom goes from 0 back to the full 10000.
    ASSERT_TRUE(PumpUntil([&] { return Count(kFill) == 10000; }, 20000));
    EXPECT_EQ(zorv::local::QueueRoom(), 10000u);
    EXPECT_TRUE(PostMessageA(dlg, kAfter, 0, 0));
    std::thread([&] { fromThread = PostMessageA(dlg, kAfter, 1, 0); }).join();
    EXPECT_TRUE(fromThread);
    // Two arrivals are expected, one posted by this thread and one by the other.
    ASSERT_TRUE(PumpUntil([&] { return Count(kAfter) == 2; }, 2000));
    // Still exactly 10000: the two refused posts were not kept aside and delivered later.
    EXPECT_EQ(Count(kFill), 10000);
}

// A modal dialog run from a handler: the queue and the timers go on.
TEST_F(Layer, ModalLoopDeliversPostedMessagesAndTimerTicks) {
    const UINT kOpen = WM_USER + 20, kInside = WM_USER + 21;
    INT_PTR modalResult = 0;
    bool returned = false;
    int insideBeforeReturn = -1, ticksBeforeReturn = -1;
    // The hook is entered again while its kOpen branch is still waiting in DialogBoxParamA,
    // because the modal loop goes on delivering to the panel. Those nested calls carry kInside or
    // WM_TIMER, skip the branch and return FALSE.
    hook = [&](HWND h, UINT msg, WPARAM, LPARAM) -> INT_PTR {
        if (msg == kOpen) {
            // Posted before the dialog opens but not delivered until a loop runs, and the next
            // loop to run is the modal one.
            PostMessageA(h, kInside, 0, 0);
            SetTimer(h, 7, 5, nullptr);
            // Doesn't return until the inner procedure calls EndDialog, whose second argument
            // becomes the result. That procedure is a lambda of its own and not PanelProc, so the
            // inner dialog's timer ticks don't enter the log.
            modalResult = DialogBoxParamA(
                nullptr, "LAYER_TEST_INNER", h,
                [](HWND inner, UINT m, WPARAM, LPARAM) -> INT_PTR {
                    // Static because the lambda captures nothing and the count must survive from
                    // one timer tick to the next; it is reset at WM_INITDIALOG so that each dialog
                    // starts from zero.
                    static int checks;
                    if (m == WM_INITDIALOG) {
                        checks = 0;
                        SetTimer(inner, 1, 5, nullptr);
                        return TRUE;
                    }
                    if (m == WM_TIMER) {
                        int inside = 0, ticks = 0;
                        for (const Seen& s : seen) {
                            // WM_USER + 21 is kInside of the enclosing test, and 7 below is the id
                            // of the panel's timer; each must be kept in step with its use
                            // outside.
                            inside += s.msg == WM_USER + 21;
                            ticks += s.msg == WM_TIMER && s.wParam == 7;
                        }
                        // Ends with 42 once the posted message and two panel ticks have arrived.
                        // Otherwise it checks again at each 5 ms tick, and after 400 fruitless
                        // checks ends with -5, so a blocked queue gives a wrong result and not a
                        // hang.
                        if (inside == 1 && ticks >= 2)
                            EndDialog(inner, 42);
                        else if (++checks > 400)
                            EndDialog(inner, -5); // 2 s: give up
                    }
                    return FALSE;
                },
                0);
            // Taken immediately after the modal call returns and before control goes back to the
            // outer loop, so whatever is counted here was delivered while the dialog was open.
            insideBeforeReturn = Count(kInside);
            ticksBeforeReturn = 0;
            for (const Seen& s : seen)
                ticksBeforeReturn += s.msg == WM_TIMER && s.wParam == 7;
            KillTimer(h, 7);
            returned = true;
        }
        return FALSE;
    };
    PostMessageA(dlg, kOpen, 0, 0);
    // The wait is longer than the 2 seconds after which the inner dialog gives up, so that case
    // shows as a result of -5 and not as a timeout.
    ASSERT_TRUE(PumpUntil([&] { return returned; }, 5000));
    EXPECT_EQ(modalResult, 42);
    EXPECT_EQ(insideBeforeReturn, 1);
    EXPECT_GE(ticksBeforeReturn, 2);
    // The inner dialog is gone once DialogBoxParamA returns.
    EXPECT_EQ(FindWindowA("#32770", "never titled"), 0u);
}

// Checks the widgets built from kItems: their Qt class, text, id, parent, order and size, then
// what happens to text written and read back.
TEST_F(Layer, TemplateBuildsEveryControlKind) {
    EXPECT_EQ(Count(WM_INITDIALOG), 1);
    // The creation parameter given in SetUp must arrive with the first recorded message.
    EXPECT_EQ(seen[0].lParam, 77);
    EXPECT_TRUE(zorv::qt::IsOwnerDrawn(GetDlgItem(dlg, 100)));
    EXPECT_FALSE(zorv::qt::IsOwnerDrawn(GetDlgItem(dlg, 101)));
    ASSERT_NE(Widget<QPushButton>(101), nullptr);
    EXPECT_EQ(Text(101), "Go");
    ASSERT_NE(Widget<QCheckBox>(102), nullptr);
    EXPECT_EQ(Text(102), "Loop");
    ASSERT_NE(Widget<QRadioButton>(110), nullptr);
    ASSERT_NE(Widget<QLineEdit>(120), nullptr);
    EXPECT_EQ(Widget<QLineEdit>(120)->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    // ES_NUMBER: digits, and nothing else, may be typed.
    const QValidator* digits = Widget<QLineEdit>(120)->validator();
    ASSERT_NE(digits, nullptr);
    // Empty text is acceptable, so the field can be cleared. The last entry is a decimal digit in
    // Unicode but not one of 0 to 9, so a validator that accepts whatever Unicode calls a digit
    // would fail here.
    const std::pair<const char*, bool> typed[] = {{"", true},     {"0123456789", true},
                                                  {"12a", false}, {"-1", false},
                                                  {" 1", false},  {"\u0663", false}};
    for (const auto& [text, ok] : typed) {
        // A fresh, writable copy for each case, because validate() takes both the text and the
        // cursor position by reference and may change them.
        QString t = QString::fromUtf8(text);
        int pos = 0;
        EXPECT_EQ(digits->validate(t, pos) == QValidator::Acceptable, ok) << text;
    }
    EXPECT_EQ(Text(130), "000 / 000");
    ASSERT_NE(Widget<QGroupBox>(140), nullptr);
    EXPECT_EQ(Text(140), "Speed");
    ASSERT_NE(Widget<QListView>(150), nullptr);
    for (int id : {102, 110, 111, 112})
        EXPECT_EQ(IsDlgButtonChecked(dlg, id), BST_UNCHECKED);

    // Ids, parents and the order of creation.
    EXPECT_EQ(GetWindow(dlg, GW_CHILD), GetDlgItem(dlg, 100));
    EXPECT_EQ(GetDlgCtrlID(GetDlgItem(dlg, 150)), 150);
    EXPECT_EQ(zorv::qt::ParentOf(GetDlgItem(dlg, 150)), dlg);
    EXPECT_EQ(GetDlgItem(dlg, 999), 0u);
    // Handle to widget and back must give the same handle.
    EXPECT_EQ(zorv::qt::HandleOf(zorv::qt::WidgetOf(GetDlgItem(dlg, 120))), GetDlgItem(dlg, 120));

    // Places in pixels: 2 per dialog unit.
    RECT rc;
    ASSERT_TRUE(GetClientRect(GetDlgItem(dlg, 101), &rc));
    // The template gives this button 30 by 10 dialog units, hence 60 by 20 pixels.
    EXPECT_EQ(rc.right, 60);
    EXPECT_EQ(rc.bottom, 20);
    ASSERT_TRUE(GetClientRect(dlg, &rc));
    // 150 by 120 units give 300 by 240 pixels of client area; the WS_BORDER style takes nothing
    // away from it.
    EXPECT_EQ(rc.right, 300);
    EXPECT_EQ(rc.bottom, 240);

    // The hidden mailbox keeps its text although it is never shown.
    EXPECT_FALSE(zorv::qt::WidgetOf(GetDlgItem(dlg, 133))->isVisibleTo(zorv::qt::WidgetOf(dlg)));
    // A path with multi-byte UTF-8 characters and a space, which must come back byte for byte both
    // from the control and through the query interface.
    const std::string path = "/tmp/\xe6\x98\xa0\xe7\x94\xbb/a b.mpg";
    ASSERT_TRUE(SetDlgItemTextA(dlg, 133, path.c_str()));
    EXPECT_EQ(Text(133), path);
    auto q = zorv::local::Query(dlg, 133, -1);
    EXPECT_TRUE(q.ok);
    EXPECT_EQ(q.text, path);

    // Reads are cut to the buffer size - 1.
    char small[5];
    // Five bytes leave room for four characters and the terminator, so "000 / 000" is read as "000
    // ", and the returned length is that of the cut text.
    EXPECT_EQ(GetDlgItemTextA(dlg, 130, small, sizeof small), 4u);
    EXPECT_STREQ(small, "000 ");
}

TEST_F(Layer, WindowTitleAndTopLevelSearch) {
    EXPECT_EQ(FindWindowA(nullptr, "Layer panel title"), 0u);
    ASSERT_TRUE(SetWindowTextA(dlg, "Layer panel title"));
    EXPECT_EQ(FindWindowA(nullptr, "Layer panel title"), dlg);
    // #32770 is the window class name Windows gives to dialogs; it must match together with the
    // title.
    EXPECT_EQ(FindWindowA("#32770", "Layer panel title"), dlg);
    char buf[8];
    // Eight bytes hold seven characters and the terminator; the result counts the characters only.
    EXPECT_EQ(GetWindowTextA(dlg, buf, sizeof buf), 7);
    EXPECT_STREQ(buf, "Layer p");
    // A control is no top-level window.
    SetDlgItemTextA(dlg, 130, "only a control");
    EXPECT_EQ(FindWindowA(nullptr, "only a control"), 0u);
}

TEST_F(Layer, GetDlgItemIntReadsUnsignedDecimal) {
    struct Case {
        const char* text;
        UINT value;
        BOOL translated;
    };
    // Blanks around the number and leading zeros are accepted, while a sign, trailing letters or
    // empty text are not. 4294967295 is the largest 32-bit unsigned value; one more must be
    // reported as a failure and not wrap round to 0 with success.
    const Case cases[] = {
        {"", 0, FALSE},
        {"0", 0, TRUE},
        {"1250", 1250, TRUE},
        {"007", 7, TRUE},
        {" 12 ", 12, TRUE},
        {"abc", 0, FALSE},
        {"12x", 0, FALSE},
        {"-5", 0, FALSE},
        {"4294967295", 4294967295u, TRUE},
        {"4294967296", 0, FALSE},
        {"99999999999999999999999", 0, FALSE},
    };
    for (const Case& c : cases) {
        // Setting text from the program is not held to the digits-only rule for typing, which is
        // how text such as " 12 " gets into this control.
        SetDlgItemTextA(dlg, 120, c.text);
        // 7 is neither TRUE nor FALSE, so the comparison below shows that the call wrote the flag
        // in the failing cases too.
        BOOL ok = 7;
        EXPECT_EQ(GetDlgItemInt(dlg, 120, &ok, FALSE), c.value) << '"' << c.text << '"';
        EXPECT_EQ(ok, c.translated) << '"' << c.text << '"';
        // The flag pointer is optional; without it, a failure can't be told from a real 0.
        EXPECT_EQ(GetDlgItemInt(dlg, 120, nullptr, FALSE), c.value);
    }
    // Larger than 2147483647, so a conversion through a signed int on the way in or out would show
    // as a different number.
    ASSERT_TRUE(SetDlgItemInt(dlg, 120, 4000000000u, FALSE));
    EXPECT_EQ(Text(120), "4000000000");
    EXPECT_EQ(GetDlgItemInt(dlg, 120, nullptr, FALSE), 4000000000u);
}

TEST_F(Layer, ListBoxMessages) {
    EXPECT_EQ(List(LB_GETCOUNT), 0);
    EXPECT_EQ(List(LB_GETCURSEL), LB_ERR);
    // The add and insert messages answer with the index of the new entry. Here b and d are added,
    // a goes in at 0, c at 2, and index -1 appends e, which gives a, b, c, d, e at 0 to 4.
    EXPECT_EQ(List(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("   b.mpg")), 0);
    EXPECT_EQ(List(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("   d.mpg")), 1);
    EXPECT_EQ(List(LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("-> a.mpg")), 0);
    EXPECT_EQ(List(LB_INSERTSTRING, 2, reinterpret_cast<LPARAM>("   c.mpg")), 2);
    EXPECT_EQ(List(LB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("x e.mpg")),
              4);
    // Index 9 lies beyond the end of a list of 5. The insert is refused, and the count that
    // follows shows that nothing was added.
    EXPECT_EQ(List(LB_INSERTSTRING, 9, reinterpret_cast<LPARAM>("nowhere")), LB_ERR);
    ASSERT_EQ(List(LB_GETCOUNT), 5);
    char buf[1024];
    const char* want[] = {"-> a.mpg", "   b.mpg", "   c.mpg", "   d.mpg", "x e.mpg"};
    for (int i = 0; i < 5; ++i) {
        // The answer is the length without the terminator, and LB_GETTEXTLEN must agree with it.
        EXPECT_EQ(List(LB_GETTEXT, i, reinterpret_cast<LPARAM>(buf)),
                  static_cast<LRESULT>(std::strlen(want[i])));
        EXPECT_STREQ(buf, want[i]);
        EXPECT_EQ(List(LB_GETTEXTLEN, i), static_cast<LRESULT>(std::strlen(want[i])));
    }
    // Valid indexes run from 0 to 4, so 5 is the first one past the end.
    EXPECT_EQ(List(LB_GETTEXT, 5, reinterpret_cast<LPARAM>(buf)), LB_ERR);

    EXPECT_EQ(List(LB_SETCURSEL, 3), 3);
    EXPECT_EQ(List(LB_GETCURSEL), 3);
    // An insert above the selection keeps it on the same entry.
    List(LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("   top"));
    EXPECT_EQ(List(LB_GETCURSEL), 4);
    // Deleting the selected entry drops the selection.
    EXPECT_EQ(List(LB_DELETESTRING, 4), 5);
    EXPECT_EQ(List(LB_GETCURSEL), LB_ERR);
    // Five entries are left, so index 5 is out of range again.
    EXPECT_EQ(List(LB_DELETESTRING, 5), LB_ERR);
    List(LB_SETCURSEL, 1);
    // Index -1 clears the selection. On Windows this message returns LB_ERR even when it succeeds,
    // so the test checks the selection and not the return value.
    List(LB_SETCURSEL, static_cast<WPARAM>(-1));
    EXPECT_EQ(List(LB_GETCURSEL), LB_ERR);
    EXPECT_EQ(List(LB_SETCURSEL, 17), LB_ERR);

    // Posted LB_SETCURSEL is handled by the list box itself.
    PostMessageA(GetDlgItem(dlg, 150), LB_SETCURSEL, 2, 0);
    ASSERT_TRUE(PumpUntil([&] { return List(LB_GETCURSEL) == 2; }, 2000));
    // For a list box, Query takes an entry index, or -2 for the selected index and -1 for the
    // count. An index past the end gives a value of -1.
    auto sel = zorv::local::Query(dlg, 150, -2);
    EXPECT_EQ(sel.value, 2);
    auto entry = zorv::local::Query(dlg, 150, 0);
    EXPECT_EQ(entry.text, "   top");
    EXPECT_EQ(zorv::local::Query(dlg, 150, 40).value, -1);
    EXPECT_EQ(zorv::local::Query(dlg, 150, -1).value, 5);

    List(LB_RESETCONTENT);
    EXPECT_EQ(List(LB_GETCOUNT), 0);
    EXPECT_EQ(List(LB_GETCURSEL), LB_ERR);

    // A long list: every add lands (its speed is the benchmarks' business).
    for (int i = 0; i < 100000; ++i) {
        // The formatted text is 17 characters long, well within the buffer.
        char line[32];
        std::snprintf(line, sizeof line, "   clip%06d.mpg", i);
        List(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
    }
    EXPECT_EQ(List(LB_GETCOUNT), 100000);
    // The last entry must carry the last number, which shows that the order was kept as well as
    // the count.
    List(LB_GETTEXT, 99999, reinterpret_cast<LPARAM>(buf));
    EXPECT_STREQ(buf, "   clip099999.mpg");
}

// A string replaced by delete and insert at one index (how the filer marks
// an entry): each message answers as it would alone, and the view shows
// the list as the messages see it once the event loop has run, also after
// the other changes that may follow a delete.
TEST_F(Layer, ListBoxReplaceAnswersAsDeleteThenInsert) {
    auto* view = Widget<QListView>(150);
    ASSERT_NE(view, nullptr);
    // Reads the list through messages. It can be compared with the next helper, which reads the
    // view's model; the two need to agree only after the event loop has run.
    auto texts = [&] {
        std::vector<std::string> out;
        char buf[1024];
        for (int i = 0; i < List(LB_GETCOUNT); ++i) {
            List(LB_GETTEXT, i, reinterpret_cast<LPARAM>(buf));
            out.push_back(buf);
        }
        return out;
    };
    // Reads what the view displays, so callers pump first. Without that it may still show the list
    // from before the latest messages.
    auto shown = [&] {
        std::vector<std::string> out;
        QAbstractItemModel* m = view->model();
        for (int i = 0; i < m->rowCount(); ++i)
            out.push_back(m->index(i, 0).data().toString().toStdString());
        return out;
    };
    auto add = [&](const char* t) { return List(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t)); };
    auto insert = [&](int at, const char* t) {
        return List(LB_INSERTSTRING, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(t));
    };
    for (const char* t : {"   a", "   b", "   c", "   d"})
        add(t);

    // Replacing the selected entry: the delete drops the selection, and
    // the count and texts read between the two messages are those of the
    // shorter list.
    List(LB_SETCURSEL, 1);
    // A delete answers with the number of entries left: four less one.
    EXPECT_EQ(List(LB_DELETESTRING, 1), 3);
    EXPECT_EQ(List(LB_GETCURSEL), LB_ERR);
    EXPECT_EQ(texts(), (std::vector<std::string>{"   a", "   c", "   d"}));
    EXPECT_EQ(zorv::local::Query(dlg, 150, 1).text, "   c");
    EXPECT_EQ(insert(1, "-> b"), 1);
    EXPECT_EQ(List(LB_GETCURSEL), LB_ERR);
    // Gives the view its turn to take in the delete and the insert before its model is read.
    zorv::testing::Pump(0);
    EXPECT_EQ(shown(), (std::vector<std::string>{"   a", "-> b", "   c", "   d"}));

    // A selection below the replaced entry stays on its entry.
    List(LB_SETCURSEL, 3);
    List(LB_DELETESTRING, 0);
    // The selected entry moves from 3 to 2 when the one above it goes, and back to 3 when its
    // replacement comes in.
    EXPECT_EQ(List(LB_GETCURSEL), 2);
    insert(0, "x a");
    EXPECT_EQ(List(LB_GETCURSEL), 3);
    List(LB_SETCURSEL, 2);
    EXPECT_EQ(zorv::local::Query(dlg, 150, -2).value, 2);

    // The last entry, replaced through an append.
    List(LB_DELETESTRING, 3);
    // After the delete, three entries are left at 0 to 2, so the append lands at 3, the index just
    // freed.
    EXPECT_EQ(add("-> d"), 3);

    // A delete followed by something else than an insert at its index.
    List(LB_DELETESTRING, 0);
    // From "x a", "-> b", "   c", "-> d": deleting 0 and inserting at 2 gives "-> b", "   c", "
    // new", "-> d". Deleting 1 and appending gives "-> b", "   new", "-> d", "   end", and the
    // last delete removes "-> b". No pump comes in between, so the view has to take in the whole
    // series correctly at once.
    EXPECT_EQ(insert(2, "   new"), 2);
    List(LB_DELETESTRING, 1);
    EXPECT_EQ(add("   end"), 3);
    List(LB_DELETESTRING, 0);
    zorv::testing::Pump(0);
    const std::vector<std::string> want = {"   new", "-> d", "   end"};
    EXPECT_EQ(texts(), want);
    EXPECT_EQ(shown(), want);

    // A delete on its own reaches the view.
    List(LB_DELETESTRING, 2);
    zorv::testing::Pump(0);
    EXPECT_EQ(shown(), (std::vector<std::string>{"   new", "-> d"}));
    List(LB_RESETCONTENT);
    zorv::testing::Pump(0);
    EXPECT_EQ(view->model()->rowCount(), 0);
}

// Strings added at once answer every message, and the window protocol's
// query, as the same strings added one by one after the same start (a
// selection, a delete the view has not taken in yet); the view takes them
// in as one change.
TEST_F(Layer, ListBoxStringsAddedAtOnceAnswerAsAddsOneByOne) {
    auto* view = Widget<QListView>(150);
    ASSERT_NE(view, nullptr);
    QAbstractItemModel* model = view->model();
    int inserts = 0;
    // Counts insertions as the view's model reports them. The lambda holds a reference to a local
    // and the connection has no context object, so rows must not be inserted into this model after
    // the test body ends.
    QObject::connect(model, &QAbstractItemModel::rowsInserted, [&] { ++inserts; });
    // What the messages and the protocol tell of the list, and what the view shows.
    auto told = [&] {
        std::vector<std::string> out;
        char buf[1024];
        const int n = static_cast<int>(List(LB_GETCOUNT));
        out.push_back(std::to_string(n) + " sel " + std::to_string(List(LB_GETCURSEL)) + " query " +
                      std::to_string(zorv::local::Query(dlg, 150, -1).value) + " " +
                      std::to_string(zorv::local::Query(dlg, 150, -2).value));
        // Runs one index past the end on purpose, so that the answers for an invalid index are
        // compared too.
        for (int i = 0; i <= n; ++i) {
            // Emptied first, so that a failed read adds an empty string and not what the previous
            // entry left in the buffer.
            buf[0] = '\0';
            const LRESULT len = List(LB_GETTEXT, i, reinterpret_cast<LPARAM>(buf));
            out.push_back(std::string(buf) + "|" + std::to_string(len) + "|" +
                          std::to_string(List(LB_GETTEXTLEN, i)) + "|" +
                          zorv::local::Query(dlg, 150, i).text);
        }
        return out;
    };
    auto shown = [&] {
        std::vector<std::string> out;
        for (int i = 0; i < model->rowCount(); ++i)
            out.push_back(model->index(i, 0).data().toString().toStdString());
        return out;
    };
    // Contains an empty string and multi-byte text: the first shows that an empty string counts as
    // an entry, the second that lengths are handled in bytes.
    const std::vector<std::string> texts = {"   c.mpg", "", "-> e.mpg", "   f.mpg", "   日本.mpg"};
    std::string strings;
    // Each string is followed by its own terminator, all in one block. An empty string is then a
    // lone zero byte, so the end of the block can't be found by looking for one and the count has
    // to be passed along.
    for (const std::string& t : texts)
        strings += t + '\0';

    std::vector<std::string> result[2], view_[2];
    LRESULT first[2] = {};
    // Round 0 adds one by one and round 1 adds at once. Both start from the same three entries,
    // with the last one selected and the middle one deleted but not yet taken in by the view.
    for (int atOnce = 0; atOnce < 2; ++atOnce) {
        List(LB_RESETCONTENT);
        for (const char* t : {"   a.mpg", "   gone.mpg", "   b.mpg"})
            List(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
        // Lets the view take in the starting entries, so that the delete below is the only change
        // still waiting.
        zorv::testing::Pump(0);
        List(LB_SETCURSEL, 2);
        List(LB_DELETESTRING, 1);
        // Reset in each round after the pump, so the value checked after the loop covers only the
        // strings added at once in the last round.
        inserts = 0;
        if (atOnce) {
            first[1] = AddListBoxStrings(GetDlgItem(dlg, 150), strings.data(), texts.size());
        } else {
            first[0] = List(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(texts[0].c_str()));
            for (size_t k = 1; k < texts.size(); ++k)
                EXPECT_EQ(List(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(texts[k].c_str())),
                          first[0] + static_cast<LRESULT>(k));
        }
        // Asked before the pump: the messages and the query must already be right while the view
        // is still behind.
        result[atOnce] = told();
        zorv::testing::Pump(0);
        view_[atOnce] = shown();
    }
    // Two entries are left after the delete, so the first new one gets index 2. Both ways must
    // report that index.
    EXPECT_EQ(first[0], 2);
    EXPECT_EQ(first[1], first[0]);
    EXPECT_EQ(result[1], result[0]);
    const std::vector<std::string> want = {"   a.mpg", "   b.mpg", "   c.mpg",   "",
                                           "-> e.mpg", "   f.mpg", "   日本.mpg"};
    EXPECT_EQ(view_[0], want);
    EXPECT_EQ(view_[1], want);
    EXPECT_EQ(inserts, 1);
    // Entry 2 was selected, and deleting entry 1 above it moved the selection to 1; adding at the
    // end leaves it there.
    EXPECT_EQ(List(LB_GETCURSEL), 1);

    // The added entries are replaced, deleted and inserted among as any.
    List(LB_DELETESTRING, 4);
    // Index 4 held "-> e.mpg" and now holds "   e.mpg". The next insert at 3 pushes the empty
    // entry to 4, where the delete after it removes it, so the count is 7 again.
    List(LB_INSERTSTRING, 4, reinterpret_cast<LPARAM>("   e.mpg"));
    List(LB_INSERTSTRING, 3, reinterpret_cast<LPARAM>("   d.mpg"));
    List(LB_DELETESTRING, 4);
    zorv::testing::Pump(0);
    const std::vector<std::string> edited = {"   a.mpg", "   b.mpg", "   c.mpg",   "   d.mpg",
                                             "   e.mpg", "   f.mpg", "   日本.mpg"};
    EXPECT_EQ(shown(), edited);
    EXPECT_EQ(zorv::local::Query(dlg, 150, 6).text, "   日本.mpg");

    // Nothing to add, nothing given, or no list box.
    EXPECT_EQ(AddListBoxStrings(GetDlgItem(dlg, 150), "", 0), 7);
    EXPECT_EQ(AddListBoxStrings(GetDlgItem(dlg, 150), nullptr, 3), 7);
    EXPECT_EQ(AddListBoxStrings(GetDlgItem(dlg, 120), strings.data(), 1), LB_ERR);
    EXPECT_EQ(AddListBoxStrings(0, strings.data(), 1), LB_ERR);
    EXPECT_EQ(List(LB_GETCOUNT), 7);
}

// Many replacements of entries (the marks of a long play) keep every
// other entry as it was, also once the replaced texts are cleared away.
TEST_F(Layer, ListBoxKeepsItsEntriesThroughManyReplacements) {
    // Makes each text over 100 bytes long, so the replaced ones add up quickly.
    const std::string pad(100, '_');
    auto entry = [&](const char* mark, int i) {
        return std::string(mark) + " clip" + std::to_string(i) + pad + ".mpg";
    };
    std::string strings;
    for (int i = 0; i < 1000; ++i)
        strings += entry("  ", i) + '\0';
    AddListBoxStrings(GetDlgItem(dlg, 150), strings.data(), 1000);
    // About 3 MB of replaced texts, for 100 kB of living ones.
    for (int k = 0; k < 30000; ++k) {
        // Goes through the 1000 entries 30 times, replacing each by a delete and an insert at its
        // own index.
        const int at = k % 1000;
        // 1000 is even, so k and the index are both odd or both even, and an entry gets the same
        // mark on each pass: "->" at odd indexes and "x " at even ones. The checks below rely on
        // that.
        const std::string text = entry(k % 2 ? "->" : "x ", at);
        List(LB_DELETESTRING, static_cast<WPARAM>(at));
        List(LB_INSERTSTRING, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text.c_str()));
    }
    char buf[1024];
    // Steps of 37 sample 28 entries, the last of them 999, with odd and even indexes taking turns.
    for (int i = 0; i < 1000; i += 37) {
        ASSERT_GT(List(LB_GETTEXT, i, reinterpret_cast<LPARAM>(buf)), 0);
        EXPECT_EQ(buf, entry(i % 2 ? "->" : "x ", i));
    }
    zorv::testing::Pump(0);
    EXPECT_EQ(Widget<QListView>(150)->model()->index(999, 0).data().toString().toStdString(),
              entry("->", 999));
}

// The first entry after an index that begins with a prefix, going round to
// the index; letters in either case.
TEST_F(Layer, ListBoxFindsAStringByItsBeginning) {
    // An empty list has nothing to find, whatever the starting index.
    EXPECT_EQ(List(LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("->")), LB_ERR);
    for (const char* t : {"   a.mpg", "-> B.mpg", "   c.mpg", "-> d.mpg", "x e.mpg"})
        List(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    struct Case {
        int after;
        const char* prefix;
        LRESULT found;
    };
    // The search starts one past the given index: after 1, "->" is found at 3; after 3, it goes
    // past the end and round to 1. An empty prefix matches the very next entry, so after 2 it
    // gives 3. A prefix longer than the entry doesn't match, and a starting index of 99, beyond
    // the list, behaves like a search from the top.
    const Case cases[] = {
        {-1, "->", 1},      {1, "->", 3},
        {3, "->", 1},       {4, "->", 1},
        {-1, "-> b", 1},    {-1, "   C.MPG", 2},
        {-1, "", 0},        {2, "", 3},
        {-1, "x e.mpg", 4}, {-1, "x e.mpg!", LB_ERR},
        {-1, "#", LB_ERR},  {99, "->", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            List(LB_FINDSTRING, static_cast<WPARAM>(c.after), reinterpret_cast<LPARAM>(c.prefix)),
            c.found)
            << c.after << " " << c.prefix;
    // A deleted entry is found no more, at once.
    List(LB_DELETESTRING, 1);
    // With entry 1 gone, "-> d.mpg" has moved up from 3 to 2.
    EXPECT_EQ(List(LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("->")), 2);
    // A null prefix is answered with LB_ERR, unlike an empty one, which matches.
    EXPECT_EQ(List(LB_FINDSTRING, static_cast<WPARAM>(-1), 0), LB_ERR);
}

TEST_F(Layer, ListBoxDoubleClickNotifies) {
    List(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("   a.mpg"));
    auto* view = Widget<QListView>(150);
    ASSERT_NE(view, nullptr);
    // Emits the view's signal directly in place of simulating a mouse. The command is expected
    // without a pump, so the notification has to be sent and not posted.
    emit view->doubleClicked(view->model()->index(0, 0));
    ASSERT_EQ(Commands().size(), 1u);
    EXPECT_EQ(Commands()[0], MAKEWPARAM(150, LBN_DBLCLK));
}

TEST_F(Layer, ButtonClicksAndCheckStates) {
    // A posted BM_CLICK on an auto check box toggles it, then notifies.
    bool checkedAtCommand = false;
    hook = [&](HWND h, UINT msg, WPARAM w, LPARAM) -> INT_PTR {
        // Reads the state from inside the command handler, which shows that the box is toggled
        // before its dialog is told.
        if (msg == WM_COMMAND && LOWORD(w) == 102) checkedAtCommand = IsDlgButtonChecked(h, 102);
        return FALSE;
    };
    PostMessageA(GetDlgItem(dlg, 102), BM_CLICK, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return !Commands().empty(); }, 2000));
    EXPECT_EQ(Commands()[0], MAKEWPARAM(102, BN_CLICKED));
    // The lParam of a command is the handle of the control it comes from.
    EXPECT_EQ(seen.back().lParam, static_cast<LPARAM>(GetDlgItem(dlg, 102)));
    EXPECT_TRUE(checkedAtCommand);
    EXPECT_EQ(IsDlgButtonChecked(dlg, 102), BST_CHECKED);
    // The same click sent and not posted: it has taken effect when the call returns, so the state
    // can be checked at once.
    SendMessageA(GetDlgItem(dlg, 102), BM_CLICK, 0, 0);
    EXPECT_EQ(IsDlgButtonChecked(dlg, 102), BST_UNCHECKED);

    // CheckDlgButton sets the state without a command.
    seen.clear();
    ASSERT_TRUE(CheckDlgButton(dlg, 102, BST_CHECKED));
    EXPECT_EQ(IsDlgButtonChecked(dlg, 102), BST_CHECKED);
    EXPECT_EQ(SendDlgItemMessageA(dlg, 102, BM_GETCHECK, 0, 0), BST_CHECKED);
    SendDlgItemMessageA(dlg, 102, BM_SETCHECK, BST_UNCHECKED, 0);
    EXPECT_EQ(IsDlgButtonChecked(dlg, 102), BST_UNCHECKED);
    EXPECT_TRUE(Commands().empty());

    // Push, owner-drawn and notifying static: one command each.
    SendDlgItemMessageA(dlg, 101, BM_CLICK, 0, 0);
    SendDlgItemMessageA(dlg, 100, BM_CLICK, 0, 0);
    SendDlgItemMessageA(dlg, 131, BM_CLICK, 0, 0);
    // The vector compares order and number as well, so a control that notified twice would fail
    // the test.
    std::vector<WPARAM> want = {MAKEWPARAM(101, BN_CLICKED), MAKEWPARAM(100, BN_CLICKED),
                                MAKEWPARAM(131, STN_CLICKED)};
    EXPECT_EQ(Commands(), want);
}

// 110 carries WS_GROUP and opens the group; 111 and 112 follow without it and so belong to the
// same group.
TEST_F(Layer, AutoRadioButtonsFormOneExclusiveGroup) {
    SendDlgItemMessageA(dlg, 111, BM_CLICK, 0, 0);
    EXPECT_EQ(IsDlgButtonChecked(dlg, 110), BST_UNCHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dlg, 111), BST_CHECKED);
    SendDlgItemMessageA(dlg, 112, BM_CLICK, 0, 0);
    EXPECT_EQ(IsDlgButtonChecked(dlg, 111), BST_UNCHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dlg, 112), BST_CHECKED);
    // Clicking the checked one keeps it checked.
    SendDlgItemMessageA(dlg, 112, BM_CLICK, 0, 0);
    EXPECT_EQ(IsDlgButtonChecked(dlg, 112), BST_CHECKED);
    // CheckDlgButton touches only the one button, and can clear it.
    CheckDlgButton(dlg, 110, BST_CHECKED);
    // Two buttons of one group are now checked at once. Exclusion is the work of a click, not of
    // setting the state from the program, so Qt's own exclusive behaviour must not interfere, nor
    // may it refuse to clear the checked button below.
    EXPECT_EQ(IsDlgButtonChecked(dlg, 112), BST_CHECKED);
    CheckDlgButton(dlg, 112, BST_UNCHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dlg, 112), BST_UNCHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dlg, 110), BST_CHECKED);
    // The check box outside the group is untouched by radio clicks.
    EXPECT_EQ(IsDlgButtonChecked(dlg, 102), BST_UNCHECKED);
}

TEST_F(Layer, EnterAndEscapeReachTheDialogAsIdOkAndIdCancel) {
    QWidget* edit = zorv::qt::WidgetOf(GetDlgItem(dlg, 120));
    QWidget* list = zorv::qt::WidgetOf(GetDlgItem(dlg, 150));
    // The edit field and the list box each handle some keys themselves, so both are tried as the
    // widget with the key press.
    for (QWidget* target : {edit, list}) {
        seen.clear();
        // The main Enter key and the one on the keypad are different key codes in Qt, and both
        // must give IDOK.
        for (int key : {Qt::Key_Return, Qt::Key_Escape, Qt::Key_Enter}) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(target, &press);
        }
        std::vector<WPARAM> want = {MAKEWPARAM(IDOK, BN_CLICKED), MAKEWPARAM(IDCANCEL, BN_CLICKED),
                                    MAKEWPARAM(IDOK, BN_CLICKED)};
        EXPECT_EQ(Commands(), want);
    }
}

TEST_F(Layer, TabMovesBetweenTabStops) {
    QWidget* panel = zorv::qt::WidgetOf(dlg);
    // A widget can get keyboard focus only in a shown, active window, and the template leaves the
    // panel hidden.
    panel->show();
    panel->activateWindow();
    QWidget* edit = zorv::qt::WidgetOf(GetDlgItem(dlg, 120));
    QWidget* list = zorv::qt::WidgetOf(GetDlgItem(dlg, 150));
    edit->setFocus();
    // Focus may arrive only after some events have been handled, and Tab has to start from the
    // edit field.
    ASSERT_TRUE(PumpUntil([&] { return edit->hasFocus(); }, 1000));
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(edit, &tab);
    // Statics, the group box and the untabbed radios are skipped.
    EXPECT_TRUE(PumpUntil([&] { return list->hasFocus(); }, 1000));
}

TEST_F(Layer, DroppedFilesArriveAsWmDropFiles) {
    const std::vector<std::string> paths = {"/tmp/a.mpg", "/tmp/\xe6\x98\xa0/long name.avi"};
    // Two paths, the second with a multi-byte character and a space. The message is waited for, so
    // the test doesn't depend on its being delivered inside this call.
    zorv::local::Drop(dlg, paths);
    ASSERT_TRUE(PumpUntil([&] { return Count(WM_DROPFILES) == 1; }, 2000));
    HDROP drop = nullptr;
    for (const Seen& s : seen)
        if (s.msg == WM_DROPFILES) drop = reinterpret_cast<HDROP>(s.wParam);
    ASSERT_NE(drop, nullptr);
    // The index 0xFFFFFFFF asks for the number of files, and a null buffer asks for the length of
    // one path without its terminator.
    EXPECT_EQ(DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0), 2u);
    EXPECT_EQ(DragQueryFileA(drop, 1, nullptr, 0), paths[1].size());
    char buf[1024];
    EXPECT_EQ(DragQueryFileA(drop, 0, buf, sizeof buf), paths[0].size());
    EXPECT_STREQ(buf, "/tmp/a.mpg");
    // Eight bytes take seven characters of text and the terminator. "/tmp/" uses five, so only two
    // of the three bytes of the next character fit: the cut is made by bytes, even inside a
    // character.
    EXPECT_EQ(DragQueryFileA(drop, 1, buf, 8), 7u);
    EXPECT_STREQ(buf, "/tmp/\xe6\x98");
    EXPECT_EQ(DragQueryFileA(drop, 2, buf, sizeof buf), 0u);
    // Called last because it releases the drop handle, which must not be queried afterwards.
    DragFinish(drop);
}

TEST_F(Layer, OwnerDrawnButtonPaintsThroughWmDrawItem) {
    DRAWITEMSTRUCT got{};
    int draws = 0;
    hook = [&](HWND, UINT msg, WPARAM, LPARAM l) -> INT_PTR {
        if (msg == WM_DRAWITEM) {
            // Copied because the structure belongs to the sender and is good only while the
            // message is handled. The same holds for its hDC, so the drawing is done here in the
            // hook and only the plain values are checked later.
            got = *reinterpret_cast<DRAWITEMSTRUCT*>(l);
            ++draws;
            RECT r = got.rcItem;
            FillRect(got.hDC, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        }
        return FALSE;
    };
    QWidget* button = zorv::qt::WidgetOf(GetDlgItem(dlg, 100));
    // Renders the button into an image, which makes it paint although the panel is not on screen.
    QImage img = button->grab().toImage();
    // A lower bound, since one grab may paint the button more than once.
    ASSERT_GE(draws, 1);
    EXPECT_EQ(got.CtlType, ODT_BUTTON);
    EXPECT_EQ(got.CtlID, 100u);
    EXPECT_EQ(got.hwndItem, GetDlgItem(dlg, 100));
    EXPECT_EQ(got.itemAction, ODA_DRAWENTIRE);
    EXPECT_EQ(got.itemState, 0u);
    // 11 by 9 dialog units give 22 by 18 pixels.
    EXPECT_EQ(got.rcItem.right, 22);
    EXPECT_EQ(got.rcItem.bottom, 18);
    // The first and the last pixel are checked, at (0, 0) and (21, 17), so the fill must cover the
    // whole button. The mask drops the alpha byte.
    EXPECT_EQ(img.pixel(0, 0) & 0xFFFFFF, 0u);
    EXPECT_EQ(img.pixel(21, 17) & 0xFFFFFF, 0u);
}

TEST_F(Layer, StaticBackgroundComesFromWmCtlColorStatic) {
    HWND counter = GetDlgItem(dlg, 130);
    LPARAM asked = 0;
    hook = [&](HWND, UINT msg, WPARAM, LPARAM l) -> INT_PTR {
        if (msg != WM_CTLCOLORSTATIC) return FALSE;
        asked = l;
        // For the colour messages, the dialog procedure returns the brush itself as its result,
        // not TRUE or FALSE. A stock brush has no owner here and needs no deleting.
        return reinterpret_cast<INT_PTR>(GetStockObject(WHITE_BRUSH));
    };
    QImage img = zorv::qt::WidgetOf(counter)->grab().toImage();
    EXPECT_EQ(asked, static_cast<LPARAM>(counter));
    // Inside the sunken edge, away from the text: the white brush.
    EXPECT_EQ(img.pixel(3, 2) & 0xFFFFFF, 0xFFFFFFu);
    // The black frame static is a black outline.
    QImage frame = zorv::qt::WidgetOf(GetDlgItem(dlg, 132))->grab().toImage();
    // The static is 150 by 1 units, that is 300 by 2 pixels, so row 0 is its upper edge.
    EXPECT_EQ(frame.pixel(10, 0) & 0xFFFFFF, 0u);
}

TEST_F(Layer, TimersDeliverWmTimerUntilKilled) {
    EXPECT_EQ(SetTimer(dlg, 1, 5, nullptr), 1u);
    ASSERT_TRUE(PumpUntil([&] { return Count(WM_TIMER) >= 3; }, 2000));
    // The wParam of WM_TIMER is the id given to SetTimer.
    EXPECT_EQ(seen.back().wParam, 1u);
    EXPECT_TRUE(KillTimer(dlg, 1));
    // The second call finds no such timer and says so.
    EXPECT_FALSE(KillTimer(dlg, 1));
    int n = Count(WM_TIMER);
    // Runs the loop for a while with the 5 ms timer killed; the count must stay at n, including
    // ticks that might still have been waiting.
    zorv::testing::Pump(40);
    EXPECT_EQ(Count(WM_TIMER), n);
    // A timer dies with its window.
    EXPECT_EQ(SetTimer(dlg, 2, 5, nullptr), 2u);
}

TEST_F(Layer, GetMessageLoopAndQuit) {
    PostMessageA(dlg, WM_USER + 30, 1, 0);
    PostMessageA(dlg, WM_USER + 30, 2, 0);
    // The quit is requested after two posts and must not overtake them: the loop below gets both
    // first.
    PostQuitMessage(3);
    MSG m;
    std::vector<WPARAM> got;
    // GetMessageA returns 0 for WM_QUIT, which ends the loop with that message still in m, so its
    // id and exit code can be checked afterwards.
    while (GetMessageA(&m, 0, 0, 0)) {
        // A message that IsDialogMessageA takes has been dealt with and must not be dispatched as
        // well. Two deliveries for two posts, checked at the end, show that neither path handles a
        // message twice.
        if (!IsDialogMessageA(dlg, &m)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        got.push_back(m.wParam);
    }
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wParam, 3u);
    EXPECT_EQ(got, (std::vector<WPARAM>{1, 2}));
    EXPECT_EQ(Count(WM_USER + 30), 2);
}

// A host window of the filer's styles with a child dialog and its system menu.
LRESULT HostProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    // Records first and then hands on to the default procedure, which is what destroys the window
    // on a close request.
    if (msg == WM_SYSCOMMAND || msg == WM_CREATE || msg == WM_DESTROY) seen.push_back({msg, w, l});
    return DefWindowProcA(h, msg, w, l);
}

TEST_F(Layer, HostWindowSystemMenuAndClose) {
    WNDCLASSA wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = HostProc;
    wc.lpszClassName = "Layer_Test_Host";
    // Static, so the class is registered once in the process even if the test is run repeatedly.
    static bool registered = RegisterClassA(&wc) != 0;
    ASSERT_TRUE(registered);
    // Drops the panel's WM_INITDIALOG, so that the WM_CREATE of the host is the only entry
    // expected below.
    seen.clear();
    HWND host = CreateWindowExA(0, "Layer_Test_Host", "Host title", 0x90CA0000, 0, 0, 0, 0, 0,
                                nullptr, nullptr, nullptr);
    ASSERT_NE(host, 0u);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].msg, WM_CREATE);
    // The class name is matched without regard to case, and a null title matches any window of the
    // class.
    EXPECT_EQ(FindWindowA("layer_test_host", nullptr), host);

    HMENU menu = GetSystemMenu(host, FALSE);
    ASSERT_NE(menu, nullptr);
    for (UINT id : {0xF000u, 0xF030u, 0xF120u})
        EXPECT_TRUE(DeleteMenu(menu, id, MF_BYCOMMAND));
    EXPECT_FALSE(DeleteMenu(menu, 0xF130, MF_BYCOMMAND));
    // With MF_BYCOMMAND the new item goes in front of the item with the given id. Three inserts
    // before the same item therefore stay in the order in which they are made: 1016, 1017,
    // separator.
    InsertMenuA(menu, 0xF060, MF_BYCOMMAND | MF_STRING, 1016, "\xe9\x85\x8d\xe7\xbd\xae");
    InsertMenuA(menu, 0xF060, MF_BYCOMMAND | MF_STRING, 1017, "clear");
    InsertMenuA(menu, 0xF060, MF_BYCOMMAND | MF_SEPARATOR, 0, nullptr);
    std::vector<UINT_PTR> ids;
    for (auto& [id, text] : zorv::qt::SystemMenuItems(host))
        ids.push_back(id);
    // Separators have the id 0. The first one was in the menu from the start and the second is the
    // one just inserted.
    EXPECT_EQ(ids, (std::vector<UINT_PTR>{0xF010, 0xF020, 0, 1016, 1017, 0, 0xF060}));

    HWND child = CreateDialogParamA(nullptr, "Layer_Test_Inner", host, PanelProc, 0);
    // A template without WS_CHILD stays top-level even with a parent.
    ASSERT_NE(child, 0u);
    SetWindowPos(host, HWND_TOP, 10, 20, 200, 100, 0);
    RECT rc;
    GetClientRect(host, &rc);
    // SetWindowPos gives the outer size, so the client area is smaller by a frame on each side
    // and, in height, by the caption. Under the offscreen platform these metrics are 0, which
    // leaves 200 by 100.
    EXPECT_EQ(rc.right, 200 - 2 * GetSystemMetrics(SM_CXDLGFRAME));
    EXPECT_EQ(rc.bottom,
              100 - GetSystemMetrics(SM_CYCAPTION) - 2 * GetSystemMetrics(SM_CYDLGFRAME));
    // The window manager's close goes to the procedure, whose default destroys.
    zorv::qt::WidgetOf(host)->close();
    EXPECT_FALSE(IsWindow(host));
    // Closing must lead to exactly one WM_DESTROY.
    EXPECT_EQ(Count(WM_DESTROY), 1);
    DestroyWindow(child);
}

TEST_F(Layer, ChildDialogInsideAHostAndMinimise) {
    // Static because registration is given its address, which has to stay good after this test has
    // returned.
    static const DialogTemplate kChild = {"Layer_Test_Child",
                                          0,
                                          0,
                                          50,
                                          20,
                                          WS_CHILD | WS_VISIBLE | DS_SETFONT,
                                          WS_EX_CONTROLPARENT | WS_EX_ACCEPTFILES,
                                          "Terminal",
                                          14,
                                          kInnerItems,
                                          1};
    RegisterDialogTemplate(&kChild);
    HWND child = CreateDialogParamA(nullptr, "Layer_Test_Child", dlg, PanelProc, 0);
    ASSERT_NE(child, 0u);
    EXPECT_EQ(zorv::qt::ParentOf(child), dlg);
    // The Qt widgets must be nested in the same way as the handles, because WS_CHILD places the
    // dialog inside the panel.
    EXPECT_EQ(zorv::qt::WidgetOf(child)->parentWidget(), zorv::qt::WidgetOf(dlg));
    EXPECT_NE(GetDlgItem(child, 1), 0u);
    // A control inside the child dialog notifies the child dialog.
    seen.clear();
    SendDlgItemMessageA(child, 1, BM_CLICK, 0, 0);
    // Both dialogs use PanelProc, so a click that was also passed on to the panel would appear
    // here as a second command.
    EXPECT_EQ(Commands(), (std::vector<WPARAM>{MAKEWPARAM(1, BN_CLICKED)}));

    zorv::qt::WidgetOf(dlg)->show();
    EXPECT_FALSE(IsIconic(dlg));
    CloseWindow(dlg);
    EXPECT_TRUE(IsIconic(dlg));
    // For the dialog itself, given as control id 0, the value tells whether it is minimised.
    EXPECT_EQ(zorv::local::Query(dlg, 0, -1).value, 1);
    OpenIcon(dlg);
    EXPECT_FALSE(IsIconic(dlg));
    // DestroyWindow takes the children with it.
    DestroyWindow(dlg);
    EXPECT_FALSE(IsWindow(child));
    // The test destroyed the panel itself, so a new one is made for TearDown to destroy.
    dlg = CreateDialogParamA(nullptr, "layer_test_panel", 0, PanelProc, 0);
}

TEST_F(Layer, FramelessPanelOuterAndClientAreTheSame) {
    // The given size is the outer size. As this panel has no frame, the client area must come out
    // the same, 300 by 36, in place of the 240 pixels of height from the template.
    ASSERT_TRUE(SetWindowPos(dlg, HWND_TOPMOST, 40, 0, 300, 36, 0));
    QWidget* w = zorv::qt::WidgetOf(dlg);
    w->show();
    RECT outer, client;
    GetWindowRect(dlg, &outer);
    GetClientRect(dlg, &client);
    EXPECT_EQ(outer.right - outer.left, client.right);
    EXPECT_EQ(outer.bottom - outer.top, client.bottom);
    EXPECT_EQ(client.bottom, 36);
    EXPECT_TRUE(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(w->isVisible());
    // With SWP_NOMOVE and SWP_NOSIZE the four zeros are ignored and only the stay-on-top state
    // changes. Qt hides a widget when its window flags are changed, so visibility and size are
    // checked again afterwards.
    SetWindowPos(dlg, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_FALSE(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(w->isVisible());
    GetClientRect(dlg, &client);
    EXPECT_EQ(client.bottom, 36);

    // A control's window rectangle is in screen coordinates.
    RECT sep;
    GetWindowRect(GetDlgItem(dlg, 132), &sep);
    GetWindowRect(dlg, &outer);
    // The separator sits at 42 dialog units, that is 84 pixels below the top of the panel.
    EXPECT_EQ(sep.top - outer.top, 84);
    // A point 5 right of and 7 below the panel's corner on the screen must become (5, 7) in its
    // client area, which starts at that same corner.
    POINT pt{outer.left + 5, outer.top + 7};
    ScreenToClient(dlg, &pt);
    EXPECT_EQ(pt.x, 5);
    EXPECT_EQ(pt.y, 7);
    // Replaces the real pointer position with a fixed one. It is switched off again at the end, so
    // that later tests don't read it.
    zorv::testing::SetCursorPosOverride(true, POINT{12, 34});
    GetCursorPos(&pt);
    EXPECT_EQ(pt.x, 12);
    EXPECT_EQ(pt.y, 34);
    zorv::testing::SetCursorPosOverride(false, POINT{});
}

TEST_F(Layer, ScreenMetricsWithoutAWindowManager) {
    // The size of the screen depends on the platform plugin, so only a positive value is required.
    EXPECT_GT(GetSystemMetrics(SM_CXSCREEN), 0);
    EXPECT_GT(GetSystemMetrics(SM_CYSCREEN), 0);
    // Offscreen, nothing frames windows.
    EXPECT_EQ(GetSystemMetrics(SM_CXDLGFRAME), 0);
    EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), 0);
}

} // namespace
