// The list-file reader on arbitrary bytes, read as each kind of list: every name fits an entry,
// holds no line end, and in an absolute list looks like a full path.
#include "filer/filer.h"
#include "filer/listparse.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace zorv::filer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (ListKind kind : {ListKind::Qrt, ListKind::M3u, ListKind::Pls})
        for (int form : {PATH_FORM_BARE, PATH_FORM_FULL}) {
            ParsedList list = ParseListText(bytes, form, kind, "/lists");
            if (list.pathForm != PATH_FORM_BARE && list.pathForm != PATH_FORM_FULL) std::abort();
            if (list.names.size() > size + 1) std::abort();
            for (std::string_view name : list.names) {
                if (name.size() > ENTRY_NAME_MAX) std::abort();
                if (name.find('\n') != name.npos || name.find('\0') != name.npos) std::abort();
                if (list.pathForm == PATH_FORM_FULL && !IsFullPath(name)) std::abort();
            }
        }
    return 0;
}
