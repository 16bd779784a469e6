#include "filer/listparse.h"

#include "common/encoding.h"
#include "filer/filer.h"

namespace zorv::filer {

namespace {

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

} // namespace

bool IsFullPath(std::string_view line) {
    if (!line.empty() && line[0] == '/') return true;
    if (line.size() >= 2 && line[1] == ':') return true;
    return line.size() >= 2 && line[0] == '\\' && line[1] == '\\';
}

ParsedList ParseListText(std::string_view bytes, int currentForm) {
    ParsedList list{currentForm, {}};
    // 0x1A ends the text, as it does in files from old editors.
    std::string_view text = bytes.substr(0, bytes.find('\x1A'));
    std::vector<std::string> lines = SplitLines(text);
    // Lists made on a Japanese Windows system are Shift-JIS; ours are UTF-8.
    bool shiftJis = !IsValidUtf8(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string line = shiftJis ? ShiftJisToUtf8(lines[i]) : lines[i];
        if (i == 0 && line.compare(0, 3, ":::") == 0) {
            list.pathForm = PATH_FORM_BARE;
            continue;
        }
        if (i == 0) list.pathForm = PATH_FORM_FULL;
        if (list.pathForm == PATH_FORM_FULL && !IsFullPath(line)) continue;
        // A line too long for an entry is cut once, never split into several.
        CutName(line, ENTRY_NAME_MAX);
        list.names.push_back(std::move(line));
    }
    return list;
}

} // namespace zorv::filer
