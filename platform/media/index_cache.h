// Picture indexes kept between runs in $XDG_CACHE_HOME/zorv/, one file per
// movie, named by a hash of its path, size and modification time. An entry
// is used only when every one of those matches and its checksum holds.
#pragma once

#include "platform/media/picture_index.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zorv::media {

// The folder, made private (0700) on first use; "" when there is none.
std::string IndexCacheDir();

std::optional<PictureIndex> LoadCachedIndex(const std::string& path);
// Replaces the entry atomically, then removes the oldest entries while the
// folder holds more than `limit` bytes of them.
void StoreCachedIndex(const std::string& path, const PictureIndex& index,
                      uint64_t limit = 64ull << 20);

// The entry's file for `path` as it stands now ("" when it cannot be
// stated).
std::string IndexCacheFile(const std::string& path);

} // namespace zorv::media
