// The drawing subset: brushes, bitmaps and device contexts over QPainter.
// A context draws either through a painter it is given (a widget's paint
// event) or onto an image it paints itself (memory contexts, test images).
// Rectangles exclude their right and bottom edges and are clipped to the
// surface; an empty or inverted rectangle paints nothing.
#include "platform/qt/layer.h"
#include "platform/qt/window_internal.h"
#include "platform/testing.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <unordered_set>

// The one type behind both brush and bitmap handles. The type field tells which of color and image
// counts. NewContext, SelectObject and FreeContext keep the selections count in step with the
// contexts' slots, and DeleteObject relies on it, so code that changes a slot must adjust the
// count too.
struct GdiObject {
    enum class Type { Brush, Bitmap };
    Type type = Type::Brush;
    bool stock = false;
    bool hollow = false; // the null brush paints nothing
    QColor color;        // brushes
    QImage image;        // bitmaps, always Format_ARGB32
    int selections = 0;  // contexts that hold it selected
};

// A context has one of three surfaces: a borrowed painter, its own image, or the bitmap selected
// into it. The drawing calls go through Painter() and clip against Width() and Height(), so they
// need not know which surface it is.
struct DeviceContext {
    // Surface: a painter owned by someone else, or an image this context
    // paints itself (then the painter is begun on first use).
    QPainter* external = nullptr;
    std::unique_ptr<QImage> ownImage; // test images
    bool memory = false;              // paints onto the selected bitmap
    std::unique_ptr<QPainter> painter;
    // These count only for a borrowed painter; the other contexts take their size from the image.
    int width = 0, height = 0;

    HGDIOBJ brush = nullptr;
    HGDIOBJ bitmap = nullptr;
    int bkMode = OPAQUE;

    // Null for a context with a borrowed painter, because its pixels can't be read from here.
    // BitBlt therefore refuses such a context as a source.
    QImage* Surface() {
        if (ownImage) return ownImage.get();
        if (memory && bitmap) return &bitmap->image;
        return nullptr;
    }
    // A context without a surface reports 0, so Clipped() finds nothing to paint and the drawing
    // ends early.
    int Width() {
        if (external) return width;
        QImage* img = Surface();
        return img ? img->width() : 0;
    }
    int Height() {
        if (external) return height;
        QImage* img = Surface();
        return img ? img->height() : 0;
    }
    // The painter made here stays open between drawing calls and keeps pointing at the image it
    // was begun on. Call Flush() before that image is read or another bitmap is selected; the next
    // drawing call then begins a new painter.
    QPainter* Painter() {
        if (external) return external;
        if (!painter) {
            QImage* img = Surface();
            if (!img || img->isNull()) return nullptr;
            painter = std::make_unique<QPainter>(img);
        }
        return painter.get();
    }
    // Ends the context's own painter so the surface can be read or replaced.
    void Flush() { painter.reset(); }
};

namespace {

// Fixed system colours: the classic 3-D face and a white window.
const std::map<int, COLORREF> kSysColors = {
    {COLOR_BTNFACE, RGB(212, 208, 200)},
    {COLOR_WINDOW, RGB(255, 255, 255)},
};

GdiObject MakeStockBrush(QColor color, bool hollow = false) {
    GdiObject o;
    o.type = GdiObject::Type::Brush;
    o.stock = true;
    o.hollow = hollow;
    o.color = color;
    return o;
}

// Shared by all contexts and owned by the program: Valid() knows these by address, as they are not
// in LiveObjects(), and DeleteObject reports success without freeing them.
struct Stock {
    GdiObject white = MakeStockBrush(QColor(255, 255, 255));
    GdiObject gray = MakeStockBrush(QColor(128, 128, 128));
    GdiObject black = MakeStockBrush(QColor(0, 0, 0));
    GdiObject hollow = MakeStockBrush(QColor(0, 0, 0), true);
    // What a fresh memory context holds: a 1 x 1 black pixel.
    GdiObject bitmap = [] {
        GdiObject o;
        o.type = GdiObject::Type::Bitmap;
        o.stock = true;
        o.image = QImage(1, 1, QImage::Format_ARGB32);
        o.image.fill(0xFF000000u);
        return o;
    }();
};

Stock& Stocks() {
    static Stock s;
    return s;
}

// Handles given out and not yet deleted, so that a stale or foreign handle
// is refused instead of followed.
std::unordered_set<const GdiObject*>& LiveObjects() {
    static std::unordered_set<const GdiObject*> live;
    return live;
}
std::unordered_set<const DeviceContext*>& LiveContexts() {
    static std::unordered_set<const DeviceContext*> live;
    return live;
}

// The pointer is compared and looked up but not followed, so a handle whose object is already
// deleted can be passed in. Callers must run this check before they read any field.
bool Valid(const GdiObject* o) {
    if (!o) return false;
    const Stock& s = Stocks();
    if (o == &s.white || o == &s.gray || o == &s.black || o == &s.hollow || o == &s.bitmap)
        return true;
    return LiveObjects().count(o) != 0;
}
bool Valid(const DeviceContext* dc) {
    return dc && LiveContexts().count(dc) != 0;
}

// Takes over the context and registers its handle. The brush slot is filled before the counts go
// up, so a registered context has a brush, and FreeContext can take back exactly what was counted
// here.
HDC NewContext(std::unique_ptr<DeviceContext> dc) {
    if (!dc->brush) dc->brush = &Stocks().white;
    dc->brush->selections++;
    if (dc->bitmap) dc->bitmap->selections++;
    DeviceContext* raw = dc.release();
    LiveContexts().insert(raw);
    return raw;
}

// The reverse of NewContext. The painter ends first, while the image it draws on is still held;
// lowering the counts then lets DeleteObject free a brush or bitmap that this context had
// selected.
void FreeContext(DeviceContext* dc) {
    dc->Flush();
    if (dc->brush) dc->brush->selections--;
    if (dc->bitmap) dc->bitmap->selections--;
    LiveContexts().erase(dc);
    delete dc;
}

// The part of r (right and bottom excluded) that lies on the surface.
std::optional<QRect> Clipped(DeviceContext* dc, LONG left, LONG top, LONG right, LONG bottom) {
    // For example, left -5, top 2, right 10, bottom 8 on an 8 x 6 surface gives l = 0, t = 2, r =
    // 8, b = 6, so a QRect at (0, 2) that is 8 wide and 4 high.
    const LONG l = std::max<LONG>(left, 0), t = std::max<LONG>(top, 0);
    const LONG r = std::min<LONG>(right, dc->Width()), b = std::min<LONG>(bottom, dc->Height());
    if (r <= l || b <= t) return std::nullopt;
    return QRect(l, t, r - l, b - t);
}

void Paint(DeviceContext* dc, LONG l, LONG t, LONG r, LONG b, const GdiObject* brush) {
    const auto area = Clipped(dc, l, t, r, b);
    if (!area) return;
    QPainter* p = dc->Painter();
    if (!p) return;
    const auto mode = p->compositionMode();
    // Source mode replaces the pixels instead of blending with them. The old mode is put back
    // because the painter may belong to a widget's paint event that goes on drawing with it.
    p->setCompositionMode(QPainter::CompositionMode_Source);
    p->fillRect(*area, brush->color);
    p->setCompositionMode(mode);
}

// Brush and bitmap handles share one type, so a bitmap could arrive here as a brush; the type is
// read once the handle is known to be valid.
bool UsableBrush(HDC dc, const RECT* rect, HBRUSH brush) {
    return Valid(dc) && rect && Valid(brush) && brush->type == GdiObject::Type::Brush;
}

// Bitmap resources by id; the registrars run before main, hence the
// function-local map.
std::map<int, const BitmapResource*>& Bitmaps() {
    static std::map<int, const BitmapResource*> bitmaps;
    return bitmaps;
}

// A '0' becomes a black pixel and any other character stays white. A missing row, or the part of a
// row after its terminator, stays white too: with a width of 4, the row "101" gives white, black,
// white, white.
QImage Decode(const BitmapResource& res) {
    QImage img(res.width, res.height, QImage::Format_ARGB32);
    img.fill(0xFFFFFFFFu);
    for (int y = 0; y < res.height; ++y) {
        const char* row = res.rows ? res.rows[y] : nullptr;
        for (int x = 0; row && x < res.width && row[x]; ++x)
            if (row[x] == '0') img.setPixel(x, y, 0xFF000000u);
    }
    return img;
}

HBITMAP NewBitmap(QImage image) {
    auto* o = new GdiObject;
    o->type = GdiObject::Type::Bitmap;
    o->image = std::move(image);
    LiveObjects().insert(o);
    return o;
}

} // namespace

// ---------------------------------------------------------------- objects

HGDIOBJ GetStockObject(int index) {
    Stock& s = Stocks();
    const std::map<int, GdiObject*> table = {
        {WHITE_BRUSH, &s.white},
        {GRAY_BRUSH, &s.gray},
        {BLACK_BRUSH, &s.black},
        {NULL_BRUSH, &s.hollow},
    };
    const auto it = table.find(index);
    return it == table.end() ? nullptr : it->second;
}

HBRUSH CreateSolidBrush(COLORREF color) {
    auto* o = new GdiObject;
    o->type = GdiObject::Type::Brush;
    o->color = QColor(GetRValue(color), GetGValue(color), GetBValue(color));
    LiveObjects().insert(o);
    return o;
}

BOOL DeleteObject(HGDIOBJ obj) {
    if (!Valid(obj)) return FALSE;
    // This must come before the count is looked at: stock objects are usually selected somewhere,
    // and deleting one still has to succeed.
    if (obj->stock) return TRUE;
    // Still selected into a context: the context would be left pointing at
    // nothing, so the object stays (as it does on Windows).
    if (obj->selections > 0) return FALSE;
    LiveObjects().erase(obj);
    delete obj;
    return TRUE;
}

// An index that is not in the table gives 0, which is also the value of black.
DWORD GetSysColor(int index) {
    const auto it = kSysColors.find(index);
    return it == kSysColors.end() ? 0 : it->second;
}

namespace zorv::qt {

QPalette LightPalette() {
    auto sys = [](int index) {
        const COLORREF c = GetSysColor(index);
        return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
    };
    const QColor face = sys(COLOR_BTNFACE), white = sys(COLOR_WINDOW), black(0, 0, 0);
    const QColor grey(120, 120, 120);
    // The constructor works out the bevel shades from the face colour.
    QPalette p(face, face);
    const struct {
        QPalette::ColorRole role;
        QColor color;
    } roles[] = {
        {QPalette::Window, face},
        {QPalette::WindowText, black},
        {QPalette::Base, white},
        {QPalette::AlternateBase, QColor(245, 245, 245)},
        {QPalette::Text, black},
        {QPalette::Button, face},
        {QPalette::ButtonText, black},
        {QPalette::BrightText, white},
        {QPalette::Highlight, QColor(48, 140, 198)},
        {QPalette::HighlightedText, white},
        {QPalette::ToolTipBase, QColor(255, 255, 220)},
        {QPalette::ToolTipText, black},
        {QPalette::PlaceholderText, grey},
        {QPalette::Link, QColor(0, 0, 238)},
        {QPalette::LinkVisited, QColor(85, 26, 139)},
    };
    for (const auto& r : roles)
        p.setColor(QPalette::All, r.role, r.color);
    // This has to follow the loop above, which sets all colour groups including the disabled one
    // and would overwrite the grey.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, grey);
    return p;
}

} // namespace zorv::qt

// The pointer is kept, not a copy, so the resource must live as long as bitmaps are loaded from
// it. A later resource with the same id replaces the earlier one. Empty sizes are dropped here, so
// Decode() gets real dimensions.
void RegisterBitmapResource(const BitmapResource* bmp) {
    if (bmp && bmp->width > 0 && bmp->height > 0) Bitmaps()[bmp->id] = bmp;
}

HBITMAP LoadBitmapA(HINSTANCE, LPCSTR name) {
    // Only numeric resources (MAKEINTRESOURCEA) exist.
    const auto id = reinterpret_cast<uintptr_t>(name);
    // The name is really a number carried in a pointer. A value above 0xFFFF would be the address
    // of a string, which has no entry here.
    if (id == 0 || id > 0xFFFF) return nullptr;
    const auto it = Bitmaps().find(static_cast<int>(id));
    if (it == Bitmaps().end()) return nullptr;
    // Each call decodes a new bitmap, which the caller releases with DeleteObject.
    return NewBitmap(Decode(*it->second));
}

// ---------------------------------------------------------------- contexts

HDC CreateCompatibleDC(HDC) {
    auto dc = std::make_unique<DeviceContext>();
    dc->memory = true;
    // Drawing is limited to this one pixel until a larger bitmap is selected. Because SelectObject
    // swaps in valid objects and nothing else, the slot of a memory context does not become null.
    dc->bitmap = &Stocks().bitmap;
    return NewContext(std::move(dc));
}

BOOL DeleteDC(HDC dc) {
    // A painter context belongs to the paint event that made it.
    if (!Valid(dc) || dc->external || dc->ownImage) return FALSE;
    FreeContext(dc);
    return TRUE;
}

// Returns the object that was in the slot, so that the caller can select it again before deleting
// its own; DeleteObject refuses an object that is still selected.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ obj) {
    if (!Valid(dc) || !Valid(obj)) return nullptr;
    HGDIOBJ* slot = nullptr;
    if (obj->type == GdiObject::Type::Brush) {
        slot = &dc->brush;
    } else {
        if (!dc->memory) return nullptr; // only memory contexts hold bitmaps
        // An open painter would go on drawing into the old bitmap, since Painter() reuses the one
        // it has.
        dc->Flush();
        slot = &dc->bitmap;
    }
    HGDIOBJ previous = *slot;
    if (previous) previous->selections--;
    *slot = obj;
    obj->selections++;
    return previous;
}

int SetBkMode(HDC dc, int mode) {
    if (!Valid(dc) || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    const int previous = dc->bkMode;
    dc->bkMode = mode;
    return previous;
}

// Returns 1 whenever the arguments are usable, even if a hollow brush or clipping means that
// nothing is painted.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    if (!UsableBrush(dc, rect, brush)) return 0;
    if (!brush->hollow) Paint(dc, rect->left, rect->top, rect->right, rect->bottom, brush);
    return 1;
}

int FrameRect(HDC dc, const RECT* rect, HBRUSH brush) {
    if (!UsableBrush(dc, rect, brush)) return 0;
    const RECT& r = *rect;
    if (brush->hollow || r.right <= r.left || r.bottom <= r.top) return 1;
    // Four strips one pixel thick, inside the rectangle: for 0, 0, 10, 5 they are rows 0 and 4 and
    // columns 0 and 9. The corners are painted twice, which does no harm because Paint() replaces
    // pixels.
    Paint(dc, r.left, r.top, r.right, r.top + 1, brush);
    Paint(dc, r.left, r.bottom - 1, r.right, r.bottom, brush);
    Paint(dc, r.left, r.top, r.left + 1, r.bottom, brush);
    Paint(dc, r.right - 1, r.top, r.right, r.bottom, brush);
    return 1;
}

BOOL DrawFocusRect(HDC dc, const RECT* rect) {
    if (!Valid(dc) || !rect) return FALSE;
    const RECT& r = *rect;
    if (r.right <= r.left || r.bottom <= r.top) return TRUE;
    QPainter* p = dc->Painter();
    if (!p) return FALSE;
    // Every other pixel of the outline is inverted, starting at the corner.
    const auto mode = p->compositionMode();
    // XOR with white inverts the colour, so a second call with the same rectangle restores it.
    // That holds only if each call touches a pixel once.
    p->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    auto invert = [&](LONG x, LONG y) {
        // The pattern counts from the rectangle's own corner, not from the visible part, so it
        // does not shift when the rectangle is partly off the surface. In a 3 x 3 rectangle the
        // four corners are inverted and the middles of the sides are not.
        if (((x - r.left) + (y - r.top)) % 2 == 0 && Clipped(dc, x, y, x + 1, y + 1))
            p->fillRect(QRect(x, y, 1, 1), QColor(255, 255, 255));
    };
    for (LONG x = r.left; x < r.right; ++x) {
        invert(x, r.top);
        // With a height of one pixel the top and bottom rows are the same, and inverting it twice
        // would undo it. The column loop below skips the corner rows and checks the width for the
        // same reason.
        if (r.bottom - 1 > r.top) invert(x, r.bottom - 1);
    }
    for (LONG y = r.top + 1; y < r.bottom - 1; ++y) {
        invert(r.left, y);
        if (r.right - 1 > r.left) invert(r.right - 1, y);
    }
    p->setCompositionMode(mode);
    return TRUE;
}

// Copies a block without scaling. SRCCOPY replaces the destination; SRCAND combines the bits, so
// white source pixels leave it alone and black ones turn it black. A block that is empty or
// clipped away counts as success.
BOOL BitBlt(HDC dest, int x, int y, int cx, int cy, HDC src, int x1, int y1, DWORD rop) {
    if (!Valid(dest) || !Valid(src) || src == dest) return FALSE;
    QPainter::CompositionMode mode;
    if (rop == SRCCOPY)
        mode = QPainter::CompositionMode_Source;
    else if (rop == SRCAND)
        mode = QPainter::RasterOp_SourceAndDestination;
    else
        return FALSE;
    if (cx <= 0 || cy <= 0) return TRUE;

    // Ends any painter still open on the source, so that its image can be read.
    src->Flush();
    const QImage* from = src->Surface();
    if (!from || from->isNull()) return FALSE;

    // Clip the block to the source, moving the destination with it, then
    // to the destination surface.
    int sx = x1, sy = y1, dx = x, dy = y, w = cx, h = cy;
    // Works on one axis. With s = -2, d = 5, len = 10 and limit = 6, the first step gives s = 0, d
    // = 7, len = 8, and the limit cuts len to 6. A negative d moves s forward and shortens len by
    // the same amount, so the end of the block stays within the source.
    auto clip = [&](int& s, int& d, int& len, int limit) {
        if (s < 0) {
            d -= s;
            len += s;
            s = 0;
        }
        len = std::min(len, limit - s);
        if (d < 0) {
            s -= d;
            len += d;
            d = 0;
        }
    };
    clip(sx, dx, w, from->width());
    clip(sy, dy, h, from->height());
    w = std::min(w, dest->Width() - dx);
    h = std::min(h, dest->Height() - dy);
    if (w <= 0 || h <= 0) return TRUE;

    QPainter* p = dest->Painter();
    if (!p) return FALSE;
    const auto previous = p->compositionMode();
    p->setCompositionMode(mode);
    p->drawImage(QPoint(dx, dy), *from, QRect(sx, sy, w, h));
    p->setCompositionMode(previous);
    return TRUE;
}

// ---------------------------------------------------------------- layer

namespace zorv::gdi {

// The painter is borrowed: it must stay active until EndPainterDC, which frees the context but
// does not end the painter. The size given here is what drawing is clipped to.
HDC BeginPainterDC(QPainter* painter, int w, int h) {
    if (!painter) return nullptr;
    auto dc = std::make_unique<DeviceContext>();
    dc->external = painter;
    dc->width = std::max(w, 0);
    dc->height = std::max(h, 0);
    return NewContext(std::move(dc));
}

void EndPainterDC(HDC dc) {
    if (Valid(dc) && dc->external) FreeContext(dc);
}

} // namespace zorv::gdi

// ---------------------------------------------------------------- tests

namespace zorv::testing {

HDC CreateImageDC(int w, int h, COLORREF fill) {
    if (w <= 0 || h <= 0) return nullptr;
    auto dc = std::make_unique<DeviceContext>();
    dc->ownImage = std::make_unique<QImage>(w, h, QImage::Format_ARGB32);
    dc->ownImage->fill(QColor(GetRValue(fill), GetGValue(fill), GetBValue(fill)));
    return NewContext(std::move(dc));
}

// Reads memory contexts as well as image contexts. The result 0 can mean black, a point outside
// the image or a context that can't be read.
COLORREF ImageDCPixel(HDC dc, int x, int y) {
    if (!Valid(dc)) return 0;
    dc->Flush();
    const QImage* img = dc->Surface();
    if (!img || !img->valid(x, y)) return 0;
    const QRgb p = img->pixel(x, y);
    return RGB(qRed(p), qGreen(p), qBlue(p));
}

void DeleteImageDC(HDC dc) {
    if (Valid(dc) && dc->ownImage) FreeContext(dc);
}

// Has the control drawn as its parent would draw it on screen, but into an image. The outputs are
// left untouched when it returns false.
bool RenderControl(HWND control, UINT itemState, std::vector<uint32_t>& pixels, int& width,
                   int& height) {
    if (!zorv::qt::IsOwnerDrawn(control)) return false;
    RECT rc{};
    if (!GetClientRect(control, &rc) || rc.right <= 0 || rc.bottom <= 0) return false;

    // Pixels the drawing leaves alone stay fully transparent.
    QImage image(rc.right, rc.bottom, QImage::Format_ARGB32);
    image.fill(0u);
    {
        // The inner block ends the painter before the pixels are read, and the context is freed
        // before the painter it borrows goes away.
        QPainter painter(&image);
        HDC dc = zorv::gdi::BeginPainterDC(&painter, rc.right, rc.bottom);
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_BUTTON;
        dis.CtlID = static_cast<UINT>(GetDlgCtrlID(control));
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = itemState;
        dis.hwndItem = control;
        dis.hDC = dc;
        dis.rcItem = rc;
        // Must be a send, not a post: dis and the context live only within this block, so the
        // parent has to finish drawing before the call returns.
        SendMessageA(zorv::qt::ParentOf(control), WM_DRAWITEM, dis.CtlID,
                     reinterpret_cast<LPARAM>(&dis));
        zorv::gdi::EndPainterDC(dc);
    }
    width = image.width();
    height = image.height();
    pixels.assign(static_cast<size_t>(width) * height, 0);
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        // Rows are copied one by one into a packed array: at a width of 10, row 3 starts at index
        // 30.
        std::copy(line, line + width, pixels.begin() + static_cast<size_t>(y) * width);
    }
    return true;
}

namespace {
void CopyImage(const QImage& image, std::vector<uint32_t>& pixels) {
    // The loop reads each pixel as a 32-bit QRgb, so an image in another format has to be
    // converted first.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    pixels.assign(static_cast<size_t>(argb.width()) * argb.height(), 0);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        std::copy(line, line + argb.width(),
                  pixels.begin() + static_cast<size_t>(y) * argb.width());
    }
}
} // namespace

bool IconPicture(HICON icon, int size, std::vector<uint32_t>& pixels) {
    const QImage image = zorv::qt::IconImage(icon, size);
    if (image.isNull()) return false;
    CopyImage(image, pixels);
    return true;
}

// The widget is painted into a picture by Qt, not read from the screen, so other windows on top of
// it do not show. Width and height are those of the picture.
bool GrabWindow(HWND hwnd, std::vector<uint32_t>& pixels, int& width, int& height) {
    zorv::qt::Window* w = zorv::qt::Find(hwnd);
    if (!w || !w->widget) return false;
    const QImage image = w->widget->grab().toImage();
    if (image.isNull()) return false;
    width = image.width();
    height = image.height();
    CopyImage(image, pixels);
    return true;
}

} // namespace zorv::testing
