// Reports each activated window to Tavrix over the session bus: its process id, its resource
// class (the app id of a Wayland client) and its caption. Tavrix owns the name it calls; while
// Tavrix is not running the calls go nowhere.

var kMaxText = 255;

// KWin 5 gives the resource class as a byte array, KWin 6 as a string.
function text(value) {
    if (value === undefined || value === null)
        return "";
    if (typeof value === "string")
        return value.substring(0, kMaxText);
    if (value instanceof ArrayBuffer) {
        var bytes = new Uint8Array(value);
        var out = "";
        for (var i = 0; i < bytes.length && i < kMaxText; ++i)
            out += String.fromCharCode(bytes[i]);
        return out;
    }
    return String(value).substring(0, kMaxText);
}

function report(window) {
    if (!window)
        return;
    // "| 0" keeps the pid a 32-bit integer, which is what the interface takes.
    callDBus("org.tavrix.Tavrix", "/Foreground", "org.tavrix.Tavrix.Foreground", "WindowActivated",
             window.pid | 0, text(window.resourceClass), text(window.caption));
}

if (workspace.windowActivated !== undefined)
    workspace.windowActivated.connect(report);  // KWin 6
else
    workspace.clientActivated.connect(report);  // KWin 5
report(workspace.activeWindow !== undefined ? workspace.activeWindow : workspace.activeClient);
