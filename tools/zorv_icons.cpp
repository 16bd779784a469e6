// zorv_icons: the programs' icons for the desktop's icon theme, made while
// building from the pictures the programs carry, scaled the way their
// windows scale them (nearest neighbour, so nothing blurs), and the same
// pictures as SVG, a square a pixel, for every other size.
//
//   zorv_icons OUTDIR SIZE...   writes OUTDIR/<S>x<S>/apps/<id>.png and
//                               OUTDIR/scalable/apps/<id>.svg
#include "platform/qt/layer.h"

#include <QDir>
#include <QFile>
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

// The picture as SVG: each run of equal pixels in a row one rectangle, the
// transparent ones left out; crisp edges, as the pictures are drawn.
QByteArray Svg(const IconResource& icon) {
    QByteArray svg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" "
                                    "height=\"%2\" viewBox=\"0 0 %1 %2\" "
                                    "shape-rendering=\"crispEdges\">\n")
                         .arg(icon.width)
                         .arg(icon.height)
                         .toUtf8();
    for (int y = 0; y < icon.height; ++y) {
        const uint32_t* row = icon.pixels + y * icon.width;
        for (int x = 0; x < icon.width;) {
            int end = x + 1;
            while (end < icon.width && row[end] == row[x])
                ++end;
            const uint32_t argb = row[x];
            if (const uint32_t alpha = argb >> 24; alpha != 0) {
                svg += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"1\" "
                                      "fill=\"#%4\"")
                           .arg(x)
                           .arg(y)
                           .arg(end - x)
                           .arg(argb & 0xFFFFFF, 6, 16, QLatin1Char('0'))
                           .toUtf8();
                if (alpha != 0xFF)
                    svg += QStringLiteral(" fill-opacity=\"%1\"")
                               .arg(alpha / 255.0, 0, 'f', 3)
                               .toUtf8();
                svg += "/>\n";
            }
            x = end;
        }
    }
    return svg + "</svg>\n";
}

bool WriteSvgs(const QString& out) {
    const QString dir = out + QStringLiteral("/scalable/apps");
    if (!QDir().mkpath(dir)) return false;
    for (const ProgramIcon& icon : kIcons) {
        const auto* res =
            static_cast<const IconResource*>(LoadIconA(nullptr, MAKEINTRESOURCEA(icon.id)));
        QFile file(QStringLiteral("%1/%2.svg").arg(dir, icon.name));
        if (!res || !res->pixels || !file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(Svg(*res)) < 0) {
            std::fprintf(stderr, "zorv_icons: cannot write %s\n", qPrintable(file.fileName()));
            return false;
        }
    }
    return true;
}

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
    return WriteSvgs(out) ? 0 : 1;
}
