// zorv_icons: the programs' icons for the desktop's icon theme, made while
// building from the pictures the programs carry, scaled the way their
// windows scale them (nearest neighbour, so nothing blurs).
//
//   zorv_icons OUTDIR SIZE...   writes OUTDIR/<S>x<S>/apps/<id>.png
#include "platform/qt/layer.h"

#include <QDir>
#include <QImage>

#include <cstdio>
#include <cstdlib>

namespace {

struct ProgramIcon {
    int id;
    const char* name; // the launchers' Icon= name
};

// The icon resources' ids: IDI_PLAYER (player/ids.h) and IDI_FILER
// (filer/ids.h), whose other names clash.
constexpr ProgramIcon kIcons[] = {
    {100, "org.zorv.zorvkp"},
    {400, "org.zorv.zorvqrt"},
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: zorv_icons OUTDIR SIZE...\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (size < 1 || size > 1024) {
            std::fprintf(stderr, "zorv_icons: bad size %s\n", argv[i]);
            return 2;
        }
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(out).arg(size);
        if (!QDir().mkpath(dir)) return 1;
        for (const ProgramIcon& icon : kIcons) {
            const QImage img =
                zorv::qt::IconImage(LoadIconA(nullptr, MAKEINTRESOURCEA(icon.id)), size);
            const QString path = QStringLiteral("%1/%2.png").arg(dir, icon.name);
            if (img.isNull() || !img.save(path, "PNG")) {
                std::fprintf(stderr, "zorv_icons: cannot write %s\n", qPrintable(path));
                return 1;
            }
        }
    }
    return 0;
}
