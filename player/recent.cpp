// The movies opened lately and their folders, newest first, in section
// "Recent" of the settings file: a section of its own, rewritten alone at
// each open, so that it never touches "Config", which every copy reads at
// its start and writes at its close.
#include "common/profile.h"
#include "common/text.h"
#include "player/player.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

namespace zorv::player {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSection = "Recent";

struct List {
    const char* key; // "Movie1" .. "Movie10"
    std::vector<std::string> RecentLists::*paths;
};
constexpr List kLists[] = {{"Movie", &RecentLists::movies}, {"Folder", &RecentLists::folders}};

// A path the section keeps as it is: absolute, one line, without blanks at
// its ends (a value is read back trimmed), and as long as an open takes.
bool Storable(std::string_view path) {
    if (path.empty() || path.front() != '/' || path.size() >= PATH_SIZE) return false;
    if (path.back() == ' ' || path.back() == '\t') return false;
    return std::none_of(path.begin(), path.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// The slot a key names: "Movie3" is slot 2 of the movies; none for
// anything else.
std::optional<size_t> SlotOf(std::string_view key, std::string_view stem) {
    if (key.size() <= stem.size() || key.size() > stem.size() + 2) return std::nullopt;
    if (!SameNoCase(key.substr(0, stem.size()), stem)) return std::nullopt;
    size_t n = 0;
    for (char c : key.substr(stem.size())) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<size_t>(c - '0');
    }
    if (n < 1 || n > kRecentMax || key[stem.size()] == '0') return std::nullopt;
    return n - 1;
}

// What the section's entries hold: each list in slot order, the first of
// duplicate keys counted, anything malformed left out, each path once.
RecentLists ListsOf(const std::vector<ProfileEntry>& entries) {
    RecentLists lists;
    for (const List& list : kLists) {
        std::array<const std::string*, kRecentMax> slots{};
        for (const ProfileEntry& e : entries) {
            const auto slot = SlotOf(e.key, list.key);
            if (slot && !slots[*slot]) slots[*slot] = &e.value;
        }
        std::vector<std::string>& paths = lists.*list.paths;
        for (const std::string* value : slots)
            if (value && Storable(*value) &&
                std::find(paths.begin(), paths.end(), *value) == paths.end())
                paths.push_back(*value);
    }
    return lists;
}

std::vector<ProfileEntry> EntriesOf(const RecentLists& lists) {
    std::vector<ProfileEntry> entries;
    for (const List& list : kLists) {
        const std::vector<std::string>& paths = lists.*list.paths;
        for (size_t i = 0; i < paths.size(); ++i) {
            std::string key = list.key;
            key += std::to_string(i + 1);
            entries.push_back({std::move(key), paths[i]});
        }
    }
    return entries;
}

// Not there while the folder it was in is: deleted or renamed, not merely
// out of reach (an unplugged disc, a share not mounted), which may return.
bool Gone(const std::string& path) {
    std::error_code ec;
    if (fs::symlink_status(path, ec).type() != fs::file_type::not_found) return false;
    return fs::is_directory(fs::path(path).parent_path(), ec);
}

void PutFirst(std::vector<std::string>& paths, const std::string& path) {
    std::erase_if(paths, [&](const std::string& p) { return p == path || Gone(p); });
    paths.insert(paths.begin(), path);
    if (paths.size() > kRecentMax) paths.resize(kRecentMax);
}

} // namespace

RecentLists ReadRecent(const char* file) {
    return ListsOf(ReadProfileSection(file, kSection));
}

RecentLists OfferedRecent(const char* file) {
    RecentLists lists = ReadRecent(file);
    std::error_code ec;
    std::erase_if(lists.movies, [&](const std::string& p) { return !fs::is_regular_file(p, ec); });
    std::erase_if(lists.folders, [&](const std::string& p) { return !fs::is_directory(p, ec); });
    return lists;
}

void RememberOpened(const char* file, const char* opened) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(opened, ec).lexically_normal();
    if (ec || !fs::is_regular_file(absolute, ec)) return;
    const std::string movie = absolute.string();
    const std::string folder = absolute.parent_path().string();
    if (!Storable(movie) || !Storable(folder)) return;
    EditProfileSection(file, kSection, [&](std::vector<ProfileEntry>& entries) {
        RecentLists lists = ListsOf(entries);
        PutFirst(lists.movies, movie);
        PutFirst(lists.folders, folder);
        entries = EntriesOf(lists);
    });
}

} // namespace zorv::player
