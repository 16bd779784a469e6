// mpv's GPU output loads a whole OpenGL stack (with a software renderer,
// some 46 MB of LLVM and 11 MB of heap) before it can tell that the
// renderer is one it refuses, and then falls back to the plain X11 output.
// Asked at every open, that cost memory and a tenth of a second each time.
// So: with no GPU render node there is no GPU to try, and once an open has
// ended on x11 every later one starts there.
#include "platform/media/output.h"

#include <cstdlib>
#include <cstring>
#include <dirent.h>

namespace zorv::media {
namespace {

bool HaveRenderNode() {
    DIR* dir = opendir("/dev/dri");
    if (!dir) return false;
    bool found = false;
    while (dirent* e = readdir(dir))
        if (std::strncmp(e->d_name, "renderD", 7) == 0) found = true;
    closedir(dir);
    return found;
}

struct Choice {
    std::string vo;
    bool settled = false;
};

Choice& Chosen() {
    static Choice c = [] {
        // A setting of the person's (or a test's) is used as it stands.
        if (const char* vo = std::getenv("ZORV_MPV_VO"); vo && *vo) return Choice{vo, true};
        if (!HaveRenderNode()) return Choice{"x11", true};
        return Choice{"gpu,x11", false};
    }();
    return c;
}

} // namespace

std::string VideoOutput() {
    return Chosen().vo;
}

void NoteVideoOutput(const std::string& vo) {
    Choice& c = Chosen();
    if (c.settled || vo.empty()) return;
    c.settled = true;
    if (vo == "x11") c.vo = "x11";
}

} // namespace zorv::media
