#pragma once

// The docstrings of compile_tesk: the plain one, and the one of the
// forwarding function of the core-package build, which adds a note on the
// separately installed compiler package.

#include <string>

namespace tarvek {

extern const std::string docstring;
extern const std::string docstringWithNote;

}  // namespace tarvek
