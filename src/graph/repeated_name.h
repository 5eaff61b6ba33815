// The first repeated name of a list, found on the threads.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>

#include "name_list.h"

namespace quorin {

// The first name of `names` that equals an earlier one, in list order: the
// position of that earlier (first) occurrence and its own position; nothing
// when all names differ.  The names are split by hash into 2^bucketBits
// groups searched side by side; every bucket count gives the same answer.
std::optional<std::pair<std::size_t, std::size_t>> firstRepeatedName(const NameList& names, int bucketBits);

// The bucket bits firstRepeatedName works with for `count` names: groups of
// at most about 2^15 names, whose tables stay in the cache.
int repeatedNameBuckets(std::size_t count);

}  // namespace quorin
