#pragma once
// The D-Bus session bus as the client's libraries see it. The client uses no
// bus itself, but SDL connects to the session bus when the audio device
// opens, and where none can be found libdbus starts one by forking the whole
// client (dbus-launch --autolaunch, given an X display): a copy of every page
// table and, in the client, a copy-on-write fault on every page it writes
// afterwards, tens of milliseconds of frames.

class SessionBus {
public:
    // The address handed to the libraries when there is no session bus: one
    // that cannot be reached, so they give up at once instead of starting one.
    static const char* const UNREACHABLE_ADDRESS;

    // When the environment names no session bus (DBUS_SESSION_BUS_ADDRESS)
    // and there is none where libdbus looks next ($XDG_RUNTIME_DIR/bus), sets
    // DBUS_SESSION_BUS_ADDRESS to UNREACHABLE_ADDRESS; true when it did. It
    // changes the environment: call it before any other thread runs.
    static bool preventAutolaunch();
};
