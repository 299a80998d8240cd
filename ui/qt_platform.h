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

}  // namespace torvane
