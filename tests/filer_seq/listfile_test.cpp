// List files byte by byte: reading, writing, the conversions and the dialogs.
#include "common/paths.h"
#include "common/protocol.h"
#include "filer/filer.h"
#include "filer/ids.h"
#include "platform/testing.h"
#include "tests/filer_seq/inproc.h"
#include "tests/support/support.h"

#include <cstring>
#include <filesystem>
#include <sys/mount.h>
#include <sys/stat.h>

namespace zorv::test {
namespace {

using filer::Filer;
using filer::PATH_FORM_BARE;
using filer::PATH_FORM_FULL;
using Strings = std::vector<std::string>;

// Too long for one entry, yet short enough to load. The 9000-byte lines used further down make the
// loader refuse the whole file instead.
const std::string LONG_NAME(1500, 'a');
// The part of LONG_NAME that is kept. With the three-character mark and the closing NUL it makes
// 1024 bytes. A character that would cross the limit is dropped whole: 1019 letters and a
// three-byte character would need 1022 bytes, so 1019 letters remain.
const std::string CUT_NAME(1020, 'a');
// "日本" in Shift-JIS and in UTF-8.
const std::string NIHON_SJIS = "\x93\xfa\x96\x7b";
const std::string NIHON_UTF8 = "\xe6\x97\xa5\xe6\x9c\xac";

struct LoadCase {
    const char* name;
    std::string bytes;
    // Texts as the list box holds them: three characters of mark, "-> " for the current entry and
    // blanks for the others, then the name.
    Strings entries;
    // True when the file is read as a list of full paths. It stands for both the tick of the box
    // and the path form, which have to agree after a load.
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
    // Set the wrong way round on purpose: a load that forgot the box would otherwise pass whenever
    // the box happened to be right already.
    Check(IDC_FIX, !c.fix);

    ASSERT_TRUE(filer::LoadListFile(path.c_str()));
    EXPECT_EQ(Entries(), c.entries);
    EXPECT_EQ(Checked(IDC_FIX), c.fix);
    EXPECT_EQ(Filer().pathForm, c.fix ? PATH_FORM_FULL : PATH_FORM_BARE);
    EXPECT_EQ(Counter(), c.counter);
    EXPECT_EQ(Filer().entryCount, static_cast<int>(c.entries.size()));
    EXPECT_EQ(Title(), path);
    // The path is kept whole and also split into folder and name; all three have to follow the
    // load.
    EXPECT_STREQ(Filer().listPath, path.c_str());
    EXPECT_STREQ(Filer().listDirectory, dir.path().c_str());
    EXPECT_STREQ(Filer().listName, "list.QRT");
}

// A first line that begins with three colons makes the list relative, and then a blank line counts
// as an entry: a, blank, b gives "001 / 003". Without that header the names must be full paths, so
// of the four lines in absolute_windows the blank one and "notes" drop out and the counter says
// "001 / 002". Two colons on a later line are kept as an entry in that form.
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
        // A line end doubled on its way, and a last line that ends in CR.
        LoadCase{"stray_cr_at_line_ends",
                 ":::LIST\r\na.mpg\r\r\nb.mpg\r",
                 {"-> a.mpg", "   b.mpg"},
                 false,
                 "001 / 002"},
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

// Lists as they come from elsewhere: other players' forms, byte order marks,
// lines of several encodings, Windows paths. "@" stands for the list's folder.
struct ForeignCase {
    const char* name;
    // The name matters as well as the bytes, since its extension takes part in telling the kind of
    // list.
    const char* file;
    std::string bytes;
    Strings names; // the entry names, marks left out
    bool fix;
};

// Declared early because the foreign lists use it too; the body stands with the save tests.
std::string Expand(std::string s, const std::string& dir);

class LoadForeignList : public FilerDialogTest,
                        public ::testing::WithParamInterface<ForeignCase> {};

TEST_P(LoadForeignList, TakesTheEntriesAPersonExpects) {
    const ForeignCase& c = GetParam();
    TempDir dir;
    std::string path = dir / c.file;
    WriteFile(path, c.bytes);
    // As in LoadList, an old entry and the opposite form are put in first, so that the checks
    // below cannot pass on leftovers.
    SetEntries({"-> old.mpg"}, c.fix ? PATH_FORM_BARE : PATH_FORM_FULL);
    ASSERT_TRUE(filer::LoadListFile(path.c_str()));
    Strings want;
    // The expected texts are built from bare names: the first gets the mark of the current entry
    // and the rest get three blanks. "@" becomes this run's temporary folder, which the table
    // cannot know.
    for (const std::string& n : c.names)
        want.push_back((want.empty() ? "-> " : "   ") + Expand(n, dir.path()));
    EXPECT_EQ(Entries(), want);
    EXPECT_EQ(Checked(IDC_FIX), c.fix);
    EXPECT_EQ(Filer().pathForm, c.fix ? PATH_FORM_FULL : PATH_FORM_BARE);
    EXPECT_EQ(Title(), path);
    EXPECT_STREQ(Filer().listDirectory, dir.path().c_str());
}

// In CP932 the byte E9 opens a two-byte character, but the dot after it cannot be the second byte,
// so that reading fails. In "Am\xe9lie" the next byte is the letter l, which can be, and the pair
// reads as one kanji.
const std::string LATIN1_E = "caf\xe9.mpg"; // "café" in Latin-1: neither UTF-8 nor CP932
// The three bytes must be dropped before the first line is looked at, or neither the header nor a
// full path would be recognised there.
const std::string BOM = "\xef\xbb\xbf";

// A stream does not make a list one of full paths, but a full file path does, and then relative
// names are joined to the list's folder: c.mpg becomes "@/c.mpg". In m3u_file_uris_and_streams two
// of six names decode to a line end and are skipped, which leaves four. PLS entries go by their
// number, so File1 comes before File2 although it is written later. In m3u_shift_jis the second
// byte of a character equals a backslash, so decoding has to come before backslashes turn into
// slashes.
INSTANTIATE_TEST_SUITE_P(
    Files, LoadForeignList,
    ::testing::Values(
        // One line of another encoding leaves the UTF-8 lines as they are.
        ForeignCase{"utf8_with_one_shift_jis_line",
                    "l.QRT",
                    ":::LIST\r\n" + NIHON_UTF8 + ".mpg\r\n" + NIHON_SJIS + "2.mpg\r\n",
                    {NIHON_UTF8 + ".mpg", NIHON_UTF8 + "2.mpg"},
                    false},
        ForeignCase{"utf8_with_one_latin1_line",
                    "l.QRT",
                    ":::LIST\r\n" + NIHON_UTF8 + ".mpg\r\n" + LATIN1_E + "\r\n",
                    {NIHON_UTF8 + ".mpg", LATIN1_E},
                    false},
        ForeignCase{"bom_before_header", "l.QRT", BOM + ":::LIST\r\na.mpg\r\n", {"a.mpg"}, false},
        // Other players' lists are read in one encoding for the whole file:
        // "Amélie" alone would read as Shift-JIS, "café" cannot.
        ForeignCase{"m3u_latin1_decided_per_file",
                    "l.m3u",
                    "#EXTM3U\n" + LATIN1_E + "\nAm\xe9lie.mpg\n",
                    {"caf\xc3\xa9.mpg", "Am\xc3\xa9lie.mpg"},
                    false},
        ForeignCase{"m3u_shift_jis",
                    "l.m3u",
                    "#EXTM3U\n" + NIHON_SJIS + ".mpg\nsub\\\x95\x5c.mpg\n",
                    {NIHON_UTF8 + ".mpg", "sub/\xe8\xa1\xa8.mpg"},
                    false},
        ForeignCase{"m3u_says_its_encoding",
                    "l.m3u",
                    "#EXTM3U\n#EXTENC:Shift_JIS\nAm\xe9lie.mpg\n",
                    {"Am\xe9\xa7\x98ie.mpg"},
                    false},
        // XSPF: file URIs, locations beside the list, streams; a track
        // without a location is none.
        ForeignCase{"xspf_relative",
                    "l.xspf",
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\"><trackList>"
                    "<track><location>a%20b.mpg</location><title>A</title></track>"
                    "<track><title>none</title></track>"
                    "<track><location>sub/%E6%97%A5.mpg</location></track>"
                    "<track><location>http://example.com/live.ts</location></track>"
                    "</trackList></playlist>\n",
                    {"a b.mpg", "sub/\xe6\x97\xa5.mpg", "http://example.com/live.ts"},
                    false},
        ForeignCase{"xspf_absolute",
                    "l.xspf",
                    "<playlist version='1' xmlns='http://xspf.org/ns/0/'><trackList>"
                    "<track><location>file:///m/a%26b.mpg</location></track>"
                    "<track><location>c.mpg</location></track>"
                    "</trackList></playlist>",
                    {"/m/a&b.mpg", "@/c.mpg"},
                    true},
        ForeignCase{"pls_latin1",
                    "l.pls",
                    "[playlist]\nFile1=" + LATIN1_E + "\n",
                    {"caf\xc3\xa9.mpg"},
                    false},
        ForeignCase{"bom_before_absolute", "l.QRT", BOM + "/m/a.mpg\r\n", {"/m/a.mpg"}, true},
        ForeignCase{"m3u_relative",
                    "l.m3u",
                    "#EXTM3U\r\n#EXTINF:12,One\r\na.mpg\r\n\r\n# note\r\n./b.mpg\r\n",
                    {"a.mpg", "b.mpg"},
                    false},
        // A name from the root of a Windows drive, and one that reads like
        // a stream, stay names beside the list.
        ForeignCase{"m3u_names_that_look_full_or_remote",
                    "l.m3u",
                    "#EXTM3U\n\\m\\a.mpg\n.//b.mpg\n./x://c.mpg\n",
                    {"m/a.mpg", "b.mpg", "./x://c.mpg"},
                    false},
        ForeignCase{"m3u8_with_bom_and_subfolder_from_windows",
                    "l.m3u8",
                    BOM + "#EXTM3U\r\nsub\\" + NIHON_UTF8 + ".mpg\r\n",
                    {"sub/" + NIHON_UTF8 + ".mpg"},
                    false},
        // File URIs decoded; one that names a file with a line end is skipped,
        // in UTF-8 or not.
        ForeignCase{
            "m3u_file_uris_and_streams",
            "l.m3u",
            "#EXTM3U\nfile:///m/a%20b.mpg\nhttp://example.com/live.ts\n"
            "file://localhost/m/%E6%97%A5.mpg\nfile:///m/two%0Alines.mpg\n"
            "file:///m/caf\xe9%0A.mpg\nrel.mpg\n",
            {"/m/a b.mpg", "http://example.com/live.ts", "/m/\xe6\x97\xa5.mpg", "@/rel.mpg"},
            true},
        ForeignCase{"m3u_absolute_and_windows",
                    "l.m3u",
                    "/m/a.mpg\nC:\\films\\b.mpg\n",
                    {"/m/a.mpg", "C:\\films\\b.mpg"},
                    true},
        ForeignCase{"m3u_named_otherwise", "l.txt", "#EXTM3U\na.mpg\n", {"a.mpg"}, false},
        // A drive is a letter: "1:b" and ":::c" are names beside the list.
        ForeignCase{"m3u_colon_names_are_relative",
                    "l.m3u",
                    "/m/a.mpg\n1:b.mpg\n:::c.mpg\n",
                    {"/m/a.mpg", "@/1:b.mpg", "@/:::c.mpg"},
                    true},
        ForeignCase{"pls",
                    "l.pls",
                    "[playlist]\nFile2=b.mpg\nTitle2=B\nFile1=a.mpg\nLength1=-1\n"
                    "NumberOfEntries=2\nVersion=2\n",
                    {"a.mpg", "b.mpg"},
                    false},
        ForeignCase{"pls_absolute",
                    "l.pls",
                    "[playlist]\nFile1=/m/a.mpg\nFile2=sub/b.mpg\nFile3=https://x/y\n",
                    {"/m/a.mpg", "@/sub/b.mpg", "https://x/y"},
                    true}),
    [](const auto& info) { return info.param.name; });

// Repeats a text of several bytes, which the string constructor cannot do; it is needed to fill an
// entry with two-byte characters.
std::string Repeat(const std::string& s, size_t times) {
    std::string out;
    for (size_t k = 0; k < times; ++k)
        out += s;
    return out;
}

// Load, save, load: the same entries for every form, and the same bytes for
// files written the way the filer writes them.
struct RoundTrip {
    const char* name;
    const char* file;
    std::string bytes;
    // False where loading already tidies the file, for example its line ends, backslashes or an
    // overlong name. Such a list still has to give the same entries the second time.
    bool sameBytes;
};

class ListRoundTrip : public FilerDialogTest, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(ListRoundTrip, LoadSaveLoadIsTheIdentity) {
    const RoundTrip& c = GetParam();
    TempDir dir;
    std::string in = dir / c.file;
    WriteFile(in, c.bytes);
    ASSERT_TRUE(filer::LoadListFile(in.c_str()));
    // Taken from the first load, so the test compares two loads with each other and needs no table
    // of expected names. What a load should yield is checked by the tests above.
    Strings first = Entries();
    int form = Filer().pathForm;
    // The prefix goes in front so that the extension, and with it the format of the save, stays
    // that of the input.
    std::string out = dir / (std::string("out_") + c.file);
    ASSERT_TRUE(filer::SaveListFile(out.c_str()));
    if (c.sameBytes) {
        EXPECT_EQ(ReadFile(out), c.bytes);
    }
    // Without this the second comparison would pass even if the second load did nothing, as the
    // first list would still be in the box.
    SetEntries({"-> other.mpg"}, form == PATH_FORM_FULL ? PATH_FORM_BARE : PATH_FORM_FULL);
    ASSERT_TRUE(filer::LoadListFile(out.c_str()));
    EXPECT_EQ(Entries(), first);
    EXPECT_EQ(Filer().pathForm, form);
}

// Several cases guard names that would change meaning when read back. "./#1.mpg" keeps its "./"
// because "#1.mpg" would be a comment, "./C:x.mpg" because "C:x.mpg" would look like a drive. A
// full name that ends in a blank is written as a URI, with the blank as %20. The overlong cases
// put the cut just where a CR, a blank or half an encoding is left at the end: the first load must
// settle on a name that the second load reads the same way.
INSTANTIATE_TEST_SUITE_P(
    Forms, ListRoundTrip,
    ::testing::Values(
        RoundTrip{"qrt_relative", "l.QRT", ":::LIST\r\na.mpg\r\n\r\nb c.mpg\r\n", true},
        RoundTrip{"qrt_absolute", "l.QRT", "/m/a.mpg\r\nC:\\m\\b.mpg\r\n", true},
        RoundTrip{"qrt_shift_jis", "l.QRT", ":::LIST\r\n" + NIHON_SJIS + ".mpg\r\n", true},
        RoundTrip{"qrt_mixed", "l.QRT",
                  ":::LIST\r\n" + NIHON_UTF8 + ".mpg\r\n" + NIHON_SJIS + ".mpg\r\n" + LATIN1_E +
                      "\r\n",
                  false},
        RoundTrip{"m3u8_relative", "l.m3u8", "#EXTM3U\na.mpg\n" + NIHON_UTF8 + ".mpg\n./#1.mpg\n",
                  true},
        RoundTrip{"m3u8_absolute", "l.m3u8", "#EXTM3U\n/m/a.mpg\n/n/b.mpg\n", true},
        RoundTrip{"m3u_of_other_player", "l.m3u", "#EXTINF:3,x\r\nsub\\a.mpg\r\n", false},
        RoundTrip{"pls", "l.pls", "[playlist]\nFile1=a.mpg\nFile2=b.mpg\n", false},
        // Titles, lengths and streams are written back as they were read.
        RoundTrip{"m3u_titles_and_stream", "l.m3u",
                  "#EXTM3U\n#EXTINF:125,One\na.mpg\n#EXTINF:-1,Live\nhttp://example.com/live.ts\n",
                  true},
        RoundTrip{"pls_titles_and_stream", "l.pls",
                  "[playlist]\nFile1=a.mpg\nTitle1=A\nLength1=12\nFile2=http://x/y\nTitle2=S\n"
                  "NumberOfEntries=2\nVersion=2\n",
                  true},
        RoundTrip{"xspf", "l.xspf",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                  "<playlist xmlns=\"http://xspf.org/ns/0/\" version=\"1\">\n"
                  "  <trackList>\n"
                  "    <track>\n"
                  "      <location>a%20%26%20b.mpg</location>\n"
                  "      <title>A &amp; B</title>\n"
                  "      <duration>125400</duration>\n"
                  "    </track>\n"
                  "    <track>\n"
                  "      <location>http://example.com/live.ts?a=1&amp;b=2</location>\n"
                  "    </track>\n"
                  "  </trackList>\n"
                  "</playlist>\n",
                  true},
        RoundTrip{"m3u_latin1", "l.m3u",
                  "#EXTM3U\n#EXTENC:windows-1252\n#EXTINF:5,Caf\xe9\n" + LATIN1_E +
                      "\nAm\xe9lie.mpg\n",
                  true},
        // Line ends doubled on the way, and a last line ending in CR.
        RoundTrip{"m3u8_doubled_line_ends", "l.m3u8", "#EXTM3U\r\na.mpg\r\r\nb.mpg \r", false},
        // A relative name that would read back as a full path; one with a
        // colon that is no drive needs no guard.
        RoundTrip{"m3u8_relative_names_like_paths", "l.m3u8", "#EXTM3U\n./C:x.mpg\n::y.mpg\n",
                  true},
        // Full names that would lose their end blanks or read as a stream.
        RoundTrip{"m3u8_absolute_names_as_uris", "l.m3u8",
                  "#EXTM3U\nfile:///m/a%20\nfile:///C://x%25\n", true},
        RoundTrip{"pls_relative_comment_name", "l.pls",
                  "[playlist]\nFile1=./#1.mpg\nNumberOfEntries=1\nVersion=2\n", true},
        // A name in bytes that are not UTF-8 (a line of them would read as
        // Shift-JIS), and a Linux name that begins like a drive.
        RoundTrip{"m3u8_absolute_name_not_utf8", "l.m3u8", "#EXTM3U\nfile:///m/%82%A0.mpg\n", true},
        // A line too long for an entry, cut where a CR or a blank follows.
        RoundTrip{"qrt_overlong_line_cut_before_a_cr", "l.QRT",
                  ":::LIST\r\n" + std::string(filer::ENTRY_NAME_MAX - 1, 'a') + "\rbbb\r\n", false},
        RoundTrip{"m3u8_overlong_line_cut_before_blanks", "l.m3u8",
                  "#EXTM3U\n" + std::string(filer::ENTRY_NAME_MAX - 2, 'a') + " \rbbb\n", false},
        // Too long, and Shift-JIS only once cut: what a save writes back.
        RoundTrip{"m3u8_overlong_bytes_shift_jis_once_cut", "l.m3u8",
                  "#EXTM3U\n" + Repeat("\x82\xa0", filer::ENTRY_NAME_MAX / 2) + "\xff\n", false},
        RoundTrip{"m3u8_linux_name_like_a_drive", "l.m3u8", "#EXTM3U\nfile:///T%3A/a%20\n", true},
        // A share's name too long for an entry, Latin-1 only once cut (0x81
        // has no place there): its cut reads back the same.
        RoundTrip{"m3u_overlong_share_name_latin1_once_cut", "l.m3u",
                  "#EXTM3U\n\\\\srv\\caf\xe9" + std::string(filer::ENTRY_NAME_MAX, 'a') +
                      "\x81.mpg\n/m/b.mpg\n",
                  false}),
    [](const auto& info) { return info.param.name; });

class ListFile : public FilerDialogTest {};

// An XSPF that names a file through an entity, or a DTD on the network,
// gets neither read.
TEST_F(ListFile, XspfEntitiesAndDtdsAreNotFetched) {
    TempDir dir;
    // A file that really exists and can be read, so that its text would turn up in the title if
    // the entity were followed.
    WriteFile(dir / "secret", "SECRET");
    WriteFile(dir / "l.xspf", "<?xml version='1.0'?>\n"
                              "<!DOCTYPE playlist SYSTEM 'http://127.0.0.1:9/x.dtd' [\n"
                              "<!ENTITY e SYSTEM 'file://" +
                                  dir / "secret" +
                                  "'>]>\n"
                                  "<playlist xmlns='http://xspf.org/ns/0/'><trackList><track>"
                                  "<location>a.mpg</location><title>t&e;</title>"
                                  "</track></trackList></playlist>");
    ASSERT_TRUE(filer::LoadListFile((dir / "l.xspf").c_str()));
    // The document is still accepted: a reference that is not followed costs the track nothing but
    // that text.
    EXPECT_EQ(Entries(), Strings{"-> a.mpg"});
    // Looks for the secret text alone and leaves open what else becomes of the title. The info is
    // looked up by the name without its mark.
    EXPECT_EQ(Filer().entryInfo["a.mpg"].title.find("SECRET"), std::string::npos);
}

// The extended M3U of another player, in Latin-1, saved under its own name:
// every title, the stream and every byte of every name stay.
TEST_F(ListFile, LatinListSavedUnderItsOwnNameLosesNothing) {
    TempDir dir;
    // Kept apart from the body because the save puts its encoding line between the two.
    const std::string head = "#EXTM3U\n";
    const std::string body = "#EXTINF:125,Caf\xe9 cr\xe8me\n" + LATIN1_E +
                             "\n#EXTINF:-1,Am\xe9lie\nAm\xe9lie.mpg\n#EXTINF:0,Radio\n"
                             "http://example.com/live.ts\n";
    WriteFile(dir / "l.m3u", head + body);
    ASSERT_TRUE(filer::LoadListFile((dir / "l.m3u").c_str()));
    const Strings entries = Entries();
    EXPECT_EQ(entries, (Strings{"-> caf\xc3\xa9.mpg", "   Am\xc3\xa9lie.mpg",
                                "   http://example.com/live.ts"}));
    // Both the key and the title are UTF-8 in memory, although the file held the single byte E9
    // for the accented letter.
    EXPECT_EQ(Filer().entryInfo["Am\xc3\xa9lie.mpg"].title, "Am\xc3\xa9lie");
    ASSERT_TRUE(filer::SaveListFile((dir / "l.m3u").c_str()));
    // The encoding line is the one thing added. The body must come back byte for byte, which shows
    // that names and titles were turned back into the encoding they were read in.
    EXPECT_EQ(ReadFile(dir / "l.m3u"), head + "#EXTENC:windows-1252\n" + body);
    // Replaces the list and flips its form, so that the entries compared next can come only from
    // the saved file.
    SetEntries({"-> other.mpg"}, PATH_FORM_FULL);
    ASSERT_TRUE(filer::LoadListFile((dir / "l.m3u").c_str()));
    EXPECT_EQ(Entries(), entries);
}

// Accented titles in a list whose names are all plain ASCII: the titles
// alone say the encoding, and a save writes them back in it.
TEST_F(ListFile, LatinTitlesOfPlainNamesReadAsLetters) {
    struct Case {
        const char* file;
        std::string text;
    };
    // The first M3U leaves the encoding to be worked out from the title, the second states it, and
    // the PLS has no such line. In the undeclared ones E9 is followed by a line end, which rules
    // out Shift-JIS.
    const Case cases[] = {
        {"l.m3u", "#EXTM3U\n#EXTINF:5,Caf\xe9\na.mpg\n"},
        {"d.m3u", "#EXTM3U\n#EXTENC:windows-1252\n#EXTINF:5,Caf\xe9\na.mpg\n"},
        {"l.pls", "[playlist]\nFile1=a.mpg\nTitle1=Caf\xe9\nNumberOfEntries=1\nVersion=2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // A fresh folder for each case, so that no file of an earlier case lies beside the list.
        TempDir dir;
        WriteFile(dir / c.file, c.text);
        ASSERT_TRUE(filer::LoadListFile((dir / c.file).c_str()));
        EXPECT_EQ(Filer().entryInfo["a.mpg"].title, "Caf\xc3\xa9");
        ASSERT_TRUE(filer::SaveListFile((dir / c.file).c_str()));
        SetEntries({"-> other.mpg"}, PATH_FORM_FULL);
        ASSERT_TRUE(filer::LoadListFile((dir / c.file).c_str()));
        // The same title again after a save and a second load: had the save written it in another
        // encoding without saying so, it would differ here.
        EXPECT_EQ(Filer().entryInfo["a.mpg"].title, "Caf\xc3\xa9");
    }
}

// A name that is not UTF-8 becomes the reading that names an existing
// file, where only one does; else the file's encoding decides.
struct ExistingCase {
    const char* name;
    std::string existing; // the file beside the list, its name's bytes
    // The name as it should appear in the list; it may hold bytes that are not UTF-8 when such a
    // name is what the disk has.
    std::string entry;
};

class NameOfAnExistingFile : public FilerDialogTest,
                             public ::testing::WithParamInterface<ExistingCase> {};

TEST_P(NameOfAnExistingFile, IsTheOneTaken) {
    const ExistingCase& c = GetParam();
    TempDir dir;
    // Left empty, since the file's name alone decides the reading.
    WriteFile(dir / c.existing, "");
    // The list has the same bytes in each case, so a different result can come only from the file
    // placed beside it.
    WriteFile(dir / "l.m3u", "#EXTM3U\nAm\xe9lie.mpg\n");
    ASSERT_TRUE(filer::LoadListFile((dir / "l.m3u").c_str()));
    EXPECT_EQ(Entries(), Strings{"-> " + c.entry});
}

// The bytes E9 6C are either one kanji in Shift-JIS, which swallows the letter l, or an accented e
// followed by l in windows-1252. The first case matches the raw bytes themselves, so the name is
// left undecoded. In the last case nothing on disk matches and the list is read as windows-1252.
INSTANTIATE_TEST_SUITE_P(
    Files, NameOfAnExistingFile,
    ::testing::Values(ExistingCase{"LatinBytesOnDisk", "Am\xe9lie.mpg", "Am\xe9lie.mpg"},
                      ExistingCase{"ShiftJisReading", "Am\xe9\xa7\x98ie.mpg",
                                   "Am\xe9\xa7\x98ie.mpg"},
                      ExistingCase{"Cp1252Reading", "Am\xc3\xa9lie.mpg", "Am\xc3\xa9lie.mpg"},
                      ExistingCase{"NoneTheFileDecides", "other.mpg", "Am\xc3\xa9lie.mpg"}),
    [](const auto& info) { return std::string(info.param.name); });

// What yields no entry, and what is plainly not a list, keeps the list the
// person has, its form and its path: a movie chosen by mistake loses nothing.
TEST_F(ListFile, FileThatYieldsNoEntryOrIsNoListKeepsTheList) {
    TempDir dir;
    // The texts with zero bytes are built with an explicit length, because a plain literal would
    // end at the first zero. In absolute_of_non_paths.QRT there is no header, so names must be
    // full paths and both lines drop out, leaving no entry.
    const std::vector<std::pair<const char*, std::string>> files = {
        {"empty.QRT", ""},
        {"only_header.QRT", ":::LIST\r\n"},
        {"absolute_of_non_paths.QRT", "notes\r\nmore\r\n"},
        {"binary.QRT", ":::LIST\r\na.mpg\r\n" + std::string("\0\x01\xff", 3) + "b.mpg\r\n"},
        {"movie.mpg", std::string("\0\0\x01\xba", 4) + std::string(100000, 'x')},
        {"overlong_line.QRT", ":::LIST\r\n" + std::string(9000, 'a') + "\r\n"},
        {"only_comments.m3u", "#EXTM3U\n#EXTINF:1,x\n# http://example.com/a.mpg\n"},
        {"not_xml.xspf", "#EXTM3U\na.mpg\n"},
        {"other_xml.xspf", "<html><body>a.mpg</body></html>"},
        {"no_tracks.xspf", "<playlist xmlns='http://xspf.org/ns/0/'><trackList/></playlist>"},
    };
    // Run with the old list in either form, because a load that set the form before finding out
    // that it has no entries would go unnoticed when the form is the same.
    for (int form : {PATH_FORM_BARE, PATH_FORM_FULL}) {
        for (const auto& [name, bytes] : files) {
            SCOPED_TRACE(name);
            std::string path = dir / name;
            WriteFile(path, bytes);
            SetEntries({"-> a.mpg", "   b.mpg"}, form);
            Check(IDC_FIX, form == PATH_FORM_FULL);
            EXPECT_FALSE(filer::LoadListFile(path.c_str()));
            EXPECT_EQ(Entries(), (Strings{"-> a.mpg", "   b.mpg"}));
            EXPECT_EQ(Filer().pathForm, form);
            EXPECT_EQ(Checked(IDC_FIX), form == PATH_FORM_FULL);
            // SetEntries gives the list no path, so an empty path here means that the refused file
            // did not leave its own.
            EXPECT_STREQ(Filer().listPath, "");
        }
    }
}

TEST_F(ListFile, UnreadablePathKeepsTheOldList) {
    TempDir dir;
    std::string list = dir / "a.QRT";
    WriteFile(list, ":::LIST\r\na.mpg\r\n");
    // A proper load first, so that there is a path, a title and a counter to lose.
    ASSERT_TRUE(filer::LoadListFile(list.c_str()));
    // Opening a FIFO to read normally waits for a writer, and none comes here. The loader has to
    // turn it down without waiting, or the test would hang.
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    // A missing file, a folder, the FIFO and an empty path. They run one after another on the same
    // list, so damage done by one would show in the next as well.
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
    // The blank entry is held as three blanks of mark and an empty name. Just the name is written,
    // so the line between the two films is empty again and holds no blanks.
    EXPECT_EQ(ReadFile(dir / "out.QRT"), bytes);
}

TEST_F(ListFile, ShiftJisListIsWrittenBackAsShiftJisWhileEveryNameConverts) {
    TempDir dir;
    const std::string bytes = ":::LIST\r\n" + NIHON_SJIS + ".mpg\r\nb.mpg\r\n";
    WriteFile(dir / "in.QRT", bytes);
    ASSERT_TRUE(filer::LoadListFile((dir / "in.QRT").c_str()));
    ASSERT_TRUE(filer::SaveListFile((dir / "out.QRT").c_str()));
    // The file does not say that it is Shift-JIS, and in memory the names are UTF-8, so equal
    // bytes show that the save kept to the encoding of the load.
    EXPECT_EQ(ReadFile(dir / "out.QRT"), bytes);

    // A name added with no place in CP932, or one that CP932 would read back
    // as another (an em dash becomes a horizontal bar), is written in UTF-8;
    // the others stay in the bytes they were read as.
    for (const std::string added : {"\xed\x95\x9c.mpg" /* U+D55C */, "a\xe2\x80\x94z.mpg"}) {
        SCOPED_TRACE(added);
        // Loading again in each pass drops the name added in the pass before and brings back the
        // original bytes of the others.
        ASSERT_TRUE(filer::LoadListFile((dir / "in.QRT").c_str()));
        // Added straight to the list box, as no file gave this name and so no original bytes are
        // known for it.
        SendDlgItemMessageA(dlg_, IDC_LIST, LB_ADDSTRING, 0,
                            reinterpret_cast<LPARAM>(("   " + added).c_str()));
        // Two entries were loaded and one was added by hand. A save stops at this count, so
        // without the change the new name would not be written.
        Filer().entryCount = 3;
        ASSERT_TRUE(filer::SaveListFile((dir / "mixed.QRT").c_str()));
        // One file in two encodings: the first name keeps its Shift-JIS bytes while the last is
        // UTF-8. The loader copes with such a mix because it decides line by line for this kind of
        // list.
        EXPECT_EQ(ReadFile(dir / "mixed.QRT"),
                  ":::LIST\r\n" + NIHON_SJIS + ".mpg\r\nb.mpg\r\n" + added + "\r\n");
    }
}

struct SaveCase {
    const char* name;
    Strings entries; // names as stored, marks added by the test
    // The form the names have in the list, while the tick of the box (fix) says which form to
    // write. Where the two differ the save has to convert.
    int pathForm;
    bool fix;
    const char* chosen; // relative to the test folder
    // Differs from the chosen name when the save adds ".QRT" to it.
    const char* written;
    std::string bytes; // "@" stands for the test folder
};

class SaveList : public FilerDialogTest, public ::testing::WithParamInterface<SaveCase> {};

std::string Expand(std::string s, const std::string& dir) {
    // Searches from the start after each replacement until no "@" is left, so dir itself must not
    // contain one, or the loop would never end. For the same reason "@" cannot stand for itself in
    // the tables.
    for (size_t at; (at = s.find('@')) != std::string::npos;)
        s.replace(at, 1, dir);
    return s;
}

TEST_P(SaveList, WritesTheConvertedNames) {
    const SaveCase& c = GetParam();
    TempDir dir;
    // Needed by the case that saves into a folder with a dot in its name; harmless to the others.
    mkdir((dir / "old.films").c_str(), 0700);
    Strings texts;
    for (const std::string& e : c.entries)
        texts.push_back((texts.empty() ? "-> " : "   ") + Expand(e, dir.path()));
    SetEntries(texts, c.pathForm);
    // Set apart from the path form on purpose: the four pairings of the two are what the table
    // goes through.
    Check(IDC_FIX, c.fix);
    std::string chosen = dir / c.chosen;

    ASSERT_TRUE(filer::SaveListFile(chosen.c_str()));
    EXPECT_EQ(ReadFile(dir / c.written), Expand(c.bytes, dir.path()));
    // When an extension was added, no file may appear under the name without it.
    if (std::strcmp(c.chosen, c.written) != 0) {
        EXPECT_FALSE(FileExists(chosen));
    }
    // The list path is the name as chosen; the list itself is untouched.
    EXPECT_STREQ(Filer().listPath, chosen.c_str());
    EXPECT_EQ(Title(), chosen);
    // The folder and the name must join up to the chosen path again, also when that path lies in a
    // subfolder.
    EXPECT_EQ(std::string(Filer().listDirectory) + "/" + Filer().listName, chosen);
    // A conversion applies to the file alone. If it reached the list, names cut down to relative
    // ones would lose their folders for good.
    EXPECT_EQ(Entries(), texts);
    EXPECT_EQ(Filer().pathForm, c.pathForm);
    EXPECT_EQ(Checked(IDC_FIX), c.fix);
}

// Going from full to relative keeps the last part of each path, so /m/a.mpg and /n/b.mpg become
// a.mpg and b.mpg; the other way puts the list's folder in front. "x" becomes "x.QRT", but the dot
// in "old.films/mylist" is enough to stop that. The empty entry is an empty line in a QRT list and
// is left out of an M3U8, where "#1.mpg" also gets "./" so that it is not taken for a comment.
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
                                           SaveCase{"windows_paths_to_relative",
                                                    {"C:\\m\\a.mpg", "\\\\srv\\s\\b.mpg"},
                                                    PATH_FORM_FULL,
                                                    false,
                                                    "x.QRT",
                                                    "x.QRT",
                                                    ":::LIST\r\na.mpg\r\nb.mpg\r\n"},
                                           SaveCase{"m3u8_relative",
                                                    {"a.mpg", "#1.mpg", ""},
                                                    PATH_FORM_BARE,
                                                    false,
                                                    "x.m3u8",
                                                    "x.m3u8",
                                                    "#EXTM3U\na.mpg\n./#1.mpg\n"},
                                           SaveCase{"m3u_absolute_of_bare",
                                                    {"a.mpg"},
                                                    PATH_FORM_BARE,
                                                    true,
                                                    "x.m3u",
                                                    "x.m3u",
                                                    "#EXTM3U\n@/a.mpg\n"},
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
    // Set below the two entries in the box, to show which of the two numbers a save follows.
    Filer().entryCount = 1;
    ASSERT_TRUE(filer::SaveListFile((dir / "x.QRT").c_str()));
    EXPECT_EQ(ReadFile(dir / "x.QRT"), ":::LIST\r\na.mpg\r\n");
}

// The new list is written beside the old one and renamed over it: the old
// file is never opened for writing, so a save that fails or is killed
// leaves it whole. A link keeps pointing at the list it names.
TEST_F(ListFile, SaveReplacesTheListWholeAndKeepsALink) {
    TempDir dir;
    WriteFile(dir / "x.QRT", ":::LIST\r\nold.mpg\r\n");
    // An unusual mode, so that the check below can tell a mode carried over to the new file from
    // one given by default.
    chmod((dir / "x.QRT").c_str(), 0640);
    struct stat before {};
    ASSERT_EQ(stat((dir / "x.QRT").c_str(), &before), 0);
    // The save goes through this link. Renaming onto the link itself would replace it with a plain
    // file and leave x.QRT as it was.
    ASSERT_EQ(symlink((dir / "x.QRT").c_str(), (dir / "link.QRT").c_str()), 0);

    SetEntries({"-> a.mpg", "   b.mpg"}, PATH_FORM_BARE);
    ASSERT_TRUE(filer::SaveListFile((dir / "link.QRT").c_str()));
    struct stat after {
    }, link{};
    ASSERT_EQ(stat((dir / "x.QRT").c_str(), &after), 0);
    // Writing into the old file would keep its inode number. The new file exists beside the old
    // one before the rename, so it cannot have been given the same number.
    EXPECT_NE(after.st_ino, before.st_ino) << "written in place";
    EXPECT_EQ(after.st_mode & 0777, 0640u);
    // lstat looks at the link itself, where stat would follow it to the list.
    ASSERT_EQ(lstat((dir / "link.QRT").c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    EXPECT_EQ(ReadFile(dir / "x.QRT"), ":::LIST\r\na.mpg\r\nb.mpg\r\n");
    // Nothing is left beside the list.
    int files = 0;
    for (auto it = std::filesystem::directory_iterator(dir.path());
         it != std::filesystem::directory_iterator(); ++it)
        ++files;
    // x.QRT and the link; a third file would be the temporary one left behind.
    EXPECT_EQ(files, 2);
}

// A tiny tmpfs at a fresh folder, full or read-only; unmounted at the end.
// ok() is false where mounting is not allowed (not root, a container).
class SmallDisk {
  public:
    SmallDisk(bool full, bool readOnly) {
        // 16 KiB is room for four blocks of 4096 bytes, so filling it takes just a few writes.
        ok_ = ::mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, "size=16k") == 0;
        if (!ok_) return;
        // Written before the disk is filled or made read-only, since neither state would let it be
        // created afterwards.
        WriteFile(dir_ / "x.QRT", "OLD");
        if (full) {
            std::FILE* fill = std::fopen((dir_ / "fill").c_str(), "wb");
            std::string block(4096, 'x');
            // Goes on until a block does not fit whole, which is how the disk tells that it is
            // full. If the file could not be opened the loop ends at once.
            while (fill && std::fwrite(block.data(), 1, block.size(), fill) == block.size()) {
            }
            if (fill) std::fclose(fill);
        }
        // A second mount call changes the one already there. If it fails, ok() turns false,
        // because a disk that can still be written to would prove nothing.
        if (readOnly)
            ok_ = ::mount(nullptr, dir_.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) ==
                  0;
    }
    // The body runs before dir_ is destroyed, so the folder is an ordinary one again when TempDir
    // gets to it. The detach works even if something on the disk is still open.
    ~SmallDisk() { ::umount2(dir_.path().c_str(), MNT_DETACH); }
    bool ok() const { return ok_; }
    std::string operator/(const std::string& name) const { return dir_ / name; }

  private:
    TempDir dir_;
    bool ok_ = false;
};

struct SaveFailure {
    const char* name;
    bool full, readOnly;
    // Part of the system's own text for the error, which tells a missing folder, a full disk and a
    // read-only one apart.
    const char* why;
};

class SaveFails : public FilerDialogTest, public ::testing::WithParamInterface<SaveFailure> {};

// A save that fails says so in a box naming the file and the reason; the
// list, its path and the title stay, and the old file is whole.
TEST_P(SaveFails, ShowsTheFileAndTheReasonAndChangesNothing) {
    const SaveFailure& c = GetParam();
    TempDir dir;
    SmallDisk disk(c.full, c.readOnly);
    // Neither "no" nor "such" exists, and the save is not to create them.
    std::string target = dir / "no/such/x.QRT";
    if (c.full || c.readOnly) {
        // Being unable to mount says nothing about the filer, so the case is skipped and not
        // failed.
        if (!disk.ok()) GTEST_SKIP() << "no tmpfs can be mounted here";
        target = disk / "x.QRT";
    }
    SetEntries({"-> a.mpg"}, PATH_FORM_BARE);
    std::vector<std::string> boxes;
    // Answers in place of a person and keeps the text; a real box would wait for a click.
    testing::SetMessageBoxHook([&](HWND, const std::string& text, const std::string&, UINT) {
        boxes.push_back(text);
        return IDOK;
    });
    EXPECT_FALSE(filer::SaveListFile(target.c_str()));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(target), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find(c.why), std::string::npos) << boxes[0];
    // A save that works would set the path and the title to the target, so both being empty shows
    // that they are changed only after the file is written.
    EXPECT_STREQ(Filer().listPath, "");
    EXPECT_EQ(Title(), "");
    EXPECT_EQ(Entries(), Strings{"-> a.mpg"});
    // In the missing-folder case there was no old file to compare.
    if (c.full || c.readOnly) {
        EXPECT_EQ(ReadFile(target), "OLD");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Targets, SaveFails,
    ::testing::Values(SaveFailure{"MissingFolder", false, false, "No such file or directory"},
                      SaveFailure{"FullDisk", true, false, "No space left on device"},
                      SaveFailure{"ReadOnlyDisk", false, true, "Read-only file system"}),
    [](const auto& info) { return std::string(info.param.name); });

// LOAD of what is no list names the file and the reason; the list stays.
TEST_F(ListFile, LoadOfWhatIsNoListSaysWhy) {
    TempDir dir;
    SetEntries({"-> a.mpg"}, PATH_FORM_BARE);
    // Three different refusals: zero bytes, a line far too long, and a text without the header in
    // which no line is a full path.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"movie.mpg", std::string("\0\0\x01\xba", 4) + std::string(1000, 'x')},
        {"long.QRT", ":::LIST\r\n" + std::string(9000, 'a') + "\r\n"},
        {"notes.QRT", "notes\r\n"},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        WriteFile(dir / name, bytes);
        std::vector<std::string> boxes;
        // Set again in each pass because it captures boxes, which is a new variable every time
        // round.
        testing::SetMessageBoxHook([&](HWND, const std::string& text, const std::string&, UINT) {
            boxes.push_back(text);
            return IDOK;
        });
        // Plays the person who picks the file: it puts the path in the dialog's buffer and returns
        // TRUE, as OK would.
        testing::SetFileDialogHook([&](OPENFILENAMEA* ofn, bool) {
            CopyCut(ofn->lpstrFile, ofn->nMaxFile, dir / name);
            return TRUE;
        });
        filer::OnLoadCommand(dlg_);
        ASSERT_EQ(boxes.size(), 1u);
        // Position 0: the message begins with the full path of the file.
        EXPECT_EQ(boxes[0].find(dir / name), 0u) << boxes[0];
        EXPECT_NE(boxes[0].find("not loaded: "), std::string::npos) << boxes[0];
        EXPECT_EQ(Entries(), Strings{"-> a.mpg"});
        EXPECT_STREQ(Filer().listPath, "");
    }
}

// A dotless name gets ".QRT"; the dialog only asked about the dotless name,
// so an existing .QRT is replaced only when the user says yes.
struct OverwriteCase {
    const char* name;
    bool exists;
    // What the box returns if it is shown. In the absent case it is IDNO, so a question asked
    // there by mistake would also stop the save.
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
    // A "no" makes the save return false, the same as a failure, so a caller cannot take it for a
    // finished save.
    EXPECT_EQ(filer::SaveListFile(chosen.c_str()), c.replaced);
    EXPECT_EQ(asked, c.asked ? 1 : 0);
    if (c.asked) {
        // The low four bits of a box type choose its buttons; the icon and the default button lie
        // in higher bits and are left open here.
        EXPECT_EQ(type & 0xF, MB_YESNO);
        // The question has to name the file that would be replaced, with the added extension, and
        // not the name as typed.
        EXPECT_NE(text.find(dir / "mylist.QRT"), std::string::npos) << text;
    }
    EXPECT_EQ(ReadFile(dir / "mylist.QRT"), c.replaced ? ":::LIST\r\na.mpg\r\n" : "OLD");
    // After a "yes" the path is the dotless name as chosen, although the file on disk carries the
    // extension. After a "no" it is left unset.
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
        // A "no", so that if the question did come up the save would be called off and the checks
        // below would fail too.
        return IDNO;
    });
    ASSERT_TRUE(filer::SaveListFile((dir / "mylist.QRT").c_str()));
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(ReadFile(dir / "mylist.QRT"), ":::LIST\r\na.mpg\r\n");
}

// Pairs of a label and a pattern, each ended by a NUL, with one more NUL to close the list. The
// compiler adds that last one to the literal, and sizeof counts it.
constexpr char LOAD_FILTER_BYTES[] =
    "QRT Text (*.QRT)\0*.QRT\0"
    "Playlists (*.m3u8;*.m3u;*.pls;*.xspf)\0*.m3u8;*.m3u;*.pls;*.xspf\0"
    "ALL (*.*)\0*.*\0";
// The order matters as well as the texts: the tests expect the dialog to open on filter number 1,
// which is the QRT pair.
constexpr char SAVE_FILTER_BYTES[] = "QRT Text (*.QRT)\0*.QRT\0"
                                     "M3U8 Playlist (*.m3u8)\0*.m3u8\0"
                                     "XSPF Playlist (*.xspf)\0*.xspf\0"
                                     "ALL (*.*)\0*.*\0";
// With the closing second NUL.
const std::string LOAD_FILTER(LOAD_FILTER_BYTES, sizeof LOAD_FILTER_BYTES);
// The length is given because a string made from the pointer alone would end at the first NUL,
// after the first label.
const std::string SAVE_FILTER(SAVE_FILTER_BYTES, sizeof SAVE_FILTER_BYTES);

std::string FilterOf(const OPENFILENAMEA* ofn) {
    const char* p = ofn->lpstrFilter;
    size_t n = 0;
    // Stops at the first of two NULs in a row, so the filter must end that way. For "A", NUL, "B",
    // NUL, NUL it stops at n = 3, and n + 2 = 5 takes in both closing NULs, as the expected
    // strings do.
    while (p[n] || p[n + 1])
        ++n;
    return std::string(p, n + 2);
}

TEST_F(ListFile, LoadButtonOpensTheChosenList) {
    TempDir dir;
    WriteFile(dir / "l.QRT", ":::LIST\r\na.mpg\r\n");
    // Put straight into the state, with no list loaded, to see that the dialog starts in the
    // folder kept there.
    zorv::CopyCut(Filer().listDirectory, sizeof Filer().listDirectory, dir.path());
    int calls = 0;
    testing::SetFileDialogHook([&](OPENFILENAMEA* ofn, bool save) {
        ++calls;
        EXPECT_FALSE(save);
        EXPECT_EQ(ofn->hwndOwner, dlg_);
        EXPECT_EQ(FilterOf(ofn), LOAD_FILTER);
        EXPECT_EQ(ofn->nFilterIndex, 1u);
        EXPECT_EQ(ofn->Flags, 0x804u);
        EXPECT_EQ(ofn->nMaxFile, 1024u);
        // The name field must start empty: a dialog takes what is in this buffer as the proposed
        // file.
        EXPECT_STREQ(ofn->lpstrFile, "");
        EXPECT_STREQ(ofn->lpstrInitialDir, dir.path().c_str());
        zorv::CopyCut(ofn->lpstrFile, ofn->nMaxFile, dir / "l.QRT");
        return TRUE;
    });
    filer::OnLoadCommand(dlg_);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(Entries(), Strings{"-> a.mpg"});

    // Fills in a path but returns FALSE, as a cancelled dialog may. The filer has to go by the
    // result and not by what is in the buffer.
    testing::SetFileDialogHook([&](OPENFILENAMEA* ofn, bool) {
        zorv::CopyCut(ofn->lpstrFile, ofn->nMaxFile, dir / "other.QRT");
        return FALSE;
    });
    // A proper list with another entry, so that a load after the cancel would show.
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
        EXPECT_EQ(FilterOf(ofn), SAVE_FILTER);
        EXPECT_EQ(ofn->nFilterIndex, 1u);
        EXPECT_EQ(ofn->Flags, 0x806u);
        EXPECT_STREQ(ofn->lpstrInitialDir, Filer().listDirectory);
        // Read before the next line overwrites the buffer with the chosen path.
        proposed = ofn->lpstrFile;
        zorv::CopyCut(ofn->lpstrFile, ofn->nMaxFile, dir / "saved.QRT");
        return TRUE;
    });
    // SetEntries has not been called yet, so the list is empty and the button must return before
    // it opens the dialog.
    filer::OnSaveCommand(dlg_);
    EXPECT_EQ(calls, 0) << "an empty list is never saved";

    SetEntries({"-> a.mpg"}, PATH_FORM_BARE);
    filer::OnSaveCommand(dlg_);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(proposed, "") << "no list path yet";
    EXPECT_EQ(ReadFile(dir / "saved.QRT"), ":::LIST\r\na.mpg\r\n");

    filer::OnSaveCommand(dlg_);
    EXPECT_EQ(calls, 2);
    // The first save set the list path, so the second proposes its name, without the folder, which
    // the dialog gets separately as its starting directory.
    EXPECT_EQ(proposed, "saved.QRT");
}

TEST_F(ListFile, MailboxLoadKeepsTheListButTakesThePath) {
    TempDir dir;
    WriteFile(dir / "l.QRT", ":::LIST\r\na.mpg\r\nb.mpg\r\n");
    // The mailbox is a text control of the dialog. Another process can fill it, and the deferred
    // action then tells the filer to read it.
    SetDlgItemTextA(dlg_, IDC_FILER_MAILBOX, (dir / "l.QRT").c_str());
    // Called directly, so the load has finished when it returns and no messages need to be pumped.
    filer::OnDeferredAction(dlg_, ACT_LOAD_MAILBOX);
    EXPECT_EQ(Entries(), (Strings{"-> a.mpg", "   b.mpg"}));
    EXPECT_STREQ(Filer().listName, "l.QRT");

    SetDlgItemTextA(dlg_, IDC_FILER_MAILBOX, (dir / "gone.QRT").c_str());
    filer::OnDeferredAction(dlg_, ACT_LOAD_MAILBOX);
    EXPECT_EQ(Entries(), (Strings{"-> a.mpg", "   b.mpg"}));
    // Here a failed load differs from LoadListFile called directly, which leaves the old path: the
    // mailbox path is taken although the file is missing. The entries and the name from the last
    // good load stay, so for a while listPath and listName belong to different files.
    EXPECT_STREQ(Filer().listPath, (dir / "gone.QRT").c_str());
    EXPECT_STREQ(Filer().listName, "l.QRT");
}

} // namespace
} // namespace zorv::test
