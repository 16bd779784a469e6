// Popup menus: the items a program appends, shown as a Qt menu where it
// asks and answered with the chosen item's id.
#include "platform/qt/window_internal.h"

#include <QAction>
#include <QMenu>
#include <QPoint>

#include <memory>
#include <string>
#include <vector>

namespace zorv::qt {
namespace {

struct PopupItem {
    UINT flags;
    UINT_PTR id;
    std::string text;
    std::unique_ptr<struct PopupMenu> submenu;
};

struct PopupMenu {
    std::vector<PopupItem> items;
    bool owned = false; // a submenu: destroyed with the menu that holds it
};

// Every live menu, so a stale or foreign handle is refused, not used.
std::vector<PopupMenu*>& LiveMenus() {
    static std::vector<PopupMenu*> menus;
    return menus;
}

PopupMenu* MenuFrom(HMENU h) {
    for (PopupMenu* m : LiveMenus())
        if (m == h) return m;
    return nullptr;
}

void Forget(PopupMenu* menu) {
    auto& live = LiveMenus();
    std::erase(live, menu);
    for (PopupItem& item : menu->items)
        if (item.submenu) Forget(item.submenu.get());
}

void Fill(QMenu& qmenu, const PopupMenu& menu) {
    for (const PopupItem& item : menu.items) {
        if (item.flags & MF_SEPARATOR) {
            qmenu.addSeparator();
            continue;
        }
        const QString text = QString::fromUtf8(item.text);
        if (item.submenu) {
            QMenu* sub = qmenu.addMenu(text);
            sub->setEnabled(!(item.flags & MF_GRAYED));
            Fill(*sub, *item.submenu);
            continue;
        }
        // A tab parts the item's name from its key, as Windows draws it.
        QAction* a = qmenu.addAction(text);
        a->setData(QVariant::fromValue<qulonglong>(item.id));
        a->setEnabled(!(item.flags & MF_GRAYED));
        if (item.flags & MF_CHECKED) {
            a->setCheckable(true);
            a->setChecked(true);
        }
    }
}

} // namespace
} // namespace zorv::qt

using namespace zorv::qt;

HMENU CreatePopupMenu() {
    auto* menu = new PopupMenu;
    LiveMenus().push_back(menu);
    return menu;
}

BOOL AppendMenuA(HMENU h, UINT flags, UINT_PTR id, LPCSTR text) {
    PopupMenu* menu = MenuFrom(h);
    if (!menu) return FALSE;
    PopupItem item{flags, id, text && !(flags & MF_SEPARATOR) ? text : "", nullptr};
    if (flags & MF_POPUP) {
        PopupMenu* sub = MenuFrom(reinterpret_cast<HMENU>(id));
        if (!sub || sub == menu || sub->owned) return FALSE;
        sub->owned = true;
        item.submenu.reset(sub);
    }
    menu->items.push_back(std::move(item));
    return TRUE;
}

BOOL DestroyMenu(HMENU h) {
    PopupMenu* menu = MenuFrom(h);
    if (!menu || menu->owned) return FALSE;
    Forget(menu);
    delete menu;
    return TRUE;
}

BOOL TrackPopupMenu(HMENU h, UINT flags, int x, int y, int, HWND owner, const RECT*) {
    PopupMenu* menu = MenuFrom(h);
    QWidget* parent = WidgetOf(owner);
    if (!menu || !parent) return FALSE;
    QMenu qmenu(parent);
    Fill(qmenu, *menu);
    QAction* chosen = nullptr;
    {
        ModalScope scope;
        chosen = qmenu.exec(QPoint(x, y));
    }
    const UINT_PTR id = chosen ? chosen->data().value<qulonglong>() : 0;
    if (flags & TPM_RETURNCMD) return static_cast<BOOL>(id);
    if (id != 0 && IsWindow(owner)) PostMessageA(owner, WM_COMMAND, MAKEWPARAM(id, 0), 0);
    return TRUE;
}
