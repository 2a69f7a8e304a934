// UTF-8 and the UTF-16 of Windows' wide-character interfaces.
#pragma once
#include <string>
#include <string_view>

namespace maculon {

std::wstring widen(std::string_view text);
std::string narrow(std::wstring_view text);

}  // namespace maculon
