/*
 * Builds entry texts behind a prefix of fixed size, so that a name is found again by offset alone,
 * and formats the counter.
 */
#include "filer/entry.h"

#include <cstdio>

namespace zorv::filer {

std::string NewEntryText(std::string_view name) {
    std::string text(MARK_PLAIN);
    text += ' ';
    text += name;
    return text;
}

void AppendNewEntryText(std::string& texts, std::string_view name) {
    texts.append(MARK_PLAIN, ENTRY_MARK_SIZE).append(1, ' ').append(name).append(1, '\0');
}

std::string_view EntryName(std::string_view text) {
    // The result points into text, so it must not outlive it.
    return text.size() > ENTRY_PREFIX_SIZE ? text.substr(ENTRY_PREFIX_SIZE) : std::string_view();
}

std::string CounterText(int current, int count) {
    char text[32];
    // Two ten-digit values need 24 bytes with the NUL.
    std::snprintf(text, sizeof text, "%03u / %03u", static_cast<unsigned>(current),
                  static_cast<unsigned>(count));
    return text;
}

} // namespace zorv::filer
