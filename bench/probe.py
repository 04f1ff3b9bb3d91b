#!/usr/bin/python3
"""Another process's view of the window during an open: keys typed through the X server, or
questions asked through the accessibility bus, every INTERVAL milliseconds, each with the time of
the system's monotonic clock (the one the benchmark's figures use).

    probe.py keys KEYSYM INTERVAL_MS      "sent NS" for every key pressed and released
    probe.py a11y PID INTERVAL_MS         "query START_NS END_NS" for every question answered
    probe.py ping WINDOW INTERVAL_MS      "query START_NS END_NS" for every _NET_WM_PING sent to the
                                          X window WINDOW, and when its answer came; a ping still
                                          unanswered at the end counts until then

Prints "ready" once set up, starts when a line arrives on its standard input, and stops when that
input ends. Needs python3-xlib for keys and pings, python3-pyatspi and an accessibility bus for questions.
"""
import os
import select
import sys
import time


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def input_ended(timeout_s):
    """Waits up to timeout_s for the standard input; True once it has ended."""
    ready, _, _ = select.select([sys.stdin], [], [], max(0.0, timeout_s))
    return bool(ready) and not os.read(sys.stdin.fileno(), 4096)


def keys(keysym, interval_ms):
    from Xlib import X, XK, display
    from Xlib.ext import xtest

    screen = display.Display()
    code = screen.keysym_to_keycode(XK.string_to_keysym(keysym))
    if not code:
        sys.exit("no key for " + keysym)
    # Without a window manager, keys go to the window under the pointer: the middle of the screen,
    # where the window is.
    root = screen.screen().root
    xtest.fake_input(screen, X.MotionNotify, x=root.get_geometry().width // 2,
                     y=root.get_geometry().height // 2)
    screen.sync()
    say("ready")
    sys.stdin.readline()
    interval = interval_ms / 1000.0
    next_at = time.monotonic()
    while True:
        sent = time.monotonic_ns()
        xtest.fake_input(screen, X.KeyPress, code)
        xtest.fake_input(screen, X.KeyRelease, code)
        screen.sync()
        say("sent %d" % sent)
        next_at += interval
        if input_ended(next_at - time.monotonic()):
            return


def a11y(pid, interval_ms):
    import pyatspi
    from gi.repository import GLib

    window = None
    deadline = time.monotonic() + 20
    while window is None and time.monotonic() < deadline:
        for app in pyatspi.Registry.getDesktop(0):
            try:
                if app and app.get_process_id() == pid and app.childCount > 0:
                    window = app[0]
            except Exception:
                pass
        if window is None:
            time.sleep(0.1)
    if window is None:
        sys.exit("the application is not on the accessibility bus")
    component = window.queryComponent()
    # As a screen reader does: listening to text changes, caret moves and focus, which makes the
    # application send them.
    pyatspi.Registry.registerEventListener(
        lambda event: None, "object:text-changed", "object:text-caret-moved", "focus:")
    say("ready")
    sys.stdin.readline()

    unanswered = []

    def ask():
        start = time.monotonic_ns()
        try:
            component.getExtents(pyatspi.DESKTOP_COORDS)
        except Exception as error:  # no answer in time: the whole wait counts
            if not unanswered:
                sys.stderr.write("no answer: %s\n" % error)
            unanswered.append(start)
        say("query %d %d" % (start, time.monotonic_ns()))
        if input_ended(0):
            pyatspi.Registry.stop()
            return False
        return True

    GLib.timeout_add(interval_ms, ask)
    pyatspi.Registry.start()


def ping(window_id, interval_ms):
    """Pings the window as a window manager does, without waiting for one answer before the next
    ping: a window that stalls leaves every ping sent meanwhile unanswered until it runs again."""
    from Xlib import X, display, protocol

    screen = display.Display()
    root = screen.screen().root
    # The answer goes to the root window, to whoever listens there for changes of it or its children.
    root.change_attributes(event_mask=X.StructureNotifyMask | X.SubstructureNotifyMask)
    wm_protocols = screen.intern_atom("WM_PROTOCOLS")
    net_wm_ping = screen.intern_atom("_NET_WM_PING")
    window = screen.create_resource_object("window", window_id)
    screen.sync()
    say("ready")
    sys.stdin.readline()

    sent = {}
    serial = 0
    interval = interval_ms / 1000.0
    next_at = time.monotonic()
    stop_at = None

    def read_answers():
        while screen.pending_events():
            event = screen.next_event()
            if (event.type == X.ClientMessage and event.client_type == wm_protocols
                    and event.data[1][0] == net_wm_ping):
                start = sent.pop(event.data[1][1], None)
                if start is not None:
                    say("query %d %d" % (start, time.monotonic_ns()))

    while True:
        now = time.monotonic()
        if stop_at is None and now >= next_at:
            serial += 1
            sent[serial] = time.monotonic_ns()
            window.send_event(protocol.event.ClientMessage(
                window=window, client_type=wm_protocols,
                data=(32, [net_wm_ping, serial, window_id, 0, 0])), event_mask=0)
            screen.flush()
            next_at += interval
        read_answers()
        if stop_at is not None and (not sent or time.monotonic() >= stop_at):
            break
        wake = stop_at if stop_at is not None else next_at
        watched = [screen.fileno()] + ([] if stop_at is not None else [sys.stdin])
        ready, _, _ = select.select(watched, [], [], max(0.0, wake - time.monotonic()))
        if sys.stdin in ready and not os.read(sys.stdin.fileno(), 4096):
            # The end: the pings on their way get a second to be answered.
            stop_at = time.monotonic() + 1.0
    end = time.monotonic_ns()
    for start in sent.values():
        say("query %d %d" % (start, end))


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "keys":
        keys(sys.argv[2], int(sys.argv[3]))
    elif len(sys.argv) == 4 and sys.argv[1] == "ping":
        ping(int(sys.argv[2]), int(sys.argv[3]))
    elif len(sys.argv) == 4 and sys.argv[1] == "a11y":
        a11y(int(sys.argv[2]), int(sys.argv[3]))
    else:
        sys.exit(__doc__)
