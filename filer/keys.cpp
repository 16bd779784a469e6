// The filer by keyboard: each key clicks the button whose command it
// stands for (Enter on the list is its double-click), so a key does what
// the click does.
#include "filer/filer.h"
#include "filer/ids.h"

namespace zorv::filer {
namespace {

constexpr UINT PLAIN = 0;
constexpr UINT CTRL = 1;

struct FilerKey {
    UINT vk;
    UINT mods;
    bool onListOnly; // the list's own keys; the others work anywhere
    int control;     // IDC_LIST: the double-click that makes an entry current
};

constexpr FilerKey kKeys[] = {
    {VK_RETURN, PLAIN, true, IDC_LIST},   {VK_DELETE, PLAIN, true, IDC_DELETE},
    {VK_INSERT, PLAIN, true, IDC_INSERT}, {VK_UP, CTRL, true, IDC_UP},
    {VK_DOWN, CTRL, true, IDC_DOWN},      {'O', CTRL, false, IDC_LOAD},
    {'S', CTRL, false, IDC_SAVE},         {'P', CTRL, false, IDC_PLAY},
    {VK_F5, PLAIN, false, IDC_PLAY},
};

const FilerKey* FindKey(WPARAM vk, bool onList) {
    if (GetKeyState(VK_MENU) < 0 || GetKeyState(VK_SHIFT) < 0) return nullptr;
    const UINT mods = GetKeyState(VK_CONTROL) < 0 ? CTRL : PLAIN;
    for (const FilerKey& k : kKeys)
        if (k.vk == vk && k.mods == mods && (onList || !k.onListOnly)) return &k;
    return nullptr;
}

void Run(HWND dlg, const FilerKey& k) {
    const HWND control = GetDlgItem(dlg, k.control);
    if (k.control == IDC_LIST)
        SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDC_LIST, LBN_DBLCLK),
                     static_cast<LPARAM>(control));
    else
        SendMessageA(control, BM_CLICK, 0, 0);
}

} // namespace

void NameTheList(HWND dlg) {
    const HWND tips = CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, 0, 0, 0, 0, 0, dlg, nullptr,
                                      Filer().instance, nullptr);
    TOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = dlg;
    ti.uId = static_cast<UINT_PTR>(GetDlgItem(dlg, IDC_LIST));
    ti.lpszText = const_cast<LPSTR>("Playlist");
    SendMessageA(tips, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
}

INT_PTR OnListKey(HWND dlg, WPARAM vk) {
    if (vk == VK_ESCAPE && StopDropWalk(dlg)) return -2;
    const FilerKey* k = FindKey(vk, true);
    if (k == nullptr) return -1; // the list's own handling
    Run(dlg, *k);
    return -2;
}

BOOL OnFilerKey(HWND dlg, WPARAM vk) {
    if (vk == VK_ESCAPE && StopDropWalk(dlg)) return TRUE;
    const FilerKey* k = FindKey(vk, false);
    if (k == nullptr) return FALSE;
    Run(dlg, *k);
    return TRUE;
}

} // namespace zorv::filer
