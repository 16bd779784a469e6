// The line reader's limits, natural name order and file:// URIs.
#include "common/lines.h"
#include "common/names.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace zorv::test {
namespace {

using Strings = std::vector<std::string>;

// The bytes are a std::string, so a case can hold a NUL. The lines count only when the result is
// Read. The name becomes part of the test's name, so it must be unique and made of letters, digits
// and underscores.
struct LinesCase {
    const char* name;
    std::string bytes;
    Strings lines;
    LinesResult result;
};

// The plain TEST(Lines, ...) cases below do not use this fixture; the parameterised ones run as
// Texts/Lines.
class Lines : public ::testing::TestWithParam<LinesCase> {};

// The same file read from disk, through small and large chunks alike, and
// from memory.
TEST_P(Lines, SplitsAndGivesUpAsTheRulesSay) {
    const LinesCase& c = GetParam();
    TempDir dir;
    WriteFile(dir / "f", c.bytes);
    for (bool fromDisk : {true, false}) {
        Strings got;
        std::string why;
        // Copies each line, as the view is only counted on during the call.
        auto take = [&](std::string_view line) {
            got.emplace_back(line);
            return true;
        };
        LinesResult r =
            fromDisk ? ReadLines(dir / "f", 16, take, why) : SplitLines(c.bytes, 16, take, why);
        EXPECT_EQ(r, c.result) << (fromDisk ? "file" : "memory");
        if (c.result == LinesResult::Read) {
            EXPECT_EQ(got, c.lines);
        } else {
            // A refusal has to give its reason; the lines handed over before it are not compared.
            EXPECT_FALSE(why.empty());
        }
    }
}

// The limit of 16 leaves out the line end: 16 x's with CR LF pass, 17 x's do not. A final line
// feed adds no empty line, so two of them give two lines. The literal is split after \x1a because
// the c would otherwise be read as a hex digit, and the NUL case passes its length, 6, as the text
// would else stop at 3 bytes.
INSTANTIATE_TEST_SUITE_P(
    Texts, Lines,
    ::testing::Values(LinesCase{"crlf_and_lf", "a\r\nb\nc", {"a", "b", "c"}, LinesResult::Read},
                      LinesCase{"lone_cr_stays", "a\rb\r\n", {"a\rb"}, LinesResult::Read},
                      LinesCase{"empty_lines", "\n\n", {"", ""}, LinesResult::Read},
                      LinesCase{"eof_byte_ends",
                                "a\nb\x1a"
                                "c\n",
                                {"a", "b"},
                                LinesResult::Read},
                      LinesCase{"line_at_the_limit",
                                std::string(16, 'x') + "\r\n",
                                {std::string(16, 'x')},
                                LinesResult::Read},
                      LinesCase{"line_over_the_limit",
                                "a\n" + std::string(17, 'x') + "\n",
                                {},
                                LinesResult::NotText},
                      LinesCase{"nul_byte", std::string("a\nb\0c\n", 6), {}, LinesResult::NotText}),
    [](const auto& info) { return info.param.name; });

TEST(Lines, StopsWhenTheHandlerSaysSoAndRefusesWhatIsNoFile) {
    TempDir dir;
    WriteFile(dir / "f", "a\nb\nc\n");
    int seen = 0;
    std::string why;
    // The handler returns true for the first line (1 < 2) and false for the second, so the third
    // must not arrive.
    EXPECT_EQ(ReadLines(
                  dir / "f", 16, [&](std::string_view) { return ++seen < 2; }, why),
              LinesResult::Stopped);
    EXPECT_EQ(seen, 2);
    // A plain blocking open of a FIFO without a writer waits forever, so a reader that tried one
    // would hang here.
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    for (const std::string& bad : {dir / "missing", dir.path(), dir / "fifo"}) {
        EXPECT_EQ(ReadLines(
                      bad, 16, [](std::string_view) { return true; }, why),
                  LinesResult::CannotOpen)
            << bad;
    }
}

// Whatever lies where one read of the file ends and the next begins (a
// line, its CR and LF, a NUL, a 0x1A), the file gives what its bytes in
// memory give.
TEST(Lines, ReadFromDiskAsFromMemoryAcrossReads) {
    // Has to match the reader's own chunk size. With another value the test could still pass, but
    // its cuts would miss the place where two reads meet.
    constexpr size_t kRead = 64 * 1024; // what the reader takes at a time
    TempDir dir;
    const std::string tails[] = {"bc\r\nd\n",
                                 "\r\n\r\nlast",
                                 std::string("ab\ncd\0e\n", 8),
                                 "ab\x1a"
                                 "cd\n",
                                 "ab\ncd",
                                 std::string(150, 'z') + "\n"};
    for (const std::string& tail : tails) {
        // The cut is the number of tail bytes that fall before the boundary. For "bc\r\nd\n" and
        // cut 3, the filler is 65533 bytes, the first read ends with the CR and the next begins
        // with the LF.
        for (size_t cut = 0; cut <= tail.size(); ++cut) {
            std::string bytes;
            // Filler lines are 99 x's and a line feed; the tail joins the unfinished last one.
            // With the 150 z's, cut 0 gives 36 + 150 = 186 bytes, within the limit of 200, while
            // cut 37 gives 99 + 150 = 249, so refusals are compared too.
            while (bytes.size() < kRead - cut)
                bytes += bytes.size() % 100 == 99 ? '\n' : 'x';
            bytes += tail + "\nafter\n" + "end\n";
            WriteFile(dir / "f", bytes);
            Strings fromDisk, fromMemory;
            std::string whyDisk, whyMemory;
            LinesResult disk = ReadLines(
                dir / "f", 200,
                [&](std::string_view line) {
                    fromDisk.emplace_back(line);
                    return true;
                },
                whyDisk);
            LinesResult memory = SplitLines(
                bytes, 200,
                [&](std::string_view line) {
                    fromMemory.emplace_back(line);
                    return true;
                },
                whyMemory);
            SCOPED_TRACE(testing::PrintToString(tail) + " cut " + std::to_string(cut));
            EXPECT_EQ(disk, memory);
            EXPECT_EQ(fromDisk, fromMemory);
            EXPECT_EQ(whyDisk, whyMemory);
        }
    }
}

TEST(Names, NaturalOrderPutsNineBeforeTen) {
    Strings names = {"clip10.mpg", "Clip2.mpg", "clip9.mpg", "clip010.mpg", "b", "A", "clip1.mpg"};
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return NaturalLess(a, b); });
    // clip010 and clip10 have equal numbers, yet need a fixed order: were they a tie, std::sort
    // could leave them either way round.
    EXPECT_EQ(names, (Strings{"A", "b", "clip1.mpg", "Clip2.mpg", "clip9.mpg", "clip010.mpg",
                              "clip10.mpg"}));
    EXPECT_TRUE(HasExtension("a.MPG", "mpg"));
    EXPECT_FALSE(HasExtension("mpg", "mpg"));
    EXPECT_FALSE(HasExtension("a.xmpg", "mpg"));
}

TEST(Names, FileUrisGiveLocalPathsAndNothingElse) {
    // A drive letter loses the slash before it, but not when its colon is escaped. A percent sign
    // without two hex digits after it stays as it is.
    const std::vector<std::pair<std::string, std::string>> good = {
        {"file:///m/a%20b.mpg", "/m/a b.mpg"},
        {"FILE://localhost/m/%e6%97%a5.mpg", "/m/\xe6\x97\xa5.mpg"},
        {"file:///C:/films/a.mpg", "C:/films/a.mpg"},
        {"file:///T%3A/a.mpg", "/T:/a.mpg"},
        {"file:///m/100%.mpg", "/m/100%.mpg"},
    };
    for (const auto& [uri, want] : good) {
        std::string path;
        EXPECT_TRUE(FileUriPath(uri, path)) << uri;
        EXPECT_EQ(path, want);
    }
    // A decoded line feed or 0x1A would split or end a saved list.
    for (const char* bad :
         {"file://server/share/a.mpg", "file:///m/a%00.mpg", "file:///mb%0a/1.mpg",
          "file:///m/a%1A.mpg", "http://x/a.mpg", "/m/a.mpg", "file:"}) {
        std::string path;
        EXPECT_FALSE(FileUriPath(bad, path)) << bad;
    }
    EXPECT_TRUE(IsUrl("rtsp://cam/1"));
    EXPECT_FALSE(IsUrl("C:\\a.mpg"));
    EXPECT_FALSE(IsUrl("://x"));
}

} // namespace
} // namespace zorv::test
