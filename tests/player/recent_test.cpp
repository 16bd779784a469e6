// The recent movies and folders: which opens count, what the Open dialog is
// offered, and section [Recent] of the settings file, which no write of it
// lets touch the rest of the file.
#include "common/files.h"
#include "common/profile.h"
#include "common/text.h"
#include "tests/player/harness.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace zorv::player::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using zorv::test::ReadFile;
using zorv::test::WriteFile;

// Everything of the file but section [Recent], which ends the file here.
std::string BeforeRecent(const std::string& text) {
    std::string lower = text;
    for (char& c : lower)
        c = AsciiLower(c);
    return text.substr(0, lower.find("[recent]"));
}

// A movie file of its own (its bytes do not matter to the simulated device).
std::string Movie(const zorv::test::TempDir& dir, const std::string& name) {
    const std::string path = dir / name;
    fs::create_directories(fs::path(path).parent_path());
    WriteFile(path, "movie");
    sim::AddMedia(path, {});
    return path;
}

std::vector<std::string> PathsOf(const char* list) {
    std::vector<std::string> paths;
    for (; list && *list; list += std::strlen(list) + 1)
        paths.emplace_back(list);
    return paths;
}

class RecentTest : public PanelTest {
  protected:
    RecentLists Stored() { return ReadRecent(SettingsPath().c_str()); }
    // What the Open dialog is given, the dialog cancelled.
    RecentLists Offered() {
        RecentLists seen;
        zorv::testing::SetFileDialogHook([&](OPENFILENAMEA* ofn, bool) {
            seen = {PathsOf(ofn->lpstrRecentFiles), PathsOf(ofn->lpstrRecentFolders)};
            return FALSE;
        });
        SendMessageA(GetDlgItem(dlg, IDC_OPEN), BM_CLICK, 0, 0);
        zorv::testing::SetFileDialogHook(nullptr);
        return seen;
    }
};

TEST_F(RecentTest, MoviesAPersonOpensComeFirstButNotAListsEntries) {
    settings = "Freeze=1\nLastDir=/somewhere\n";
    const std::string a = Movie(dir, "a.mkv"), b = Movie(dir, "far/b.mkv");
    const std::string c = Movie(dir, "c.mkv"), entry = Movie(dir, "list/entry.mkv");
    Start(a); // the command line
    Flush();
    const std::string config = SettingsFile();
    OpenThroughMailbox(b); // a second start, a drop, the dialog, the media remote
    OpenThroughMailbox(dir / "missing.mkv");
    OpenThroughMailbox(c);
    OpenThroughMailbox(b);
    // The linked filer's entries are its list's.
    SetText(IDC_PLAYER_MAILBOX, entry);
    PostMessageA(dlg, WM_REMOTE_CONTROL, RC_PLAY, static_cast<LPARAM>(LinkFiler()));
    Flush();
    ASSERT_EQ(sim::OpenPath(), entry);
    // ... and the next open by hand counts again.
    OpenThroughMailbox(c);

    EXPECT_THAT(Stored().movies, ElementsAre(c, b, a));
    EXPECT_THAT(Stored().folders, ElementsAre(dir.path(), dir / "far"));
    EXPECT_EQ(BeforeRecent(SettingsFile()), BeforeRecent(config));
    EXPECT_EQ(Offered().movies, Stored().movies);
    EXPECT_EQ(Offered().folders, Stored().folders);

    // The close writes [Config] around a [Recent] it leaves as it is.
    const std::string recent = SettingsFile().substr(SettingsFile().find("[Recent]"));
    CloseWithMessage();
    EXPECT_NE(SettingsFile().find(recent), std::string::npos) << SettingsFile();
}

// A movie not there now is not offered; it stays in the file while its
// folder is out of reach too (a disc, a share), and goes once its folder is
// back without it.
TEST_F(RecentTest, WhatIsMissingIsNotOfferedAndWhatIsGoneIsForgotten) {
    const std::string kept = Movie(dir, "kept.mkv"), deleted = Movie(dir, "deleted.mkv");
    const std::string away = Movie(dir, "disc/videos/away.mkv"), now = Movie(dir, "now.mkv");
    Start(kept);
    OpenThroughMailbox(away);
    OpenThroughMailbox(deleted);
    fs::remove(deleted);
    fs::rename(dir / "disc", dir / "disc-unplugged");

    EXPECT_THAT(Offered().movies, ElementsAre(kept));
    EXPECT_THAT(Offered().folders, ElementsAre(dir.path()));
    EXPECT_THAT(Stored().movies, ElementsAre(deleted, away, kept));

    OpenThroughMailbox(now);
    EXPECT_THAT(Stored().movies, ElementsAre(now, away, kept));
    EXPECT_THAT(Stored().folders, ElementsAre(dir.path(), dir / "disc/videos"));
    fs::rename(dir / "disc-unplugged", dir / "disc");
    EXPECT_THAT(Offered().movies, ElementsAre(now, away, kept));
}

TEST_F(RecentTest, NoRecentFilesOfferNone) {
    Start("");
    const RecentLists offered = Offered();
    EXPECT_THAT(offered.movies, IsEmpty());
    EXPECT_THAT(offered.folders, IsEmpty());
}

// The section alone, without a panel.
class RecentSection : public ::testing::Test {
  protected:
    std::string Remember(const std::string& name) {
        const std::string path = dir / name;
        fs::create_directories(fs::path(path).parent_path());
        WriteFile(path, "movie");
        RememberOpened(file.c_str(), path.c_str());
        return path;
    }
    zorv::test::TempDir dir;
    std::string file = dir / "ZorvKP.cfg";
};

constexpr const char* kOthers = "[Config]\nFreeze=1\nLastDir=/x\n\n[ZorvQRT]\nLoop=1\n";

TEST_F(RecentSection, TenOfEachNewestFirstOnceEachAndNothingElseTouched) {
    WriteFile(file, kOthers);
    std::vector<std::string> movies, folders;
    for (int i = 0; i < 12; ++i) {
        const std::string folder = "f" + std::to_string(i);
        movies.insert(movies.begin(), Remember(folder + "/m.mkv"));
        folders.insert(folders.begin(), dir / folder);
    }
    movies.resize(10);
    folders.resize(10);
    EXPECT_THAT(ReadRecent(file.c_str()).movies, ElementsAreArray(movies));
    EXPECT_THAT(ReadRecent(file.c_str()).folders, ElementsAreArray(folders));

    // Opened again: to the front, not twice.
    const std::string again = Remember("f5/m.mkv");
    EXPECT_EQ(ReadRecent(file.c_str()).movies.front(), again);
    EXPECT_EQ(ReadRecent(file.c_str()).movies.size(), 10u);
    const std::vector<std::string> stored = ReadRecent(file.c_str()).folders;
    EXPECT_EQ(std::count(stored.begin(), stored.end(), dir / "f5"), 1);

    const std::string text = ReadFile(file);
    EXPECT_EQ(BeforeRecent(text), std::string(kOthers) + "\n");
    // 20 keys and the header.
    EXPECT_EQ(std::count(text.begin() + text.find("[Recent]"), text.end(), '\n'), 21);
}

// What another hand or program left in the section reads safely: what is
// no recent path is left out, and the next open writes the section anew.
TEST_F(RecentSection, MalformedOrHugeSectionsReadSafely) {
    const std::string real = dir / "real.mkv";
    WriteFile(real, "movie");
    std::string huge = "[Recent]\n";
    while (huge.size() < 900 * 1024)
        huge += "Movie1=/" + std::string(700, 'x') + "\nJunk line without a key\n";
    const struct {
        const char* what;
        std::string section;
        std::vector<std::string> movies; // as read
    } cases[] = {
        {"keys out of range, relative and empty paths",
         "[Recent]\nMovie0=/a\nMovie11=/b\nMovie01=/c\nMovie=/d\nMovie2=rel.mkv\nMovie3=\n"
         "Movie99999999999999999999=/e\nMovie4=" +
             real + "\n",
         {real}},
        {"duplicate keys and paths, any case",
         "[recent]\nmovie2=/zorv-away/b\nMOVIE1=/zorv-away/a\nMovie1=/z\nMovie3=/zorv-away/a\n",
         {"/zorv-away/a", "/zorv-away/b"}},
        {"a path too long to open", "[Recent]\nMovie1=/" + std::string(700, 'y') + "\n", {}},
        {"lines of no key",
         "[Recent]\n;Movie1=/c\n=/d\n[Recent\nMovie2=/zorv-away/e\n",
         {"/zorv-away/e"}},
        {"huge", huge, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(file, std::string(kOthers) + "\n" + c.section);
        EXPECT_THAT(ReadRecent(file.c_str()).movies, ElementsAreArray(c.movies));
        EXPECT_THAT(ReadRecent(file.c_str()).folders, IsEmpty());

        const std::string opened = Remember("opened.mkv");
        std::vector<std::string> after = {opened};
        for (const std::string& m : c.movies)
            if (m != opened) after.push_back(m);
        EXPECT_THAT(ReadRecent(file.c_str()).movies, ElementsAreArray(after));
        const std::string text = ReadFile(file);
        EXPECT_EQ(BeforeRecent(text), std::string(kOthers) + "\n");
        EXPECT_LT(text.size(), 4096u);
    }
}

// Paths a value cannot hold as they are (it is read back trimmed, on one
// line) are not kept, rather than kept wrong.
TEST_F(RecentSection, PathsAValueCannotHoldAreLeftOut) {
    for (const char* name : {"ends in a blank.mkv ", "two\nlines.mkv"})
        Remember(name);
    RememberOpened(file.c_str(), (dir / "not there.mkv").c_str());
    RememberOpened(file.c_str(), dir.path().c_str()); // a folder is no movie
    EXPECT_THAT(ReadRecent(file.c_str()).movies, IsEmpty());
    EXPECT_FALSE(zorv::test::FileExists(file));

    // A relative path is kept as the absolute one it opened.
    const std::string here = zorv::CurrentDirectory();
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    fs::create_directory(dir / "sub");
    WriteFile(dir / "rel.mkv", "movie");
    RememberOpened(file.c_str(), "./sub/../rel.mkv");
    ASSERT_EQ(::chdir(here.c_str()), 0);
    EXPECT_THAT(ReadRecent(file.c_str()).movies, ElementsAre(dir / "rel.mkv"));
}

// Two copies of the player opening movies at the same moment: every
// read-change-write of the section holds the writers' lock, so neither
// loses the other's movies.
TEST_F(RecentSection, TwoCopiesOpeningAtOnceLoseNothing) {
    WriteFile(file, kOthers);
    std::vector<std::string> all;
    for (const char* who : {"a", "b"})
        for (int i = 0; i < 5; ++i) {
            const std::string path = dir / (std::string(who) + std::to_string(i) + ".mkv");
            WriteFile(path, "movie");
            all.push_back(path);
        }
    auto copy = [&](size_t first) {
        for (int round = 0; round < 8; ++round)
            for (size_t i = first; i < first + 5; ++i)
                RememberOpened(file.c_str(), all[i].c_str());
        _exit(0);
    };
    const pid_t a = fork();
    if (a == 0) copy(0);
    const pid_t b = fork();
    if (b == 0) copy(5);
    int status = 0;
    waitpid(a, &status, 0);
    waitpid(b, &status, 0);
    std::vector<std::string> stored = ReadRecent(file.c_str()).movies;
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored, all);
    EXPECT_EQ(BeforeRecent(ReadFile(file)), std::string(kOthers) + "\n");
}

} // namespace
} // namespace zorv::player::test
