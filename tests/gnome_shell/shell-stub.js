// Stands in for gi://Shell: a window tracker that records its connections.
export const tracker = {
    handlers: new Map(),
    next: 1,
    connect(signal, handler) {
        const id = this.next++;
        this.handlers.set(id, {signal, handler});
        return id;
    },
    disconnect(id) {
        this.handlers.delete(id);
    },
};

export default {WindowTracker: {get_default: () => tracker}};
