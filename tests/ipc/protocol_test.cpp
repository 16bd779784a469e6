// Frame and request layouts byte for byte, and every way a body can break
// the rules; the runtime directory check.
#include "platform/ipc/protocol.h"
#include "platform/ipc/transport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zorv::ipc::proto;

namespace {

// The loop variable is unsigned so that bytes from 0x80 up shift to 8..15; a signed char would go
// negative there and index before the digits. Byte 0x81 gives "81".
std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Reads two digits at a time; an odd digit at the end is dropped, "" gives an empty string, and a
// pair that does not start as a hex number makes std::stoi throw.
std::string Unhex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

struct Layout {
    const char* name;
    Request request;
    // Without the four length bytes, which Frame puts in front. Lower case, because it is compared
    // as text with what Hex returns.
    const char* hex; // the body
};

// The examples of docs/protocol.md.
const Layout kLayouts[] = {
    {"find title", FindRequest{std::nullopt, std::string("ZorvKP_player")},
     "01"
     "00"
     "0000"
     "01"
     "0d00"
     "5a6f72764b505f706c61796572"},
    {"find class", FindRequest{std::string("ZorvQRT_class"), std::nullopt},
     "01"
     "01"
     "0d00"
     "5a6f72765152545f636c617373"
     "00"
     "0000"},
    {"child", ChildRequest{0x0000303900000001},
     "02"
     "0100000039300000"},
    {"item", ItemRequest{0x0000303900000002, 3000},
     "03"
     "0200000039300000"
     "b80b0000"},
    {"settext", SetTextRequest{0x0000303900000002, 3000, "/m/a.mpg"},
     "04"
     "0200000039300000"
     "b80b0000"
     "08000000"
     "2f6d2f612e6d7067"},
    {"query", QueryRequest{0x0000303900000002, 1000, -2},
     "05"
     "0200000039300000"
     "e8030000"
     "feffffff"},
    {"post", PostRequest{0x0000303900000002, 0xC001, 1, 0x0000d43100000003},
     "06"
     "0200000039300000"
     "01c00000"
     "0100000000000000"
     "0300000031d40000"},
    {"drop", DropRequest{0x0000303900000002, {"/a", "/b c"}},
     "07"
     "0200000039300000"
     "02000000"
     "02000000"
     "2f61"
     "04000000"
     "2f622063"},
};

// Numbers go low byte first: handle 0x0000303900000001 is 0100000039300000, and -2 is feffffff. An
// absent string in a find still takes its place, as flag 00 and length 0000.
TEST(ProtocolLayout, RequestsEncodeAsDocumentedAndDecodeBack) {
    for (const Layout& l : kLayouts) {
        SCOPED_TRACE(l.name);
        std::optional<std::string> body = EncodeRequest(l.request);
        ASSERT_TRUE(body);
        EXPECT_EQ(Hex(*body), l.hex);
        std::optional<Request> back = DecodeRequest(Unhex(l.hex));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->index(), l.request.index());
        // Encoding the decoded request again compares all the encoded fields at once; a field lost
        // or misread on the way in would change these bytes.
        EXPECT_EQ(EncodeRequest(*back), body);
    }
}

TEST(ProtocolLayout, RepliesEncodeAsDocumentedAndDecodeBack) {
    // A reply's op is the request's with the top bit set, so find, 1, answers as 81. The frame
    // length counts the body alone: 1 op byte and 8 of handle make 9.
    EXPECT_EQ(Hex(Frame(EncodeHandleReply(Op::Find, 0x0000303900000001))), "09000000"
                                                                           "81"
                                                                           "0100000039300000");
    EXPECT_EQ(Hex(EncodeSetTextReply(true)), "8401");
    EXPECT_EQ(Hex(EncodeQueryReply({3, "abc"})), "85"
                                                 "03000000"
                                                 "03000000"
                                                 "616263");

    EXPECT_EQ(DecodeHandleReply(Op::Child, EncodeHandleReply(Op::Child, 42)), 42u);
    EXPECT_EQ(DecodeSetTextReply(EncodeSetTextReply(false)), false);
    auto q = DecodeQueryReply(EncodeQueryReply({-1, "x"}));
    ASSERT_TRUE(q);
    EXPECT_EQ(q->value, -1);
    EXPECT_EQ(q->text, "x");
    // A reply to another request, short or long, is not taken.
    EXPECT_FALSE(DecodeHandleReply(Op::Item, EncodeHandleReply(Op::Child, 42)));
    // Three bytes of handle where eight are due.
    EXPECT_FALSE(DecodeHandleReply(Op::Find, Unhex("81010000")));
    // One byte too many after a complete reply.
    EXPECT_FALSE(DecodeSetTextReply(Unhex("840100")));
    // The result byte has to be 0 or 1; 2 is not read as true.
    EXPECT_FALSE(DecodeSetTextReply(Unhex("8402")));
    // The value is 0 and the text length 4, but a single byte of text follows.
    EXPECT_FALSE(DecodeQueryReply(Unhex("85000000000400000061")));
}

TEST(ProtocolLayout, BodiesThatBreakTheRulesAreRefused) {
    // Short bodies end inside a field or promise more than they hold: "find title short" gives
    // length 5 and one byte. Trailing ones are complete and then go on: "settext trailing" gives
    // length 1 and two bytes. "op 8" is one past the last request, drop.
    const struct {
        const char* name;
        std::string hex;
    } bad[] = {
        {"empty", ""},
        {"op 0", "00"},
        {"op 8", "080000000000000000"},
        {"reply op as request", "810100000039300000"},
        {"child short", "02010000003930"},
        {"child trailing", "020100000039300000ff"},
        {"find flag 2", "01020000000000"},
        {"find title short", "0100000001050061"},
        {"settext text short", "040200000039300000b80b00000a0000002f6d"},
        {"settext trailing", "040200000039300000b80b0000010000002f00"},
        {"query short", "050200000039300000e8030000"},
        {"post short", "060200000039300000"},
        {"drop count too big", "070200000039300000ffffffff"},
        {"drop path short", "07020000003930000001000000050000002f61"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.name);
        EXPECT_FALSE(DecodeRequest(Unhex(b.hex)));
    }
}

TEST(ProtocolLayout, OversizedRequestsAreNotEncoded) {
    // The text alone fills the body, so the 17 bytes in front of it push the request over the
    // limit.
    EXPECT_FALSE(EncodeRequest(SetTextRequest{1, 1, std::string(kMaxBody, 'a')}));
    // 70000 is over the body limit and also over 65535, the most a find's two-byte string length
    // can say.
    EXPECT_FALSE(EncodeRequest(FindRequest{std::string(70000, 'a'), std::nullopt}));
    // The largest text that fits: 65536 - op, hwnd, id, length.
    EXPECT_TRUE(EncodeRequest(SetTextRequest{1, 1, std::string(kMaxBody - 17, 'a')}));
}

TEST(FrameReader, CutsFramesAcrossAnySplit) {
    // Frames of 13, 7 and 5 bytes, 25 in all. Chunks of 1 and 3 cut through headers and bodies,
    // chunks of 5 also end exactly on the second frame's end at 20, and the last size delivers all
    // three frames at once.
    std::string stream = Frame("\x02" + std::string(8, 'h')) + Frame("abc") + Frame("z");
    for (size_t chunk : {size_t{1}, size_t{3}, size_t{5}, stream.size()}) {
        SCOPED_TRACE(chunk);
        FrameReader r;
        std::vector<std::string> got;
        for (size_t i = 0; i < stream.size(); i += chunk) {
            // The last piece may be shorter: with chunks of 3 it is the single byte at 24.
            r.Append(stream.data() + i, std::min(chunk, stream.size() - i));
            std::string body;
            FrameReader::Status st;
            // One Append can complete several frames, so Next is called until it has no more. The
            // status that ends the loop must be NeedMore, since Bad would end it too.
            while ((st = r.Next(body)) == FrameReader::Status::Frame)
                got.push_back(body);
            ASSERT_EQ(st, FrameReader::Status::NeedMore);
        }
        ASSERT_EQ(got.size(), 3u);
        EXPECT_EQ(got[1], "abc");
        EXPECT_EQ(got[2], "z");
        EXPECT_EQ(r.Pending(), 0u);
    }
}

// A length from 1 to kMaxBody is accepted, both ends included. The bad ones are reported from the
// header alone, with no body bytes appended.
TEST(FrameReader, LengthsOutOfRangeAreBad) {
    const struct {
        const char* hex;
        FrameReader::Status want;
    } cases[] = {
        {"00000000", FrameReader::Status::Bad},
        {"01000100", FrameReader::Status::Bad}, // 65537
        {"ffffffff", FrameReader::Status::Bad},
        {"00000100", FrameReader::Status::NeedMore}, // 65536, body to come
        {"020000", FrameReader::Status::NeedMore},   // header cut short
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex);
        // A new reader for each case, so bytes left from one are not read as the start of the
        // next.
        FrameReader r;
        std::string bytes = Unhex(c.hex);
        r.Append(bytes.data(), bytes.size());
        std::string body;
        EXPECT_EQ(r.Next(body), c.want);
    }
    FrameReader r;
    std::string full = Frame(std::string(kMaxBody, 'x'));
    r.Append(full.data(), full.size());
    std::string body;
    EXPECT_EQ(r.Next(body), FrameReader::Status::Frame);
    EXPECT_EQ(body.size(), kMaxBody);
}

TEST(FrameReader, PeeksTheOpOfWholeFramesOnly) {
    std::string frame = Frame(Unhex("050200000039300000e8030000feffffff"));
    FrameReader r;
    // All but the last byte: the op is already in the buffer, yet it is not given until the frame
    // is complete.
    r.Append(frame.data(), frame.size() - 1);
    EXPECT_FALSE(r.PeekOp());
    r.Append(frame.data() + frame.size() - 1, 1);
    EXPECT_EQ(r.PeekOp(), 5);
    // Peeking takes nothing out: all 21 bytes, 4 of header and 17 of body, are still there for
    // Next.
    EXPECT_EQ(r.Pending(), frame.size());
    // The counter is an int because a uint8_t would wrap from 255 to 0 and never end the loop.
    // Settext, post and drop (4, 6, 7) change something; reply ops and unknown values do not count
    // as read-only either.
    for (int op = 0; op < 256; ++op)
        EXPECT_EQ(IsReadOnly(static_cast<uint8_t>(op)), op == 1 || op == 2 || op == 3 || op == 5)
            << op;
}

// ---------------------------------------------------------------- directory

namespace fs = std::filesystem;
using zorv::ipc::transport::IsPrivateDir;
using zorv::ipc::transport::RuntimeDir;

// Points XDG_RUNTIME_DIR at a new empty folder for each test and puts it back afterwards. The
// environment belongs to the whole process, so a value left behind would reach later tests.
class RuntimeDirTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X's in place; the real name is there only
        // after the call. The folder is made with mode 0700.
        char tmpl[] = "/tmp/zorv-dir-test-XXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        base_ = tmpl;
        // Copied before setenv, which may invalidate the pointer getenv returned. Unset and empty
        // are both kept as "", and TearDown unsets the variable for either.
        old_ = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
        setenv("XDG_RUNTIME_DIR", base_.c_str(), 1);
    }
    void TearDown() override {
        if (old_.empty())
            unsetenv("XDG_RUNTIME_DIR");
        else
            setenv("XDG_RUNTIME_DIR", old_.c_str(), 1);
        // With an error code remove_all does not throw, so a failed cleanup does not fail the
        // test.
        std::error_code ec;
        fs::remove_all(base_, ec);
    }
    std::string base_, old_;
};

TEST_F(RuntimeDirTest, MissingFolderIsCreatedPrivate) {
    std::optional<std::string> d = RuntimeDir();
    ASSERT_TRUE(d);
    EXPECT_EQ(*d, base_ + "/zorv");
    struct stat st {};
    ASSERT_EQ(::lstat(d->c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(RuntimeDirTest, FolderOpenToOthersIsRefusedAndLeftAlone) {
    std::string d = base_ + "/zorv";
    for (mode_t mode : {0750, 0705, 0710, 0701, 0777}) {
        // The trace prints the mode in decimal: 0750 shows as 488.
        SCOPED_TRACE(mode);
        ::mkdir(d.c_str(), 0700);
        // Sets the exact mode, which mkdir's argument would not, being subject to the umask. From
        // the second round on the folder already exists and only this call changes it.
        ASSERT_EQ(::chmod(d.c_str(), mode), 0);
        EXPECT_FALSE(RuntimeDir());
        struct stat st {};
        ::lstat(d.c_str(), &st);
        // RuntimeDir must refuse the folder without tightening its mode itself.
        EXPECT_EQ(st.st_mode & 0777, mode);
    }
}

TEST_F(RuntimeDirTest, LinkAndFileAreRefused) {
    std::string real = base_ + "/real";
    ::mkdir(real.c_str(), 0700);
    ASSERT_EQ(::symlink(real.c_str(), (base_ + "/zorv").c_str()), 0);
    // The link's target passes by itself, so the refusal below is due to the link.
    EXPECT_TRUE(IsPrivateDir(real));
    EXPECT_FALSE(RuntimeDir());
    ::unlink((base_ + "/zorv").c_str());
    std::FILE* f = std::fopen((base_ + "/zorv").c_str(), "w");
    std::fclose(f);
    EXPECT_FALSE(RuntimeDir());
}

// Without XDG_RUNTIME_DIR, a folder in the home of this machine's own
// rather than a name in /tmp that anyone can take first.
TEST_F(RuntimeDirTest, WithoutXdgRuntimeDirAFolderInTheHome) {
    const char* was = std::getenv("HOME");
    // Copied, as changing HOME may invalidate the pointer; afterwards was only tells whether HOME
    // had been set.
    const std::string home = was ? was : "";
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("HOME", base_.c_str(), 1);
    std::optional<std::string> d = RuntimeDir();
    ::unsetenv("HOME");
    // Asked for while neither variable is set, which leads to the name in /tmp.
    const std::string lastResort = zorv::platform::RuntimeDirPath();
    // Put back before the first ASSERT, which returns from the test when it fails. XDG_RUNTIME_DIR
    // is left to TearDown.
    if (was) ::setenv("HOME", home.c_str(), 1);
    // Zeroed and filled to one byte less than its size, so a host name cut short still ends in a
    // zero.
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    ASSERT_TRUE(d);
    EXPECT_EQ(*d, base_ + "/.cache/zorv/run-" + host);
    // The folders made on the way must be private too, not just the last one.
    for (const std::string& folder : {base_ + "/.cache", base_ + "/.cache/zorv", *d}) {
        struct stat st {};
        ASSERT_EQ(::lstat(folder.c_str(), &st), 0) << folder;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
    EXPECT_EQ(lastResort, "/tmp/zorv-" + std::to_string(::getuid()));
}

// What a refused folder is told as, for the person who has to fix it.
TEST_F(RuntimeDirTest, WhyAFolderIsRefusedInWords) {
    // The link leads to the folder with mode 0755, so its case also shows that the link is named
    // rather than the mode behind it.
    const std::string open = base_ + "/open", link = base_ + "/link", file = base_ + "/file";
    ::mkdir(open.c_str(), 0700);
    ::chmod(open.c_str(), 0755);
    ::symlink(open.c_str(), link.c_str());
    std::fclose(std::fopen(file.c_str(), "w"));
    const struct {
        std::string path;
        const char* said;
    } cases[] = {{open, "mode 0755"},
                 {link, "symbolic link"},
                 {file, "not a folder"},
                 {base_ + "/missing", "No such file"},
                 {base_, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string why = zorv::platform::WhyNotPrivate(c.path);
        // An empty expectation needs its own comparison, since find("") succeeds in any string.
        if (*c.said)
            EXPECT_NE(why.find(c.said), std::string::npos) << why;
        else
            EXPECT_EQ(why, "");
    }
}

TEST_F(RuntimeDirTest, FolderOfAnotherUserIsRefused) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root to give a folder away";
    const char* name = std::getenv("ZORV_TEST_USER");
    // An unset or empty variable falls back to "nobody"; getpwnam gives null for an unknown name.
    passwd* other = ::getpwnam(name && *name ? name : "nobody");
    ASSERT_TRUE(other);
    std::string d = base_ + "/zorv";
    ::mkdir(d.c_str(), 0700);
    // The mode stays 0700, so the owner is the one thing left to refuse it for.
    ASSERT_EQ(::chown(d.c_str(), other->pw_uid, other->pw_gid), 0);
    EXPECT_FALSE(RuntimeDir());
}

} // namespace
