#pragma once
// Tool buttons as assistive tools see them. Qt presses a tool button inside
// the accessibility call, so a button that opens a modal dialog (Help,
// Language, the viewer's Crop) keeps the screen reader waiting until the
// dialog closes; here the press is posted and runs once the call returned,
// as Qt already does for push buttons.

namespace leafrun {

// Installs the interface for every tool button made from now on; call before
// the windows are built.
void installButtonAccessibility();

} // namespace leafrun
