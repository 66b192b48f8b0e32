/*
 * Reports every fetch as failed, whatever the address, without blocking.
 */
#include "platform/qt/TextFetch.h"

namespace kavex::qt {

std::optional<std::string> fetchText(const std::string& /*address*/) {
    return std::nullopt;
}

}  // namespace kavex::qt
