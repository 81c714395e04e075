// For the desktop tests only: a headless GNOME Shell opens its overview at start-up, and
// windows opened meanwhile never take the focus. A user's desktop leaves it at once.
'use strict';

const Main = imports.ui.main;

class Extension {
    enable() {
        this._id = Main.layoutManager.connect('startup-complete', () => Main.overview.hide());
        Main.overview.hide();
    }

    disable() {
        if (this._id)
            Main.layoutManager.disconnect(this._id);
        this._id = 0;
    }
}

function init() {
    return new Extension();
}
