// Names of TWAIN constants, for the virtual source's script and log.
// Every lookup is by kind, since the same number means different things in
// different groups (MSG_GET and TWCC_BUMMER are both 1).
#ifndef LEAFRUN_PLATFORM_TWAINDSM_TWAINNAMES_H
#define LEAFRUN_PLATFORM_TWAINDSM_TWAINNAMES_H

#include <cstdint>
#include <optional>
#include <string>

namespace leafrun::twainnames {

enum class Kind { DG, DAT, MSG, CAP, TWON, TWTY, TWRC, TWCC, TWFF, TWPT };

// Full standard name ("MSG_GET", "ICAP_XRESOLUTION"), or "0x%04x" when the
// number has no name in this kind.
std::string name(Kind kind, std::uint32_t value);

// Parses a name with or without its prefix ("GET", "MSG_GET"), a decimal or a
// 0x-hexadecimal number. Names are matched exactly (upper case).
std::optional<std::uint32_t> parse(Kind kind, const std::string& text);

} // namespace leafrun::twainnames

#endif // LEAFRUN_PLATFORM_TWAINDSM_TWAINNAMES_H
