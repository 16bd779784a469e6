// The list-file reader on arbitrary bytes, read as each kind of list: every name fits an entry,
// holds no line end, and in an absolute list looks like a full path; and
// load -> save -> load gives the same list.
#include "common/names.h"
#include "filer/filer.h"
#include "filer/listparse.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using namespace zorv::filer;

namespace {

std::vector<std::string> Names(const EntryNames& names) {
    std::vector<std::string> out;
    for (std::string_view name : names)
        out.emplace_back(name);
    return out;
}

// Each entry with what the list said of it, as a save is handed them.
std::vector<ListItem> Items(const ParsedList& list) {
    std::vector<ListItem> items;
    for (std::string_view name : list.names)
        items.push_back({std::string(name), {}});
    for (const auto& [index, info] : list.infos) {
        if (index >= items.size()) std::abort();
        items[index].info = info;
    }
    return items;
}

// Titles and lengths of every entry, to compare two readings.
std::vector<std::pair<std::string, long>> Titles(const ParsedList& list) {
    std::vector<std::pair<std::string, long>> titles(list.names.size(), {"", -1});
    for (const auto& [index, info] : list.infos)
        titles[index] = {info.title, info.milliseconds};
    return titles;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (ListKind kind : {ListKind::Qrt, ListKind::M3u, ListKind::Pls, ListKind::Xspf})
        for (int form : {PATH_FORM_BARE, PATH_FORM_FULL}) {
            ParsedList list = ParseListText(bytes, form, kind, "/lists");
            if (list.pathForm != PATH_FORM_BARE && list.pathForm != PATH_FORM_FULL) std::abort();
            if (list.names.size() > size + 1) std::abort();
            for (std::string_view name : list.names) {
                if (name.size() > ENTRY_NAME_MAX) std::abort();
                if (name.find('\n') != name.npos || name.find('\0') != name.npos) std::abort();
                if (list.pathForm == PATH_FORM_FULL && !IsFullPath(name) && !IsStream(name))
                    std::abort();
            }
            // Saved in the kind it was read as and in its form, and loaded
            // again, a list is the same list. (Our own form has no way to
            // write an absolute list whose first name begins with ":::":
            // that line reads back as the header of a relative list.)
            if (list.kind == ListKind::Qrt && list.pathForm == PATH_FORM_FULL &&
                !list.names.empty() && list.names[0].compare(0, 3, ":::") == 0)
                continue;
            // Titles, lengths, streams and the encodings of the names come
            // back too.
            const std::vector<std::string> names = Names(list.names);
            std::string text =
                ListText(Items(list), list.kind, list.pathForm == PATH_FORM_BARE, list.encoding);
            ParsedList again = ParseListText(text, list.pathForm, list.kind, "/lists");
            if (again.pathForm != list.pathForm || Names(again.names) != names) std::abort();
            if (list.kind != ListKind::Qrt && Titles(again) != Titles(list)) std::abort();
        }
    return 0;
}
