// What the desktop's accessibility interface (a screen reader) is told of
// the controls that Qt does not know: owner-drawn buttons are buttons named
// by their text, or sliders with their value; statics are labels.
#include "platform/qt/layer.h"
#include "platform/qt/window_internal.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>

namespace zorv::qt {
namespace {

class ControlAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
  public:
    ControlAccessible(QWidget* widget, HWND h) : QAccessibleWidget(widget), handle_(h) {}

    QAccessible::Role role() const override {
        const Window* w = Find(handle_);
        if (!w) return QAccessible::NoRole;
        if (w->kind == Kind::OwnerDrawButton)
            return w->slider ? QAccessible::Slider : QAccessible::Button;
        switch (w->style & SS_TYPEMASK) {
        case SS_BLACKFRAME: return QAccessible::Separator;
        default: break;
        }
        // A notifying static (a speed tick mark) is clicked like a button.
        return (w->style & SS_NOTIFY) ? QAccessible::Button : QAccessible::StaticText;
    }
    QString text(QAccessible::Text t) const override {
        const Window* w = Find(handle_);
        if (!w) return {};
        switch (t) {
        case QAccessible::Name: return QString::fromUtf8(TextOf(*w));
        case QAccessible::Description: return QString::fromUtf8(w->tip);
        case QAccessible::Value: return w->slider ? QString::number(w->sliderPos) : QString();
        default: return QAccessibleWidget::text(t);
        }
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        const Window* w = Find(handle_);
        if (t == QAccessible::ValueInterface && w && w->slider)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QStringList actionNames() const override {
        return Clickable() ? QStringList{pressAction()} : QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override {
        if (name == pressAction() && Clickable()) {
            PostMessageA(handle_, BM_CLICK, 0, 0);
            return;
        }
        QAccessibleWidget::doAction(name);
    }

    // A toggle (the play button while playing) is pressed and checked.
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        const Window* w = Find(handle_);
        if (w && w->kind == Kind::OwnerDrawButton && w->toggle >= 0) {
            s.checkable = true;
            s.checked = w->toggle == BST_CHECKED;
            s.pressed = s.checked;
        }
        return s;
    }

    // The value is the program's to set: a reader can only read it.
    QVariant currentValue() const override { return Slider(&Window::sliderPos); }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return Slider(&Window::sliderMax); }
    QVariant minimumValue() const override { return Slider(&Window::sliderMin); }
    QVariant minimumStepSize() const override { return 1; }

  private:
    bool Clickable() const {
        const Window* w = Find(handle_);
        return w && (w->kind == Kind::OwnerDrawButton || (w->style & SS_NOTIFY));
    }
    QVariant Slider(LONG Window::*field) const {
        const Window* w = Find(handle_);
        return w && w->slider ? QVariant(static_cast<int>(w->*field)) : QVariant();
    }

    HWND handle_;
};

// Our radio buttons keep their own groups (Qt's exclusivity is off), so
// Qt would call them check boxes.
class RadioAccessible : public QAccessibleWidget {
  public:
    explicit RadioAccessible(QAbstractButton* b) : QAccessibleWidget(b, QAccessible::RadioButton) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return Button()->text();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = Button()->isChecked();
        return s;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction()) Button()->click();
    }

  private:
    QAbstractButton* Button() const { return static_cast<QAbstractButton*>(widget()); }
};

QAccessibleInterface* Factory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    const HWND h = widget ? HandleOf(widget) : 0;
    const Window* w = h ? Find(h) : nullptr;
    if (!w) return nullptr;
    if (w->kind == Kind::Radio) return new RadioAccessible(static_cast<QAbstractButton*>(widget));
    if (w->kind != Kind::OwnerDrawButton && w->kind != Kind::Static) return nullptr;
    return new ControlAccessible(widget, h);
}

} // namespace

void InstallAccessibility() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    QAccessible::installFactory(Factory);
}

void ForgetAccessible(QWidget* widget) {
    // A button says what it is while it is built, before it is ours: the
    // interface made then is not the one this layer gives.
    if (QAccessibleInterface* i = QAccessible::queryAccessibleInterface(widget))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(i));
}

void ToggleChanged(Window& w) {
    if (!w.widget || !QAccessible::isActive()) return;
    QAccessible::State changed;
    changed.checked = true;
    changed.pressed = true;
    QAccessibleStateChangeEvent e(w.widget.data(), changed);
    QAccessible::updateAccessibility(&e);
}

void SliderChanged(Window& w) {
    if (!w.widget || !QAccessible::isActive()) return;
    QAccessibleValueChangeEvent e(w.widget.data(), static_cast<int>(w.sliderPos));
    QAccessible::updateAccessibility(&e);
}

} // namespace zorv::qt
