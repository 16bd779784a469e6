// List files byte by byte: reading, writing, the conversions and the dialogs.
#include "common/paths.h"
#include "common/protocol.h"
#include "filer/filer.h"
#include "filer/ids.h"
#include "platform/testing.h"
#include "tests/filer_seq/inproc.h"
#include "tests/support/support.h"

#include <cstring>
#include <sys/stat.h>

namespace zorv::test {
namespace {

using filer::Filer;
using filer::PATH_FORM_BARE;
using filer::PATH_FORM_FULL;
using Strings = std::vector<std::string>;

const std::string LONG_NAME(1500, 'a');
const std::string CUT_NAME(1020, 'a');
// "日本" in Shift-JIS and in UTF-8.
const std::string NIHON_SJIS = "\x93\xfa\x96\x7b";
const std::string NIHON_UTF8 = "\xe6\x97\xa5\xe6\x9c\xac";

struct LoadCase {
    const char* name;
    std::string bytes;
    Strings entries;
    bool fix;
    const char* counter;
};

class LoadList : public FilerDialogTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadList, ReadsEntriesFormAndCounter) {
    const LoadCase& c = GetParam();
    TempDir dir;
    std::string path = dir / "list.QRT";
    WriteFile(path, c.bytes);
    // A stale list and the opposite form, so that the load must replace both.
    SetEntries({"-> old.mpg"}, c.fix ? PATH_FORM_BARE : PATH_FORM_FULL);
    Check(IDC_FIX, !c.fix);

    ASSERT_TRUE(filer::LoadListFile(path.c_str()));
    EXPECT_EQ(Entries(), c.entries);
    EXPECT_EQ(Checked(IDC_FIX), c.fix);
    EXPECT_EQ(Filer().pathForm, c.fix ? PATH_FORM_FULL : PATH_FORM_BARE);
    EXPECT_EQ(Counter(), c.counter);
    EXPECT_EQ(Filer().entryCount, static_cast<int>(c.entries.size()));
    EXPECT_EQ(Title(), path);
    EXPECT_STREQ(Filer().listPath, path.c_str());
    EXPECT_STREQ(Filer().listDirectory, dir.path().c_str());
    EXPECT_STREQ(Filer().listName, "list.QRT");
}

INSTANTIATE_TEST_SUITE_P(
    Files, LoadList,
    ::testing::Values(
        LoadCase{"relative",
                 ":::LIST\r\na.mpg\r\nb.mpg\r\n",
                 {"-> a.mpg", "   b.mpg"},
                 false,
                 "001 / 002"},
        LoadCase{"absolute_windows",
                 "C:\\m\\a.mpg\r\n\r\nnotes\r\n\\\\srv\\share\\b.mpg\r\n",
                 {"-> C:\\m\\a.mpg", "   \\\\srv\\share\\b.mpg"},
                 true,
                 "001 / 002"},
        LoadCase{"absolute_linux",
                 "/m/a.mpg\r\n\r\nnotes\r\n/n/b.mpg\r\n",
                 {"-> /m/a.mpg", "   /n/b.mpg"},
                 true,
                 "001 / 002"},
        LoadCase{"any_three_colons_header",
                 ":::anything\r\na.mpg\r\n",
                 {"-> a.mpg"},
                 false,
                 "001 / 001"},
        LoadCase{"later_two_colons_in_absolute",
                 "/m/a.mpg\r\n::x\r\n",
                 {"-> /m/a.mpg", "   ::x"},
                 true,
                 "001 / 002"},
        LoadCase{"blank_lines_in_relative",
                 ":::LIST\r\na.mpg\r\n\r\nb.mpg\r\n",
                 {"-> a.mpg", "   ", "   b.mpg"},
                 false,
                 "001 / 003"},
        LoadCase{
            "lf_only", ":::LIST\na.mpg\nb.mpg\n", {"-> a.mpg", "   b.mpg"}, false, "001 / 002"},
        LoadCase{
            "lone_cr_inside_line", ":::LIST\r\na\rb.mpg\r\n", {"-> a\rb.mpg"}, false, "001 / 001"},
        LoadCase{"eof_byte_ends_text",
                 ":::LIST\r\na.mpg\r\n\x1A"
                 "b.mpg\r\n",
                 {"-> a.mpg"},
                 false,
                 "001 / 001"},
        LoadCase{"no_final_line_end",
                 ":::LIST\r\na.mpg\r\nb.mpg",
                 {"-> a.mpg", "   b.mpg"},
                 false,
                 "001 / 002"},
        LoadCase{"only_header", ":::LIST\r\n", {}, false, "000 / 000"},
        LoadCase{"absolute_of_non_paths", "notes\r\nmore\r\n", {}, true, "000 / 000"},
        LoadCase{"shift_jis",
                 ":::LIST\r\n" + NIHON_SJIS + ".mpg\r\nb.mpg\r\n",
                 {"-> " + NIHON_UTF8 + ".mpg", "   b.mpg"},
                 false,
                 "001 / 002"},
        LoadCase{"shift_jis_absolute",
                 "C:\\" + NIHON_SJIS + "\\a.mpg\r\n",
                 {"-> C:\\" + NIHON_UTF8 + "\\a.mpg"},
                 true,
                 "001 / 001"},
        LoadCase{"utf8_kept",
                 ":::LIST\r\n" + NIHON_UTF8 + ".mpg\r\n",
                 {"-> " + NIHON_UTF8 + ".mpg"},
                 false,
                 "001 / 001"},
        // A line longer than an entry is one entry, cut, not several pieces.
        LoadCase{"long_line_relative",
                 ":::LIST\r\n" + LONG_NAME + "\r\nb.mpg\r\n",
                 {"-> " + CUT_NAME, "   b.mpg"},
                 false,
                 "001 / 002"},
        LoadCase{"long_line_absolute",
                 "/" + LONG_NAME + "\r\n/b.mpg\r\n",
                 {"-> /" + CUT_NAME.substr(1), "   /b.mpg"},
                 true,
                 "001 / 002"},
        LoadCase{"long_line_cut_on_character",
                 ":::LIST\r\n" + std::string(1019, 'a') + NIHON_UTF8 + "\r\n",
                 {"-> " + std::string(1019, 'a')},
                 false,
                 "001 / 001"}),
    [](const auto& info) { return info.param.name; });

class ListFile : public FilerDialogTest {};

TEST_F(ListFile, FileWithNoLinesEmptiesTheListAndKeepsTheForm) {
    TempDir dir;
    std::string path = dir / "empty.QRT";
    WriteFile(path, "");
    for (int form : {PATH_FORM_BARE, PATH_FORM_FULL}) {
        SetEntries({"-> a.mpg", "   b.mpg"}, form);
        Check(IDC_FIX, form != PATH_FORM_FULL);
        ASSERT_TRUE(filer::LoadListFile(path.c_str()));
        EXPECT_TRUE(Entries().empty());
        EXPECT_EQ(Filer().pathForm, form);
        EXPECT_EQ(Checked(IDC_FIX), form == PATH_FORM_FULL);
        EXPECT_EQ(Counter(), "000 / 000");
        EXPECT_EQ(Filer().currentNumber, 0);
        EXPECT_EQ(Title(), path);
    }
}

TEST_F(ListFile, UnreadablePathKeepsTheOldList) {
    TempDir dir;
    std::string list = dir / "a.QRT";
    WriteFile(list, ":::LIST\r\na.mpg\r\n");
    ASSERT_TRUE(filer::LoadListFile(list.c_str()));
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    for (std::string bad : {dir / "missing.QRT", dir.path(), dir / "fifo", std::string()}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(filer::LoadListFile(bad.c_str()));
        EXPECT_EQ(Entries(), Strings{"-> a.mpg"});
        EXPECT_EQ(Title(), list);
        EXPECT_STREQ(Filer().listPath, list.c_str());
        EXPECT_EQ(Counter(), "001 / 001");
    }
}

TEST_F(ListFile, BlankEntriesOfARelativeListAreWrittenBackEmpty) {
    TempDir dir;
    const std::string bytes = ":::LIST\r\na.mpg\r\n\r\nb.mpg\r\n";
    WriteFile(dir / "in.QRT", bytes);
    ASSERT_TRUE(filer::LoadListFile((dir / "in.QRT").c_str()));
    ASSERT_TRUE(filer::SaveListFile((dir / "out.QRT").c_str()));
    EXPECT_EQ(ReadFile(dir / "out.QRT"), bytes);
}

TEST_F(ListFile, ShiftJisListIsWrittenBackAsUtf8) {
    TempDir dir;
    WriteFile(dir / "in.QRT", ":::LIST\r\n" + NIHON_SJIS + ".mpg\r\n");
    ASSERT_TRUE(filer::LoadListFile((dir / "in.QRT").c_str()));
    ASSERT_TRUE(filer::SaveListFile((dir / "out.QRT").c_str()));
    EXPECT_EQ(ReadFile(dir / "out.QRT"), ":::LIST\r\n" + NIHON_UTF8 + ".mpg\r\n");
}

struct SaveCase {
    const char* name;
    Strings entries; // names as stored, marks added by the test
    int pathForm;
    bool fix;
    const char* chosen; // relative to the test folder
    const char* written;
    std::string bytes; // "@" stands for the test folder
};

class SaveList : public FilerDialogTest, public ::testing::WithParamInterface<SaveCase> {};

std::string Expand(std::string s, const std::string& dir) {
    for (size_t at; (at = s.find('@')) != std::string::npos;)
        s.replace(at, 1, dir);
    return s;
}

TEST_P(SaveList, WritesTheConvertedNames) {
    const SaveCase& c = GetParam();
    TempDir dir;
    mkdir((dir / "old.films").c_str(), 0700);
    Strings texts;
    for (const std::string& e : c.entries)
        texts.push_back((texts.empty() ? "-> " : "   ") + Expand(e, dir.path()));
    SetEntries(texts, c.pathForm);
    Check(IDC_FIX, c.fix);
    std::string chosen = dir / c.chosen;

    ASSERT_TRUE(filer::SaveListFile(chosen.c_str()));
    EXPECT_EQ(ReadFile(dir / c.written), Expand(c.bytes, dir.path()));
    if (std::strcmp(c.chosen, c.written) != 0) {
        EXPECT_FALSE(FileExists(chosen));
    }
    // The list path is the name as chosen; the list itself is untouched.
    EXPECT_STREQ(Filer().listPath, chosen.c_str());
    EXPECT_EQ(Title(), chosen);
    EXPECT_EQ(std::string(Filer().listDirectory) + "/" + Filer().listName, chosen);
    EXPECT_EQ(Entries(), texts);
    EXPECT_EQ(Filer().pathForm, c.pathForm);
    EXPECT_EQ(Checked(IDC_FIX), c.fix);
}

INSTANTIATE_TEST_SUITE_P(Conversions, SaveList,
                         ::testing::Values(SaveCase{"relative_of_bare",
                                                    {"a.mpg", "b.mpg"},
                                                    PATH_FORM_BARE,
                                                    false,
                                                    "x.QRT",
                                                    "x.QRT",
                                                    ":::LIST\r\na.mpg\r\nb.mpg\r\n"},
                                           SaveCase{"relative_of_full",
                                                    {"/m/a.mpg", "/n/b.mpg"},
                                                    PATH_FORM_FULL,
                                                    false,
                                                    "x.QRT",
                                                    "x.QRT",
                                                    ":::LIST\r\na.mpg\r\nb.mpg\r\n"},
                                           SaveCase{"absolute_of_full",
                                                    {"/m/a.mpg", "/n/b.mpg"},
                                                    PATH_FORM_FULL,
                                                    true,
                                                    "x.QRT",
                                                    "x.QRT",
                                                    "/m/a.mpg\r\n/n/b.mpg\r\n"},
                                           SaveCase{"absolute_of_bare",
                                                    {"a.mpg", "b.mpg"},
                                                    PATH_FORM_BARE,
                                                    true,
                                                    "x",
                                                    "x.QRT",
                                                    "@/a.mpg\r\n@/b.mpg\r\n"},
                                           SaveCase{"dot_in_folder_adds_nothing",
                                                    {"a.mpg"},
                                                    PATH_FORM_BARE,
                                                    false,
                                                    "old.films/mylist",
                                                    "old.films/mylist",
                                                    ":::LIST\r\na.mpg\r\n"},
                                           SaveCase{"blank_entry",
                                                    {"a.mpg", ""},
                                                    PATH_FORM_BARE,
                                                    false,
                                                    "x.QRT",
                                                    "x.QRT",
                                                    ":::LIST\r\na.mpg\r\n\r\n"}),
                         [](const auto& info) { return info.param.name; });

TEST_F(ListFile, SaveWritesOnlyCountedEntries) {
    TempDir dir;
    SetEntries({"-> a.mpg", "   b.mpg"}, PATH_FORM_BARE);
    Filer().entryCount = 1;
    ASSERT_TRUE(filer::SaveListFile((dir / "x.QRT").c_str()));
    EXPECT_EQ(ReadFile(dir / "x.QRT"), ":::LIST\r\na.mpg\r\n");
}

TEST_F(ListFile, TargetThatCannotBeCreatedChangesNothing) {
    TempDir dir;
    SetEntries({"-> a.mpg"}, PATH_FORM_BARE);
    std::string bad = dir / "no/such/x.QRT";
    EXPECT_FALSE(filer::SaveListFile(bad.c_str()));
    EXPECT_STREQ(Filer().listPath, "");
    EXPECT_EQ(Title(), "");
}

// A dotless name gets ".QRT"; the dialog only asked about the dotless name,
// so an existing .QRT is replaced only when the user says yes.
struct OverwriteCase {
    const char* name;
    bool exists;
    int answer;
    bool asked;
    bool replaced;
};

class OverwriteQuestion : public FilerDialogTest,
                          public ::testing::WithParamInterface<OverwriteCase> {};

TEST_P(OverwriteQuestion, AsksBeforeReplacingTheQrtFile) {
    const OverwriteCase& c = GetParam();
    TempDir dir;
    if (c.exists) WriteFile(dir / "mylist.QRT", "OLD");
    SetEntries({"-> a.mpg"}, PATH_FORM_BARE);
    int asked = 0;
    UINT type = 0;
    std::string text;
    testing::SetMessageBoxHook([&](HWND owner, const std::string& t, const std::string&, UINT ty) {
        ++asked;
        text = t;
        type = ty;
        EXPECT_EQ(owner, dlg_);
        return c.answer;
    });
    std::string chosen = dir / "mylist";
    EXPECT_EQ(filer::SaveListFile(chosen.c_str()), c.replaced);
    EXPECT_EQ(asked, c.asked ? 1 : 0);
    if (c.asked) {
        EXPECT_EQ(type & 0xF, MB_YESNO);
        EXPECT_NE(text.find(dir / "mylist.QRT"), std::string::npos) << text;
    }
    EXPECT_EQ(ReadFile(dir / "mylist.QRT"), c.replaced ? ":::LIST\r\na.mpg\r\n" : "OLD");
    EXPECT_STREQ(Filer().listPath, c.replaced ? chosen.c_str() : "");
    EXPECT_FALSE(FileExists(chosen));
}

INSTANTIATE_TEST_SUITE_P(Answers, OverwriteQuestion,
                         ::testing::Values(OverwriteCase{"absent", false, IDNO, false, true},
                                           OverwriteCase{"yes", true, IDYES, true, true},
                                           OverwriteCase{"no", true, IDNO, true, false}),
                         [](const auto& info) { return info.param.name; });

TEST_F(ListFile, NameWithADotIsNotAskedAboutAgain) {
    TempDir dir;
    WriteFile(dir / "mylist.QRT", "OLD");
    SetEntries({"-> a.mpg"}, PATH_FORM_BARE);
    int asked = 0;
    testing::SetMessageBoxHook([&](HWND, const std::string&, const std::string&, UINT) {
        ++asked;
        return IDNO;
    });
    ASSERT_TRUE(filer::SaveListFile((dir / "mylist.QRT").c_str()));
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(ReadFile(dir / "mylist.QRT"), ":::LIST\r\na.mpg\r\n");
}

constexpr char FILTER_BYTES[] = "QRT Text (*.QRT)\0*.QRT\0ALL (*.*)\0*.*\0";
const std::string FILTER(FILTER_BYTES, sizeof FILTER_BYTES); // with the closing second NUL

std::string FilterOf(const OPENFILENAMEA* ofn) {
    const char* p = ofn->lpstrFilter;
    size_t n = 0;
    while (p[n] || p[n + 1])
        ++n;
    return std::string(p, n + 2);
}

TEST_F(ListFile, LoadButtonOpensTheChosenList) {
    TempDir dir;
    WriteFile(dir / "l.QRT", ":::LIST\r\na.mpg\r\n");
    zorv::CopyCut(Filer().listDirectory, sizeof Filer().listDirectory, dir.path());
    int calls = 0;
    testing::SetFileDialogHook([&](OPENFILENAMEA* ofn, bool save) {
        ++calls;
        EXPECT_FALSE(save);
        EXPECT_EQ(ofn->hwndOwner, dlg_);
        EXPECT_EQ(FilterOf(ofn), FILTER);
        EXPECT_EQ(ofn->nFilterIndex, 1u);
        EXPECT_EQ(ofn->Flags, 0x804u);
        EXPECT_EQ(ofn->nMaxFile, 1024u);
        EXPECT_STREQ(ofn->lpstrFile, "");
        EXPECT_STREQ(ofn->lpstrInitialDir, dir.path().c_str());
        zorv::CopyCut(ofn->lpstrFile, ofn->nMaxFile, dir / "l.QRT");
        return TRUE;
    });
    filer::OnLoadCommand(dlg_);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(Entries(), Strings{"-> a.mpg"});

    testing::SetFileDialogHook([&](OPENFILENAMEA* ofn, bool) {
        zorv::CopyCut(ofn->lpstrFile, ofn->nMaxFile, dir / "other.QRT");
        return FALSE;
    });
    WriteFile(dir / "other.QRT", ":::LIST\r\nb.mpg\r\n");
    filer::OnLoadCommand(dlg_);
    EXPECT_EQ(Entries(), Strings{"-> a.mpg"});
}

TEST_F(ListFile, SaveButtonProposesTheListNameAndSkipsAnEmptyList) {
    TempDir dir;
    int calls = 0;
    std::string proposed;
    testing::SetFileDialogHook([&](OPENFILENAMEA* ofn, bool save) {
        ++calls;
        EXPECT_TRUE(save);
        EXPECT_EQ(FilterOf(ofn), FILTER);
        EXPECT_EQ(ofn->nFilterIndex, 1u);
        EXPECT_EQ(ofn->Flags, 0x806u);
        EXPECT_STREQ(ofn->lpstrInitialDir, Filer().listDirectory);
        proposed = ofn->lpstrFile;
        zorv::CopyCut(ofn->lpstrFile, ofn->nMaxFile, dir / "saved.QRT");
        return TRUE;
    });
    filer::OnSaveCommand(dlg_);
    EXPECT_EQ(calls, 0) << "an empty list is never saved";

    SetEntries({"-> a.mpg"}, PATH_FORM_BARE);
    filer::OnSaveCommand(dlg_);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(proposed, "") << "no list path yet";
    EXPECT_EQ(ReadFile(dir / "saved.QRT"), ":::LIST\r\na.mpg\r\n");

    filer::OnSaveCommand(dlg_);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(proposed, "saved.QRT");
}

TEST_F(ListFile, MailboxLoadKeepsTheListButTakesThePath) {
    TempDir dir;
    WriteFile(dir / "l.QRT", ":::LIST\r\na.mpg\r\nb.mpg\r\n");
    SetDlgItemTextA(dlg_, IDC_FILER_MAILBOX, (dir / "l.QRT").c_str());
    filer::OnDeferredAction(dlg_, ACT_LOAD_MAILBOX);
    EXPECT_EQ(Entries(), (Strings{"-> a.mpg", "   b.mpg"}));
    EXPECT_STREQ(Filer().listName, "l.QRT");

    SetDlgItemTextA(dlg_, IDC_FILER_MAILBOX, (dir / "gone.QRT").c_str());
    filer::OnDeferredAction(dlg_, ACT_LOAD_MAILBOX);
    EXPECT_EQ(Entries(), (Strings{"-> a.mpg", "   b.mpg"}));
    EXPECT_STREQ(Filer().listPath, (dir / "gone.QRT").c_str());
    EXPECT_STREQ(Filer().listName, "l.QRT");
}

} // namespace
} // namespace zorv::test
