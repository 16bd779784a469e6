// The common file dialogs and the message box: Qt's own widgets (never the
// desktop portal), so they look and behave the same everywhere and tests
// can drive them. Each runs modal over its owner inside a ModalScope, so
// posted messages and timers keep flowing.
#include "platform/qt/layer.h"
#include "platform/qt/window_internal.h"
#include "platform/testing.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

zorv::testing::FileDialogHook& FileHook() {
    static zorv::testing::FileDialogHook hook;
    return hook;
}

zorv::testing::MessageBoxHook& BoxHook() {
    static zorv::testing::MessageBoxHook hook;
    return hook;
}

QWidget* OwnerWidget(HWND owner) {
    QWidget* w = owner ? zorv::qt::WidgetOf(owner) : nullptr;
    return w ? w->window() : nullptr;
}

// One filter pair as Qt wants it: "label (patterns)". Qt shows only the
// label (HideNameFilterDetails) and matches the patterns without regard to
// case. "*.*" becomes "*" so that names without a dot match too.
QString QtFilter(const QString& label, const QString& patterns) {
    static const QRegularExpression allowed(
        QStringLiteral("^[a-zA-Z0-9_.,*?+#\\-\\[\\]@{}/!<>$%&=^~:|]+$"));
    QStringList kept;
    for (QString p : patterns.split(u';', Qt::SkipEmptyParts)) {
        p = p.trimmed();
        if (p == QStringLiteral("*.*")) p = QStringLiteral("*");
        if (allowed.match(p).hasMatch()) kept << p;
    }
    if (kept.isEmpty()) kept << QStringLiteral("*");
    const QString shown = label.trimmed().isEmpty() ? patterns : label;
    return shown + QStringLiteral(" (") + kept.join(u' ') + u')';
}

// The pairs of a filter text: NUL-separated strings, ended by an empty one.
QStringList ParseFilters(const char* text) {
    QStringList filters;
    while (text && *text) {
        const QString label = QString::fromUtf8(text);
        text += std::strlen(text) + 1;
        if (!*text) break; // a label without a pattern
        const QString patterns = QString::fromUtf8(text);
        text += std::strlen(text) + 1;
        filters << QtFilter(label, patterns);
    }
    if (filters.isEmpty()) filters << QtFilter(QString(), QStringLiteral("*"));
    return filters;
}

// Adds the checks Qt's dialog leaves out: with OFN_PATHMUSTEXIST a name in
// a folder that does not exist is refused and the dialog stays open.
class FileDialog : public QFileDialog {
  public:
    FileDialog(QWidget* parent, bool pathMustExist)
        : QFileDialog(parent), pathMustExist_(pathMustExist) {}

    void accept() override {
        const QStringList files = selectedFiles();
        if (pathMustExist_ && !files.isEmpty()) {
            const QFileInfo info(files.first());
            if (!info.isDir() && !info.absoluteDir().exists()) {
                QMessageBox::warning(this, windowTitle(),
                                     tr("The folder %1 does not exist.")
                                         .arg(QDir::toNativeSeparators(info.absolutePath())));
                return;
            }
        }
        QFileDialog::accept();
    }

  private:
    bool pathMustExist_;
};

// Where the dialog starts: the initial directory, unless the starting file
// name carries a directory of its own.
void PlaceStart(QFileDialog& dialog, const OPENFILENAMEA& ofn) {
    QString dir;
    if (ofn.lpstrInitialDir && *ofn.lpstrInitialDir) dir = QFile::decodeName(ofn.lpstrInitialDir);
    if (dir.isEmpty() || !QFileInfo(dir).isDir()) dir = QDir::currentPath();

    const std::string start(ofn.lpstrFile, strnlen(ofn.lpstrFile, ofn.nMaxFile));
    QString name = QFile::decodeName(start.c_str());
    const qsizetype slash = name.lastIndexOf(u'/');
    if (slash >= 0) {
        QString part = name.left(slash);
        if (part.isEmpty()) part = QStringLiteral("/");
        const QString absolute = QDir(dir).absoluteFilePath(part);
        if (QFileInfo(absolute).isDir()) dir = absolute;
        name = name.mid(slash + 1);
    }
    dialog.setDirectory(dir);
    if (!name.isEmpty()) dialog.selectFile(name);
}

// The paths of a list such as lpstrRecentFiles: NUL after each, an empty
// one at the end.
QStringList ParsePaths(const char* text) {
    QStringList paths;
    for (; text && *text; text += std::strlen(text) + 1)
        paths << QFile::decodeName(text);
    return paths;
}

// The recent folders join the side bar's places and the folder history;
// the recent files are a list of their own below the dialog's fields: a
// file chosen there is the dialog's choice (its folder shown, its name in
// the name field), and a double click or Enter opens it.
void OfferRecent(FileDialog& dialog, const OPENFILENAMEA& ofn) {
    const QStringList folders = ParsePaths(ofn.lpstrRecentFolders);
    if (!folders.isEmpty()) {
        QList<QUrl> places = dialog.sidebarUrls();
        for (const QString& folder : folders) {
            const QUrl url = QUrl::fromLocalFile(folder);
            if (!places.contains(url)) places << url;
        }
        dialog.setSidebarUrls(places);
        // The history runs from the oldest to the folder last visited.
        QStringList history(folders.rbegin(), folders.rend());
        dialog.setHistory(history);
    }

    const QStringList files = ParsePaths(ofn.lpstrRecentFiles);
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    if (files.isEmpty() || !grid) return;
    auto* list = new QListWidget(&dialog);
    list->setObjectName(QStringLiteral("recentFiles"));
    list->setAccessibleName(QStringLiteral("Recent files"));
    for (const QString& path : files) {
        const QFileInfo info(path);
        auto* item = new QListWidgetItem(info.fileName() + QStringLiteral("  \u2014  ") +
                                             QDir::toNativeSeparators(info.path()),
                                         list);
        item->setData(Qt::UserRole, path);
        item->setToolTip(QDir::toNativeSeparators(path));
    }
    const int rows = static_cast<int>(std::min<qsizetype>(files.size(), 5));
    list->setFixedHeight(list->sizeHintForRow(0) * rows + 2 * list->frameWidth());
    auto* label = new QLabel(QStringLiteral("&Recent:"), &dialog);
    label->setBuddy(list);
    const int row = grid->rowCount();
    grid->addWidget(label, row, 0, Qt::AlignTop);
    grid->addWidget(list, row, 1, 1, grid->columnCount() - 1);

    FileDialog* owner = &dialog;
    // A file selected (arrow keys, a click) or activated (Enter, before the
    // dialog's Open button takes the key) becomes the choice; the focus
    // alone, passing by with Tab, changes nothing.
    const auto choose = [owner](QListWidgetItem* item) {
        if (item) owner->selectFile(item->data(Qt::UserRole).toString());
    };
    QObject::connect(list, &QListWidget::itemSelectionChanged, owner, [list, choose] {
        const QList<QListWidgetItem*> selected = list->selectedItems();
        if (!selected.isEmpty()) choose(selected.first());
    });
    QObject::connect(list, &QListWidget::itemActivated, owner, choose);
    QObject::connect(list, &QListWidget::itemDoubleClicked, owner, [owner, choose](auto* item) {
        choose(item);
        owner->accept();
    });
}

// Stores the chosen path; a path that does not fit is refused, not cut.
bool StoreResult(OPENFILENAMEA& ofn, const QString& path) {
    const QByteArray bytes = QFile::encodeName(path);
    const auto size = static_cast<size_t>(bytes.size());
    if (size == 0 || size + 1 > ofn.nMaxFile || size > 0xFFFF) return false;
    std::memcpy(ofn.lpstrFile, bytes.constData(), size);
    ofn.lpstrFile[size] = '\0';

    const size_t slash = bytes.lastIndexOf('/');
    const size_t nameStart = slash == static_cast<size_t>(-1) ? 0 : slash + 1;
    const qsizetype dot = bytes.lastIndexOf('.');
    ofn.nFileOffset = static_cast<WORD>(nameStart);
    if (dot < 0 || static_cast<size_t>(dot) < nameStart)
        ofn.nFileExtension = static_cast<WORD>(size); // no extension: the NUL
    else if (static_cast<size_t>(dot) + 1 == size)
        ofn.nFileExtension = 0; // a name ending in a dot
    else
        ofn.nFileExtension = static_cast<WORD>(dot + 1);

    if (ofn.lpstrFileTitle && ofn.nMaxFileTitle > size - nameStart) {
        std::memcpy(ofn.lpstrFileTitle, bytes.constData() + nameStart, size - nameStart);
        ofn.lpstrFileTitle[size - nameStart] = '\0';
    }
    return true;
}

BOOL RunFileDialog(OPENFILENAMEA* ofn, bool save) {
    if (!ofn || !ofn->lpstrFile || ofn->nMaxFile == 0) return FALSE;
    if (FileHook()) return FileHook()(ofn, save);
    zorv::qt::EnsureApplication();

    QPointer<FileDialog> dialog =
        new FileDialog(OwnerWidget(ofn->hwndOwner), (ofn->Flags & OFN_PATHMUSTEXIST) != 0);
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setOption(QFileDialog::HideNameFilterDetails, true);
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode((ofn->Flags & OFN_FILEMUSTEXIST) && !save ? QFileDialog::ExistingFile
                                                                  : QFileDialog::AnyFile);
    if (save && !(ofn->Flags & OFN_OVERWRITEPROMPT))
        dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
    if (ofn->lpstrDefExt && *ofn->lpstrDefExt)
        dialog->setDefaultSuffix(QString::fromUtf8(ofn->lpstrDefExt));
    dialog->setWindowTitle(ofn->lpstrTitle && *ofn->lpstrTitle
                               ? QString::fromUtf8(ofn->lpstrTitle)
                               : (save ? QStringLiteral("Save As") : QStringLiteral("Open")));

    const QStringList filters = ParseFilters(ofn->lpstrFilter);
    dialog->setNameFilters(filters);
    const int index = ofn->nFilterIndex >= 1 && ofn->nFilterIndex <= DWORD(filters.size())
                          ? static_cast<int>(ofn->nFilterIndex) - 1
                          : 0;
    dialog->selectNameFilter(filters[index]);
    PlaceStart(*dialog, *ofn);
    if (!save) OfferRecent(*dialog, *ofn);

    int result = QDialog::Rejected;
    {
        zorv::qt::ModalScope modal;
        result = dialog->exec();
    }
    // The owner may have gone while the dialog was open, taking it along.
    if (!dialog) return FALSE;
    const QStringList files = dialog->selectedFiles();
    const int chosenFilter = static_cast<int>(filters.indexOf(dialog->selectedNameFilter()));
    delete dialog.data();
    if (result != QDialog::Accepted || files.isEmpty()) return FALSE;
    if (!StoreResult(*ofn, QDir::cleanPath(QFileInfo(files.first()).absoluteFilePath())))
        return FALSE;
    if (chosenFilter >= 0) ofn->nFilterIndex = static_cast<DWORD>(chosenFilter + 1);
    return TRUE;
}

} // namespace

BOOL GetOpenFileNameA(OPENFILENAMEA* ofn) {
    return RunFileDialog(ofn, false);
}
BOOL GetSaveFileNameA(OPENFILENAMEA* ofn) {
    return RunFileDialog(ofn, true);
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    const std::string body = text ? text : "";
    const std::string title = caption ? caption : "Error";
    if (BoxHook()) return BoxHook()(owner, body, title, type);
    zorv::qt::EnsureApplication();

    // MB_OK, or a Yes/No question; closing the box answers No.
    const bool question = (type & 0xF) == MB_YESNO;
    QPointer<QMessageBox> box = new QMessageBox(
        question ? QMessageBox::Question : QMessageBox::NoIcon, QString::fromUtf8(title.c_str()),
        QString::fromUtf8(body.c_str()),
        question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, OwnerWidget(owner));
    if (question) {
        box->setDefaultButton(QMessageBox::No);
        box->setEscapeButton(QMessageBox::No);
    }
    int answer = QMessageBox::Ok;
    {
        zorv::qt::ModalScope modal;
        answer = box->exec();
    }
    delete box.data();
    if (!question) return IDOK;
    return answer == QMessageBox::Yes ? IDYES : IDNO;
}

namespace zorv::testing {

void SetFileDialogHook(FileDialogHook hook) {
    FileHook() = std::move(hook);
}
void SetMessageBoxHook(MessageBoxHook hook) {
    BoxHook() = std::move(hook);
}

} // namespace zorv::testing
