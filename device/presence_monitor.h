// The presence monitors, one per device, and the notification listeners of the keyboard and
// the mouse: worker bodies that keep the program in step with plugged and pulled devices.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "device/device_channel.h"
#include "device/device_ids.h"
#include "platform/event.h"

namespace tavrix {

// What a presence monitor asks of the rest of the program. Called on the monitor's thread
// while it holds the channel's I/O lock: an implementation must not wait for the UI thread
// (which may itself be waiting for that lock); it posts its page changes instead.
class PresenceEffects {
public:
    virtual ~PresenceEffects() = default;
    // The keyboard was found, before it is marked connected (its tab comes first).
    virtual void KeyboardFound(uint16_t productId) = 0;
    // The device was found and marked connected.
    virtual void Arrived(DeviceKind kind) = 0;
    // The device went away; connected is already cleared.
    virtual void Departed(DeviceKind kind) = 0;
    // The device is still there; `anotherConnected` tells whether either other one is.
    virtual void StillThere(DeviceKind kind, bool anotherConnected) = 0;
    // The first search of the monitor's life is over.
    virtual void FirstSearchDone(DeviceKind kind, bool mouseConnected) = 0;
};

// The three channels, indexed by DeviceKind.
using ChannelSet = std::array<DeviceChannel*, 3>;

// Runs the presence monitor of `kind` until `stop` is set or the interface list cannot be
// read. Passes are 1000 ms apart for the mouse, 100 ms for the keyboard and the mousepad
// while connected (1000 ms otherwise); `passScale` divides those pauses (tests).
void RunPresenceMonitor(DeviceKind kind, const ChannelSet& channels, PresenceEffects& effects, Event& stop,
                        int passScale = 1);

// Runs the notification listener of the keyboard or the mouse until `stop` is set: holds the
// consumer-control interface open and hands the first usage of each report to `onUsage` when
// it is one of the device's notifications (protocol.h); releases and other usages are dropped.
void RunNotificationListener(DeviceKind kind, std::shared_ptr<HidBackend> backend, Event& stop,
                             const std::function<void(uint16_t usage)>& onUsage, int passScale = 1);

// The diagnostic line each worker writes as it ends.
const char* PresenceExitText(DeviceKind kind);
const char* ListenerExitText(DeviceKind kind);

}  // namespace tavrix
