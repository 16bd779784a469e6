// The playlist: entries with their marks in list box IDC_LIST, the counter,
// and the editing commands.
#include "common/names.h"
#include "common/paths.h"
#include "filer/filer.h"
#include "filer/ids.h"
#include "filer/listparse.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace zorv::filer {
namespace {

constexpr int kEntrySize = static_cast<int>(ENTRY_SIZE);
constexpr UINT kAllFiles = 0xFFFFFFFF;

LRESULT List(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) {
    return SendDlgItemMessageA(Filer().dlg, IDC_LIST, msg, wParam, lParam);
}

LPARAM TextArg(const char* text) {
    return reinterpret_cast<LPARAM>(text);
}

int ListCount() {
    return static_cast<int>(List(LB_GETCOUNT));
}
int Selection() {
    return static_cast<int>(List(LB_GETCURSEL));
}
void Select(int index) {
    List(LB_SETCURSEL, static_cast<WPARAM>(index));
}

HWND ListWindow() {
    return GetDlgItem(Filer().dlg, IDC_LIST);
}

// The text of the entry at index into buf[kEntrySize]; false when there is
// no such entry or it would not fit.
bool EntryText(int index, char* buf) {
    HWND list = ListWindow();
    LRESULT len = SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (len == LB_ERR || len >= kEntrySize) return false;
    return SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(index), TextArg(buf)) != LB_ERR;
}

// Replacing an entry is a delete and an insert at the same place, which
// drops the selection from it.
void ReplaceEntry(int index, const char* text) {
    List(LB_DELETESTRING, static_cast<WPARAM>(index));
    List(LB_INSERTSTRING, static_cast<WPARAM>(index), TextArg(text));
}

void SwapEntries(int a, int b) {
    char ta[kEntrySize], tb[kEntrySize];
    if (!EntryText(a, ta) || !EntryText(b, tb)) return;
    ReplaceEntry(a, tb);
    ReplaceEntry(b, ta);
}

// The open-file dialog of ADD, INSERT and UPDATE; file holds the starting
// name and receives the chosen path.
bool ChooseFile(HWND dlg, char* file) {
    static constexpr char kFilter[] = "ALL (*.*)\0*.*\0";
    FilerState& f = Filer();
    f.ofn = OPENFILENAMEA{};
    f.ofn.hwndOwner = dlg;
    f.ofn.lpstrFilter = kFilter;
    f.ofn.nFilterIndex = 1;
    f.ofn.lpstrFile = file;
    f.ofn.nMaxFile = kEntrySize;
    f.ofn.lpstrInitialDir = f.listDirectory;
    f.ofn.Flags = OFN_PATHMUSTEXIST;
    return GetOpenFileNameA(&f.ofn) != FALSE;
}

// The name UPDATE proposes: the current entry's, whichever is selected.
void CurrentEntryName(char* name) {
    name[0] = '\0';
    char text[kEntrySize];
    FilerState& f = Filer();
    if (f.currentNumber == 0 || !EntryText(f.currentNumber - 1, text)) return;
    std::string_view stored = EntryName(text);
    if (f.pathForm == PATH_FORM_FULL)
        CopyCut(name, kEntrySize, FileNamePart(stored));
    else
        CopyCut(name, kEntrySize, stored);
}

void TakePathFormIfEmpty(HWND dlg) {
    FilerState& f = Filer();
    if (f.entryCount == 0)
        f.pathForm = IsDlgButtonChecked(dlg, IDC_FIX) ? PATH_FORM_FULL : PATH_FORM_BARE;
}

void AddOrInsert(HWND dlg, bool after) {
    int sel = Selection();
    int at = after ? (sel >= 0 ? sel + 1 : -1) : (sel >= 0 ? sel : 0);
    TakePathFormIfEmpty(dlg);
    char file[kEntrySize] = {};
    char entry[kEntrySize];
    if (ChooseFile(dlg, file) && MakeEntry(file, entry, sizeof entry)) {
        // The list may have shrunk while the dialog was open.
        if (at > ListCount()) at = -1;
        List(LB_INSERTSTRING, static_cast<WPARAM>(at), TextArg(entry));
    }
    RecountEntries();
}

void OnAdd(HWND dlg) {
    AddOrInsert(dlg, true);
}
void OnInsert(HWND dlg) {
    AddOrInsert(dlg, false);
}

// The selected entry is replaced only once a file has been chosen: a
// cancelled dialog leaves the list as it was.
void OnUpdate(HWND dlg) {
    char file[kEntrySize];
    CurrentEntryName(file);
    int sel = Selection();
    if (sel < 0) return;
    unsigned list = Filer().listGeneration;
    char entry[kEntrySize];
    if (!ChooseFile(dlg, file) || !MakeEntry(file, entry, sizeof entry)) {
        RecountEntries();
        return;
    }
    // Posted messages run during the dialog and may have changed the list,
    // or loaded another one (a second start): that one's entry at the same
    // place is not the one the person chose to replace.
    int count = ListCount();
    if (sel < count && Filer().listGeneration == list)
        List(LB_DELETESTRING, static_cast<WPARAM>(sel));
    else
        sel = count;
    List(LB_INSERTSTRING, static_cast<WPARAM>(sel), TextArg(entry));
    Select(sel);
    RecountEntries();
}

void OnDelete(HWND) {
    int sel = Selection();
    if (sel < 0) return;
    List(LB_DELETESTRING, static_cast<WPARAM>(sel));
    RecountEntries();
}

void OnClear(HWND dlg) {
    StopDropWalk(dlg);
    Filer().entryInfo.clear();
    List(LB_RESETCONTENT);
    RecountEntries();
}

void OnUp(HWND) {
    int sel = Selection();
    if (sel <= 0) return;
    SwapEntries(sel - 1, sel);
    Select(sel - 1);
    RecountEntries();
}

void OnDown(HWND) {
    int sel = Selection();
    if (sel < 0 || sel >= Filer().entryCount - 1) return;
    SwapEntries(sel, sel + 1);
    Select(sel + 1);
    RecountEntries();
}

// Double-click: the clicked entry becomes current; playback is untouched.
void OnChooseCurrent(HWND) {
    int sel = Selection();
    if (sel < 0) return;
    FilerState& f = Filer();
    if (f.currentNumber != 0) MarkEntry(f.currentNumber, MARK_PLAIN);
    f.currentNumber = sel + 1;
    MarkEntry(f.currentNumber, MARK_CURRENT);
    Select(sel);
    RecountEntries();
}

// What a drop of a folder brings: its movies.
constexpr const char* kMovieExtensions[] = {
    "3g2", "3gp", "asf", "avi", "divx", "dv",  "flv",  "m1v",  "m2t", "m2ts",
    "m2v", "m4v", "mkv", "mov", "mp4",  "mpe", "mpeg", "mpg",  "mts", "mxf",
    "ogm", "ogv", "qt",  "rm",  "rmvb", "ts",  "vob",  "webm", "wmv",
};

bool IsMovieName(const std::string& name) {
    return std::any_of(std::begin(kMovieExtensions), std::end(kMovieExtensions),
                       [&](const char* ext) { return HasExtension(name, ext); });
}

std::string Joined(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() != '/' ? folder + "/" + name : folder + name;
}

// How long, and for how many entries, one step of a drop may hold the
// window before it answers again.
constexpr auto kDropStep = std::chrono::milliseconds(25);
constexpr size_t kDropStepEntries = 2000;

} // namespace

// Dropped paths not yet taken, in the order dropped, and the folder being
// walked. Entries that come from a folder or a list keep where they lie:
// in a bare-form list they are sub-paths of the list directory when they
// lie below it, else full paths, so that two folders' "01.mpg" stay two
// files.
struct DropWork {
    std::deque<std::string> paths;
    std::unique_ptr<FolderWalk> walk;
    // The list was empty when the drop came: the first folder or list
    // dropped gives a bare-form list its directory.
    bool first = true;
    bool added = false;
    bool full = false; // stopped at the list's entry limit
};

namespace {

// The name kept for a file from a dropped folder or list.
std::string KeptName(const std::string& file) {
    FilerState& f = Filer();
    if (f.pathForm == PATH_FORM_FULL || IsStream(file)) return file;
    const std::string dir = f.listDirectory;
    if (!dir.empty() && file.size() > dir.size() + 1 && file.compare(0, dir.size(), dir) == 0 &&
        file[dir.size()] == '/')
        return file.substr(dir.size() + 1);
    return file;
}

// The name kept, and what the list it came from said of it (not the
// bytes of a name that now has another form).
void AddKept(EntryNames& batch, const std::string& file, const EntryInfo* info = nullptr) {
    std::string name = KeptName(file);
    if (name.empty() || name.size() > ENTRY_NAME_MAX) return;
    batch.push_back(name);
    if (info && (!info->title.empty() || info->milliseconds >= 0)) {
        EntryInfo& kept = Filer().entryInfo[name];
        kept.title = info->title;
        kept.milliseconds = info->milliseconds;
    }
}

// A bare-form list that was empty takes the folder of what came first.
void TakeFolder(DropWork& w, const std::string& folder) {
    if (w.first && Filer().pathForm == PATH_FORM_BARE)
        CopyCut(Filer().listDirectory, FILER_PATH_SIZE, folder);
    w.first = false;
}

// The entries of a dropped list, each as a full path (or a stream).
void AddListEntries(DropWork& w, const std::string& path, EntryNames& batch) {
    ParsedList list;
    std::string why;
    std::string folder = DirectoryPart(path);
    if (!ReadListFile(path, folder, PATH_FORM_BARE, list, why)) {
        std::fprintf(stderr, "ZorvQRT: %s: %s\n", path.c_str(), why.c_str());
        return;
    }
    TakeFolder(w, folder);
    auto info = list.infos.begin();
    for (size_t k = 0; k < list.names.size(); ++k) {
        while (info != list.infos.end() && info->first < k)
            ++info;
        std::string file(list.names[k]);
        if (file.empty()) continue;
        AddKept(batch,
                list.pathForm == PATH_FORM_FULL || IsStream(file) ? file : Joined(folder, file),
                info != list.infos.end() && info->first == k ? &info->second : nullptr);
    }
}

// One dropped file, as the editing rules take a file: its name, and its
// folder becomes the list directory.
void AddSingle(DropWork& w, const std::string& path, EntryNames& batch) {
    char entry[kEntrySize];
    if (!MakeEntry(path.c_str(), entry, sizeof entry)) return;
    batch.push_back(EntryName(entry));
    w.first = false;
}

// Adds what the drop brings for about kDropStep; true when it is done.
bool DropStep(DropWork& w) {
    const auto until = std::chrono::steady_clock::now() + kDropStep;
    const size_t before = static_cast<size_t>(ListCount());
    EntryNames batch;
    bool done = false;
    while (!done) {
        if (before + batch.size() >= LIST_ENTRIES_MAX) {
            w.full = true;
            break;
        }
        if (batch.size() >= kDropStepEntries || std::chrono::steady_clock::now() >= until) break;
        std::string file;
        if (w.walk && w.walk->Next(file)) {
            AddKept(batch, file);
            continue;
        }
        w.walk.reset();
        if (w.paths.empty()) {
            done = true;
            break;
        }
        std::string path = std::move(w.paths.front());
        w.paths.pop_front();
        if (IsFolder(path)) {
            TakeFolder(w, path);
            w.walk = std::make_unique<FolderWalk>(path, IsMovieName, DROP_FOLDER_DEPTH);
        } else if (IsListName(path)) {
            AddListEntries(w, path, batch);
        } else {
            AddSingle(w, path, batch);
        }
    }
    if (!batch.empty()) {
        AddListBoxStrings(ListWindow(), batch.texts(), batch.size());
        w.added = true;
    }
    return done || w.full;
}

// After each step: the first entry current when none is, the counter (the
// walk's progress), and for a bare-form list its directory as the title.
void ShowDropped(const DropWork& w) {
    FilerState& f = Filer();
    if (f.currentNumber == 0) {
        f.currentNumber = 1;
        MarkEntry(1, MARK_CURRENT);
    }
    RecountEntries();
    if (w.added && f.pathForm == PATH_FORM_BARE) SetWindowTextA(f.host, f.listDirectory);
}

void RunDrop(HWND dlg) {
    FilerState& f = Filer();
    std::shared_ptr<DropWork> work = f.drop;
    if (!work) return;
    bool done = DropStep(*work);
    ShowDropped(*work);
    if (work->full)
        std::fprintf(stderr, "ZorvQRT: the list holds %zu entries, as many as it can\n",
                     LIST_ENTRIES_MAX);
    if (done) {
        StopDropWalk(dlg);
        return;
    }
    SetTimer(dlg, DROP_TIMER, DROP_STEP_MS, nullptr);
}

struct ListCommand {
    int id;
    void (*run)(HWND);
};

constexpr ListCommand kCommands[] = {
    {IDC_ADD, OnAdd},     {IDC_INSERT, OnInsert}, {IDC_UPDATE, OnUpdate}, {IDC_DELETE, OnDelete},
    {IDC_CLEAR, OnClear}, {IDC_UP, OnUp},         {IDC_DOWN, OnDown},
};

} // namespace

void MarkEntry(int n, const char* mark) {
    if (n < 1 || n > ListCount()) return;
    char text[kEntrySize];
    if (!EntryText(n - 1, text)) return;
    size_t len = std::strlen(text);
    for (size_t i = 0; i < ENTRY_MARK_SIZE; ++i)
        text[i] = mark[i];
    if (len < ENTRY_MARK_SIZE) text[ENTRY_MARK_SIZE] = '\0';
    ReplaceEntry(n - 1, text);
}

void RecountEntries() {
    FilerState& f = Filer();
    f.entryCount = ListCount();
    f.currentNumber = 0;
    const std::string mark(MARK_CURRENT, ENTRY_MARK_SIZE);
    LRESULT current = List(LB_FINDSTRING, static_cast<WPARAM>(-1), TextArg(mark.c_str()));
    f.currentNumber = current == LB_ERR ? 0 : static_cast<int>(current) + 1;
    ShowCounter(f.dlg);
}

void ShowCounter(HWND dlg) {
    SetDlgItemTextA(dlg, IDC_COUNTER,
                    CounterText(Filer().currentNumber, Filer().entryCount).c_str());
}

// A path that does not fit an entry whole is refused rather than cut, so
// no entry ever names a file other than the one chosen.
bool MakeEntry(const char* path, char* entry, int size) {
    size_t len = std::strlen(path);
    if (size <= static_cast<int>(ENTRY_PREFIX_SIZE) ||
        len + ENTRY_PREFIX_SIZE >= static_cast<size_t>(size) || len > ENTRY_NAME_MAX)
        return false;
    FilerState& f = Filer();
    std::string name = f.pathForm == PATH_FORM_FULL ? std::string(path) : FileNamePart(path);
    CopyCut(entry, static_cast<size_t>(size), NewEntryText(name));
    CopyCut(f.listDirectory, sizeof f.listDirectory, DirectoryPart(path));
    return true;
}

void OnListCommand(HWND dlg, int id, int code) {
    if (id == IDC_LIST) {
        if (code == static_cast<int>(LBN_DBLCLK)) OnChooseCurrent(dlg);
        return;
    }
    for (const ListCommand& c : kCommands)
        if (c.id == id) c.run(dlg);
}

void OnDropFiles(HWND dlg, HDROP drop) {
    FilerState& f = Filer();
    UINT count = DragQueryFileA(drop, kAllFiles, nullptr, 0);
    // A drop while another is being walked joins it, after what it brings.
    if (!f.drop) {
        f.drop = std::make_shared<DropWork>();
        f.drop->first = f.entryCount == 0;
        TakePathFormIfEmpty(dlg);
    }
    for (UINT i = 0; i < count; ++i) {
        // Asked for the length first: a path too long for an entry is
        // skipped whole.
        UINT len = DragQueryFileA(drop, i, nullptr, 0);
        if (len == 0 || len > ENTRY_NAME_MAX) continue;
        char path[kEntrySize];
        DragQueryFileA(drop, i, path, sizeof path);
        f.drop->paths.emplace_back(path);
    }
    DragFinish(drop);
    RunDrop(dlg);
}

void OnDropTimer(HWND dlg) {
    KillTimer(dlg, DROP_TIMER);
    RunDrop(dlg);
}

bool StopDropWalk(HWND dlg) {
    FilerState& f = Filer();
    KillTimer(dlg, DROP_TIMER);
    if (!f.drop) return false;
    f.drop.reset();
    return true;
}

std::string PlayedPath(std::string_view name) {
    FilerState& f = Filer();
    std::string n(name);
    if (f.pathForm == PATH_FORM_FULL || (!n.empty() && n[0] == '/') || IsStream(n)) return n;
    return std::string(f.listDirectory) + "/" + n;
}

} // namespace zorv::filer
