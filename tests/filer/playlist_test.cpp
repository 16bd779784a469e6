// The playlist's editing commands, marks and counter, on a list of five.
#include "platform/registry.h"
#include "tests/filer/fixture.h"

#include <sys/stat.h>

namespace zorv::test {
namespace {

using namespace zorv::filer;
using Texts = std::vector<std::string>;

// The five bare-form entries a..e, with entry `current` (1-based, 0: none)
// carrying the current mark.
Texts Five(int current = 1) {
    Texts t;
    for (char c = 'a'; c <= 'e'; ++c) {
        // With current 3 only 'c' matches, as 'c' - 'a' + 1 is 3. With 0 no letter does, since the
        // numbers start at 1.
        bool cur = current == c - 'a' + 1;
        // An entry is a two-character mark, a blank and the name, so the name begins at offset 3.
        t.push_back(std::string(cur ? "->" : "  ") + " " + c + ".mpg");
    }
    return t;
}

// Works on its own copy of the list. An index equal to the size appends, as With(Five(), 5, ...)
// does.
Texts With(Texts t, int index, const std::string& text) {
    t.insert(t.begin() + index, text);
    return t;
}

// Stands in for the open-file dialog: records what it was shown and
// answers OK with path, or cancel when path is empty.
struct FakeDialog {
    std::string path;
    int calls = 0;
    std::string startName, initialDir, filter;
    DWORD flags = 0, maxFile = 0;

    void Install() {
        // The hook keeps a pointer to this object. The fixture's TearDown removes the hook while
        // the object still exists.
        zorv::testing::SetFileDialogHook([this](OPENFILENAMEA* ofn, bool save) {
            ++calls;
            EXPECT_FALSE(save);
            // The proposed name has to be read first, because the answer is written into the same
            // buffer below.
            startName = ofn->lpstrFile;
            initialDir = ofn->lpstrInitialDir ? ofn->lpstrInitialDir : "";
            // The filter has NULs inside, so it is copied by length: nine characters and a NUL,
            // three and a NUL, then the closing NUL make 15.
            filter.assign(ofn->lpstrFilter, 15);
            flags = ofn->Flags;
            maxFile = ofn->nMaxFile;
            if (path.empty()) return FALSE;
            CopyCut(ofn->lpstrFile, ofn->nMaxFile, path);
            return TRUE;
        });
    }
};

class Playlist : public FilerFixture {
  protected:
    // The dialog is hooked in with an empty path, so a command that asks for a file is cancelled
    // until the test sets dialog_.path.
    void SetUp() override {
        FilerFixture::SetUp();
        Start();
        dialog_.Install();
    }
    // A bare-form list of five from /m, entry `current` current.
    void StartFive(int current, int selection) {
        // SetEntries writes only the texts, so the path form and the list directory that belong to
        // them are set by hand.
        SetEntries(Five(current), selection);
        Filer().pathForm = PATH_FORM_BARE;
        CopyCut(Filer().listDirectory, FILER_PATH_SIZE, "/m");
    }
    // Delivered as the layer delivers a real drop: a posted WM_DROPFILES.
    void Drop(const std::vector<std::string>& paths) {
        size_t before = Entries().size();
        zorv::local::Drop(dlg_, paths);
        // The posted message runs only while pumping. This returns at the first change in the
        // number of entries, so the walk of a dropped folder may still be going on; such tests
        // also wait for Filer().drop to end. A drop that adds nothing uses up the whole two
        // seconds.
        zorv::testing::PumpUntil([&] { return Entries().size() != before; }, 2000);
    }
    FakeDialog dialog_;
};

struct AddCase {
    const char* name;
    int command, selection;
    Texts expected;
    const char* counter;
};

class PlaylistAdd : public Playlist, public ::testing::WithParamInterface<AddCase> {};

TEST_P(PlaylistAdd, PutsTheChosenFileBesideTheSelection) {
    const AddCase& c = GetParam();
    StartFive(1, c.selection);
    dialog_.path = "/n/x.mpg";
    Command(c.command);
    EXPECT_EQ(Entries(), c.expected);
    EXPECT_EQ(Counter(), c.counter);
    EXPECT_EQ(dialog_.startName, "");
    EXPECT_EQ(dialog_.initialDir, "/m");
    EXPECT_EQ(dialog_.flags, OFN_PATHMUSTEXIST);
    EXPECT_EQ(dialog_.maxFile, 1024u);
    EXPECT_EQ(dialog_.filter, std::string("ALL (*.*)\0*.*\0", 15));
    EXPECT_STREQ(Filer().listDirectory, "/n");
    EXPECT_EQ(Title(), "ZorvQRT : ZorvKP Filer Module") << "editing leaves the title";
}

// Selections are 0-based and the counter is 1-based. ADD with selection 2 puts the file at index
// 3, and INSERT puts it at index 2. INSERT without a selection uses index 0, which pushes the
// current entry from first to second, so the counter reads 002 / 006.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlaylistAdd,
    ::testing::Values(
        AddCase{"AddAtTheEnd", IDC_ADD, -1, With(Five(), 5, "   x.mpg"), "001 / 006"},
        AddCase{"AddAfterSelection", IDC_ADD, 2, With(Five(), 3, "   x.mpg"), "001 / 006"},
        AddCase{"InsertAtTheTop", IDC_INSERT, -1, With(Five(), 0, "   x.mpg"), "002 / 006"},
        AddCase{"InsertBeforeSelection", IDC_INSERT, 2, With(Five(), 2, "   x.mpg"), "001 / 006"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Playlist, CancelledAddChangesNothingButTheCounter) {
    StartFive(2, 1);
    // The false text shows that the counter is written again even when the dialog is cancelled.
    SetDlgItemTextA(dlg_, IDC_COUNTER, "stale");
    Command(IDC_ADD);
    EXPECT_EQ(dialog_.calls, 1);
    EXPECT_EQ(Entries(), Five(2));
    EXPECT_EQ(Counter(), "002 / 005");
    EXPECT_STREQ(Filer().listDirectory, "/m");
}

struct FormCase {
    const char* name;
    bool listEmpty;
    int formBefore;
    bool fixTicked;
    const char* entry;
    int formAfter;
};

class PathForm : public Playlist, public ::testing::WithParamInterface<FormCase> {};

TEST_P(PathForm, IsTakenFromFixOnlyWhenTheListIsEmpty) {
    const FormCase& c = GetParam();
    SetEntries(c.listEmpty ? Texts{} : Texts{"-> y.mpg"});
    Filer().pathForm = c.formBefore;
    CheckDlgButton(dlg_, IDC_FIX, c.fixTicked ? BST_CHECKED : BST_UNCHECKED);
    dialog_.path = "/n/x.mpg";
    Command(IDC_ADD);
    EXPECT_EQ(Entries().back(), c.entry);
    EXPECT_EQ(Filer().pathForm, c.formAfter);
}

// In each row the form before is the opposite of what Fix asks for, so the result tells which of
// the two decided. On an empty list Fix wins; otherwise the list keeps its form.
INSTANTIATE_TEST_SUITE_P(
    Cases, PathForm,
    ::testing::Values(
        FormCase{"EmptyFixTicked", true, PATH_FORM_BARE, true, "   /n/x.mpg", PATH_FORM_FULL},
        FormCase{"EmptyFixClear", true, PATH_FORM_FULL, false, "   x.mpg", PATH_FORM_BARE},
        FormCase{"BareListFixTicked", false, PATH_FORM_BARE, true, "   x.mpg", PATH_FORM_BARE},
        FormCase{"FullListFixClear", false, PATH_FORM_FULL, false, "   /n/x.mpg", PATH_FORM_FULL}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Playlist, BareFormStoresNamesAndTheListDirectoryFollowsTheLastFile) {
    dialog_.path = "/p/a.mpg";
    Command(IDC_ADD);
    dialog_.path = "/q/r/b.mpg";
    Command(IDC_ADD);
    EXPECT_EQ(Entries(), (Texts{"   a.mpg", "   b.mpg"}));
    EXPECT_STREQ(Filer().listDirectory, "/q/r");
    // ADD marks nothing as current, even on an empty list, so the first number stays 000.
    EXPECT_EQ(Counter(), "000 / 002");
}

TEST_F(Playlist, PathsTooLongForAnEntryAreRefusedWhole) {
    StartFive(1, 2);
    // 1020 bytes of path still fit beside the mark and the blank.
    std::string fits = "/d/" + std::string(1013, 'f') + ".mpg";
    // 3 + 1014 + 4 is 1021 bytes, one more than an entry takes.
    std::string tooLong = "/d/" + std::string(1014, 'f') + ".mpg";
    Filer().pathForm = PATH_FORM_FULL;
    dialog_.path = tooLong;
    // UPDATE is the delicate one: it has a selected entry to replace and must keep it when the new
    // path is refused.
    for (int id : {IDC_ADD, IDC_INSERT, IDC_UPDATE})
        Command(id);
    EXPECT_EQ(Entries(), Five(1));
    EXPECT_STREQ(Filer().listDirectory, "/m");
    dialog_.path = fits;
    Command(IDC_ADD);
    // The refused commands left index 2 selected, so the path that fits lands right after it, at
    // index 3.
    EXPECT_EQ(Entries()[3], "   " + fits);
}

struct EditCase {
    const char* name;
    int current, selection, command;
    Texts expected;
    int selectionAfter;
    const char* counter;
};

class Editing : public Playlist, public ::testing::WithParamInterface<EditCase> {};

TEST_P(Editing, ChangesTheListAsExpected) {
    const EditCase& c = GetParam();
    StartFive(c.current, c.selection);
    dialog_.path = "/n/x.mpg";
    Command(c.command);
    EXPECT_EQ(Entries(), c.expected);
    EXPECT_EQ(Selection(), c.selectionAfter);
    EXPECT_EQ(Counter(), c.counter);
}

// Takes the list by value, as Without and Replaced do, so the caller's list is unchanged. Indexes
// are 0-based.
Texts Swapped(Texts t, int a, int b) {
    std::swap(t[a], t[b]);
    return t;
}

Texts Without(Texts t, int index) {
    t.erase(t.begin() + index);
    return t;
}

Texts Replaced(Texts t, int index, const std::string& text) {
    t[index] = text;
    return t;
}

// A mark travels with its text. In DownPastCurrent, b at index 1 changes places with the current
// c, so c becomes second and the counter drops from 003 to 002 though c was not selected. UPDATE
// writes the new entry without a mark, so replacing the current entry, like deleting it, leaves
// 000.
INSTANTIATE_TEST_SUITE_P(
    Cases, Editing,
    ::testing::Values(
        EditCase{"DeleteCurrent", 3, 2, IDC_DELETE, Without(Five(3), 2), -1, "000 / 004"},
        EditCase{"DeleteOther", 3, 4, IDC_DELETE, Without(Five(3), 4), -1, "003 / 004"},
        EditCase{"DeleteNoSelection", 3, -1, IDC_DELETE, Five(3), -1, "003 / 005"},
        EditCase{"UpdateCurrent", 3, 2, IDC_UPDATE, Replaced(Five(3), 2, "   x.mpg"), 2,
                 "000 / 005"},
        EditCase{"UpdateNoSelection", 3, -1, IDC_UPDATE, Five(3), -1, "003 / 005"},
        EditCase{"UpOnFirst", 3, 0, IDC_UP, Five(3), 0, "003 / 005"},
        EditCase{"DownOnLast", 3, 4, IDC_DOWN, Five(3), 4, "003 / 005"},
        EditCase{"UpMovesCurrent", 3, 2, IDC_UP, Swapped(Five(3), 1, 2), 1, "002 / 005"},
        EditCase{"DownMovesCurrent", 3, 2, IDC_DOWN, Swapped(Five(3), 2, 3), 3, "004 / 005"},
        EditCase{"DownPastCurrent", 3, 1, IDC_DOWN, Swapped(Five(3), 1, 2), 2, "002 / 005"},
        EditCase{"ClearEmpties", 3, 2, IDC_CLEAR, Texts{}, -1, "000 / 000"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Playlist, UpdateProposesTheCurrentEntryAndReplacesTheSelectedOne) {
    StartFive(2, 4);
    dialog_.path = "/n/x.mpg";
    Command(IDC_UPDATE);
    // The proposal comes from the current entry, b, while the replaced one is the selected e at
    // index 4.
    EXPECT_EQ(dialog_.startName, "b.mpg");
    EXPECT_EQ(Entries(), Replaced(Five(2), 4, "   x.mpg"));
    EXPECT_EQ(Selection(), 4);
    EXPECT_EQ(Counter(), "002 / 005");
    EXPECT_STREQ(Filer().listDirectory, "/n");
}

TEST_F(Playlist, UpdateInFullFormProposesTheCurrentFileName) {
    SetEntries({"   /m/a.mpg", "-> /m/b.mpg", "   /m/c.mpg"}, 0);
    Filer().pathForm = PATH_FORM_FULL;
    dialog_.path = "/n/x.mpg";
    Command(IDC_UPDATE);
    // Only the file name is proposed, although the entry holds the full path.
    EXPECT_EQ(dialog_.startName, "b.mpg");
    EXPECT_EQ(Entries(), (Texts{"   /n/x.mpg", "-> /m/b.mpg", "   /m/c.mpg"}));
}

TEST_F(Playlist, UpdateWithNoCurrentEntryProposesNothing) {
    // The dialog still opens for the selected entry, but has no name to propose.
    StartFive(0, 1);
    Command(IDC_UPDATE);
    EXPECT_EQ(dialog_.calls, 1);
    EXPECT_EQ(dialog_.startName, "");
}

// A cancelled update must not lose the entry it was about to replace.
TEST_F(Playlist, CancelledUpdateLeavesTheListExactlyAsItWas) {
    Texts before = Five(3);
    // A failed mark on another entry shows up a cancel that rewrites marks along the way.
    before[1] = "x  b.mpg";
    SetEntries(before, 2);
    CopyCut(Filer().listDirectory, FILER_PATH_SIZE, "/m");
    dialog_.path = "";
    Command(IDC_UPDATE);
    EXPECT_EQ(dialog_.calls, 1);
    EXPECT_EQ(Entries(), before);
    EXPECT_EQ(Selection(), 2);
    EXPECT_EQ(Counter(), "003 / 005");
    EXPECT_STREQ(Filer().listDirectory, "/m");
}

// current is 1-based with 0 for none, while clicked is a 0-based list index with -1 for none.
struct ChooseCase {
    const char* name;
    int current, clicked;
    int code;
    const char* counter;
};

class ChooseCurrent : public Playlist, public ::testing::WithParamInterface<ChooseCase> {};

TEST_P(ChooseCurrent, DoubleClickMakesTheEntryCurrent) {
    const ChooseCase& c = GetParam();
    Texts before = Five(c.current);
    before[4] = "x  e.mpg"; // a failed mark goes when the entry becomes current
    SetEntries(before, c.clicked);
    Command(IDC_LIST, c.code);
    // Only a double-click with an entry selected counts; a change of selection must leave the
    // marks alone.
    bool chosen = c.code == static_cast<int>(LBN_DBLCLK) && c.clicked >= 0;
    Texts expected = before;
    if (chosen) {
        // The old mark is cleared before the new one is set, so choosing the entry that is already
        // current ends with its mark in place. The check keeps current 0 from indexing before the
        // start of the list.
        if (c.current) expected[c.current - 1].replace(0, 2, "  ");
        expected[c.clicked].replace(0, 2, "->");
    }
    EXPECT_EQ(Entries(), expected);
    EXPECT_EQ(Selection(), c.clicked);
    EXPECT_EQ(Counter(), c.counter);
    EXPECT_EQ(Filer().seqState, SEQ_IDLE) << "choosing does not start playback";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChooseCurrent,
    ::testing::Values(ChooseCase{"Other", 2, 3, LBN_DBLCLK, "004 / 005"},
                      ChooseCase{"TheCurrentItself", 2, 1, LBN_DBLCLK, "002 / 005"},
                      ChooseCase{"NoCurrentYet", 0, 0, LBN_DBLCLK, "001 / 005"},
                      ChooseCase{"FailedEntry", 2, 4, LBN_DBLCLK, "005 / 005"},
                      ChooseCase{"NoSelection", 2, -1, LBN_DBLCLK, "002 / 005"},
                      ChooseCase{"SelectionChangeIgnored", 2, 3, LBN_SELCHANGE, "002 / 005"}),
    [](const auto& info) { return std::string(info.param.name); });

// Unlike ADD, a drop on an empty list marks the first file. The list directory and the title
// follow the last file, so both show /q and not /p.
TEST_F(Playlist, DropOnAnEmptyListMakesTheFirstFileCurrent) {
    CheckDlgButton(dlg_, IDC_FIX, BST_UNCHECKED);
    Drop({"/p/a.mpg", "/q/b.mpg"});
    EXPECT_EQ(Entries(), (Texts{"-> a.mpg", "   b.mpg"}));
    EXPECT_EQ(Counter(), "001 / 002");
    EXPECT_EQ(Filer().pathForm, PATH_FORM_BARE);
    EXPECT_STREQ(Filer().listDirectory, "/q");
    EXPECT_EQ(Title(), "/q");
}

TEST_F(Playlist, DropOnAListKeepsItsCurrentEntryAndForm) {
    StartFive(3, -1);
    CheckDlgButton(dlg_, IDC_FIX, BST_CHECKED);
    // y has no extension and still joins the list. The choice by file type that leaves notes.txt
    // out of a dropped folder does not apply to a path dropped directly.
    Drop({"/p/x.mpg", "/p/y"});
    EXPECT_EQ(Entries(), With(With(Five(3), 5, "   x.mpg"), 6, "   y"));
    EXPECT_EQ(Counter(), "003 / 007");
    EXPECT_EQ(Filer().pathForm, PATH_FORM_BARE);
    EXPECT_EQ(Title(), "/p");
}

// The title takes the folder's name in the bare form only; in the full form the entries carry
// their folders themselves.
TEST_F(Playlist, DropInFullFormLeavesTheTitle) {
    CheckDlgButton(dlg_, IDC_FIX, BST_CHECKED);
    Drop({"/p/a.mpg"});
    EXPECT_EQ(Entries(), (Texts{"-> /p/a.mpg"}));
    EXPECT_EQ(Filer().pathForm, PATH_FORM_FULL);
    EXPECT_EQ(Title(), "ZorvQRT : ZorvKP Filer Module");
}

TEST_F(Playlist, DropSkipsAPathTooLongForAnEntry) {
    // The name alone is too long, so the bare form does not save it. The skipped path does not use
    // up the first place: b.mpg gets the current mark.
    Drop({"/p/" + std::string(1030, 'z'), "/p/b.mpg"});
    EXPECT_EQ(Entries(), (Texts{"-> b.mpg"}));
}

// A folder's movies in natural order, then its sub-folders the same way;
// hidden folders, a link back up and what lies too deep are left out.
TEST_F(Playlist, DroppedFolderBringsItsTreeOfMoviesInNaturalOrder) {
    TempDir dir;
    // Parents come before their children, since mkdir makes one level at a time.
    for (const char* folder : {"s10", "s9", "s9/d1", ".hidden", "s10/loop"})
        mkdir((dir / folder).c_str(), 0700);
    for (const char* name : {"clip10.mpg", "clip9.mpg", "Clip2.MP4", "notes.txt", ".hidden.mpg",
                             "s9/b.mpg", "s9/a.mpg", "s9/d1/c.mkv", "s10/e.avi", ".hidden/h.mpg"})
        WriteFile(dir / name, "");
    // A folder named like a movie must not turn up as an entry.
    mkdir((dir / "sub.mpg").c_str(), 0700);
    // Leads back to the dropped folder; a walk that followed it would meet the same files again.
    symlink(dir.path().c_str(), (dir / "s10/loop/up").c_str());
    std::string deep = dir / "deep";
    // Goes one level past DROP_FOLDER_DEPTH, with one numbered file in each, so the deepest file
    // has to be missing from the list.
    for (int depth = 1; depth <= DROP_FOLDER_DEPTH + 1; ++depth) {
        mkdir(deep.c_str(), 0700);
        WriteFile(deep + "/d" + std::to_string(depth) + ".mpg", "");
        deep += "/x";
    }
    CheckDlgButton(dlg_, IDC_FIX, BST_UNCHECKED);
    Drop({dir.path()});
    // Drop has returned at the first entries, so wait here for the rest of the walk.
    ASSERT_TRUE(zorv::testing::PumpUntil([] { return !Filer().drop; }, 5000));
    // Numbers compare by value, so clip9 comes before clip10, where a plain text comparison would
    // put clip10 first. In the same way s9 comes before s10 below.
    Texts expected = {"-> Clip2.MP4", "   clip9.mpg", "   clip10.mpg"};
    // Even in the bare form an entry keeps its path below the dropped folder, so files in
    // sub-folders can be found from the list directory.
    std::string sub = "deep/";
    for (int depth = 1; depth <= DROP_FOLDER_DEPTH; ++depth, sub += "x/")
        expected.push_back("   " + sub + "d" + std::to_string(depth) + ".mpg");
    for (const char* name : {"s9/a.mpg", "s9/b.mpg", "s9/d1/c.mkv", "s10/e.avi"})
        expected.push_back(std::string("   ") + name);
    EXPECT_EQ(Entries(), expected);
    EXPECT_STREQ(Filer().listDirectory, dir.path().c_str());
    EXPECT_EQ(Title(), dir.path());
}

// Each entry from a dropped folder or list plays the file it came from,
// whatever Fix says; single files follow the editing rules.
struct OriginCase {
    const char* name;
    bool fix;
    bool list; // album A dropped as a list of its files instead of the folder
    Texts played;
};

class DropOrigin : public Playlist, public ::testing::WithParamInterface<OriginCase> {};

TEST_P(DropOrigin, EveryEntryPlaysTheFileItCameFrom) {
    const OriginCase& c = GetParam();
    TempDir dir;
    for (const char* folder : {"A", "B"})
        mkdir((dir / folder).c_str(), 0700);
    // 01.mpg is in both folders on purpose: by its bare name alone, the entry from B could not be
    // told from the one from A.
    for (const char* name : {"A/01.mpg", "A/02.mpg", "B/01.mpg", "single.mpg"})
        WriteFile(dir / name, "");
    WriteFile(dir / "A.m3u", "A/01.mpg\nA/02.mpg\n");
    CheckDlgButton(dlg_, IDC_FIX, c.fix ? BST_CHECKED : BST_UNCHECKED);
    Drop({c.list ? dir / "A.m3u" : dir / "A", dir / "B"});
    ASSERT_TRUE(zorv::testing::PumpUntil([] { return !Filer().drop; }, 5000));
    Texts played;
    // PlayedPath takes the entry's text without the mark and the blank, hence the cut at 3.
    for (const std::string& entry : Entries())
        played.push_back(PlayedPath(entry.substr(3)));
    Texts expected;
    for (const std::string& name : c.played)
        expected.push_back(dir / name);
    EXPECT_EQ(played, expected);
}

// The rows cross both flags and expect the same files each time: neither the form nor the way
// album A arrives may change what is played.
INSTANTIATE_TEST_SUITE_P(
    Forms, DropOrigin,
    ::testing::Values(
        OriginCase{"BareFolders", false, false, {"A/01.mpg", "A/02.mpg", "B/01.mpg"}},
        OriginCase{"FullFolders", true, false, {"A/01.mpg", "A/02.mpg", "B/01.mpg"}},
        OriginCase{"BareListThenFolder", false, true, {"A/01.mpg", "A/02.mpg", "B/01.mpg"}},
        OriginCase{"FullListThenFolder", true, true, {"A/01.mpg", "A/02.mpg", "B/01.mpg"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A long walk goes on between the window's other work; Esc stops it and
// what it added stays.
TEST_F(Playlist, EscStopsALongWalkKeepingWhatItAdded) {
    TempDir dir;
    // Ten steps at least, each a while after the one before.
    for (int k = 0; k < 20000; ++k)
        WriteFile(dir.path() + "/c" + std::to_string(k) + ".mpg", "");
    CheckDlgButton(dlg_, IDC_FIX, BST_CHECKED);
    Drop({dir.path()});
    ASSERT_TRUE(Filer().drop);
    // A slow build (the sanitizers) may take more than the first step to
    // add the first entries.
    ASSERT_TRUE(zorv::testing::PumpUntil([&] { return !Entries().empty(); }, 20000));
    // Counted right before Esc, with no pump in between, while the walk is still unfinished.
    size_t added = Entries().size();
    ASSERT_TRUE(Filer().drop);
    ASSERT_LT(added, 20000u);
    ASSERT_TRUE(zorv::testing::PressKey(GetDlgItem(dlg_, IDC_LIST), "Escape"));
    EXPECT_FALSE(Filer().drop);
    // Gives a step that was already queued the chance to run; it must not add anything more.
    zorv::testing::Pump(200);
    Texts entries = Entries();
    EXPECT_EQ(entries.size(), added);
    EXPECT_EQ(entries[0].substr(0, 3), "-> ");
    EXPECT_EQ(entries[0].substr(3), dir / "c0.mpg");
    // How far the walk gets differs from run to run, so the expected text is built from the count.
    EXPECT_EQ(Counter(), CounterText(1, static_cast<int>(added)));
}

TEST_F(Playlist, DroppedListBringsItsEntriesNotItself) {
    TempDir dir;
    mkdir((dir / "sub").c_str(), 0700);
    WriteFile(dir / "l.m3u", "#EXTM3U\n#EXTINF:1,A\na.mpg\nsub\\b.mpg\nhttp://x/y.ts\n");
    WriteFile(dir / "l.QRT", ":::LIST\r\nc.mpg\r\n\r\n");
    CheckDlgButton(dlg_, IDC_FIX, BST_CHECKED);
    Drop({dir / "l.m3u", dir / "l.QRT", "/p/d.mpg"});
    // Relative names are taken from the folder of the list file that holds them, and the backslash
    // in sub\b.mpg becomes a slash. The web address stays as it is, and comment, header and blank
    // lines give no entry.
    EXPECT_EQ(Entries(), (Texts{"-> " + dir / "a.mpg", "   " + dir / "sub/b.mpg",
                                "   http://x/y.ts", "   " + dir / "c.mpg", "   /p/d.mpg"}));
    // The title comes along.
    EXPECT_EQ(Filer().entryInfo[dir / "a.mpg"].title, "A");
    // EXTINF gives the length in seconds, so its 1 is kept as 1000 milliseconds, under the entry's
    // full path.
    EXPECT_EQ(Filer().entryInfo[dir / "a.mpg"].milliseconds, 1000);
    EXPECT_EQ(Filer().pathForm, PATH_FORM_FULL);
}

// A second start may load another list while UPDATE's dialog is open: the
// chosen file then joins that list instead of replacing one of its entries.
TEST_F(Playlist, UpdateAcrossTheLoadOfAnotherListAppends) {
    TempDir dir;
    WriteFile(dir / "other.QRT", ":::LIST\r\np.mpg\r\nq.mpg\r\n");
    StartFive(1, 1);
    // Takes the place of the fixture's hook and loads the other list from inside the dialog call,
    // so UPDATE gets its answer when its selected index 1 already means another entry, q.mpg.
    zorv::testing::SetFileDialogHook([&](OPENFILENAMEA* ofn, bool) {
        EXPECT_TRUE(LoadListFile((dir / "other.QRT").c_str()));
        CopyCut(ofn->lpstrFile, ofn->nMaxFile, "/n/x.mpg");
        return TRUE;
    });
    Command(IDC_UPDATE);
    // q.mpg has survived, and the current mark on p.mpg comes from the load.
    EXPECT_EQ(Entries(), (Texts{"-> p.mpg", "   q.mpg", "   x.mpg"}));
    EXPECT_EQ(Counter(), "001 / 003");
}

// The first mark from the top decides the current number; the later one stays in its text but is
// not counted.
TEST_F(Playlist, ASecondCurrentMarkFurtherDownIsNotCounted) {
    Texts t = Five(2);
    t[3].replace(0, 2, "->");
    SetEntries(t);
    EXPECT_EQ(Counter(), "002 / 005");
    EXPECT_EQ(Filer().currentNumber, 2);
    EXPECT_EQ(Entries(), t);
}

TEST_F(Playlist, CounterShowsEveryDigit) {
    // Index 999 is entry 1000. Three digits are the least the counter shows, not a limit, so
    // four-digit numbers must come out whole.
    Texts t(1024, "   f.mpg");
    t[999] = "-> f.mpg";
    SetEntries(t);
    EXPECT_EQ(Counter(), "1000 / 1024");
}

TEST_F(Playlist, MarkEntryOutsideTheListDoesNothing) {
    StartFive(1, 2);
    // MarkEntry counts from 1, so 0 and 6 lie just outside the five entries, and 5 below is the
    // last one, at index 4.
    MarkEntry(0, MARK_FAILED);
    MarkEntry(6, MARK_FAILED);
    EXPECT_EQ(Entries(), Five(1));
    MarkEntry(5, MARK_FAILED);
    EXPECT_EQ(Entries()[4], "x  e.mpg");
    EXPECT_EQ(Selection(), 2) << "only the marked entry loses the selection";
}

} // namespace
} // namespace zorv::test
