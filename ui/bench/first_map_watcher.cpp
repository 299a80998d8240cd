#include "first_map_watcher.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <stdexcept>

namespace torvane::bench {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto Patience = std::chrono::seconds(30);

struct ConnectionCloser {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, ConnectionCloser>;

// The display, with the Damage extension ready and the root window's children reported.
struct Display {
    Connection connection;
    xcb_window_t root = 0;
    std::uint8_t damageEvent = 0;
};

Display OpenDisplay() {
    int screenNumber = 0;
    Display display{Connection(xcb_connect(nullptr, &screenNumber))};
    xcb_connection_t* connection = display.connection.get();
    if (xcb_connection_has_error(connection) != 0) {
        const char* name = std::getenv("DISPLAY");
        throw std::runtime_error(std::string("cannot open the X display ") +
                                 (name != nullptr ? name : "(DISPLAY is not set)"));
    }
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(connection, &xcb_damage_id);
    if (damage == nullptr || damage->present == 0) {
        throw std::runtime_error("the X server has no Damage extension");
    }
    display.damageEvent = damage->first_event;
    // The extension answers no request before its version has been asked.
    std::free(xcb_damage_query_version_reply(
        connection,
        xcb_damage_query_version(connection, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION),
        nullptr));

    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber; ++i) {
        xcb_screen_next(&screens);
    }
    display.root = screens.data->root;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(
        xcb_request_check(connection, xcb_change_window_attributes_checked(
                                          connection, display.root, XCB_CW_EVENT_MASK, &mask)),
        &std::free);
    if (error != nullptr) {
        throw std::runtime_error("cannot watch the X display's windows");
    }
    return display;
}

pid_t Start(const std::string& program, const std::vector<std::string>& environment) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv{const_cast<char*>(program.c_str()), nullptr};
    std::vector<char*> envp;
    for (const std::string& variable : environment) {
        envp.push_back(const_cast<char*>(variable.c_str()));
    }
    envp.push_back(nullptr);
    pid_t pid = 0;
    const int error =
        posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        throw std::runtime_error("cannot start " + program);
    }
    return pid;
}

void End(pid_t pid) {
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
}

}  // namespace

Milliseconds TimeToFirstMap(const std::string& program,
                            const std::vector<std::string>& environment) {
    const Display display = OpenDisplay();
    xcb_connection_t* connection = display.connection.get();
    const Clock::time_point start = Clock::now();
    const pid_t pid = Start(program, environment);

    // Every window on the root is watched from its creation on, before the program can map
    // and draw it: it draws only after the server has told it that the window is exposed.
    std::set<xcb_window_t> mapped;
    const Clock::time_point deadline = start + Patience;
    pollfd watch{xcb_get_file_descriptor(connection), POLLIN, 0};
    while (Clock::now() < deadline) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        poll(&watch, 1, static_cast<int>(left.count()) + 1);
        while (auto* event = xcb_poll_for_event(connection)) {
            const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event,
                                                                                   &std::free);
            const std::uint8_t type = event->response_type & 0x7f;
            if (type == XCB_CREATE_NOTIFY) {
                const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event);
                xcb_damage_create(connection, xcb_generate_id(connection), created->window,
                                  XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
                xcb_flush(connection);
            } else if (type == XCB_MAP_NOTIFY) {
                mapped.insert(reinterpret_cast<xcb_map_notify_event_t*>(event)->window);
            } else if (type == display.damageEvent + XCB_DAMAGE_NOTIFY) {
                const auto* damaged = reinterpret_cast<xcb_damage_notify_event_t*>(event);
                if (mapped.count(damaged->drawable) != 0) {
                    const Milliseconds time = Clock::now() - start;
                    End(pid);
                    return time;
                }
            }
        }
        if (xcb_connection_has_error(connection) != 0) {
            break;
        }
    }
    End(pid);
    throw std::runtime_error(program + " showed no window within 30 s");
}

}  // namespace torvane::bench
