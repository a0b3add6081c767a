#pragma once

// The failure path of the generated scanner's machinery.

namespace tarvek::detail {

// Raises RIZUZCompilerException "Lexer error while parsing sequence: " and
// the scanner's message.
[[noreturn]] void teskScannerFailure(const char* message);

}  // namespace tarvek::detail
