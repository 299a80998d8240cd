#pragma once

namespace torvane {

// Tells Qt's accessibility what the window's own classes are, which it cannot guess: MainWindow is
// a window (a plain top-level widget is an unnamed pane to it), and a LinkLabel is a link named
// by its text with one action, press (Qt's labels are static text without an action). Qt
// offers press as "Press" over AT-SPI and as the Invoke pattern over UI Automation. A line
// edit is a LineEditAccessible (line_edit_accessible.h): Orca reads a filled field whole, an
// unnamed field is not named by its caption's spelling, and no question of its text freezes
// the window.
// Installs once; later calls do nothing.
void InstallAccessibleInterfaces();

}  // namespace torvane
