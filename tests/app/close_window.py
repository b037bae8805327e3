"""Asks an X window to close the way a window manager does: a WM_DELETE_WINDOW
client message. Usage: close_window.py WINDOW_ID"""
import sys

from Xlib import X, display, protocol

def main():
    connection = display.Display()
    window = connection.create_resource_object("window", int(sys.argv[1], 0))
    message = protocol.event.ClientMessage(
        window=window,
        client_type=connection.intern_atom("WM_PROTOCOLS"),
        data=(32, [connection.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]),
    )
    window.send_event(message, event_mask=X.NoEventMask)
    connection.sync()

if __name__ == "__main__":
    main()
