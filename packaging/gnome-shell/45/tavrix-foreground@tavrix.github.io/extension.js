// Reports the focused window to Tavrix over the session bus whenever the program in front
// changes: its process id, its window class (the app id of a Wayland client) and its title.
// Tavrix owns the name it calls; while Tavrix is not running the calls go nowhere.
// GNOME Shell 45 and later load extensions as ES modules; ../../tavrix-foreground@tavrix.github.io
// is the same extension for GNOME Shell 43 and 44.
import Gio from 'gi://Gio';
import GLib from 'gi://GLib';
import Shell from 'gi://Shell';

import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';

const BUS_NAME = 'org.tavrix.Tavrix';
const OBJECT_PATH = '/Foreground';
const INTERFACE = 'org.tavrix.Tavrix.Foreground';
const MAX_TEXT = 255;

function text(value) {
    return typeof value === 'string' ? value.substring(0, MAX_TEXT) : '';
}

// The arguments of WindowActivated for a window; null when there is none.
export function reportOf(window) {
    if (!window)
        return null;
    const pid = window.get_pid();
    return [pid > 0 ? pid : 0, text(window.get_wm_class()), text(window.get_title())];
}

export default class TavrixForegroundExtension extends Extension {
    enable() {
        this._tracker = Shell.WindowTracker.get_default();
        this._focusAppId = this._tracker.connect('notify::focus-app', () => this._report());
        // Another window of the same program counts too (its own title, its own process).
        this._focusWindowId = global.display.connect('notify::focus-window', () => this._report());
        this._report();
    }

    disable() {
        if (this._tracker && this._focusAppId)
            this._tracker.disconnect(this._focusAppId);
        if (this._focusWindowId)
            global.display.disconnect(this._focusWindowId);
        this._tracker = null;
        this._focusAppId = 0;
        this._focusWindowId = 0;
    }

    _report() {
        const args = reportOf(global.display.focus_window);
        if (!args)
            return;
        Gio.DBus.session.call(BUS_NAME, OBJECT_PATH, INTERFACE, 'WindowActivated',
            new GLib.Variant('(iss)', args), null, Gio.DBusCallFlags.NO_AUTO_START, 1000, null,
            (connection, result) => {
                try {
                    connection.call_finish(result);
                } catch (e) {
                    // Tavrix is not running: nothing to tell.
                }
            });
    }
}
