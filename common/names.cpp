/*
 * Orders names for people, tests and converts name and URI strings, and walks the files under a
 * folder. The walk reads a folder's whole listing on entry, sorts its files and sub-folders in
 * natural order and puts them on a stack, from which each call takes one file. Entering a folder
 * adds to that stack and to the set of folders already seen, which is what ends a loop of links.
 * URI parsing rests on the percent decoder and the drive test, and writes its result only on
 * success.
 */
#include "common/names.h"

#include "common/text.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

namespace zorv {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Takes either case; -1 lets PercentDecoded tell a broken escape from a digit of value 0.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = AsciiLower(c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// -1, 0 or 1 for the digit runs at a[i..] and b[j..], moving past them.
int CompareNumbers(std::string_view a, size_t& i, std::string_view b, size_t& j) {
    // Leading zeros are skipped but a run's last digit stays, so "000" compares as "0".
    while (i < a.size() && a[i] == '0' && i + 1 < a.size() && IsDigit(a[i + 1]))
        ++i;
    while (j < b.size() && b[j] == '0' && j + 1 < b.size() && IsDigit(b[j + 1]))
        ++j;
    size_t ei = i, ej = j;
    while (ei < a.size() && IsDigit(a[ei]))
        ++ei;
    while (ej < b.size() && IsDigit(b[ej]))
        ++ej;
    int order = 0;
    // Without leading zeros the longer run is the larger number, and runs of equal length compare
    // as text, so nothing can overflow. "007" against "10" leaves "7" and "10": one digit against
    // two, so -1.
    if (ei - i != ej - j)
        order = ei - i < ej - j ? -1 : 1;
    else
        order = a.substr(i, ei - i).compare(b.substr(j, ej - j));
    i = ei;
    j = ej;
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

} // namespace

bool NaturalLess(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            int order = CompareNumbers(a, i, b, j);
            if (order != 0) return order < 0;
            // i and j already stand behind both runs: "a01b" and "a1c" go on at b and c.
            continue;
        }
        char ca = AsciiLower(a[i]), cb = AsciiLower(b[j]);
        if (ca != cb) return static_cast<unsigned char>(ca) < static_cast<unsigned char>(cb);
        ++i;
        ++j;
    }
    // The name that ran out first is the lesser one: "a" comes before "a1".
    if (i < a.size() || j < b.size()) return j < b.size();
    // Equal but for case or leading zeros: the bytes decide, so the order is total.
    return a < b;
}

bool HasExtension(std::string_view name, std::string_view ext) {
    // The length test comes first because it keeps the index from wrapping below zero.
    if (name.size() <= ext.size() || name[name.size() - ext.size() - 1] != '.') return false;
    return SameNoCase(name.substr(name.size() - ext.size()), ext);
}

bool IsUrl(std::string_view text) {
    size_t colon = text.find("://");
    if (colon == std::string_view::npos || colon == 0) return false;
    if (!IsLetter(text[0])) return false;
    for (size_t k = 1; k < colon; ++k) {
        char c = text[k];
        if (!IsLetter(c) && !IsDigit(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

bool IsDrivePath(std::string_view text) {
    return text.size() >= 2 && IsLetter(text[0]) && text[1] == ':';
}

std::string PercentEncoded(std::string_view path) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    for (char c : path) {
        // Unsigned, so that the shift gives an index from 0 to 15 for bytes above 0x7F too: 0xE3
        // becomes "%E3".
        auto b = static_cast<unsigned char>(c);
        bool keep = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
                    c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (keep) {
            out += c;
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
    return out;
}

bool PercentDecoded(std::string_view text, std::string& out) {
    out.clear();
    for (size_t k = 0; k < text.size(); ++k) {
        char c = text[k];
        // A '%' without two hex digits after it stays as written. Decoded bytes are not read
        // again: "%2541" gives "%41".
        if (c == '%' && k + 2 < text.size()) {
            int hi = HexValue(text[k + 1]), lo = HexValue(text[k + 2]);
            if (hi >= 0 && lo >= 0) {
                c = static_cast<char>(hi * 16 + lo);
                k += 2;
            }
        }
        // Catches a NUL written raw as well as "%00"; out then keeps what was decoded before it.
        if (c == '\0') return false;
        out += c;
    }
    return true;
}

bool FileUriPath(std::string_view uri, std::string& path) {
    constexpr std::string_view kScheme = "file://";
    if (!SameNoCase(uri.substr(0, kScheme.size()), kScheme)) return false;
    std::string_view rest = uri.substr(kScheme.size());
    size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return false;
    std::string_view host = rest.substr(0, slash);
    if (!host.empty() && host != "localhost") return false;
    std::string_view encoded = rest.substr(slash);
    std::string out;
    // Bytes no list line can hold: a name with them is no name.
    if (!PercentDecoded(encoded, out) || out.find_first_of("\n\x1a") != std::string::npos)
        return false;
    // A drive path from Windows: "/C:/x" is "C:/x". The colon is taken as
    // written: "/C%3A" is a name on this system.
    if (IsDrivePath(encoded.substr(1))) out.erase(0, 1);
    path = std::move(out);
    return true;
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

FolderWalk::FolderWalk(const std::string& root, std::function<bool(const std::string& name)> wanted,
                       int maxDepth)
    : wanted_(std::move(wanted)), maxDepth_(maxDepth) {
    // The root is listed here, so wanted is already called during construction. A root that is no
    // folder leaves the stack empty, and the first Next returns false.
    Enter(root, 0);
}

// depth counts folders below the root: with a maxDepth of 0 only the root's own files are listed.
void FolderWalk::Enter(const std::string& path, int depth) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    if (!seen_.insert({static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)}).second)
        return;
    DIR* d = ::opendir(path.c_str());
    if (!d) return;
    Folder folder{path, depth, {}, {}};
    const std::string base = path.empty() || path.back() != '/' ? path + "/" : path;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name.empty() || name[0] == '.') continue;
        struct stat entry {};
        // stat follows links, so a link to a folder counts as a folder and a dangling link is left
        // out.
        if (::stat((base + name).c_str(), &entry) != 0) continue;
        if (S_ISREG(entry.st_mode) && wanted_(name))
            folder.files.push_back(base + name);
        else if (S_ISDIR(entry.st_mode) && depth < maxDepth_)
            folder.folders.push_back(base + name);
    }
    ::closedir(d);
    auto natural = [](const std::string& a, const std::string& b) { return NaturalLess(a, b); };
    std::sort(folder.files.begin(), folder.files.end(), natural);
    std::sort(folder.folders.begin(), folder.folders.end(), natural);
    stack_.push_back(std::move(folder));
}

bool FolderWalk::Next(std::string& path) {
    while (!stack_.empty()) {
        Folder& top = stack_.back();
        if (top.nextFile < top.files.size()) {
            path = top.files[top.nextFile++];
            return true;
        }
        if (top.nextFolder < top.folders.size()) {
            // Entering may grow the stack: top is not used after this.
            std::string sub = top.folders[top.nextFolder++];
            Enter(sub, top.depth + 1);
            continue;
        }
        // Both lists are used up, so the walk goes on with the parent's next sub-folder.
        stack_.pop_back();
    }
    return false;
}

} // namespace zorv
