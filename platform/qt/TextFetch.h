#pragma once

#include <optional>
#include <string>

namespace kavex::qt {

// The whole text at an address, or none on any failure. Blocks; never call on the main thread.
std::optional<std::string> fetchText(const std::string& address);

}  // namespace kavex::qt
