// A drag source as a file manager is one: a small window that, pressed
// with the mouse, drags the files named on its command line (XDND through
// the X server). Exits 0 a moment after the drop was taken, 1 when not.
#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>

namespace {

class Source : public QLabel {
  public:
    explicit Source(QList<QUrl> urls) : QLabel("drag me"), urls_(std::move(urls)) {
        setWindowTitle("zorv drag source");
        setFixedSize(160, 120);
    }

  protected:
    void mousePressEvent(QMouseEvent*) override {
        auto* drag = new QDrag(this);
        auto* mime = new QMimeData;
        mime->setUrls(urls_);
        drag->setMimeData(mime);
        const Qt::DropAction done = drag->exec(Qt::CopyAction);
        // The target fetches the files from this program once the drop is
        // made: stay a moment, as a file manager stays.
        QTimer::singleShot(3000, [done] { QApplication::exit(done == Qt::CopyAction ? 0 : 1); });
    }

  private:
    QList<QUrl> urls_;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QList<QUrl> urls;
    for (int i = 1; i < argc; ++i)
        urls.push_back(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[i])));
    Source source(urls);
    source.move(0, 400);
    source.show();
    return app.exec();
}
