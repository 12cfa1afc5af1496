// A D-Bus session bus for the program's own life when it was started
// without one.
#pragma once

namespace orvanta::app {

// Without a session bus, GLib starts one through dbus-launch for the first
// library that asks (the accessibility bridge), and that bus and what it
// started outlive the program. Started first, before any other thread: when
// no session bus is known, runs dbus-daemon as a child that ends with this
// process and points DBUS_SESSION_BUS_ADDRESS at it. Does nothing when a bus
// is known, or the daemon cannot be started (then GLib does as before).
void start_session_bus_if_missing();

}  // namespace orvanta::app
