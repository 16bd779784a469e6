// List files: the ":::LIST" relative form and the absolute form, M3U, PLS
// and XSPF lists of other players, LOAD and SAVE.
#include "common/encoding.h"
#include "common/files.h"
#include "common/names.h"
#include "common/paths.h"
#include "common/protocol.h"
#include "filer/filer.h"
#include "filer/ids.h"
#include "filer/listparse.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace zorv::filer {

namespace {

constexpr const char* LIST_EXTENSION = ".QRT";
constexpr char LOAD_FILTER[] = "QRT Text (*.QRT)\0*.QRT\0"
                               "Playlists (*.m3u8;*.m3u;*.pls;*.xspf)\0*.m3u8;*.m3u;*.pls;*.xspf\0"
                               "ALL (*.*)\0*.*\0";
constexpr char SAVE_FILTER[] = "QRT Text (*.QRT)\0*.QRT\0"
                               "M3U8 Playlist (*.m3u8)\0*.m3u8\0"
                               "XSPF Playlist (*.xspf)\0*.xspf\0"
                               "ALL (*.*)\0*.*\0";
// The extension a dotless name takes, by nFilterIndex of the save dialog.
constexpr const char* SAVE_EXTENSIONS[] = {LIST_EXTENSION, LIST_EXTENSION, ".m3u8", ".xspf",
                                           LIST_EXTENSION};
constexpr const char* REPORT_TITLE = "ZorvQRT";
constexpr const char* NOT_LOADED = "This file was not loaded";
constexpr const char* NOT_SAVED = "The list was not saved";
constexpr DWORD LOAD_FLAGS = OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
constexpr DWORD SAVE_FLAGS = OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;

// The folder a list's relative names are played from.
std::string FolderOfList(const std::string& path) {
    // A bare name was opened from the working directory, so its entries play from there.
    if (LastSeparator(path) != std::string::npos) return DirectoryPart(path);
    std::string dir = CurrentDirectory();
    return dir.size() < FILER_PATH_SIZE ? dir : std::string();
}

// A list that is not taken, or not written, changes nothing in the list:
// the reason goes to stderr and, for what the person asked for by LOAD or
// SAVE, to a box that names the file, so that a failed save never looks
// like a saved list.
void Report(const std::string& path, const std::string& why, const char* what = nullptr) {
    if (path.empty()) return;
    std::fprintf(stderr, "ZorvQRT: %s: %s\n", path.c_str(), why.c_str());
    if (!what) return;
    std::string text = path + "\n\n" + what + ": " + why + ".";
    MessageBoxA(Filer().dlg, text.c_str(), REPORT_TITLE, MB_OK);
}

// After a load or a save: list path, name, directory and the host's title.
void TakeListPath(const char* path) {
    FilerState& f = Filer();
    std::string chosen(path);
    CopyCut(f.listPath, sizeof f.listPath, chosen);
    std::string dir = FolderOfList(f.listPath);
    CopyCut(f.listDirectory, sizeof f.listDirectory, dir);
    CopyCut(f.listName, sizeof f.listName, FileNamePart(f.listPath));
    SetWindowTextA(f.host, f.listPath);
}

// The name written for one entry, by the form of the file (Fix) and the form
// of the entries.
using ConvertName = std::string (*)(const std::string& name, const std::string& chosen);
std::string AsStored(const std::string& name, const std::string&) {
    return name;
}
std::string NameOnly(const std::string& name, const std::string&) {
    return IsStream(name) ? name : ListNamePart(name);
}
// A bare-form list may hold full paths (from dropped folders) and streams:
// they stay as they are.
std::string InChosenFolder(const std::string& name, const std::string& chosen) {
    if (IsStream(name) || (!name.empty() && name[0] == '/')) return name;
    size_t sep = LastSeparator(chosen);
    return (sep == std::string::npos ? std::string() : chosen.substr(0, sep + 1)) + name;
}
// [Fix checked][path form]
constexpr ConvertName SAVE_CONVERSION[2][2] = {
    {AsStored, NameOnly},       // relative file: bare, full entries
    {InChosenFolder, AsStored}, // absolute file: bare, full entries
};

bool AskOverwrite(HWND dlg, const std::string& target) {
    std::string text = target + " は既に存在します。\n上書きしますか?";
    return MessageBoxA(dlg, text.c_str(), "ZorvQRT", MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void PrepareDialog(HWND dlg, char* file, DWORD flags, const char* filter) {
    OPENFILENAMEA& ofn = Filer().ofn;
    ofn = OPENFILENAMEA{};
    ofn.hwndOwner = dlg;
    ofn.lpstrFilter = filter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = FILER_PATH_SIZE;
    ofn.lpstrInitialDir = Filer().listDirectory;
    ofn.Flags = flags;
}

bool SaveList(const char* path, const char* extension) {
    FilerState& f = Filer();
    HWND dlg = f.dlg;
    if (!path || !*path) return false;
    std::string chosen(path);
    std::string target = chosen;
    bool extended = FindChar(chosen, '.') == std::string::npos;
    if (extended) target += extension;
    // The dialog asked about the name without the extension, so ask here.
    if (extended && PathExists(target) && !AskOverwrite(dlg, target)) return false;

    bool fix = IsDlgButtonChecked(dlg, IDC_FIX) == BST_CHECKED;
    ConvertName convert = SAVE_CONVERSION[fix][f.pathForm == PATH_FORM_FULL];
    std::vector<ListItem> items;
    for (int i = 0; i < f.entryCount; ++i) {
        char entry[FILER_PATH_SIZE] = {};
        if (SendDlgItemMessageA(dlg, IDC_LIST, LB_GETTEXT, static_cast<WPARAM>(i),
                                reinterpret_cast<LPARAM>(entry)) == LB_ERR)
            break;
        const std::string stored(EntryName(entry));
        ListItem item{convert(stored, chosen), {}};
        if (auto info = f.entryInfo.find(stored); info != f.entryInfo.end())
            item.info = info->second;
        // Bytes as read stand for the name only while it is written as stored.
        if (item.name != stored) item.info.bytes.clear();
        items.push_back(std::move(item));
    }
    std::string text =
        ListText(items, KindOfListName(target), !fix, static_cast<ListEncoding>(f.listEncoding));

    // A new file beside the old one, renamed over it: a failed or killed
    // save leaves the old list whole. A link is followed to its file.
    std::string real = ResolvedPath(target);
    if (!ReplaceFileAtomically(real, text, PermissionsOf(real, NewFileMode()))) {
        Report(target, std::strerror(errno), NOT_SAVED);
        return false;
    }

    TakeListPath(chosen.c_str());
    return true;
}

// Loads the list at path; told: a failure is shown in a box.
bool LoadList(const char* path, bool told) {
    FilerState& f = Filer();
    HWND dlg = f.dlg;
    if (!path) return false;
    std::string chosen(path); // path may be the list path itself
    ParsedList list;
    std::string why;
    // A huge list takes a while: other processes (a second start handing
    // over) are answered meanwhile.
    auto answerOthers = [] { PeekMessageA(nullptr, 0, 0, 0, PM_NOREMOVE); };
    if (!ReadListFile(chosen, FolderOfList(chosen), f.pathForm, list, why, answerOthers)) {
        Report(chosen, why, told ? NOT_LOADED : nullptr);
        return false;
    }
    // A file that yields no entry (a movie chosen by mistake, an empty
    // file) keeps the list the person has.
    if (list.names.empty()) {
        Report(chosen, "it holds no entry", told ? NOT_LOADED : nullptr);
        return false;
    }

    StopDropWalk(dlg);
    SendDlgItemMessageA(dlg, IDC_LIST, LB_RESETCONTENT, 0, 0);
    f.currentNumber = 0;
    f.pathForm = list.pathForm;
    f.listEncoding = static_cast<int>(list.encoding);
    f.entryInfo.clear();
    for (const auto& [index, info] : list.infos)
        f.entryInfo[std::string(list.names[index])] = info;
    ++f.listGeneration;
    // The entries go to the list box in one call, as the list holds them:
    // one block to copy, and one change for the view to take in.
    AddListBoxStrings(GetDlgItem(dlg, IDC_LIST), list.names.texts(), list.names.size());
    f.entryCount = static_cast<int>(SendDlgItemMessageA(dlg, IDC_LIST, LB_GETCOUNT, 0, 0));

    TakeListPath(chosen.c_str());
    f.currentNumber = 1;
    MarkEntry(1, MARK_CURRENT);
    CheckDlgButton(dlg, IDC_FIX, f.pathForm == PATH_FORM_FULL ? BST_CHECKED : BST_UNCHECKED);
    ShowCounter(dlg);
    return true;
}

} // namespace

bool LoadListFile(const char* path) {
    return LoadList(path, false);
}

bool SaveListFile(const char* path) {
    return SaveList(path, LIST_EXTENSION);
}

void OnLoadCommand(HWND dlg) {
    char file[FILER_PATH_SIZE] = {};
    PrepareDialog(dlg, file, LOAD_FLAGS, LOAD_FILTER);
    BOOL ok = GetOpenFileNameA(&Filer().ofn);
    Filer().ofn.lpstrFile = nullptr;
    if (ok) LoadList(file, true);
}

void OnSaveCommand(HWND dlg) {
    FilerState& f = Filer();
    if (f.entryCount <= 0) return;
    char file[FILER_PATH_SIZE] = {};
    if (f.listPath[0]) CopyCut(file, sizeof file, f.listName);
    PrepareDialog(dlg, file, SAVE_FLAGS, SAVE_FILTER);
    BOOL ok = GetSaveFileNameA(&f.ofn);
    f.ofn.lpstrFile = nullptr;
    // A name without an extension takes the one of the chosen filter.
    if (ok)
        SaveList(file, f.ofn.nFilterIndex < std::size(SAVE_EXTENSIONS)
                           ? SAVE_EXTENSIONS[f.ofn.nFilterIndex]
                           : LIST_EXTENSION);
}

} // namespace zorv::filer
