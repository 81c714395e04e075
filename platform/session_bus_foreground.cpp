// The session-bus backend of ForegroundProcess, on GIO's D-Bus API: a private connection to
// the session bus whose calls are dispatched on a thread of its own.
#include "platform/session_bus_foreground.h"

#include <gio/gio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <set>
#include <thread>

#include "platform/ascii.h"
#include "platform/log.h"

namespace tavrix {
namespace {

// Serves one D-Bus method and turns accepted calls into a current program and a recent list that
// other threads read. Open registers the object and requests the name, then starts the thread
// whose loop dispatches OnMethodCall. A call passes the sender check, ProgramOfReport and Report,
// which stores the result under the lock and then notifies the owner. Program and OpenPrograms
// copy under that lock, while the two flags are atomics. The destructor joins the thread before it
// releases what the callbacks use.
constexpr size_t kMaxRecentPrograms = 32;
constexpr size_t kMaxVerifiedSenders = 64;
constexpr int kBusCallTimeoutMs = 1000;

// The types of the arguments are checked by GIO against this before a call reaches us.
constexpr const char* kIntrospection =
    "<node>"
    "  <interface name='org.tavrix.Tavrix.Foreground'>"
    "    <method name='WindowActivated'>"
    "      <arg type='i' name='pid' direction='in'/>"
    "      <arg type='s' name='appId' direction='in'/>"
    "      <arg type='s' name='caption' direction='in'/>"
    "    </method>"
    "  </interface>"
    "</node>";

std::string CleanCaption(std::string_view caption) {
    if (caption.size() > kMaxCaptionLength) {
        // caption[cut] is the first byte left out. A three-byte character at 255 to 257 moves cut
        // from 256 to 255, so 255 bytes are kept.
        size_t cut = kMaxCaptionLength;
        // Back to the first byte of a UTF-8 sequence, so that no character is cut in two.
        while (cut > 0 && (static_cast<unsigned char>(caption[cut]) & 0xC0) == 0x80) --cut;
        caption = caption.substr(0, cut);
    }
    std::string clean(caption);
    // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and would
    // become spaces.
    for (char& c : clean)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return clean;
}

}  // namespace

// Path and class are filled independently: a pid of 0 or less leaves the path empty, a refused
// class leaves appId empty, and the other still counts.
OpenProgram ProgramOfReport(int32_t pid, std::string_view appId, std::string_view caption) {
    OpenProgram report;
    if (pid > 0) report.program.path = ExecutableOfProcess(pid);
    if (ValidAppId(appId)) report.program.appId = std::string(appId);
    report.caption = CleanCaption(caption);
    return report;
}

// KDE returns at once while GNOME is only remembered, so KDE wins in either order: "GNOME:KDE"
// gives "kwin", "X:GNOME" gives "gnome-shell".
std::string ReportingScriptOfDesktop(std::string_view currentDesktop) {
    std::string script;
    while (!currentDesktop.empty()) {
        const size_t colon = currentDesktop.find(':');
        const std::string_view name = currentDesktop.substr(0, colon);
        if (ascii::SameName(name, "KDE")) return "kwin";
        if (ascii::SameName(name, "GNOME")) script = "gnome-shell";
        currentDesktop = colon == std::string_view::npos ? std::string_view() : currentDesktop.substr(colon + 1);
    }
    return script;
}

// The callbacks and the bus thread hold this object's plain address, so it lives on the heap
// behind m_state and must outlast both.
struct SessionBusForegroundProcess::State {
    SessionBusForegroundProcess* owner = nullptr;
    GDBusConnection* connection = nullptr;
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    GDBusNodeInfo* introspection = nullptr;
    guint registration = 0;
    guint ownerId = 0;
    std::thread thread;
    std::atomic<bool> received{false};
    std::atomic<bool> ownsName{false};
    std::set<std::string> verifiedSenders;  // only touched on the bus thread

    std::mutex lock;  // guards the two below
    ForegroundProgram current;
    // Latest first, one entry per program, at most kMaxRecentPrograms.
    std::deque<OpenProgram> recent;

    // The session bus is the user's own, but any process that reaches its socket may call:
    // only a caller of this user is believed.
    bool SenderIsOurUser(const char* sender) {
        if (!sender) return false;
        // A bus never reuses a unique connection name, so a sender verified once stays verified.
        // Refusals and failed lookups are not kept and are asked again.
        if (verifiedSenders.count(sender)) return true;
        GError* error = nullptr;
        // This blocks the bus thread for up to kBusCallTimeoutMs. The reply still arrives, because
        // GIO reads the connection on a worker thread of its own.
        GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "GetConnectionUnixUser",
                                                      g_variant_new("(s)", sender), G_VARIANT_TYPE("(u)"),
                                                      G_DBUS_CALL_FLAGS_NONE, kBusCallTimeoutMs, nullptr, &error);
        if (!reply) {
            LogDebug("foreground: no user for the caller %s: %s", sender, error ? error->message : "");
            g_clear_error(&error);
            return false;
        }
        guint32 uid = 0;
        g_variant_get(reply, "(u)", &uid);
        g_variant_unref(reply);
        if (uid != static_cast<guint32>(::getuid())) return false;
        // Bounds the set as callers come and go; a dropped sender only costs one more lookup.
        if (verifiedSenders.size() >= kMaxVerifiedSenders) verifiedSenders.clear();
        verifiedSenders.insert(sender);
        return true;
    }

    void Report(OpenProgram report) {
        bool changed = false;
        {
            std::lock_guard hold(lock);
            // The first report counts as a change even if it names nothing and so equals the empty
            // current. A new caption alone is no change, though the list still takes it.
            changed = !(report.program == current) || !received;
            current = report.program;
            // Removing the old entry first moves a program to the front with its newest caption
            // instead of listing it twice.
            std::erase_if(recent, [&](const OpenProgram& p) { return p.program == report.program; });
            // A report with neither path nor class clears current but is not listed. The move
            // comes last, as the lines above still read report.
            if (!report.program.path.empty() || !report.program.appId.empty()) recent.push_front(std::move(report));
            if (recent.size() > kMaxRecentPrograms) recent.pop_back();
        }
        // Set after current is stored, so a thread that sees Recognises() true does not read a
        // program from before the first report.
        received = true;
        // Called with the lock released: a listener that asks for Program() from here would
        // otherwise deadlock on the mutex.
        if (changed) owner->NotifyChanged();
    }

    static void OnMethodCall(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        auto* state = static_cast<State*>(data);
        if (g_strcmp0(method, "WindowActivated") != 0) {
            g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                                  "no such method");
            return;
        }
        // Checked before the arguments are read, so a refused caller changes no state.
        if (!state->SenderIsOurUser(sender)) {
            g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED,
                                                  "not this user's caller");
            return;
        }
        gint32 pid = 0;
        gsize appIdLength = 0, captionLength = 0;
        GVariant* appId = g_variant_get_child_value(parameters, 1);
        GVariant* caption = g_variant_get_child_value(parameters, 2);
        g_variant_get_child(parameters, 0, "i", &pid);
        // The text is borrowed from appId and caption, so both references are kept until
        // ProgramOfReport has made its copies.
        const gchar* appIdText = g_variant_get_string(appId, &appIdLength);
        const gchar* captionText = g_variant_get_string(caption, &captionLength);
        state->Report(ProgramOfReport(pid, {appIdText, appIdLength}, {captionText, captionLength}));
        g_variant_unref(appId);
        g_variant_unref(caption);
        // Each path through this method answers the invocation once, which also gives up our
        // reference to it. A successful reply goes out after listeners were notified.
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    static void OnNameAcquired(GDBusConnection*, const gchar*, gpointer data) {
        static_cast<State*>(data)->ownsName = true;
    }
    // Also called when the name is already taken at the start. The request then waits in the bus's
    // queue, so OnNameAcquired may still follow later.
    static void OnNameLost(GDBusConnection*, const gchar* name, gpointer data) {
        static_cast<State*>(data)->ownsName = false;
        LogDebug("foreground: the bus name %s is not ours", name);
    }
};

SessionBusForegroundProcess::SessionBusForegroundProcess(std::string source)
    : m_source(std::move(source)), m_state(std::make_unique<State>()) {
    m_state->owner = this;
}

std::unique_ptr<SessionBusForegroundProcess> SessionBusForegroundProcess::Open(std::string source) {
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!address) {
        LogDebug("foreground: no session bus: %s", error ? error->message : "");
        g_clear_error(&error);
        return nullptr;
    }
    // A connection of our own: closing it at the end leaves any shared one of the process alone.
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
    if (!connection) {
        LogDebug("foreground: the session bus does not answer: %s", error ? error->message : "");
        g_clear_error(&error);
        return nullptr;
    }
    // If this were on, GIO would end the whole process when the bus goes away.
    g_dbus_connection_set_exit_on_close(connection, FALSE);

    // From here the backend owns the connection, and an early return cleans up through the
    // destructor.
    auto backend = std::unique_ptr<SessionBusForegroundProcess>(new SessionBusForegroundProcess(std::move(source)));
    State& s = *backend->m_state;
    s.connection = connection;
    s.context = g_main_context_new();
    s.loop = g_main_loop_new(s.context, FALSE);
    s.introspection = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    static const GDBusInterfaceVTable vtable = {State::OnMethodCall, nullptr, nullptr, {}};
    // Calls and name events are dispatched on the context the bus thread runs.
    g_main_context_push_thread_default(s.context);
    s.registration = g_dbus_connection_register_object(connection, kForegroundObjectPath,
                                                       s.introspection->interfaces[0], &vtable, &s, nullptr, &error);
    // The name is requested only once the object is registered, so a script that finds the name
    // finds the object too.
    if (s.registration)
        s.ownerId = g_bus_own_name_on_connection(connection, kForegroundBusName, G_BUS_NAME_OWNER_FLAGS_NONE,
                                                 State::OnNameAcquired, State::OnNameLost, &s, nullptr);
    // Pushing also acquired the context for this thread; it must be given back before the bus
    // thread can push it.
    g_main_context_pop_thread_default(s.context);
    if (!s.registration) {
        LogDebug("foreground: %s cannot be served: %s", kForegroundObjectPath, error ? error->message : "");
        g_clear_error(&error);
        return nullptr;
    }
    // s refers to the heap State, so it stays valid when the returned pointer is moved.
    s.thread = std::thread([&s] {
        g_main_context_push_thread_default(s.context);
        g_main_loop_run(s.loop);
        g_main_context_pop_thread_default(s.context);
    });
    return backend;
}

SessionBusForegroundProcess::~SessionBusForegroundProcess() {
    State& s = *m_state;
    // There is no thread when registration failed in Open.
    if (s.thread.joinable()) {
        // Quitting from here: an idle source runs the quit on the loop's own thread.
        g_main_context_invoke(
            s.context,
            [](gpointer loop) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            s.loop);
        // Past the join no report can be in progress, so the name, object and connection can go,
        // in the reverse order of Open.
        s.thread.join();
    }
    if (s.ownerId) g_bus_unown_name(s.ownerId);
    if (s.registration) g_dbus_connection_unregister_object(s.connection, s.registration);
    if (s.connection) {
        g_dbus_connection_close_sync(s.connection, nullptr, nullptr);
        g_object_unref(s.connection);
        s.connection = nullptr;
    }
    // Sources the bus left for the context (name events after the end) are dropped with it.
    while (s.context && g_main_context_iteration(s.context, FALSE)) {
    }
    if (s.introspection) g_dbus_node_info_unref(s.introspection);
    if (s.loop) g_main_loop_unref(s.loop);
    if (s.context) g_main_context_unref(s.context);
}

// Stays true after the first report, even one that names no program.
bool SessionBusForegroundProcess::Recognises() const { return m_state->received; }

ForegroundProgram SessionBusForegroundProcess::Program() {
    std::lock_guard hold(m_state->lock);
    return m_state->current;
}

// A copy, so the caller can walk it while new reports arrive.
std::vector<OpenProgram> SessionBusForegroundProcess::OpenPrograms() {
    std::lock_guard hold(m_state->lock);
    return {m_state->recent.begin(), m_state->recent.end()};
}

bool SessionBusForegroundProcess::OwnsName() const { return m_state->ownsName; }

}  // namespace tavrix
