// file:// URIs on a command line: which become local paths, and which stay
// as they were given.
#include "platform/qt/layer.h"

#include <gtest/gtest.h>

namespace {

TEST(FileUri, LocalUrisBecomePathsAndEverythingElseStaysAsGiven) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"file:///home/a/clip.mpg", "/home/a/clip.mpg"},
        {"file:///home/a/my%20clip.mpg", "/home/a/my clip.mpg"},
        {"file://localhost/tmp/x.avi", "/tmp/x.avi"},
        {"file:///m/caf%C3%A9.mp4", "/m/caf\xC3\xA9.mp4"},
        {"file:///m/%e6%97%a5.mpg", "/m/\xE6\x97\xA5.mpg"},  // lower-case escapes
        {"file:///m/100%25%20done.mpg", "/m/100% done.mpg"}, // an escaped '%'
        {"file:///m/a%2", "/m/a%2"},                         // a cut escape stays
        {"file:///m/a%zz.mpg", "/m/a%zz.mpg"},               // so does a bad one
        {"file:///m/a.mpg#t=10", "/m/a.mpg"},                // a fragment is no name
        {"file:///m/a%23b.mpg", "/m/a#b.mpg"},
        {"file:///m/a%00b.mpg", "file:///m/a%00b.mpg"}, // no path holds a NUL
        {"file://server/share/a.mpg", "file://server/share/a.mpg"},
        {"file:relative.mpg", "file:relative.mpg"},
        {"http://host/a.mpg", "http://host/a.mpg"},
        {"/plain/path%20kept.mpg", "/plain/path%20kept.mpg"},
        {"FILE:///upper.mpg", "/upper.mpg"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zorv::qt::LocalPathOfFileUri(c.in), c.out) << c.in;
}

} // namespace
