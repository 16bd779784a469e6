// List files: the ":::LIST" relative form and the absolute form, LOAD and SAVE.
#include "common/files.h"
#include "common/paths.h"
#include "common/protocol.h"
#include "filer/filer.h"
#include "filer/ids.h"
#include "filer/listparse.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace zorv::filer {

namespace {

constexpr const char* LIST_HEADER = ":::LIST";
constexpr const char* LINE_END = "\r\n";
constexpr const char* LIST_EXTENSION = ".QRT";
constexpr char LIST_FILTER[] = "QRT Text (*.QRT)\0*.QRT\0ALL (*.*)\0*.*\0";
constexpr DWORD LOAD_FLAGS = OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
constexpr DWORD SAVE_FLAGS = OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;

// After a load or a save: list path, name, directory and the host's title.
void TakeListPath(const char* path) {
    FilerState& f = Filer();
    std::string chosen(path);
    CopyCut(f.listPath, sizeof f.listPath, chosen);
    std::string dir = DirectoryPart(f.listPath);
    // A bare name was opened from the working directory, so its entries play from there.
    if (LastSeparator(f.listPath) == std::string::npos) {
        dir = CurrentDirectory();
        if (dir.size() >= sizeof f.listDirectory) dir.clear();
    }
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
    return FileNamePart(name);
}
std::string InChosenFolder(const std::string& name, const std::string& chosen) {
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

void PrepareDialog(HWND dlg, char* file, DWORD flags) {
    OPENFILENAMEA& ofn = Filer().ofn;
    ofn = OPENFILENAMEA{};
    ofn.hwndOwner = dlg;
    ofn.lpstrFilter = LIST_FILTER;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = FILER_PATH_SIZE;
    ofn.lpstrInitialDir = Filer().listDirectory;
    ofn.Flags = flags;
}

} // namespace

bool LoadListFile(const char* path) {
    FilerState& f = Filer();
    HWND dlg = f.dlg;
    std::string bytes;
    if (!path || !ReadRegularFile(path, bytes)) return false;

    ParsedList list = ParseListText(bytes, f.pathForm);
    SendDlgItemMessageA(dlg, IDC_LIST, LB_RESETCONTENT, 0, 0);
    f.entryCount = 0;
    f.currentNumber = 0;
    f.pathForm = list.pathForm;
    for (const std::string& name : list.names) {
        std::string entry = NewEntryText(name);
        SendDlgItemMessageA(dlg, IDC_LIST, LB_ADDSTRING, 0,
                            reinterpret_cast<LPARAM>(entry.c_str()));
        ++f.entryCount;
    }

    std::string chosen(path); // path may be the list path itself
    TakeListPath(chosen.c_str());
    if (f.entryCount > 0) {
        f.currentNumber = 1;
        MarkEntry(1, MARK_CURRENT);
    }
    CheckDlgButton(dlg, IDC_FIX, f.pathForm == PATH_FORM_FULL ? BST_CHECKED : BST_UNCHECKED);
    ShowCounter(dlg);
    return true;
}

bool SaveListFile(const char* path) {
    FilerState& f = Filer();
    HWND dlg = f.dlg;
    if (!path || !*path) return false;
    std::string chosen(path);
    std::string target = chosen;
    bool extended = FindChar(chosen, '.') == std::string::npos;
    if (extended) target += LIST_EXTENSION;
    // The dialog asked about the name without the extension, so ask here.
    if (extended && PathExists(target) && !AskOverwrite(dlg, target)) return false;

    bool fix = IsDlgButtonChecked(dlg, IDC_FIX) == BST_CHECKED;
    ConvertName convert = SAVE_CONVERSION[fix][f.pathForm == PATH_FORM_FULL];
    std::string text;
    if (!fix) text += std::string(LIST_HEADER) + LINE_END;
    for (int i = 0; i < f.entryCount; ++i) {
        char entry[FILER_PATH_SIZE] = {};
        if (SendDlgItemMessageA(dlg, IDC_LIST, LB_GETTEXT, static_cast<WPARAM>(i),
                                reinterpret_cast<LPARAM>(entry)) == LB_ERR)
            break;
        std::string name(EntryName(entry));
        text += convert(name, chosen) + LINE_END;
    }

    if (!WriteWholeFile(target, text)) return false;

    TakeListPath(chosen.c_str());
    return true;
}

void OnLoadCommand(HWND dlg) {
    char file[FILER_PATH_SIZE] = {};
    PrepareDialog(dlg, file, LOAD_FLAGS);
    BOOL ok = GetOpenFileNameA(&Filer().ofn);
    Filer().ofn.lpstrFile = nullptr;
    if (ok) LoadListFile(file);
}

void OnSaveCommand(HWND dlg) {
    FilerState& f = Filer();
    if (f.entryCount <= 0) return;
    char file[FILER_PATH_SIZE] = {};
    if (f.listPath[0]) CopyCut(file, sizeof file, f.listName);
    PrepareDialog(dlg, file, SAVE_FLAGS);
    BOOL ok = GetSaveFileNameA(&f.ofn);
    f.ofn.lpstrFile = nullptr;
    if (ok) SaveListFile(file);
}

} // namespace zorv::filer
