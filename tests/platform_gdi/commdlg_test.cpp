// The file dialogs and the message box, driven as a person would: a timer
// finds the real Qt dialog while it runs modal, reads what it shows, types
// a name and presses OK, or answers the questions it asks.
#include "platform/testing.h"
#include "platform/win32.h"
#include "tests/support/support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMessageBox>
#include <QTextLayout>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using zorv::test::TempDir;

// Scans the top-level widgets and returns the first visible one that casts to T, or null. A step
// therefore gets null until its dialog is on screen, and a hidden dialog of the same type is not
// taken for the open one.
template <typename T> T* Shown() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) return t;
    return nullptr;
}

// Runs steps one after another while a modal dialog is open; each step
// returns true once it has done its part. Whatever is left open after the
// deadline is cancelled, so a broken dialog fails the test instead of
// hanging it.
class Driver {
  public:
    using Step = std::function<bool()>;
    // Build the Driver before the blocking call: the timer starts here, but its ticks arrive once
    // an event loop runs, which is the one inside the modal dialog. Locals that a step captures by
    // reference must be declared before the call and outlive it.
    explicit Driver(std::vector<Step> steps) : steps_(std::move(steps)) {
        clock_.start();
        QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
        timer_.start(20);
    }
    // A cancelled dialog and one closed by the deadline both return FALSE, so tests that expect
    // FALSE check this to know that their steps really ran.
    bool finished() const { return next_ == steps_.size(); }
    bool sawMessageBox = false;
    std::string messageText;

  private:
    // Runs at most one step per tick. A step that returns false is tried again 20 ms later, and
    // the gap after a successful one lets its queued accept, reject or click be handled before the
    // next step looks at the screen.
    void Tick() {
        // Recorded before the step runs, so a box that this tick's step answers is still noted.
        // The last text seen is kept after the box has closed.
        if (auto* box = Shown<QMessageBox>()) {
            sawMessageBox = true;
            messageText = box->text().toStdString();
        }
        if (next_ < steps_.size()) {
            if (steps_[next_]()) ++next_;
        }
        // The clock runs from construction, so the ten seconds cover all steps together. The
        // message box goes first because it is modal above the file dialog; the same tick then
        // rejects the dialog beneath, and later ticks repeat this for anything that opens
        // afterwards.
        if (clock_.elapsed() > 10000) {
            if (auto* box = Shown<QMessageBox>()) box->done(QMessageBox::No);
            if (auto* dlg = Shown<QFileDialog>()) dlg->reject();
        }
    }
    std::vector<Step> steps_;
    size_t next_ = 0;
    QTimer timer_;
    QElapsedTimer clock_;
};

// Steps.
Driver::Step TypeAndAccept(const std::string& name) {
    // The name is captured by value because the step runs later, when the caller's argument may be
    // gone.
    return [name] {
        auto* dlg = Shown<QFileDialog>();
        if (!dlg) return false;
        auto* edit = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!edit) return false;
        edit->setText(QString::fromStdString(name));
        // Queued, not called directly: accept may open a message box with its own event loop and
        // would not return until that box is answered. The step would then never count as done,
        // and the Answer step behind it would never get its turn.
        QMetaObject::invokeMethod(dlg, "accept", Qt::QueuedConnection);
        return true;
    };
}
Driver::Step Reject() {
    return [] {
        auto* dlg = Shown<QFileDialog>();
        // Waits until no message box is visible, so the click queued by an earlier Answer has
        // closed the box before the file dialog under it is rejected.
        if (!dlg || Shown<QMessageBox>()) return false;
        QMetaObject::invokeMethod(dlg, "reject", Qt::QueuedConnection);
        return true;
    };
}
Driver::Step Answer(QMessageBox::StandardButton button) {
    return [button] {
        auto* box = Shown<QMessageBox>();
        if (!box) return false;
        QAbstractButton* b = box->button(button);
        // When the box lacks the wanted standard button, its first button is pressed instead, so
        // the step still closes a box built with other buttons.
        if (!b) b = box->buttons().value(0);
        QMetaObject::invokeMethod(b, "click", Qt::QueuedConnection);
        return true;
    };
}

// Pairs of label and pattern, each ended by a NUL; the literal's own terminator adds the second
// NUL that ends the list.
constexpr char kAllFilter[] = "ALL (*.*)\0*.*\0";
// Filter indexes count from 1 here: 1 is the QRT pair, 2 is the ALL pair.
constexpr char kListFilters[] = "QRT Text (*.QRT)\0*.QRT\0ALL (*.*)\0*.*\0";

// Keeps the storage that ofn points into: the name buffer and the initial folder. ofn holds raw
// pointers to both, so a Record must outlive the call and must not be copied, since the copy's ofn
// would still point into the first one. The filter is not owned; the arrays above last for the
// whole run.
struct Record {
    OPENFILENAMEA ofn{};
    std::vector<char> file;
    explicit Record(const std::string& dir, const char* filter = kAllFilter, DWORD flags = 0x804,
                    const std::string& start = "", DWORD size = 1024)
        : file(size, '\0') {
        // Copied into the member first, because dir may be a temporary that dies before the dialog
        // reads lpstrInitialDir.
        initialDir = dir;
        // Copies at most size - 1 bytes into a zero-filled buffer, so a terminator always remains:
        // "clip.mpg" with size 5 would give "clip". The subtraction is unsigned, so size must be
        // at least 1; the zero-size test changes nMaxFile afterwards instead.
        std::memcpy(file.data(), start.data(), std::min<size_t>(start.size(), size - 1));
        ofn.lpstrFilter = filter;
        ofn.nFilterIndex = 1;
        ofn.lpstrFile = file.data();
        ofn.nMaxFile = size;
        ofn.lpstrInitialDir = initialDir.c_str();
        ofn.Flags = flags;
    }
    std::string path() const { return file.data(); }
    std::string initialDir;
};

TEST(CommdlgFileDialog, AMissingFileInAnExistingFolderIsAcceptedWithItsFullPath) {
    TempDir dir;
    Record r(dir.path());
    Driver d({TypeAndAccept("new clip.mpg")});
    ASSERT_TRUE(GetOpenFileNameA(&r.ofn));
    const std::string want = dir / "new clip.mpg";
    EXPECT_EQ(r.path(), want);
    // Offsets count from the start of the path. For a folder "/tmp/d" of 6 characters the slash is
    // at 6 and the name starts at 7; the extension offset points just past the dot.
    EXPECT_EQ(r.ofn.nFileOffset, dir.path().size() + 1);
    EXPECT_STREQ(r.file.data() + r.ofn.nFileExtension, "mpg");
    EXPECT_FALSE(d.sawMessageBox);
}

TEST(CommdlgFileDialog, ANameInAMissingFolderIsRefusedWhenThePathMustExist) {
    TempDir dir;
    Record r(dir.path(), kAllFilter, 0x804, "keep");
    // After the box is answered the file dialog is still open, so a third step is needed to leave
    // it.
    Driver d({TypeAndAccept("no such folder/x.mpg"), Answer(QMessageBox::Ok), Reject()});
    EXPECT_FALSE(GetOpenFileNameA(&r.ofn));
    EXPECT_TRUE(d.finished());
    EXPECT_TRUE(d.sawMessageBox) << "the person is told why OK did nothing";
    // A refusal must not leave the rejected name behind: the caller still finds its starting text.
    EXPECT_EQ(r.path(), "keep");
}

TEST(CommdlgFileDialog, CancelLeavesTheBufferAsItWas) {
    TempDir dir;
    Record r(dir.path(), kAllFilter, 0x804, "start.mpg");
    Driver d({Reject()});
    EXPECT_FALSE(GetOpenFileNameA(&r.ofn));
    EXPECT_EQ(r.path(), "start.mpg");
}

TEST(CommdlgFileDialog, APathThatDoesNotFitTheBufferIsRefusedNotCut) {
    TempDir dir;
    const std::string name = "abcdefgh.mpg";
    // The size includes the terminating NUL. With a folder of 6 characters, the slash and the
    // 12-character name, the path is 19 long and needs 20 bytes; the loop tries 19, which is
    // refused, and 20, which is accepted.
    const DWORD fits = static_cast<DWORD>((dir / name).size() + 1);
    for (DWORD size : {fits - 1, fits}) {
        Record r(dir.path(), kAllFilter, 0x804, "", size);
        // Written after construction so that a refused path can be told from an untouched buffer.
        std::strcpy(r.file.data(), "old");
        Driver d({TypeAndAccept(name)});
        const BOOL ok = GetOpenFileNameA(&r.ofn);
        EXPECT_TRUE(d.finished());
        if (size == fits) {
            EXPECT_TRUE(ok);
            EXPECT_EQ(r.path(), dir / name);
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(r.path(), "old");
        }
    }
}

TEST(CommdlgFileDialog, StartsInTheInitialFolderUnlessTheStartingNameCarriesOne) {
    TempDir dir;
    TempDir other;
    // The middle case gives a full path in another folder: that folder must win over
    // lpstrInitialDir, and the name field must show just the last part.
    const struct {
        std::string start, wantDir, wantName;
    } cases[] = {
        {"clip.mpg", dir.path(), "clip.mpg"},
        {other / "clip.mpg", other.path(), "clip.mpg"},
        {"", dir.path(), ""},
    };
    for (const auto& c : cases) {
        Record r(dir.path(), kAllFilter, 0x804, c.start);
        std::string shownDir, shownName;
        // Reads the dialog and leaves the closing to Reject, so the checks concern its opening
        // state alone.
        Driver d({[&] {
                      auto* dlg = Shown<QFileDialog>();
                      if (!dlg) return false;
                      shownDir = dlg->directory().absolutePath().toStdString();
                      shownName = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
                                      ->text()
                                      .toStdString();
                      return true;
                  },
                  Reject()});
        EXPECT_FALSE(GetOpenFileNameA(&r.ofn));
        EXPECT_EQ(shownDir, c.wantDir) << c.start;
        EXPECT_EQ(shownName, c.wantName) << c.start;
    }
}

// The recent files and folders a program gives: the files listed newest
// first below the fields, the folders among the places and in the history;
// the focus passing by changes nothing, a file selected there is the
// dialog's choice, and the Save dialog offers none.
TEST(CommdlgFileDialog, RecentFilesAreOfferedAndOneSelectedIsTheChoice) {
    TempDir dir;
    TempDir other;
    const std::string newer = other / "newer.mkv", older = dir / "older.mkv";
    zorv::test::WriteFile(newer, "movie");
    zorv::test::WriteFile(older, "movie");
    // Each entry ends with a NUL and an empty entry ends the list. Appending '\0' as a char keeps
    // it inside the string, where a literal would have been cut at it.
    const std::string files = newer + '\0' + older + '\0' + '\0';
    const std::string folders = other.path() + '\0' + dir.path() + '\0' + '\0';
    Record r(dir.path(), kAllFilter, 0x804, "start.mkv");
    r.ofn.lpstrRecentFiles = files.c_str();
    r.ofn.lpstrRecentFolders = folders.c_str();

    std::vector<std::string> listed, history;
    std::vector<QUrl> places;
    std::string nameAfterFocus, nameAfterSelection, dirAfterSelection;
    const auto name = [](QFileDialog* dlg) {
        return dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text().toStdString();
    };
    Driver d({[&] {
        auto* dlg = Shown<QFileDialog>();
        auto* list = dlg ? dlg->findChild<QListWidget*>(QStringLiteral("recentFiles")) : nullptr;
        // Returns before anything is collected, so a retry cannot add the same entries twice.
        if (!list) return false;
        for (int i = 0; i < list->count(); ++i)
            listed.push_back(list->item(i)->data(Qt::UserRole).toString().toStdString());
        for (const QString& h : dlg->history())
            history.push_back(h.toStdString());
        const QList<QUrl> urls = dlg->sidebarUrls();
        places.assign(urls.begin(), urls.end());
        list->setFocus(Qt::TabFocusReason);
        // Delivers the pending focus events, so the name read next reflects what focus alone did,
        // before a row is selected.
        QApplication::processEvents();
        nameAfterFocus = name(dlg);
        // Row 1 is the older file. Its name and its folder must both show in the dialog before it
        // is accepted.
        list->setCurrentRow(1);
        nameAfterSelection = name(dlg);
        dirAfterSelection = dlg->directory().absolutePath().toStdString();
        QMetaObject::invokeMethod(dlg, "accept", Qt::QueuedConnection);
        return true;
    }});
    ASSERT_TRUE(GetOpenFileNameA(&r.ofn));
    EXPECT_EQ(listed, (std::vector<std::string>{newer, older}));
    // The folders were given as other, dir and are expected back reversed: the history runs from
    // oldest to newest.
    EXPECT_EQ(history, (std::vector<std::string>{dir.path(), other.path()}));
    // Exactly one place for each folder, although dir is also the initial folder.
    for (const std::string& folder : {dir.path(), other.path()})
        EXPECT_EQ(std::count(places.begin(), places.end(),
                             QUrl::fromLocalFile(QString::fromStdString(folder))),
                  1)
            << folder;
    EXPECT_EQ(nameAfterFocus, "start.mkv");
    EXPECT_EQ(nameAfterSelection, "older.mkv");
    EXPECT_EQ(dirAfterSelection, dir.path());
    EXPECT_EQ(r.path(), older);

    // None given, or a Save dialog: no list.
    for (bool save : {false, true}) {
        Record plain(dir.path());
        // The Save dialog is given the list on purpose, to show that it ignores it; the Open
        // dialog gets none.
        if (save) plain.ofn.lpstrRecentFiles = files.c_str();
        // Starts as true so that a step that never ran fails the check below.
        bool sawList = true;
        Driver none({[&] {
                         auto* dlg = Shown<QFileDialog>();
                         if (!dlg) return false;
                         sawList = dlg->findChild<QListWidget*>() != nullptr;
                         return true;
                     },
                     Reject()});
        EXPECT_FALSE(save ? GetSaveFileNameA(&plain.ofn) : GetOpenFileNameA(&plain.ofn));
        EXPECT_FALSE(sawList) << save;
    }
}

// The names the dialog lists once its folder has been read.
std::set<std::string> Listed(QFileDialog* dlg) {
    std::set<std::string> names;
    auto* view = dlg->findChild<QListView*>(QStringLiteral("listView"));
    if (!view || !view->model()) return names;
    // The model is a tree, so rows are counted under the view's root index, the folder on display,
    // not at the top of the model. Column 0 holds the name, and the set makes the sort order
    // irrelevant.
    const QModelIndex root = view->rootIndex();
    for (int i = 0; i < view->model()->rowCount(root); ++i)
        names.insert(view->model()->index(i, 0, root).data().toString().toStdString());
    return names;
}

TEST(CommdlgFileDialog, TheFilterIndexPicksTheFilterAndPatternsIgnoreCase) {
    TempDir dir;
    for (const char* name : {"a.qrt", "B.QRT", "c.txt", "noext"})
        zorv::test::WriteFile(dir / name, "x");
    // The pattern "*.QRT" must also list "a.qrt", and "*.*" must list "noext", which has no dot.
    const struct {
        DWORD index;
        std::string shown;
        std::set<std::string> listed;
    } cases[] = {
        {1, "QRT Text (*.QRT)", {"a.qrt", "B.QRT"}},
        {2, "ALL (*.*)", {"a.qrt", "B.QRT", "c.txt", "noext"}},
    };
    for (const auto& c : cases) {
        Record r(dir.path(), kListFilters);
        r.ofn.nFilterIndex = c.index;
        std::string shown;
        std::set<std::string> listed;
        // Gives up after 5 seconds, well before the Driver's own 10, so a wrong listing is
        // reported as the names last seen.
        QElapsedTimer waited;
        waited.start();
        Driver d({[&] {
                      auto* dlg = Shown<QFileDialog>();
                      if (!dlg) return false;
                      shown = dlg->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))
                                  ->currentText()
                                  .toStdString();
                      listed = Listed(dlg);
                      // The folder is read in the background: wait for it.
                      return listed == c.listed || waited.elapsed() > 5000;
                  },
                  Reject()});
        EXPECT_FALSE(GetOpenFileNameA(&r.ofn));
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(listed, c.listed) << "filter " << c.index;
    }
}

TEST(CommdlgFileDialog, TheChosenFilterIsReportedBack) {
    TempDir dir;
    Record r(dir.path(), kListFilters);
    // Starts on the second filter and types a name that would fit the first: the index that comes
    // back must follow the selected filter, not the extension.
    r.ofn.nFilterIndex = 2;
    Driver d({TypeAndAccept("x.QRT")});
    ASSERT_TRUE(GetOpenFileNameA(&r.ofn));
    EXPECT_EQ(r.ofn.nFilterIndex, 2u);
}

TEST(CommdlgSaveDialog, AsksBeforeReplacingOnlyWhenTold) {
    TempDir dir;
    zorv::test::WriteFile(dir / "list.QRT", "old");
    // The two flag values differ in the bit 0x2, which turns the question on. Answering No leads
    // back to the file dialog, so that case needs a Reject to end.
    const struct {
        const char* name;
        DWORD flags;
        std::vector<Driver::Step> steps;
        bool asked;
        BOOL result;
    } cases[] = {
        {"prompt, yes", 0x806, {TypeAndAccept("list.QRT"), Answer(QMessageBox::Yes)}, true, TRUE},
        {"prompt, no",
         0x806,
         {TypeAndAccept("list.QRT"), Answer(QMessageBox::No), Reject()},
         true,
         FALSE},
        {"no prompt", 0x804, {TypeAndAccept("list.QRT")}, false, TRUE},
        {"prompt, new file", 0x806, {TypeAndAccept("fresh.QRT")}, false, TRUE},
    };
    for (const auto& c : cases) {
        Record r(dir.path(), kListFilters, c.flags);
        // The Driver gets a copy of the steps, leaving the table untouched.
        Driver d(c.steps);
        const BOOL result = GetSaveFileNameA(&r.ofn);
        EXPECT_TRUE(d.finished()) << c.name;
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(d.sawMessageBox, c.asked) << c.name;
        if (c.asked) {
            EXPECT_NE(d.messageText.find("list.QRT"), std::string::npos) << c.name;
        }
        if (result) {
            EXPECT_EQ(r.path().substr(0, dir.path().size() + 1), dir.path() + "/");
        }
        // This also keeps the cases independent: list.QRT still exists with its first content when
        // the next one starts.
        EXPECT_EQ(zorv::test::ReadFile(dir / "list.QRT"), "old") << "the dialog writes nothing";
    }
}

TEST(CommdlgFileDialog, TheHookReplacesTheDialog) {
    std::vector<bool> calls;
    // No Driver is needed, as no dialog runs. The hook writes the name in both calls, but its
    // return value alone decides the result.
    zorv::testing::SetFileDialogHook([&](OPENFILENAMEA* ofn, bool save) {
        calls.push_back(save);
        std::strcpy(ofn->lpstrFile, "/from/hook.mpg");
        return save ? FALSE : TRUE;
    });
    Record r("/tmp");
    EXPECT_TRUE(GetOpenFileNameA(&r.ofn));
    EXPECT_EQ(r.path(), "/from/hook.mpg");
    EXPECT_FALSE(GetSaveFileNameA(&r.ofn));
    // The hook refers to the local vector, so it must be removed before the test ends, or a later
    // dialog call would reach a dead object.
    zorv::testing::SetFileDialogHook(nullptr);
    EXPECT_EQ(calls, (std::vector<bool>{false, true}));
    EXPECT_EQ(Shown<QFileDialog>(), nullptr);
}

// There is no Driver here, so the refusal must come before a dialog opens; one that did open would
// wait for someone to close it.
TEST(CommdlgFileDialog, ARecordWithoutABufferIsRefused) {
    EXPECT_FALSE(GetOpenFileNameA(nullptr));
    Record r("/tmp");
    r.ofn.lpstrFile = nullptr;
    EXPECT_FALSE(GetOpenFileNameA(&r.ofn));
    Record z("/tmp");
    z.ofn.nMaxFile = 0;
    EXPECT_FALSE(GetSaveFileNameA(&z.ofn));
}

// True when every glyph of text in font comes from a font that has it.
bool AllGlyphsFound(const QString& text, const QFont& font) {
    // Glyph runs exist only after a line has been laid out. They show the fonts really used,
    // including fallbacks for characters that the given font lacks.
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    int glyphs = 0;
    for (const QGlyphRun& run : layout.glyphRuns())
        for (quint32 index : run.glyphIndexes()) {
            if (index == 0) return false; // the font's "missing glyph" box
            ++glyphs;
        }
    // Text that produced no glyphs at all does not count as found.
    return glyphs > 0;
}

TEST(CommdlgMessageBox, ShowsTheCaptionTextAndOneOkButtonAndReturnsIdok) {
    const std::string text = "ZorvKPが起動できません。";
    std::string title, body;
    // Starting values that no correct box can produce, so a step that never ran fails the checks.
    int buttons = -1;
    bool glyphs = false;
    Driver d({[&] {
        auto* box = Shown<QMessageBox>();
        if (!box) return false;
        title = box->windowTitle().toStdString();
        body = box->text().toStdString();
        buttons = static_cast<int>(box->buttons().size());
        // Qt's own name for the label with the message text. Its font is the one the person sees;
        // without the label, glyphs stays false.
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        glyphs = label && AllGlyphsFound(label->text(), label->font());
        QMetaObject::invokeMethod(box->buttons().value(0), "click", Qt::QueuedConnection);
        return true;
    }});
    EXPECT_EQ(MessageBoxA(0, text.c_str(), "ZorvQRT Error", MB_OK), IDOK);
    EXPECT_EQ(title, "ZorvQRT Error");
    EXPECT_EQ(body, text);
    EXPECT_EQ(buttons, 1);
    EXPECT_TRUE(glyphs) << "Japanese text needs a font with its glyphs";
}

// A Yes/No question answers what was clicked; closing it answers No.
TEST(CommdlgMessageBox, AQuestionAnswersYesOrNo) {
    struct Case {
        QMessageBox::StandardButton click;
        int answer;
    };
    // NoButton stands for closing the box without a click: the step then rejects it, and the
    // expected answer is still IDNO.
    for (const Case& c : {Case{QMessageBox::Yes, IDYES}, Case{QMessageBox::No, IDNO},
                          Case{QMessageBox::NoButton, IDNO}}) {
        int buttons = -1;
        Driver d({[&] {
            auto* box = Shown<QMessageBox>();
            if (!box) return false;
            buttons = static_cast<int>(box->buttons().size());
            if (c.click == QMessageBox::NoButton)
                QMetaObject::invokeMethod(box, "reject", Qt::QueuedConnection);
            else
                QMetaObject::invokeMethod(box->button(c.click), "click", Qt::QueuedConnection);
            return true;
        }});
        EXPECT_EQ(MessageBoxA(0, "Replace it?", "ZorvQRT", MB_YESNO | MB_ICONQUESTION), c.answer);
        EXPECT_EQ(buttons, 2);
    }
}

TEST(CommdlgMessageBox, TheHookReplacesTheBox) {
    struct Call {
        HWND owner;
        std::string text, caption;
        UINT type;
    };
    std::vector<Call> calls;
    zorv::testing::SetMessageBoxHook(
        [&](HWND owner, const std::string& text, const std::string& caption, UINT type) {
            calls.push_back({owner, text, caption, type});
            // A value that the standard buttons do not use, so getting it back proves that the
            // hook's result is passed through unchanged.
            return 77;
        });
    // The owner 42 is an arbitrary handle; no window is created for it, and it must reach the hook
    // as given.
    EXPECT_EQ(MessageBoxA(42, "device error", "ZorvKP Error", MB_OK), 77);
    // Removed before the checks, since ASSERT_EQ can leave the test early and the hook refers to
    // the local calls.
    zorv::testing::SetMessageBoxHook(nullptr);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].owner, 42u);
    EXPECT_EQ(calls[0].text, "device error");
    EXPECT_EQ(calls[0].caption, "ZorvKP Error");
    EXPECT_EQ(calls[0].type, MB_OK);
}

} // namespace
