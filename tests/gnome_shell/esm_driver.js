// Drives the extension module with stand-ins for the Shell's display and window tracker.
import System from 'system';

import {tracker} from './shell-stub.js';

function fail(message) {
    printerr(`FAIL: ${message}`);
    System.exit(1);
}

const display = {
    handlers: new Map(),
    next: 1,
    focus_window: null,
    connect(signal, handler) {
        const id = this.next++;
        this.handlers.set(id, {signal, handler});
        return id;
    },
    disconnect(id) {
        this.handlers.delete(id);
    },
};
globalThis.global = {display};

const module = await import('./extension.js');
const Extension = module.default;
if (typeof Extension !== 'function')
    fail('no class as the default export');
const extension = new Extension({uuid: 'tavrix-foreground@tavrix.github.io'});
extension.enable();
const signals = (h) => [...h.values()].map(c => c.signal).join(',');
if (signals(tracker.handlers) !== 'notify::focus-app')
    fail(`tracker: ${signals(tracker.handlers)}`);
if (signals(display.handlers) !== 'notify::focus-window')
    fail(`display: ${signals(display.handlers)}`);
// With no window in front nothing is reported (no bus call is made here).
for (const c of display.handlers.values())
    c.handler();

const window = (pid, wmClass, title) => ({
    get_pid: () => pid, get_wm_class: () => wmClass, get_title: () => title,
});
const cases = [
    [window(42, 'org.example.Game', 'Game'), [42, 'org.example.Game', 'Game']],
    [window(-1, null, undefined), [0, '', '']],
    [window(7, 'x'.repeat(300), 't'), [7, 'x'.repeat(255), 't']],
    [null, null],
];
for (const [w, expected] of cases) {
    const got = module.reportOf(w);
    if (JSON.stringify(got) !== JSON.stringify(expected))
        fail(`reportOf: ${JSON.stringify(got)} instead of ${JSON.stringify(expected)}`);
}

extension.disable();
if (tracker.handlers.size !== 0 || display.handlers.size !== 0)
    fail('still connected after disable');
print('ok');
