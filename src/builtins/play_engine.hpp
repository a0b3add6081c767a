#pragma once

// Pieces of the play engine that the play built-ins share beyond the
// members of CustomFunctions: what one device's list of waveform
// assignments (see play_arguments.hpp) means for its play word.

#include <cstdint>
#include <string>
#include <vector>

#include "builtins/custom_functions.hpp"
#include "builtins/play_arguments.hpp"

namespace tarvek {

using DeviceAssignments = std::vector<PlayArgs::WaveAssignment>;

// Every output suppressed.
constexpr std::uint32_t kSuppressAll = 0x3FFF;
// The auxiliary play: channels 2 to 5 of the first entry play.
constexpr std::uint32_t kSuppressAux = 0x3FC3;

// Starts from kSuppressAll and clears, for every entry j with a non-empty
// text (continuation entries counted), the bit 7 j + c - 1 of each of its
// channels c; bits beyond the 14-bit field do not exist.
std::uint32_t suppressMask(const DeviceAssignments& list);
// The waveform values of the list: continuation entries left out.
PlayArgs::Args waveValues(const DeviceAssignments& list);
// Two or more values of which the first names no waveform (playWave("", w)):
// a one-channel waveform then plays on the second channel.
bool playsOnSecondChannel(const PlayArgs::Args& values);

// The waveforms of the auxiliary channels, in channel order, ready to be
// interleaved: each entry on the channels it names (a later one replacing an
// earlier one), a multi-channel waveform on its consecutive channels, and
// silence as long as the first named waveform on every other channel. Every
// named waveform must be initialised (235, 236). Empty when nothing is named.
PlayArgs::Args auxChannelValues(CustomFunctions& functions, const DeviceAssignments& list);

// The name a variant of `play` or `playIndexed` gives in messages.
std::string playName(CustomFunctions::SubFunc variant, bool indexed);

// The result of a play built-in: void, without instructions yet.
CustomFunctions::Result voidResult();
// Appends the placeholder to the result; its node follows the result's
// node, or becomes the result's node when there is none.
void appendPlaceholder(EvalResults& results, AsmList::Asm entry);

}  // namespace tarvek
