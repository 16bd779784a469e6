// The filer on a real X display: its window with a list, and its window
// menu with the two Japanese position items.
#include "platform/qt/layer.h"
#include "tests/filer/fixture.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <cstdlib>

namespace zorv::test {
namespace {

using namespace zorv::filer;

class FilerScreen : public FilerFixture {};

// The text drawn with font, as an image; empty glyphs draw nothing.
QImage Rendered(const QString& text, const QFont& font) {
    QFontMetrics fm(font);
    QImage img(fm.horizontalAdvance(text) + 4, fm.height() + 4, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(2, 2 + fm.ascent(), text);
    return img;
}

int DarkPixels(const QImage& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < 128) ++n;
    return n;
}

TEST_F(FilerScreen, WindowMenuOffersThePositionItemsAboveClose) {
    Start();
    std::vector<std::pair<UINT_PTR, std::string>> expected = {
        {SC_MOVE, "Move"},
        {SC_MINIMIZE, "Minimize"},
        {0, ""},
        {IDM_POSITION_RECORD, "配置記録"},
        {IDM_POSITION_CLEAR, "配置消去"},
        {0, ""},
        {SC_CLOSE, "Close"},
    };
    EXPECT_EQ(zorv::qt::SystemMenuItems(host_), expected);
}

TEST_F(FilerScreen, FilerWithAListAndItsWindowMenuOnScreen) {
    WriteFile(dir_ / "films.QRT", ":::LIST\r\nopening.mpg\r\ntrailer.avi\r\nmain feature.mp4\r\n"
                                  "credits.mpg\r\nbonus.mpg\r\n");
    Start();
    LoadListFile((dir_ / "films.QRT").c_str());
    MarkEntry(2, MARK_FAILED);
    SendDlgItemMessageA(dlg_, IDC_LIST, LB_SETCURSEL, 2, 0);
    ASSERT_TRUE(zorv::testing::PumpUntil([&] { return Counter() == "001 / 005"; }, 2000));
    zorv::testing::Pump(200);
    // The view has every row of the list as loaded and marked.
    auto* view =
        qobject_cast<QListView*>(zorv::testing::WidgetOfWindow(GetDlgItem(dlg_, IDC_LIST)));
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->model()->rowCount(), 5);
    EXPECT_EQ(view->model()->index(0, 0).data().toString().toStdString(), "-> opening.mpg");
    EXPECT_EQ(view->model()->index(1, 0).data().toString().toStdString(), "x  trailer.avi");
    EXPECT_EQ(view->model()->index(4, 0).data().toString().toStdString(), "   bonus.mpg");

    // The menu runs its own loop: the picture is taken from inside it.
    QImage shot;
    QString menuText;
    QFont menuFont;
    QTimer::singleShot(400, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* a : menu->actions())
                menuText += a->text() + "|";
            menuFont = menu->font();
            shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            menu->close();
        }
    });
    RECT r = HostRect();
    zorv::qt::ShowSystemMenu(host_, QPoint(r.left + 40, r.top + 60));

    EXPECT_EQ(menuText.toStdString(), "Move|Minimize||配置記録|配置消去||Close|");
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(QString::fromStdString(dir_ / "filer.png")));
    if (const char* out = std::getenv("ZORV_FILER_SCREENSHOT")) shot.save(out);

    // The Japanese items draw real glyphs, unlike characters no font has.
    QImage japanese = Rendered(QString::fromUtf8("配置記録"), menuFont);
    QImage missing = Rendered(QString(4, QChar(0xE000)), menuFont);
    EXPECT_GT(DarkPixels(japanese), 40);
    EXPECT_NE(japanese, missing);

    // The list is on screen: the area under the list box is not blank.
    RECT lr{};
    GetWindowRect(GetDlgItem(dlg_, IDC_LIST), &lr);
    QImage list = shot.copy(lr.left, lr.top, 200, 40);
    EXPECT_GT(DarkPixels(list), 50);
}

} // namespace
} // namespace zorv::test
