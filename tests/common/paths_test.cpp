/*
 * Checks how a path is split into folder and file name, how a character is searched for, and how a
 * string is cut to fit a buffer. The splits run from a table, each row through both FileNamePart
 * and DirectoryPart; the other tests call their function directly and share no state. Shift_JIS is
 * the hard part: the second byte of a character can equal an ASCII one such as the backslash, so a
 * search has to step over whole characters.
 */
#include "common/paths.h"

#include <gtest/gtest.h>

using zorv::CodePage;

namespace {

// The folder comes without its final separator, so "/a.mpg" and "a.mpg" both expect an empty one.
struct SplitCase {
    const char* name;
    const char* path;
    CodePage cp;
    const char* file;
    const char* dir;
};

class PathSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(PathSplit, SplitsAtTheLastSeparator) {
    const SplitCase& c = GetParam();
    EXPECT_EQ(zorv::FileNamePart(c.path, c.cp), c.file);
    EXPECT_EQ(zorv::DirectoryPart(c.path, c.cp), c.dir);
}

// The last row ends in a lead byte with no second byte, where stepping two bytes would pass the
// end of the string.
INSTANTIATE_TEST_SUITE_P(
    Cases, PathSplit,
    ::testing::Values(
        SplitCase{"utf8", "/home/u/movies/a.mpg", CodePage::Utf8, "a.mpg", "/home/u/movies"},
        SplitCase{"utf8_root_file", "/a.mpg", CodePage::Utf8, "a.mpg", ""},
        SplitCase{"utf8_no_separator", "a.mpg", CodePage::Utf8, "a.mpg", ""},
        SplitCase{"utf8_trailing_separator", "/m/", CodePage::Utf8, "", "/m"},
        SplitCase{"utf8_multibyte", "/\xe6\x98\xa0\xe7\x94\xbb/\xe5\x8b\x95.mpg", CodePage::Utf8,
                  "\xe5\x8b\x95.mpg", "/\xe6\x98\xa0\xe7\x94\xbb"},
        SplitCase{"sjis", "C:\\movies\\a.mpg", CodePage::ShiftJis, "a.mpg", "C:\\movies"},
        SplitCase{"sjis_drive_root", "C:\\a.mpg", CodePage::ShiftJis, "a.mpg", "C:"},
        // "表" is 0x95 0x5C: its trail byte is not a separator.
        SplitCase{"sjis_trail_byte_5c", "C:\\\x95\x5C.mpg", CodePage::ShiftJis, "\x95\x5C.mpg",
                  "C:"},
        SplitCase{"sjis_trail_byte_5c_in_folder", "D:\\\x83\x5C\x83\x74\x83\x67\\b.mpg",
                  CodePage::ShiftJis, "b.mpg", "D:\\\x83\x5C\x83\x74\x83\x67"},
        // Lead bytes run up to 0xFC (user-defined and extension rows), not 0xEF.
        SplitCase{"sjis_lead_byte_f0", "C:\\\xF0\x5C.mpg", CodePage::ShiftJis, "\xF0\x5C.mpg",
                  "C:"},
        SplitCase{"sjis_lead_byte_fc", "C:\\d\\\xFC\x5C.mpg", CodePage::ShiftJis, "\xFC\x5C.mpg",
                  "C:\\d"},
        SplitCase{"sjis_no_separator", "\x95\x5C", CodePage::ShiftJis, "\x95\x5C", ""},
        SplitCase{"sjis_lone_lead_byte_at_end", "C:\\a\x95", CodePage::ShiftJis, "a\x95", "C:"}),
    [](const auto& info) { return info.param.name; });

TEST(PathSearch, FindCharStepsOverDoubleByteCharacters) {
    // 0x82 0x2E would hide a '.' only if the search did not know the lead byte.
    EXPECT_EQ(zorv::FindChar("\x82\x2E"
                             "abc",
                             '.', CodePage::ShiftJis),
              std::string::npos);
    EXPECT_EQ(zorv::FindChar("ab.c", '.', CodePage::ShiftJis), 2u);
    // The dot found is in the folder's name: the search covers the whole string and knows nothing
    // of separators.
    EXPECT_EQ(zorv::FindChar("/old.films/mylist", '.'), 4u);
    EXPECT_EQ(zorv::FindChar("/films/mylist", '.'), std::string::npos);
}

TEST(PathSearch, CopyCutKeepsSizeMinusOne) {
    char buf[5];
    zorv::CopyCut(buf, sizeof buf, "abcdefgh");
    EXPECT_STREQ(buf, "abcd");
    // Shorter than what the buffer holds, so a missing terminator would show as "abcd".
    zorv::CopyCut(buf, sizeof buf, "ab");
    EXPECT_STREQ(buf, "ab");
}

} // namespace
