// The frame stepper's tools: the picture on screen saved as a PNG, where
// you are copied, the sound and subtitle tracks, and the picture's context
// menu that offers them; the counter's tip that tells of them.
#include "common/paths.h"
#include "common/user_dirs.h"
#include "player/ids.h"
#include "player/player.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace zorv::player {
namespace {

constexpr UINT kNoticeMs = 2500; // how long a track choice shows in the file-name field
constexpr int kMaxSuffix = 9999; // name-2.png ... before giving up
constexpr DWORD kMaxTracks = 64; // tracks listed of one file

DWORD_PTR Rec(void* record) {
    return reinterpret_cast<DWORD_PTR>(record);
}

DWORD DeviceStatus(DWORD item, DWORD track = 0) {
    MCI_STATUS_PARMS s{};
    s.dwItem = item;
    s.dwTrack = track;
    DWORD flags = MCI_STATUS_ITEM | (track != 0 ? MCI_TRACK : 0);
    if (mciSendCommandA(Player().device, MCI_STATUS, flags, Rec(&s)) != 0) return 0;
    return static_cast<DWORD>(s.dwReturn);
}

uint64_t FrameTimeMicros(DWORD frame) {
    MCI_STATUS_PARMS s{};
    s.dwItem = MCI_DGV_STATUS_FRAME_TIME;
    s.dwTrack = frame;
    if (mciSendCommandA(Player().device, MCI_STATUS, MCI_STATUS_ITEM | MCI_TRACK, Rec(&s)) != 0)
        return 0;
    return s.dwReturn;
}

// hh:mm:ss.mmm, the milliseconds cut, not rounded: the time names the
// picture that is on screen from then on.
std::string Clock(uint64_t micros) {
    const uint64_t ms = micros / 1000;
    char text[40];
    std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu.%03llu",
                  static_cast<unsigned long long>(ms / 3600000),
                  static_cast<unsigned long long>(ms / 60000 % 60),
                  static_cast<unsigned long long>(ms / 1000 % 60),
                  static_cast<unsigned long long>(ms % 1000));
    return text;
}

// Thousandths of a frame a second as a person writes them: 25, 29.97.
std::string Rate(DWORD thousandths) {
    char text[24];
    std::snprintf(text, sizeof text, "%lu.%03lu", static_cast<unsigned long>(thousandths / 1000),
                  static_cast<unsigned long>(thousandths % 1000));
    std::string s = text;
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
}

// The pictures folder, else the movie's own folder; "" when neither takes
// a file.
std::string PictureFolder() {
    if (std::string pictures = PicturesFolder(); IsWritableFolder(pictures)) return pictures;
    const std::string movieFolder = DirectoryPart(Player().currentPath);
    const std::string folder =
        movieFolder.empty() && Player().currentPath[0] == '/' ? std::string("/") : movieFolder;
    return IsWritableFolder(folder) ? folder : "";
}

// The movie's name without its extension.
std::string MovieStem() {
    std::string name = FileNamePart(Player().currentPath);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name.empty() ? "picture" : name;
}

std::string PictureName(const std::string& folder, DWORD frame, int copy) {
    std::string name = folder == "/" ? std::string() : folder;
    name.append(1, '/').append(MovieStem()).append(1, '-').append(std::to_string(frame));
    if (copy > 1) name.append(1, '-').append(std::to_string(copy));
    return name.append(".png");
}

std::string ErrorText(MCIERROR e) {
    char text[256] = {};
    mciGetErrorStringA(e, text, sizeof text);
    return text;
}

// The note beneath the counter at once, as its tip shows.
void ShowNote(HWND dlg, const std::string& text) {
    const PlayerState& p = Player();
    if (p.tips == 0) return;
    TOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = dlg;
    ti.uId = static_cast<UINT_PTR>(GetDlgItem(dlg, IDC_COUNTER));
    ti.lpszText = const_cast<LPSTR>(text.c_str());
    SendMessageA(p.tips, TTM_POPUP, 0, reinterpret_cast<LPARAM>(&ti));
}

std::vector<MCI_TRACK_INFO> Tracks(DWORD kind) {
    std::vector<MCI_TRACK_INFO> all(kMaxTracks);
    MCI_TRACKS_PARMS list{0, all.data(), kMaxTracks, 0};
    std::vector<MCI_TRACK_INFO> out;
    if (Player().playMode == 0 || mciSendCommandA(Player().device, MCI_TRACKS, 0, Rec(&list)) != 0)
        return out;
    for (DWORD i = 0; i < list.count; ++i)
        if (all[i].kind == kind) out.push_back(all[i]);
    return out;
}

bool SelectTrack(DWORD kind, DWORD id) {
    MCI_SELECT_TRACK_PARMS sel{0, kind, id};
    return mciSendCommandA(Player().device, MCI_SELECT_TRACK, 0, Rec(&sel)) == 0;
}

// "2: fra Commentary", or the external file's name.
std::string TrackLabel(const MCI_TRACK_INFO& t) {
    std::string label = std::to_string(t.id) + ":";
    if (t.language[0] != '\0') label += std::string(" ") + t.language;
    if (t.title[0] != '\0') label += std::string(" ") + t.title;
    return label;
}

struct KindWords {
    DWORD kind;
    const char* name; // in the notice and the menu
    const char* menu; // the submenu, with its mnemonic
    const char* none; // the notice when there are no tracks
};
constexpr KindWords kKinds[] = {
    {MCI_TRACK_AUDIO, "Sound", "S&ound", "No sound track"},
    {MCI_TRACK_SUBTITLE, "Subtitles", "S&ubtitles", "No subtitles"},
};

const KindWords& WordsOf(DWORD kind) {
    return kind == MCI_TRACK_AUDIO ? kKinds[0] : kKinds[1];
}

// The choice shows in the file-name field for a moment, then the name again.
void Notice(HWND dlg, const std::string& text) {
    PlayerState& p = Player();
    if (!p.noticeShown) GetDlgItemTextA(dlg, IDC_FILE_NAME, p.noticeHidden, sizeof p.noticeHidden);
    CopyCut(p.noticeText, sizeof p.noticeText, text);
    p.noticeShown = true;
    SetDlgItemTextA(dlg, IDC_FILE_NAME, p.noticeText);
    SetTimer(dlg, NOTICE_TIMER, kNoticeMs, nullptr);
}

void Choose(HWND dlg, DWORD kind, DWORD id) {
    const KindWords& w = WordsOf(kind);
    if (!SelectTrack(kind, id)) return;
    if (id == 0) {
        Notice(dlg, std::string(w.name) + " off");
        return;
    }
    for (const MCI_TRACK_INFO& t : Tracks(kind))
        if (t.id == id) Notice(dlg, std::string(w.name) + " " + TrackLabel(t));
}

// One item of the picture's menu: what choosing it does.
struct MenuChoice {
    enum { Save, Copy, Track, Open, Recent } what;
    DWORD kind = 0, id = 0; // a track's kind and id; a recent movie's index
};

void AppendTracks(HMENU menu, DWORD kind, std::vector<MenuChoice>& choices) {
    const KindWords& w = WordsOf(kind);
    const std::vector<MCI_TRACK_INFO> tracks = Tracks(kind);
    HMENU sub = CreatePopupMenu();
    bool any = false;
    if (kind == MCI_TRACK_SUBTITLE) {
        for (const MCI_TRACK_INFO& t : tracks)
            any = any || t.selected;
        choices.push_back({MenuChoice::Track, kind, 0});
        AppendMenuA(sub, any ? MF_STRING : MF_CHECKED, choices.size(), "&0: Off");
    }
    for (const MCI_TRACK_INFO& t : tracks) {
        choices.push_back({MenuChoice::Track, kind, t.id});
        std::string label = TrackLabel(t);
        if (t.id < 10) label = "&" + label;
        AppendMenuA(sub, t.selected ? MF_CHECKED : MF_STRING, choices.size(), label.c_str());
    }
    const UINT flags = MF_POPUP | (tracks.empty() ? MF_GRAYED : MF_STRING);
    AppendMenuA(menu, flags, reinterpret_cast<UINT_PTR>(sub), w.menu);
}

// A name as a menu shows it: '&' doubled, so that it marks no key.
std::string MenuText(std::string_view name) {
    std::string text;
    for (char c : name) {
        if (c == '&') text += '&';
        text += c;
    }
    return text;
}

// The recent movies by name, newest first, keys 1 to 9 and 0; a name two
// of them share is told apart by its folder.
void AppendRecent(HMENU menu, const std::vector<std::string>& movies,
                  std::vector<MenuChoice>& choices) {
    HMENU sub = CreatePopupMenu();
    for (size_t i = 0; i < movies.size(); ++i) {
        const std::string name = FileNamePart(movies[i]);
        const bool shared = std::count_if(movies.begin(), movies.end(), [&](const auto& m) {
                                return FileNamePart(m) == name;
                            }) > 1;
        // Appended, not prepended: GCC 12 at -O3 warns of an overlapping
        // copy in `"&" + std::to_string(...)` (-Wrestrict).
        std::string label = "&";
        label += std::to_string((i + 1) % 10);
        label += ' ';
        label += MenuText(name);
        if (shared) label += "  \xE2\x80\x94  " + MenuText(DirectoryPart(movies[i]));
        choices.push_back({MenuChoice::Recent, 0, static_cast<DWORD>(i)});
        AppendMenuA(sub, MF_STRING, choices.size(), label.c_str());
    }
    const UINT flags = MF_POPUP | (movies.empty() ? MF_GRAYED : MF_STRING);
    AppendMenuA(menu, flags, reinterpret_cast<UINT_PTR>(sub), "Open &recent");
}

} // namespace

void OnCounterTip(NMTTDISPINFOA* info) {
    PlayerState& p = Player();
    std::string tip = "Frame on screen / frames";
    if (p.playMode != 0) {
        const DWORD rate = DeviceStatus(MCI_DGV_STATUS_FRAME_RATE);
        tip = "Frame " + std::to_string(p.position) + " at " + Clock(FrameTimeMicros(p.position)) +
              ", " + Rate(rate) + " frames a second (Ctrl+C copies it)";
    }
    if (p.savedPicture[0] != '\0') tip += std::string("\n") + p.savedPicture;
    CopyCut(p.counterTip, sizeof p.counterTip, tip);
    info->lpszText = p.counterTip;
}

void SavePicture(HWND dlg) {
    PlayerState& p = Player();
    if (p.playMode == 0) return;
    // The picture the counter names: a playing movie stops on it first.
    if (p.playMode == MCI_MODE_PLAY) StopPlayback(dlg);
    p.position = DeviceStatus(MCI_STATUS_POSITION);
    RefreshCounter(dlg);
    // At the end of the media the last picture stays on screen.
    const DWORD frame = p.length > 0 && p.position >= p.length ? p.length - 1 : p.position;
    const std::string folder = PictureFolder();
    MCIERROR e = MCIERR_FILE_NOT_SAVED;
    std::string name;
    for (int copy = 1; !folder.empty() && copy <= kMaxSuffix; ++copy) {
        name = PictureName(folder, frame, copy);
        MCI_DGV_CAPTURE_PARMS c{0, name.data(), {}};
        e = mciSendCommandA(p.device, MCI_CAPTURE, MCI_DGV_CAPTURE_AS, Rec(&c));
        if (e != MCIERR_FILE_EXISTS) break;
    }
    const std::string note = e == 0           ? "Picture saved as " + name
                             : folder.empty() ? std::string("Picture not saved: no folder takes it")
                                              : "Picture not saved: " + ErrorText(e);
    CopyCut(p.savedPicture, sizeof p.savedPicture, note);
    ShowNote(dlg, note);
}

void CopyPosition(HWND dlg) {
    PlayerState& p = Player();
    if (p.playMode == 0) return;
    const std::string text = std::string(p.currentPath) + " frame " + std::to_string(p.position) +
                             " (" + Clock(FrameTimeMicros(p.position)) + ")";
    if (!OpenClipboard(dlg)) return;
    EmptyClipboard();
    if (HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1)) {
        std::memcpy(GlobalLock(mem), text.c_str(), text.size() + 1);
        GlobalUnlock(mem);
        if (!SetClipboardData(CF_TEXT, mem)) GlobalFree(mem);
    }
    CloseClipboard();
}

void NextTrack(HWND dlg, DWORD kind) {
    if (Player().playMode == 0) return;
    const std::vector<MCI_TRACK_INFO> tracks = Tracks(kind);
    if (tracks.empty()) {
        Notice(dlg, WordsOf(kind).none);
        return;
    }
    size_t at = tracks.size(); // none chosen
    for (size_t i = 0; i < tracks.size(); ++i)
        if (tracks[i].selected) at = i;
    size_t next = at == tracks.size() ? 0 : at + 1;
    // Sound goes round its tracks; subtitles go off after the last one.
    if (next == tracks.size() && kind == MCI_TRACK_AUDIO) next = 0;
    Choose(dlg, kind, next == tracks.size() ? 0 : tracks[next].id);
}

void EndNotice(HWND dlg) {
    PlayerState& p = Player();
    KillTimer(dlg, NOTICE_TIMER);
    if (!p.noticeShown) return;
    p.noticeShown = false;
    // A file opened meanwhile has put its own name there.
    char shown[sizeof p.noticeText] = {};
    GetDlgItemTextA(dlg, IDC_FILE_NAME, shown, sizeof shown);
    if (std::strcmp(shown, p.noticeText) == 0) SetDlgItemTextA(dlg, IDC_FILE_NAME, p.noticeHidden);
}

void ShowPictureMenu(HWND dlg, HWND owner, LPARAM at) {
    PlayerState& p = Player();
    POINT pt{static_cast<SHORT>(LOWORD(static_cast<uint64_t>(at))),
             static_cast<SHORT>(HIWORD(static_cast<uint64_t>(at)))};
    if (at == -1) { // from the keyboard: near the window's corner
        RECT rc{};
        GetWindowRect(owner, &rc);
        pt = {rc.left + 24, rc.top + 24};
    }
    std::vector<MenuChoice> choices;
    HMENU menu = CreatePopupMenu();
    const UINT media = p.playMode != 0 ? MF_STRING : MF_GRAYED;
    choices.push_back({MenuChoice::Save});
    AppendMenuA(menu, media, choices.size(), "&Save picture\tS");
    choices.push_back({MenuChoice::Copy});
    AppendMenuA(menu, media, choices.size(), "&Copy frame and time\tCtrl+C");
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendTracks(menu, MCI_TRACK_AUDIO, choices);
    AppendTracks(menu, MCI_TRACK_SUBTITLE, choices);
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    choices.push_back({MenuChoice::Open});
    AppendMenuA(menu, MF_STRING, choices.size(), "O&pen...\tO");
    const std::vector<std::string> recent = OfferedRecent(p.settingsPath).movies;
    AppendRecent(menu, recent, choices);
    const UINT_PTR chosen = static_cast<UINT_PTR>(
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, pt.x, pt.y, 0, owner, nullptr));
    DestroyMenu(menu);
    if (chosen == 0 || chosen > choices.size()) return;
    const MenuChoice& c = choices[chosen - 1];
    switch (c.what) {
    case MenuChoice::Save: SavePicture(dlg); return;
    case MenuChoice::Copy: CopyPosition(dlg); return;
    case MenuChoice::Track: Choose(dlg, c.kind, c.id); return;
    case MenuChoice::Open: SendMessageA(GetDlgItem(dlg, IDC_OPEN), BM_CLICK, 0, 0); return;
    case MenuChoice::Recent: OpenThroughMailbox(dlg, recent[c.id].c_str()); return;
    }
}

} // namespace zorv::player
