// The clipboard: text handed over in memory blocks, as Windows takes it,
// given to the desktop's clipboard.
#include "platform/win32.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QString>

#include <cstdlib>
#include <cstring>

namespace {

struct GlobalBlock {
    size_t size;
    // the bytes follow
};

char* BytesOf(GlobalBlock* b) {
    return reinterpret_cast<char*>(b + 1);
}

struct ClipboardState {
    HWND owner = 0;
    bool open = false;
};
ClipboardState& Clip() {
    static ClipboardState c;
    return c;
}

} // namespace

HGLOBAL GlobalAlloc(UINT, size_t bytes) {
    auto* b = static_cast<GlobalBlock*>(std::calloc(1, sizeof(GlobalBlock) + bytes));
    if (b) b->size = bytes;
    return b;
}

void* GlobalLock(HGLOBAL mem) {
    return mem ? BytesOf(static_cast<GlobalBlock*>(mem)) : nullptr;
}

BOOL GlobalUnlock(HGLOBAL) {
    return FALSE; // no lock count is kept: the block is unlocked
}

HGLOBAL GlobalFree(HGLOBAL mem) {
    std::free(mem);
    return nullptr;
}

BOOL OpenClipboard(HWND owner) {
    if (Clip().open || !QGuiApplication::clipboard()) return FALSE;
    Clip() = {owner, true};
    return TRUE;
}

BOOL EmptyClipboard() {
    if (!Clip().open) return FALSE;
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
    return TRUE;
}

HGLOBAL SetClipboardData(UINT format, HGLOBAL mem) {
    if (!Clip().open || format != CF_TEXT || !mem) return nullptr;
    auto* b = static_cast<GlobalBlock*>(mem);
    const char* bytes = BytesOf(b);
    const QString text = QString::fromUtf8(bytes, static_cast<qsizetype>(strnlen(bytes, b->size)));
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
    GlobalFree(mem); // the clipboard keeps its own copy
    return mem;
}

BOOL CloseClipboard() {
    if (!Clip().open) return FALSE;
    Clip() = {};
    return TRUE;
}
