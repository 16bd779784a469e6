// The controls of dialog templates as Qt widgets, and what each does with
// the messages a Windows control would handle itself.
#include "platform/qt/layer.h"
#include "platform/qt/window_internal.h"

#include <QAbstractListModel>
#include <QCheckBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QToolTip>
#include <QValidator>

#include <cmath>
#include <cstring>
#include <memory>
#include <strings.h>
#include <utility>

namespace zorv::qt {

QFont DialogFont() {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(11);
    f.setStyleHint(QFont::SansSerif);
    return f;
}

void Notify(const Window& control, UINT code) {
    if (!Find(control.parent)) return;
    SendMessageA(control.parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(control.id), code),
                 static_cast<LPARAM>(control.handle));
}

namespace {

void NotifyHandle(HWND h, UINT code) {
    if (Window* w = Find(h)) Notify(*w, code);
}

// ------------------------------------------------------------------ owner-drawn button

class OwnerDrawButton : public QWidget {
  public:
    OwnerDrawButton(HWND h, QWidget* parent) : QWidget(parent), handle_(h) {
        // Repaints draw over the previous pixels, as an owner-drawn button
        // repainted without erase does.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    void Click() { NotifyHandle(handle_, BN_CLICKED); }

  protected:
    void paintEvent(QPaintEvent*) override {
        Window* w = Find(handle_);
        if (!w) return;
        QPainter p(this);
        HDC dc = zorv::gdi::BeginPainterDC(&p, width(), height());
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_BUTTON;
        dis.CtlID = static_cast<UINT>(w->id);
        dis.itemAction = pendingSelect_ ? ODA_SELECT : pendingFocus_ ? ODA_FOCUS : ODA_DRAWENTIRE;
        dis.itemState = (selected_ ? ODS_SELECTED : 0) | (hasFocus() ? ODS_FOCUS : 0);
        dis.hwndItem = handle_;
        dis.hDC = dc;
        dis.rcItem = RECT{0, 0, width(), height()};
        pendingSelect_ = false;
        pendingFocus_ = false;
        SendMessageA(w->parent, WM_DRAWITEM, static_cast<WPARAM>(w->id),
                     reinterpret_cast<LPARAM>(&dis));
        zorv::gdi::EndPainterDC(dc);
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        held_ = true;
        SetSelected(true);
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (held_) SetSelected(rect().contains(e->position().toPoint()));
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton || !held_) return;
        held_ = false;
        bool inside = rect().contains(e->position().toPoint());
        SetSelected(false);
        if (inside) Click();
    }
    // Space and Enter click it; every other key is the dialog's.
    void keyPressEvent(QKeyEvent* e) override {
        const int k = e->key();
        const bool clicks = k == Qt::Key_Space || k == Qt::Key_Return || k == Qt::Key_Enter;
        if (clicks && e->modifiers() == Qt::NoModifier) {
            if (!e->isAutoRepeat()) Click();
            return;
        }
        e->ignore();
    }
    void focusInEvent(QFocusEvent*) override { FocusChanged(); }
    void focusOutEvent(QFocusEvent*) override { FocusChanged(); }

  private:
    void SetSelected(bool on) {
        if (on == selected_) return;
        selected_ = on;
        pendingSelect_ = true;
        // Painted at once: the click handler may read the screen next.
        repaint();
    }
    void FocusChanged() {
        pendingFocus_ = true;
        update();
    }

    HWND handle_;
    bool held_ = false;
    bool selected_ = false;
    bool pendingSelect_ = false;
    bool pendingFocus_ = false;
};

// Check boxes and radio buttons use Space; a push button also Enter, as a
// dialog's focused button does. Other keys go past them to the dialog.
class ButtonKeys : public QObject {
  public:
    bool eventFilter(QObject* obj, QEvent* e) override {
        if (e->type() != QEvent::KeyPress) return false;
        auto* k = static_cast<QKeyEvent*>(e);
        const int key = k->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab) return false;
        if (key == Qt::Key_Space && k->modifiers() == Qt::NoModifier) return false;
        auto* push = qobject_cast<QPushButton*>(obj);
        if (push && (key == Qt::Key_Return || key == Qt::Key_Enter) &&
            k->modifiers() == Qt::NoModifier) {
            if (!k->isAutoRepeat()) push->click();
            return true;
        }
        k->ignore();
        return true;
    }
};

ButtonKeys* TheButtonKeys() {
    static ButtonKeys* keys = new ButtonKeys;
    return keys;
}

// ------------------------------------------------------------------ static

// Text whose glyphs follow one another left to right, one a character: the
// same start lays out the same way up to the first character that differs.
bool IsPlainLeftToRight(const QString& text) {
    for (QChar c : text)
        if (c.unicode() >= 0x0300 || c.unicode() < 0x20) return false;
    return true;
}

// A static's text on its one line, laid out once for each text it shows: a
// paint draws it without shaping it again.
class LaidText {
  public:
    LaidText(const std::string& source, const QFont& font) : source_(source), font_(font) {
        QString shown = QString::fromUtf8(source);
        shown.replace(QLatin1Char('\n'), QLatin1Char(' '))
            .replace(QLatin1Char('\r'), QLatin1Char(' '));
        layout_.setText(shown);
        layout_.setFont(font);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        layout_.setTextOption(option);
        layout_.beginLayout();
        layout_.createLine();
        layout_.endLayout();
    }
    bool Holds(const std::string& source, const QFont& font) const {
        return source_ == source && font_ == font;
    }
    QString Text() const { return layout_.text(); }
    qreal Width() const { return layout_.lineCount() ? layout_.lineAt(0).naturalTextWidth() : 0; }
    // Where character i starts, from the left end of the text.
    qreal X(qsizetype i) const {
        return layout_.lineCount() ? layout_.lineAt(0).cursorToX(static_cast<int>(i)) : 0;
    }
    // The left end of the line's top, placed in the area as the flags say.
    QPointF Origin(const QRect& area, int flags) const {
        const qreal h = layout_.lineCount() ? layout_.lineAt(0).height() : 0;
        return {flags & Qt::AlignHCenter ? area.left() + (area.width() - Width()) / 2 : area.left(),
                flags & Qt::AlignVCenter ? area.top() + (area.height() - h) / 2 : area.top()};
    }
    void Draw(QPainter& p, const QRect& area, int flags) const {
        layout_.draw(&p, Origin(area, flags));
    }

  private:
    std::string source_;
    QFont font_;
    QTextLayout layout_;
};

class StaticControl : public QWidget {
  public:
    StaticControl(HWND h, QWidget* parent) : QWidget(parent), handle_(h) {}

    // Repaints what a change of the text from `before` changes on screen: a
    // counter that moves on by one repaints a digit, not the whole box.
    void TextChanged(const Window& w, const std::string& before) {
        if (before == w.text) return;
        std::unique_ptr<LaidText> old = std::move(laid_);
        if (!old || !old->Holds(before, font())) old = std::make_unique<LaidText>(before, font());
        laid_ = std::make_unique<LaidText>(w.text, font());
        const QString was = old->Text(), now = laid_->Text();
        const QRect area = TextArea(w);
        const int flags = TextFlags(w);
        const QPointF a = old->Origin(area, flags), b = laid_->Origin(area, flags);
        const qreal aEnd = a.x() + old->Width(), bEnd = b.x() + laid_->Width();
        qreal from = std::min(a.x(), b.x()), to = std::max(aEnd, bEnd);
        int margin = 2; // a pixel of antialiasing and one of rounding
        if (IsPlainLeftToRight(was) && IsPlainLeftToRight(now)) {
            // Characters that stand where they stood, before and after the
            // changed ones, are drawn the same.
            const qsizetype shorter = std::min(was.size(), now.size());
            qsizetype head = 0, tail = 0;
            while (head < shorter && was[head] == now[head])
                ++head;
            if (qAbs(a.x() - b.x()) < 0.01) from = a.x() + std::min(old->X(head), laid_->X(head));
            if (qAbs(aEnd - bEnd) < 0.01) {
                while (tail < shorter - head &&
                       was[was.size() - 1 - tail] == now[now.size() - 1 - tail])
                    ++tail;
                to = std::max(a.x() + old->X(was.size() - tail),
                              b.x() + laid_->X(now.size() - tail));
            }
            // Ink of a changed glyph may reach past its advance.
            const QFontMetrics fm(font());
            for (const QString* t : {&was, &now}) {
                if (head < t->size()) margin = std::max(margin, 2 - fm.leftBearing((*t)[head]));
                if (t->size() - tail - 1 >= 0)
                    margin = std::max(margin, 2 - fm.rightBearing((*t)[t->size() - tail - 1]));
            }
        }
        // The border is drawn over the text: its rows and columns stay.
        const int edge = w.style & (SS_SUNKEN | WS_BORDER) ? 1 : 0;
        const QRect inside = rect().adjusted(edge, edge, -edge, -edge);
        const int left = static_cast<int>(std::floor(from)) - margin;
        const int right = static_cast<int>(std::ceil(to)) + margin;
        update(QRect(left, inside.top(), right - left, inside.height()) & inside);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        Window* w = Find(handle_);
        if (!w) return;
        QPainter p(this);
        const QRect r = rect();
        switch (w->style & SS_TYPEMASK) {
        case SS_BLACKFRAME:
            p.setPen(Qt::black);
            p.drawRect(r.adjusted(0, 0, -1, -1));
            return;
        case SS_BLACKRECT: p.fillRect(r, Qt::black); return;
        case SS_GRAYRECT: p.fillRect(r, QColor(128, 128, 128)); return;
        default: break;
        }
        p.save();
        HDC dc = zorv::gdi::BeginPainterDC(&p, width(), height());
        LRESULT brush = SendMessageA(w->parent, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                     static_cast<LPARAM>(handle_));
        if (brush) {
            RECT rc{0, 0, width(), height()};
            FillRect(dc, &rc, reinterpret_cast<HBRUSH>(brush));
        }
        zorv::gdi::EndPainterDC(dc);
        p.restore();

        if (!laid_ || !laid_->Holds(w->text, font()))
            laid_ = std::make_unique<LaidText>(w->text, font());
        p.setPen(Qt::black);
        laid_->Draw(p, TextArea(*w), TextFlags(*w));
        if (w->style & SS_SUNKEN) {
            p.setPen(QColor(128, 128, 128));
            p.drawLine(r.left(), r.top(), r.right(), r.top());
            p.drawLine(r.left(), r.top(), r.left(), r.bottom());
            p.setPen(Qt::white);
            p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
            p.drawLine(r.right(), r.top(), r.right(), r.bottom());
        }
        if (w->style & WS_BORDER) {
            p.setPen(Qt::black);
            p.drawRect(r.adjusted(0, 0, -1, -1));
        }
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
            NotifyHandle(handle_, STN_CLICKED);
    }

  private:
    QRect TextArea(const Window& w) const {
        return w.style & (SS_SUNKEN | WS_BORDER) ? rect().adjusted(1, 0, -1, 0) : rect();
    }
    static int TextFlags(const Window& w) {
        return Qt::TextSingleLine | ((w.style & SS_CENTER) ? Qt::AlignHCenter : Qt::AlignLeft) |
               ((w.style & SS_CENTERIMAGE) ? Qt::AlignVCenter : Qt::AlignTop);
    }

    HWND handle_;
    std::unique_ptr<LaidText> laid_;
};

// ------------------------------------------------------------------ list box

// The entries of a list box. The messages see the entries as they stand
// (Count, Text); the view may lag behind by one change, told to it at the
// next message or the next pass of the event loop:
// - a deleted entry stays in place as a hole, so that the insert which
//   follows at the same index (a string replaced by delete and insert)
//   becomes a change of that one row, at the same cost at any length;
// - added entries reach the view together, so a list loads in one insert.
// The texts lie one after another in one buffer, each with its NUL: a list
// of a million entries is two blocks of memory, made and freed at once.
class ListModel : public QAbstractListModel {
  public:
    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : shown_;
    }
    // Asked for every row whenever the view lays the list out: answered
    // without the two virtual calls of the general check.
    QModelIndex index(int row, int column = 0,
                      const QModelIndex& parent = QModelIndex()) const override {
        const bool ok = row >= 0 && row < shown_ && column == 0 && !parent.isValid();
        return ok ? createIndex(row, 0) : QModelIndex();
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= shown_) return {};
        const std::string_view t = Of(rows_[index.row()]);
        if (role == Qt::DisplayRole)
            return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
        // What a screen reader hears: the name without its mark, the mark
        // as a state.
        const LISTMARK* m = MarkOf(t);
        if (!m) return {};
        switch (role) {
        case Qt::AccessibleTextRole: {
            const std::string_view name = t.substr(std::min(t.size(), prefix_));
            return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
        }
        case Qt::CheckStateRole: return m->state == LMS_CURRENT ? Qt::Checked : Qt::Unchecked;
        case Qt::AccessibleDescriptionRole:
            return m->state == LMS_FAILED    ? QStringLiteral("failed")
                   : m->state == LMS_CURRENT ? QStringLiteral("current")
                                             : QString();
        default: return {};
        }
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        const Qt::ItemFlags f = QAbstractListModel::flags(index);
        return marks_ ? f | Qt::ItemIsUserCheckable : f;
    }
    void SetMarks(const LISTMARK* marks, int count, size_t prefix) {
        marks_ = count > 0 ? marks : nullptr;
        markCount_ = count;
        prefix_ = prefix;
    }

    int Count() const { return static_cast<int>(rows_.size()) - (hole_ >= 0 ? 1 : 0); }
    const LISTMARK* MarkOf(std::string_view text) const {
        for (int k = 0; k < markCount_ && marks_; ++k) {
            const std::string_view mark(marks_[k].mark ? marks_[k].mark : "");
            if (!mark.empty() && text.substr(0, mark.size()) == mark) return &marks_[k];
        }
        return nullptr;
    }
    // Entry i's text, its NUL right behind it; valid until the next change.
    std::string_view Text(int i) const { return Of(rows_[Stored(i)]); }
    // Entry i's row in the view, or -1 while the view does not have it.
    int ViewRow(int i) const {
        int row = Stored(i);
        return row < shown_ ? row : -1;
    }
    int EntryOfRow(int row) const { return hole_ >= 0 && row > hole_ ? row - 1 : row; }
    // The first entry after start whose text begins with prefix, ASCII
    // letters in either case, going round to start; from the first entry
    // for a start that is none. -1 when no entry does.
    int Find(int start, const char* prefix) const {
        const int count = Count();
        if (start < 0 || start >= count) start = count - 1;
        const std::string_view want(prefix);
        for (int k = 1; k <= count; ++k) {
            const int i = (start + k) % count;
            if (StartsWith(Text(i), want)) return i;
        }
        return -1;
    }

    void Insert(int at, const char* text) {
        const Span span = Keep(text ? text : "");
        if (at == hole_) {
            Forget(std::exchange(rows_[hole_], span));
            const int row = std::exchange(hole_, -1);
            if (row < shown_) emit dataChanged(index(row), index(row), {Qt::DisplayRole});
            return;
        }
        if (at == Count() && hole_ < 0) {
            rows_.push_back(span);
            Later();
            return;
        }
        Flush();
        beginInsertRows(QModelIndex(), at, at);
        rows_.insert(rows_.begin() + at, span);
        ++shown_;
        endInsertRows();
    }
    // count texts at the end, as many inserts there would add them; texts
    // holds them one after another, each with its NUL.
    void Append(const char* texts, size_t count) {
        if (count == 0) return;
        Flush();
        const char* end = texts;
        rows_.reserve(rows_.size() + count);
        const size_t base = text_.size();
        for (size_t k = 0; k < count; ++k) {
            const size_t size = std::strlen(end);
            rows_.push_back({base + static_cast<size_t>(end - texts), size});
            end += size + 1;
        }
        // Room beyond the block for the marks that follow, so the first
        // does not copy the whole list to a larger buffer.
        const size_t bytes = static_cast<size_t>(end - texts);
        text_.reserve(text_.size() + bytes + bytes / 8);
        text_.append(texts, bytes);
        Later();
    }
    void Remove(int at) {
        Flush();
        hole_ = at;
        Later();
    }
    void Clear() {
        beginResetModel();
        std::vector<Span>().swap(rows_);
        std::string().swap(text_);
        dead_ = 0;
        hole_ = -1;
        shown_ = 0;
        endResetModel();
    }
    // Tells the view what it has not been told yet.
    void Flush() {
        if (hole_ >= 0) {
            const int row = std::exchange(hole_, -1);
            if (row < shown_) beginRemoveRows(QModelIndex(), row, row);
            const Span gone = rows_[row];
            rows_.erase(rows_.begin() + row);
            Forget(gone);
            if (row < shown_) {
                --shown_;
                endRemoveRows();
            }
        }
        const int all = static_cast<int>(rows_.size());
        if (shown_ < all) {
            beginInsertRows(QModelIndex(), shown_, all - 1);
            shown_ = all;
            endInsertRows();
        }
    }

  private:
    struct Span {
        size_t at;   // in text_
        size_t size; // without the NUL
    };
    // Replaced and deleted texts are left where they lie until they are
    // most of the buffer: then the living ones move together, a cost spread
    // over the changes that made the garbage.
    static constexpr size_t kDeadMin = 1 << 20;

    static bool StartsWith(std::string_view text, std::string_view prefix) {
        if (text.size() < prefix.size()) return false;
        auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
        for (size_t k = 0; k < prefix.size(); ++k)
            if (lower(text[k]) != lower(prefix[k])) return false;
        return true;
    }
    std::string_view Of(const Span& s) const { return {text_.data() + s.at, s.size}; }
    Span Keep(const char* text) {
        const Span s{text_.size(), std::strlen(text)};
        text_.append(text, s.size + 1);
        return s;
    }
    // A text no row holds any more.
    void Forget(const Span& s) {
        dead_ += s.size + 1;
        if (dead_ < kDeadMin || dead_ < text_.size() / 2) return;
        std::string kept;
        kept.reserve(text_.size() - dead_);
        for (Span& r : rows_) {
            const size_t at = kept.size();
            kept.append(text_, r.at, r.size + 1);
            r.at = at;
        }
        text_.swap(kept);
        dead_ = 0;
    }
    int Stored(int i) const { return hole_ >= 0 && i >= hole_ ? i + 1 : i; }
    void Later() {
        if (flushPosted_) return;
        flushPosted_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                flushPosted_ = false;
                Flush();
            },
            Qt::QueuedConnection);
    }

    std::string text_;       // every entry's text and NUL, and garbage
    std::vector<Span> rows_; // where each row's text lies
    size_t dead_ = 0;        // bytes of text_ no row uses
    int hole_ = -1;          // a deleted entry the view still shows
    int shown_ = 0;          // rows the view knows of
    bool flushPosted_ = false;
    const LISTMARK* marks_ = nullptr; // the program's, for screen readers
    int markCount_ = 0;
    size_t prefix_ = 0;
};

// Draws each entry as its text alone: the check state that tells screen
// readers the current entry is not drawn, nor toggled by a click or a key.
class PlainItems : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

  protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->features &= ~QStyleOptionViewItem::HasCheckIndicator;
    }
    bool editorEvent(QEvent*, QAbstractItemModel*, const QStyleOptionViewItem&,
                     const QModelIndex&) override {
        return false;
    }
};

class ListBox : public QListView {
  public:
    ListBox(HWND h, QWidget* parent) : QListView(parent), handle_(h) {
        setModel(&model);
        setItemDelegate(new PlainItems(this));
        // One row height for all: the view never measures every row, and a
        // changed row is repainted alone.
        setUniformItemSizes(true);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setTextElideMode(Qt::ElideNone);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        connect(this, &QAbstractItemView::doubleClicked, this,
                [this](const QModelIndex&) { NotifyHandle(handle_, LBN_DBLCLK); });
    }
    int Selection() const {
        const auto rows = selectionModel()->selectedRows();
        return rows.isEmpty() ? -1 : model.EntryOfRow(rows.first().row());
    }
    void Select(int entry) {
        if (entry < 0) {
            selectionModel()->clearSelection();
            return;
        }
        int row = model.ViewRow(entry);
        if (row < 0) {
            model.Flush();
            row = model.ViewRow(entry);
        }
        QModelIndex idx = model.index(row);
        selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect);
        scrollTo(idx);
    }
    ListModel model;

  protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (Window* w = Find(handle_); w && OfferListKey(*w, e)) return;
        // Alt keys are the window's (Alt+Space: the window menu).
        if (e->modifiers() & Qt::AltModifier) {
            e->ignore();
            return;
        }
        QListView::keyPressEvent(e);
    }
    // Removing the current row makes Qt select its neighbour; a list box
    // without a selection keeps none (the removal of a deleted entry may
    // reach the view after the delete dropped the selection).
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override {
        const bool none = !selectionModel()->hasSelection();
        QListView::rowsAboutToBeRemoved(parent, start, end);
        if (none) selectionModel()->clearSelection();
    }
    // Every row has the one height: a changed text needs no new layout of
    // the list, which QListView would schedule, only a repaint of its row.
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles) override {
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    }

  private:
    HWND handle_;
};

ListBox* ListOf(const Window& w) {
    return w.kind == Kind::ListBox ? static_cast<ListBox*>(w.widget.data()) : nullptr;
}

LRESULT ListMessage(Window& w, UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) {
    ListBox* lb = ListOf(w);
    if (!lb) return LB_ERR;
    ListModel& m = lb->model;
    const int count = m.Count();
    const int index = static_cast<int>(static_cast<int64_t>(wParam));
    const char* text = reinterpret_cast<const char*>(lParam);
    handled = true;
    switch (msg) {
    case LB_ADDSTRING: m.Insert(count, text); return count;
    case LB_INSERTSTRING:
        if (index == -1) {
            m.Insert(count, text);
            return count;
        }
        if (index < 0 || index > count) return LB_ERR;
        m.Insert(index, text);
        return index;
    case LB_DELETESTRING: {
        if (index < 0 || index >= count) return LB_ERR;
        const bool wasSelected = lb->Selection() == index;
        m.Remove(index);
        // Qt moves the selection to a neighbour; a list box drops it.
        if (wasSelected) lb->Select(-1);
        return count - 1;
    }
    case LB_RESETCONTENT: m.Clear(); return 0;
    case LB_SETCURSEL:
        if (index == -1) {
            lb->Select(-1);
            return LB_ERR; // as Windows answers a cleared selection
        }
        if (index < 0 || index >= count) return LB_ERR;
        lb->Select(index);
        return index;
    case LB_GETCURSEL: return lb->Selection();
    case LB_GETTEXT: {
        if (index < 0 || index >= count) return LB_ERR;
        const std::string_view row = m.Text(index);
        if (lParam) std::memcpy(reinterpret_cast<char*>(lParam), row.data(), row.size() + 1);
        return static_cast<LRESULT>(row.size());
    }
    case LB_GETTEXTLEN:
        if (index < 0 || index >= count) return LB_ERR;
        return static_cast<LRESULT>(m.Text(index).size());
    case LB_GETCOUNT: return count;
    case LB_FINDSTRING: return text ? m.Find(index, text) : LB_ERR;
    default: handled = false; return 0;
    }
}

// ------------------------------------------------------------------ buttons

QAbstractButton* ButtonOf(const Window& w) {
    switch (w.kind) {
    case Kind::PushButton:
    case Kind::CheckBox:
    case Kind::Radio: return static_cast<QAbstractButton*>(w.widget.data());
    default: return nullptr;
    }
}

// An auto radio button: checks itself and clears the others of its group.
void RadioClicked(HWND h) {
    Window* w = Find(h);
    if (!w) return;
    if (auto* b = ButtonOf(*w)) b->setChecked(true);
    if (Window* dlg = Find(w->parent)) {
        for (HWND other : dlg->children) {
            Window* o = Find(other);
            if (o && o != w && o->kind == Kind::Radio && o->radioGroup == w->radioGroup)
                SetCheckOf(*o, BST_UNCHECKED);
        }
    }
    Notify(*w, BN_CLICKED);
}

void Click(Window& w) {
    switch (w.kind) {
    case Kind::OwnerDrawButton: static_cast<OwnerDrawButton*>(w.widget.data())->Click(); break;
    case Kind::PushButton:
    case Kind::CheckBox:
    case Kind::Radio:
        if (auto* b = ButtonOf(w)) b->click();
        break;
    case Kind::Static:
        if (w.style & SS_NOTIFY) Notify(w, STN_CLICKED);
        break;
    default: break;
    }
}

// A tool of a tooltip window: the control's tip, and the name of a control
// that has no text of its own.
// A tip asked for each time it shows: the widget's tooltip events ask.
class TipAsker : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject* o, QEvent* e) override {
        auto* widget = qobject_cast<QWidget*>(o);
        if (e->type() != QEvent::ToolTip || !widget) return false;
        const QString text = TipText(HandleOf(widget));
        if (!text.isEmpty())
            QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), text, widget);
        return true;
    }
};

bool AddTool(LPARAM lParam) {
    const auto* ti = reinterpret_cast<const TOOLINFOA*>(lParam);
    if (!ti || !(ti->uFlags & TTF_IDISHWND)) return false;
    Window* target = Find(static_cast<HWND>(ti->uId));
    if (!target || !target->widget) return false;
    const bool ask = ti->lpszText == LPSTR_TEXTCALLBACKA;
    if (ask && !target->tipAsker) target->widget->installEventFilter(new TipAsker(target->widget));
    target->tipAsker = ask ? ti->hwnd : 0;
    target->tip = ti->lpszText && !ask ? ti->lpszText : "";
    const QString tip = QString::fromUtf8(target->tip);
    target->widget->setToolTip(tip);
    if (target->kind == Kind::Edit || target->kind == Kind::ListBox)
        target->widget->setAccessibleName(tip);
    return true;
}

} // namespace

QString TipText(HWND control) {
    Window* w = Find(control);
    if (!w) return {};
    if (!w->tipAsker) return QString::fromUtf8(w->tip);
    NMTTDISPINFOA info{};
    info.hdr = {control, static_cast<UINT_PTR>(control), TTN_GETDISPINFOA};
    SendMessageA(w->tipAsker, WM_NOTIFY, static_cast<WPARAM>(w->id),
                 reinterpret_cast<LPARAM>(&info));
    const char* text =
        info.lpszText && info.lpszText != LPSTR_TEXTCALLBACKA ? info.lpszText : info.szText;
    return QString::fromUtf8(text, static_cast<qsizetype>(strnlen(text, 4096)));
}

namespace {

void PopUpTip(LPARAM lParam) {
    const auto* ti = reinterpret_cast<const TOOLINFOA*>(lParam);
    if (!ti || !(ti->uFlags & TTF_IDISHWND)) return;
    Window* target = Find(static_cast<HWND>(ti->uId));
    if (!target || !target->widget || !target->widget->isVisible()) return;
    QWidget* widget = target->widget;
    const QString text = QString::fromUtf8(ti->lpszText ? ti->lpszText : "");
    QToolTip::showText(widget->mapToGlobal(QPoint(0, widget->height())), text, widget);
}

void SliderMessage(Window& w, UINT msg, LPARAM value) {
    const LONG v = static_cast<LONG>(value);
    LONG& field = msg == TBM_SETPOS        ? w.sliderPos
                  : msg == TBM_SETRANGEMIN ? w.sliderMin
                                           : w.sliderMax;
    if (msg == TBM_SETRANGEMAX) w.slider = true;
    if (field == v) return;
    field = v;
    SliderChanged(w);
}

} // namespace

// ------------------------------------------------------------------ text and state

std::string TextOf(const Window& w) {
    if (!w.widget) return w.text;
    switch (w.kind) {
    case Kind::PushButton:
    case Kind::CheckBox:
    case Kind::Radio: return ButtonOf(w)->text().toUtf8().toStdString();
    case Kind::Edit: return static_cast<QLineEdit*>(w.widget.data())->text().toUtf8().toStdString();
    case Kind::GroupBox:
        return static_cast<QGroupBox*>(w.widget.data())->title().toUtf8().toStdString();
    default: return w.text;
    }
}

void SetTextOf(Window& w, const std::string& text) {
    std::string before = std::exchange(w.text, text);
    if (!w.widget) return;
    const QString q = QString::fromUtf8(text);
    switch (w.kind) {
    case Kind::PushButton:
    case Kind::CheckBox:
    case Kind::Radio: ButtonOf(w)->setText(q); break;
    case Kind::Edit: static_cast<QLineEdit*>(w.widget.data())->setText(q); break;
    case Kind::GroupBox: static_cast<QGroupBox*>(w.widget.data())->setTitle(q); break;
    case Kind::Frame:
    case Kind::Dialog:
        if (w.widget->isWindow()) w.widget->setWindowTitle(q);
        break;
    case Kind::Static: static_cast<StaticControl*>(w.widget.data())->TextChanged(w, before); break;
    default: w.widget->update(); break;
    }
}

int CheckOf(const Window& w) {
    if (w.kind == Kind::OwnerDrawButton)
        return w.toggle == BST_CHECKED ? BST_CHECKED : BST_UNCHECKED;
    if (w.kind != Kind::CheckBox && w.kind != Kind::Radio) return BST_UNCHECKED;
    return ButtonOf(w)->isChecked() ? BST_CHECKED : BST_UNCHECKED;
}

void SetCheckOf(Window& w, int state) {
    if (w.kind == Kind::OwnerDrawButton) {
        const int was = w.toggle;
        w.toggle = state == BST_CHECKED ? BST_CHECKED : BST_UNCHECKED;
        if (w.toggle != was) ToggleChanged(w);
        return;
    }
    if (w.kind != Kind::CheckBox && w.kind != Kind::Radio) return;
    ButtonOf(w)->setChecked(state == BST_CHECKED);
}

int ListCount(const Window& w) {
    ListBox* lb = ListOf(w);
    return lb ? lb->model.Count() : 0;
}

std::string ListText(const Window& w, int index, bool& ok) {
    ListBox* lb = ListOf(w);
    ok = lb && index >= 0 && index < lb->model.Count();
    return ok ? std::string(lb->model.Text(index)) : std::string();
}

int ListSelection(const Window& w) {
    ListBox* lb = ListOf(w);
    return lb ? lb->Selection() : -1;
}

LRESULT ControlMessage(Window& w, UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) {
    handled = true;
    switch (msg) {
    case WM_SETTEXT: SetTextOf(w, lParam ? reinterpret_cast<const char*>(lParam) : ""); return TRUE;
    case WM_GETTEXT: {
        std::string t = TextOf(w);
        auto size = static_cast<size_t>(wParam);
        if (!lParam || size == 0) return 0;
        size_t n = std::min(t.size(), size - 1);
        std::memcpy(reinterpret_cast<char*>(lParam), t.data(), n);
        reinterpret_cast<char*>(lParam)[n] = '\0';
        return static_cast<LRESULT>(n);
    }
    default: break;
    }
    if (w.kind == Kind::ListBox && msg >= LB_ADDSTRING && msg <= LB_FINDSTRING) {
        LRESULT r = ListMessage(w, msg, wParam, lParam, handled);
        if (handled) return r;
    }
    if (w.kind == Kind::ToolTip && (msg == TTM_ADDTOOLA || msg == TTM_UPDATETIPTEXTA))
        return AddTool(lParam) ? TRUE : FALSE;
    if (w.kind == Kind::ToolTip && msg == TTM_POPUP) {
        PopUpTip(lParam);
        return 0;
    }
    if (w.kind == Kind::OwnerDrawButton && msg >= TBM_SETPOS && msg <= TBM_SETRANGEMAX) {
        SliderMessage(w, msg, lParam);
        return 0;
    }
    switch (msg) {
    case BM_CLICK:
        if (w.kind == Kind::Frame || w.kind == Kind::Dialog) break;
        Click(w);
        return 0;
    case BM_GETCHECK: return CheckOf(w);
    case BM_SETCHECK: SetCheckOf(w, static_cast<int>(wParam)); return 0;
    default: break;
    }
    handled = false;
    return 0;
}

// ------------------------------------------------------------------ building

namespace {

// An ES_NUMBER edit takes digits only (a regular expression would bring in
// its engine for the sake of one character class).
class DigitsValidator : public QValidator {
  public:
    using QValidator::QValidator;
    State validate(QString& text, int&) const override {
        for (QChar c : text)
            if (c < u'0' || c > u'9') return Invalid;
        return Acceptable;
    }
};

// The kind a template item asks for, by its class and button style.
struct ButtonKind {
    DWORD type;
    Kind kind;
};
constexpr ButtonKind kButtonKinds[] = {
    {BS_OWNERDRAW, Kind::OwnerDrawButton},
    {BS_AUTOCHECKBOX, Kind::CheckBox},
    {BS_AUTORADIOBUTTON, Kind::Radio},
    {BS_GROUPBOX, Kind::GroupBox},
};

Kind KindOf(const char* cls, DWORD style) {
    if (strcasecmp(cls, "EDIT") == 0) return Kind::Edit;
    if (strcasecmp(cls, "LISTBOX") == 0) return Kind::ListBox;
    if (strcasecmp(cls, "BUTTON") != 0) return Kind::Static;
    for (const ButtonKind& b : kButtonKinds)
        if ((style & BS_TYPEMASK) == b.type) return b.kind;
    return Kind::PushButton;
}

// What a builder makes its widget from.
struct NewControl {
    Window& dlg; // the dialog, its earlier controls already built
    Window& w;   // the control's record
    QWidget* parent;
    QString text;
    DWORD style;
};

QWidget* BuildOwnerDrawButton(const NewControl& c) {
    return new OwnerDrawButton(c.w.handle, c.parent);
}

QWidget* BuildPushButton(const NewControl& c) {
    auto* b = new QPushButton(c.text, c.parent);
    b->setAutoDefault(false);
    QObject::connect(b, &QPushButton::clicked, [h = c.w.handle] { NotifyHandle(h, BN_CLICKED); });
    return b;
}

QWidget* BuildCheckBox(const NewControl& c) {
    auto* b = new QCheckBox(c.text, c.parent);
    QObject::connect(b, &QCheckBox::clicked, [h = c.w.handle] { NotifyHandle(h, BN_CLICKED); });
    return b;
}

QWidget* BuildRadio(const NewControl& c) {
    auto* b = new QRadioButton(c.text, c.parent);
    // Our own groups: consecutive radios, and unchecking stays possible.
    b->setAutoExclusive(false);
    const HWND h = c.w.handle;
    QObject::connect(b, &QRadioButton::clicked, [h] { RadioClicked(h); });
    Window* prev = c.dlg.children.empty() ? nullptr : Find(c.dlg.children.back());
    c.w.radioGroup =
        (prev && prev->kind == Kind::Radio && !(c.style & WS_GROUP)) ? prev->radioGroup : h;
    return b;
}

QWidget* BuildGroupBox(const NewControl& c) {
    auto* g = new QGroupBox(c.text, c.parent);
    g->setAttribute(Qt::WA_TransparentForMouseEvents);
    return g;
}

QWidget* BuildEdit(const NewControl& c) {
    auto* e = new QLineEdit(c.text, c.parent);
    if (c.style & ES_NUMBER) e->setValidator(new DigitsValidator(e));
    if (c.style & ES_CENTER) e->setAlignment(Qt::AlignCenter);
    e->setFrame(true);
    e->setTextMargins(0, 0, 0, 0);
    e->setStyleSheet(QStringLiteral("QLineEdit { padding: 0px; }"));
    QObject::connect(e, &QLineEdit::textEdited, [h = c.w.handle] { NotifyHandle(h, EN_CHANGE); });
    return e;
}

QWidget* BuildListBox(const NewControl& c) {
    return new ListBox(c.w.handle, c.parent);
}

QWidget* BuildStatic(const NewControl& c) {
    auto* s = new StaticControl(c.w.handle, c.parent);
    // Only a notifying static takes the mouse; the others let it through
    // to the dialog (the panel is dragged by its background).
    if (!(c.style & SS_NOTIFY)) s->setAttribute(Qt::WA_TransparentForMouseEvents);
    return s;
}

struct KindBuilder {
    Kind kind;
    QWidget* (*build)(const NewControl&);
    bool takesFocus;
};
constexpr KindBuilder kBuilders[] = {
    {Kind::OwnerDrawButton, BuildOwnerDrawButton, true},
    {Kind::PushButton, BuildPushButton, true},
    {Kind::CheckBox, BuildCheckBox, true},
    {Kind::Radio, BuildRadio, true},
    {Kind::GroupBox, BuildGroupBox, false},
    {Kind::Edit, BuildEdit, true},
    {Kind::ListBox, BuildListBox, true},
    {Kind::Static, BuildStatic, false},
};

const KindBuilder& BuilderOf(Kind kind) {
    for (const KindBuilder& b : kBuilders)
        if (b.kind == kind) return b;
    return kBuilders[std::size(kBuilders) - 1]; // a static
}

} // namespace

void CreateControl(Window& dlg, const DialogItemTemplate& item) {
    const char* cls = item.className ? item.className : "";
    const DWORD style = item.style;
    Window& w = Create(KindOf(cls, style));
    w.className = cls;
    w.text = item.text ? item.text : "";
    w.style = style;
    w.exStyle = item.exStyle;
    w.id = item.id;
    w.parent = dlg.handle;

    const KindBuilder& builder = BuilderOf(w.kind);
    QWidget* widget = builder.build({dlg, w, dlg.widget, QString::fromUtf8(w.text.c_str()), style});
    const Qt::FocusPolicy focus = !builder.takesFocus    ? Qt::NoFocus
                                  : (style & WS_TABSTOP) ? Qt::StrongFocus
                                                         : Qt::ClickFocus;
    widget->setFocusPolicy(focus);
    if (w.kind == Kind::PushButton || w.kind == Kind::CheckBox || w.kind == Kind::Radio)
        widget->installEventFilter(TheButtonKeys());
    widget->setFont(DialogFont());
    widget->setGeometry(DialogUnitsX(item.x), DialogUnitsY(item.y), DialogUnitsX(item.cx),
                        DialogUnitsY(item.cy));
    Attach(w, widget);
    dlg.children.push_back(w.handle);
    widget->setVisible(style & WS_VISIBLE);
}

} // namespace zorv::qt

LRESULT AddListBoxStrings(HWND list, const char* strings, size_t count) {
    zorv::qt::Window* w = zorv::qt::Find(list);
    zorv::qt::ListBox* lb = w ? zorv::qt::ListOf(*w) : nullptr;
    if (!lb) return LB_ERR;
    const int first = lb->model.Count();
    if (strings) lb->model.Append(strings, count);
    return first;
}

BOOL SetListBoxMarks(HWND list, const LISTMARK* marks, int count, int prefixSize) {
    zorv::qt::Window* w = zorv::qt::Find(list);
    zorv::qt::ListBox* lb = w ? zorv::qt::ListOf(*w) : nullptr;
    if (!lb || count < 0 || prefixSize < 0) return FALSE;
    lb->model.SetMarks(marks, count, static_cast<size_t>(prefixSize));
    return TRUE;
}
