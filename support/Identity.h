#pragma once

// Leafrun's identity, fixed when it is built: what the windows show, what
// the update check sends and compares.

#include <cstdint>

namespace leafrun::identity {

inline constexpr char ProductName[] = "Leafrun";
// The version as shown to the user.
inline constexpr char Version[] = "v1.8.5e";
// The same without the leading "v", for protocol headers.
inline constexpr char VersionNumber[] = "1.8.5e";
// The build number that the update check compares with the server's.
inline constexpr std::int32_t Build = 398;
// Sent with every update check.
inline constexpr char VersionLabel[] = "v1.8.5e(#398):";
// The main window's caption.
inline constexpr char Caption[] = "Leafrun v1.8.5e";

} // namespace leafrun::identity
