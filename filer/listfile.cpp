// List files: the ":::LIST" relative form and the absolute form, LOAD and SAVE.
#include "common/paths.h"
#include "common/protocol.h"
#include "filer/filer.h"
#include "filer/ids.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iconv.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zorv::filer {

namespace {

constexpr const char* LIST_HEADER = ":::LIST";
constexpr const char* LINE_END = "\r\n";
constexpr const char* LIST_EXTENSION = ".QRT";
constexpr char LIST_FILTER[] = "QRT Text (*.QRT)\0*.QRT\0ALL (*.*)\0*.*\0";
constexpr DWORD LOAD_FLAGS = OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
constexpr DWORD SAVE_FLAGS = OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
// An entry is three mark bytes, the name and a NUL in one path buffer.
constexpr size_t ENTRY_NAME_MAX = FILER_PATH_SIZE - 4;
constexpr size_t ENTRY_PREFIX = 3;

// Reads a whole regular file; false when it cannot be opened or read. A
// FIFO or device is refused rather than waited on.
bool ReadRegularFile(const char* path, std::string& bytes) {
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return false;
    }
    bytes.clear();
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            close(fd);
            return false;
        }
        bytes.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return true;
}

bool IsValidUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        size_t len = c < 0x80           ? 1
                     : (c >> 5) == 0x6  ? 2
                     : (c >> 4) == 0xE  ? 3
                     : (c >> 3) == 0x1E ? 4
                                        : 0;
        if (len == 0 || (len == 2 && c < 0xC2) || i + len > s.size()) return false;
        for (size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        if (len == 3) {
            auto c1 = static_cast<unsigned char>(s[i + 1]);
            if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0)) return false;
        }
        if (len == 4) {
            auto c1 = static_cast<unsigned char>(s[i + 1]);
            if (c > 0xF4 || (c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 >= 0x90)) return false;
        }
        i += len;
    }
    return true;
}

// Converts one line written on a Japanese Windows system; a line that is not
// valid there either is kept as its bytes.
std::string FromShiftJis(const std::string& line) {
    if (line.empty()) return line;
    iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) cd = iconv_open("UTF-8", "SHIFT_JIS");
    if (cd == reinterpret_cast<iconv_t>(-1)) return line;
    std::string out(line.size() * 3 + 4, '\0');
    char* in = const_cast<char*>(line.data());
    size_t inLeft = line.size();
    char* dst = out.data();
    size_t outLeft = out.size();
    size_t r = iconv(cd, &in, &inLeft, &dst, &outLeft);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1) || inLeft != 0) return line;
    out.resize(out.size() - outLeft);
    return out;
}

// Cuts s to max bytes without splitting a UTF-8 character.
void CutName(std::string& s, size_t max) {
    if (s.size() <= max) return;
    size_t n = max;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        --n;
    s.resize(n);
}

// A line ends at LF and a CR right before the LF belongs to the line end; a
// last line without a line end still counts.
std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t lf = text.find('\n', pos);
        size_t end = lf == std::string_view::npos ? text.size() : lf;
        size_t len = end - pos;
        if (lf != std::string_view::npos && len > 0 && text[end - 1] == '\r') --len;
        lines.emplace_back(text.substr(pos, len));
        pos = lf == std::string_view::npos ? text.size() : lf + 1;
    }
    return lines;
}

// A line of an absolute list is an entry when it looks like a full path:
// a Linux path, a drive path ("C:...") or a share ("\\server...").
bool IsFullPath(const std::string& line) {
    if (!line.empty() && line[0] == '/') return true;
    if (line.size() >= 2 && line[1] == ':') return true;
    return line.size() >= 2 && line[0] == '\\' && line[1] == '\\';
}

void ShowCounter(HWND dlg) {
    char text[32];
    std::snprintf(text, sizeof text, "%03u / %03u", static_cast<unsigned>(Filer().currentNumber),
                  static_cast<unsigned>(Filer().entryCount));
    SetDlgItemTextA(dlg, IDC_COUNTER, text);
}

// After a load or a save: list path, name, directory and the host's title.
void TakeListPath(const char* path) {
    FilerState& f = Filer();
    std::string chosen(path);
    CopyCut(f.listPath, sizeof f.listPath, chosen);
    std::string dir = DirectoryPart(f.listPath);
    // A bare name was opened from the working directory, so its entries play from there.
    if (LastSeparator(f.listPath) == std::string::npos) {
        char cwd[FILER_PATH_SIZE];
        dir = getcwd(cwd, sizeof cwd) ? cwd : "";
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

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

void PrepareDialog(HWND dlg, char* file, DWORD flags) {
    OPENFILENAMEA& ofn = Filer().ofn;
    ofn = OPENFILENAMEA{};
    ofn.lStructSize = sizeof(OPENFILENAMEA);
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

    // 0x1A ends the text, as it does in files from old editors.
    std::string_view text(bytes);
    text = text.substr(0, text.find('\x1A'));
    std::vector<std::string> lines = SplitLines(text);
    // Lists made on a Japanese Windows system are Shift-JIS; ours are UTF-8.
    bool shiftJis = !IsValidUtf8(text);

    SendDlgItemMessageA(dlg, IDC_LIST, LB_RESETCONTENT, 0, 0);
    f.entryCount = 0;
    f.currentNumber = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string line = shiftJis ? FromShiftJis(lines[i]) : lines[i];
        if (i == 0 && line.compare(0, 3, ":::") == 0) {
            f.pathForm = PATH_FORM_BARE;
            continue;
        }
        if (i == 0) f.pathForm = PATH_FORM_FULL;
        if (f.pathForm == PATH_FORM_FULL && !IsFullPath(line)) continue;
        // A line too long for an entry is cut once, never split into several.
        CutName(line, ENTRY_NAME_MAX);
        std::string entry = std::string(ENTRY_PREFIX, ' ') + line;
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
    struct stat st;
    if (extended && lstat(target.c_str(), &st) == 0 && !AskOverwrite(dlg, target)) return false;

    bool fix = IsDlgButtonChecked(dlg, IDC_FIX) == BST_CHECKED;
    ConvertName convert = SAVE_CONVERSION[fix][f.pathForm == PATH_FORM_FULL];
    std::string text;
    if (!fix) text += std::string(LIST_HEADER) + LINE_END;
    for (int i = 0; i < f.entryCount; ++i) {
        char entry[FILER_PATH_SIZE] = {};
        if (SendDlgItemMessageA(dlg, IDC_LIST, LB_GETTEXT, static_cast<WPARAM>(i),
                                reinterpret_cast<LPARAM>(entry)) == LB_ERR)
            break;
        std::string name = std::strlen(entry) > ENTRY_PREFIX ? entry + ENTRY_PREFIX : "";
        text += convert(name, chosen) + LINE_END;
    }

    int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool written = WriteAll(fd, text);
    if (close(fd) != 0) written = false;
    if (!written) return false;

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
