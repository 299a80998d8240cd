#pragma once

namespace torvane {

// Which of Qt's platforms the window starts on. Where an X server is reachable, on an X11
// session and on a Wayland session with XWayland, the window takes X11 first: there it is
// centred and the desktop draws its frame with the close box only. A Wayland client cannot
// place itself, and where the compositor draws no frames (GNOME, weston) Qt draws one with
// minimise and maximise buttons. Without an X server Qt takes Wayland. A platform that the
// user chose (QT_QPA_PLATFORM) is kept.
//
// The choice holds while the application starts; once it has, Release() gives the programs
// that the window starts (xdg-open and the browser) the environment as it was.
class StartupPlatform {
  public:
    StartupPlatform();
    StartupPlatform(const StartupPlatform&) = delete;
    StartupPlatform& operator=(const StartupPlatform&) = delete;
    ~StartupPlatform() { Release(); }

    void Release();

  private:
    bool chosen_ = false;
};

// Called once the event loop has returned and the window is gone. On Qt's Wayland platform it
// ends the process with `status` at once; elsewhere it returns, and the application is torn
// down as usual.
//
// Qt's Wayland platform (6.4's) stops its two event threads one after the other as it is torn
// down. The main thread prepares the first thread's reads of the connection as its event loop
// runs; when the first thread has not run since the last one (on a loaded machine, now and
// then), it ends without cancelling that read, the second then waits in wl_display_read_events
// for it for good, and the main thread waits for the second: the window has gone and the
// process stays. Nothing of the program's is left to do at that point, and the compositor drops
// the connection of a process that has ended.
void EndBeforeWaylandTeardown(int status);

}  // namespace torvane
