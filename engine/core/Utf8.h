#pragma once

#include <string>
#include <string_view>

namespace engine {

// Decodes UTF-8; each maximal invalid subsequence becomes one U+FFFD.
std::u32string decodeUtf8(std::string_view utf8);

}  // namespace engine
