// Running a deeply recursive call on a stack of a chosen size.
#pragma once

#include <cstddef>
#include <functional>

namespace quorin {

// Runs `body` to completion on a new thread whose stack holds `stackBytes`
// bytes and waits for it; an exception that leaves `body` is rethrown here.
// Throws std::system_error when the thread cannot be created (for instance
// when the address space is limited below `stackBytes`).
void runOnStack(std::size_t stackBytes, const std::function<void()>& body);

}  // namespace quorin
