#pragma once

// Node paths that name a device of a group of devices running one program:
// "/", the device number, "/", then the device-relative path.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvek {

struct DeviceNodePath {
    // None when the number exceeds the signed 32-bit range (no device has
    // such a number; it must not wrap to a small one).
    std::optional<std::int32_t> device;
    std::string relativePath;
};

// The parts of `path` when the whole of it has the form
// "/<digits>/<relative>", where the relative path is made of word
// characters (ASCII letters, digits, '_') and '/', at least two long and
// ending in a word character; nothing otherwise.
std::optional<DeviceNodePath> splitDeviceNodePath(std::string_view path);

// The number N of a path "<group>/<N>/<anything>" (the group's letters in
// any case, N one or more decimal digits), such as the core of "awgs/1/..."
// or the generator of "sines/3/..."; nothing for any other path. A number
// beyond 63 bits comes back as INT64_MAX, which is no core or generator.
std::optional<std::int64_t> numberedNodeGroup(std::string_view path, std::string_view group);

// Whether `path` is "sines/<N>/oscselect" (letters in any case): the
// oscillator selection of a sine generator.
bool isSineOscillatorSelection(std::string_view path);

}  // namespace tarvek
