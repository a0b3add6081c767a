#pragma once

// Reading back the JSON text of the waveform table dump. Samples that are not
// finite numbers are written as the bare tokens NaN, Infinity and -Infinity;
// this reader accepts them besides standard JSON.

#include <string_view>

#include <boost/json/value.hpp>

namespace tarvek {

// Throws boost::system::system_error for text that is not JSON with those
// tokens.
boost::json::value parseJsonWithNonFinite(std::string_view text);

}  // namespace tarvek
