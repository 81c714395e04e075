// A virtual X server (Xvfb) of a test's own, with the root-window properties a window manager
// keeps: which window is active (_NET_ACTIVE_WINDOW) and which process owns it (_NET_WM_PID).
#pragma once

#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "test_daemon.h"

namespace tavrix::testing {

class VirtualXServer {
public:
    static constexpr const char* kProgram = "/usr/bin/Xvfb";
    // False where the server is not installed (tests skip then).
    static bool Installed() { return ::access(kProgram, X_OK) == 0; }

    // Starts the server on a display number it finds free itself (-displayfd), so that tests
    // running at the same time never meet on one display, and connects to it.
    VirtualXServer()
        : m_server(kProgram, {"-displayfd", std::to_string(TestDaemon::kReportFd), "-nolisten", "tcp", "-screen", "0",
                              "320x240x24"}) {
        if (m_server.Report().empty()) return;
        m_display = ":" + m_server.Report();
        m_connection = xcb_connect(m_display.c_str(), nullptr);
        if (xcb_connection_has_error(m_connection)) return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        m_activeWindow = Atom("_NET_ACTIVE_WINDOW");
        m_wmPid = Atom("_NET_WM_PID");
    }
    ~VirtualXServer() {
        if (m_connection) xcb_disconnect(m_connection);
    }
    VirtualXServer(const VirtualXServer&) = delete;
    VirtualXServer& operator=(const VirtualXServer&) = delete;

    // The server runs and this side is connected with both atoms known.
    bool Valid() const {
        return m_connection && !xcb_connection_has_error(m_connection) && m_activeWindow != XCB_ATOM_NONE &&
               m_wmPid != XCB_ATOM_NONE;
    }
    // The value for DISPLAY, as ":N".
    const std::string& Display() const { return m_display; }

    // A small window; owned by process `pid` (its _NET_WM_PID) when one is given.
    xcb_window_t MakeWindow(std::optional<uint32_t> pid) {
        const xcb_window_t w = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, w, m_root, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        if (pid) xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, w, m_wmPid, XCB_ATOM_CARDINAL, 32, 1, &*pid);
        xcb_flush(m_connection);
        return w;
    }
    // Gives the window a WM_CLASS of instance and class, as a client does.
    void SetClass(xcb_window_t w, const std::string& instance, const std::string& wmClass) {
        const std::string value = instance + '\0' + wmClass + '\0';
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            static_cast<uint32_t>(value.size()), value.data());
        xcb_flush(m_connection);
    }
    // The window manager's list of client windows (_NET_CLIENT_LIST).
    void SetClientList(const std::vector<xcb_window_t>& windows) {
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_root, Atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 32,
                            static_cast<uint32_t>(windows.size()), windows.data());
        xcb_flush(m_connection);
    }
    // Announces the window as the active one, as a window manager does on the root window.
    void Activate(xcb_window_t w) {
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_root, m_activeWindow, XCB_ATOM_WINDOW, 32, 1, &w);
        xcb_flush(m_connection);
    }

private:
    xcb_atom_t Atom(const char* name) {
        auto* reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return atom;
    }

    TestDaemon m_server;  // before the connection, which goes first
    std::string m_display;
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_atom_t m_activeWindow = XCB_ATOM_NONE;
    xcb_atom_t m_wmPid = XCB_ATOM_NONE;
};

}  // namespace tavrix::testing
