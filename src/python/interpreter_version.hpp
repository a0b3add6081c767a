#pragma once

// The import-time check that the interpreter loading the module is the one it
// was built for.

#include <optional>
#include <string>
#include <string_view>

namespace tarvek {

// The ImportError text when `running` (the interpreter's full version text)
// is not of version `builtFor` ("major.minor"): it must begin with it and the
// next character must not be a digit, so "3.11.2" is "3.11" and "3.110" is
// not. No value when the versions agree.
std::optional<std::string> interpreterVersionMismatch(std::string_view builtFor,
                                                      std::string_view running);

}  // namespace tarvek
