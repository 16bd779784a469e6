// The filer by keyboard: each key does what the click on its button does.
#include "tests/filer/fixture.h"

#include <QAccessible>
#include <QApplication>
#include <QMenu>
#include <QTimer>

namespace zorv::test {
namespace {

using namespace zorv::filer;
using zorv::testing::PressKey;
using Texts = std::vector<std::string>;

class FilerKeys : public FilerFixture {
  protected:
    HWND List() { return GetDlgItem(dlg_, IDC_LIST); }
    // A failed assertion leaves only this helper, not the test that called it. The pump runs what
    // the key has queued before the caller looks at the list.
    void Press(HWND on, const char* key) {
        ASSERT_TRUE(PressKey(on, key));
        zorv::testing::Pump(0);
    }
};

// The first entry carries the current mark, so a case shows whether a mark moves with its text or
// passes to another entry.
const Texts kThree = {"-> a.mpg", "   b.mpg", "   c.mpg"};

TEST_F(FilerKeys, ListKeysEditAsTheirButtons) {
    Start();
    const struct {
        const char* key;
        int selection;
        Texts after;
        int selectedAfter;
    } cases[] = {
        {"Return", 1, {"   a.mpg", "-> b.mpg", "   c.mpg"}, 1}, // the double-click
        {"Enter", 2, {"   a.mpg", "   b.mpg", "-> c.mpg"}, 2},
        {"Delete", 1, {"-> a.mpg", "   c.mpg"}, -1},
        {"Ctrl+Up", 2, {"-> a.mpg", "   c.mpg", "   b.mpg"}, 1},
        {"Ctrl+Down", 0, {"   b.mpg", "-> a.mpg", "   c.mpg"}, 1},
        // Without Ctrl the arrows only move the selection.
        {"Down", 0, kThree, 1},
        // Nothing selected: the buttons do nothing, and so do their keys.
        {"Delete", -1, kThree, -1},
        {"Ctrl+Up", -1, kThree, -1},
    };
    // Every case starts from a fresh list, so the rows do not depend on each other. In the Ctrl+Up
    // row, c.mpg goes from index 2 to 1 and the selection follows it.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " on " + std::to_string(c.selection));
        SetEntries(kThree, c.selection);
        SetFocus(List());
        Press(List(), c.key);
        EXPECT_EQ(Entries(), c.after);
        EXPECT_EQ(Selection(), c.selectedAfter);
    }
    EXPECT_EQ(Counter(), "001 / 003");
}

TEST_F(FilerKeys, DialogKeysWorkFromEveryControl) {
    Start();
    SetEntries(kThree, 0);
    int opened = 0, saved = 0;
    // The hook only counts and answers cancel, which is why the list must still equal kThree at
    // the end.
    zorv::testing::SetFileDialogHook([&](OPENFILENAMEA*, bool save) {
        ++(save ? saved : opened);
        return FALSE;
    });
    for (HWND on : {List(), GetDlgItem(dlg_, IDC_ADD), GetDlgItem(dlg_, IDC_LOOP), dlg_}) {
        SCOPED_TRACE(GetDlgCtrlID(on));
        opened = saved = 0;
        Press(on, "Ctrl+O");
        Press(on, "Ctrl+S");
        EXPECT_EQ(opened, 1);
        EXPECT_EQ(saved, 1);
        // PLAY while playing asks the player to stop; no player is started.
        for (const char* key : {"Ctrl+P", "F5"}) {
            // Set anew for each key, as the key before it has already moved the state to
            // SEQ_STOP_REQUESTED.
            Filer().seqState = SEQ_PLAYING;
            // PressKey is called directly because Press also pumps, and queued work could change
            // the state before it is checked.
            ASSERT_TRUE(PressKey(on, key));
            EXPECT_EQ(Filer().seqState, SEQ_STOP_REQUESTED) << key;
        }
        zorv::testing::Pump(20);
        Filer().seqState = SEQ_IDLE;
    }
    // Insert on the list is INSERT, which asks for a file.
    opened = 0;
    Press(List(), "Insert");
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(Entries(), kThree);
}

TEST_F(FilerKeys, WindowMenuOpensByKeyboard) {
    Start();
    for (const char* key : {"Shift+F10", "Menu", "Alt+Space"}) {
        SCOPED_TRACE(key);
        QString items;
        // The timer is set before the key, so it fires while the menu is open, notes the items and
        // closes it. With no menu open, items stays empty and the comparison fails.
        QTimer::singleShot(100, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* a : menu->actions())
                    items += a->text() + "|";
                menu->close();
            }
        });
        SetFocus(List());
        ASSERT_TRUE(PressKey(List(), key));
        // Pumps longer than the timer's 100 ms, so the lambda has run before items, which it
        // refers to, goes out of scope.
        zorv::testing::Pump(200);
        // A separator has no text and adds a lone bar, hence the double bars.
        EXPECT_EQ(items.toStdString(), "Move|Minimize||配置記録|配置消去||Close|");
    }
}

TEST_F(FilerKeys, AScreenReaderNamesEveryControl) {
    Start();
    const struct {
        int id;
        QAccessible::Role role;
        const char* name;
    } cases[] = {
        {IDC_LOAD, QAccessible::Button, "LOAD"},
        {IDC_PLAY, QAccessible::Button, "PLAY"},
        {IDC_LOOP, QAccessible::CheckBox, "LOOP"},
        {IDC_COUNTER, QAccessible::StaticText, "000 / 000"},
        {IDC_LIST, QAccessible::List, "Playlist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(
            zorv::testing::WidgetOfWindow(GetDlgItem(dlg_, c.id)));
        // Stops here on a control without an interface, before the pointer is used.
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->role(), c.role);
        EXPECT_EQ(a->text(QAccessible::Name).toStdString(), c.name);
    }
}

} // namespace
} // namespace zorv::test
