#include "filer/entry.h"

#include <cstdio>

namespace zorv::filer {

std::string NewEntryText(std::string_view name) {
    std::string text(MARK_PLAIN);
    text += ' ';
    text += name;
    return text;
}

std::string_view EntryName(std::string_view text) {
    return text.size() > ENTRY_PREFIX_SIZE ? text.substr(ENTRY_PREFIX_SIZE) : std::string_view();
}

bool HasMark(std::string_view text, const char* mark) {
    return text.substr(0, ENTRY_MARK_SIZE) == std::string_view(mark, ENTRY_MARK_SIZE);
}

std::string CounterText(int current, int count) {
    char text[32];
    std::snprintf(text, sizeof text, "%03u / %03u", static_cast<unsigned>(current),
                  static_cast<unsigned>(count));
    return text;
}

} // namespace zorv::filer
