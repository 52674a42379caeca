"""Owns the X clipboard (the CLIPBOARD selection) and hands out a list of files, as a file manager
does after "Copy": the owner offers "text/uri-list", and a client that pastes asks for the
offered targets (TARGETS) and then for the list. The private X server of an acceptance run has
no clipboard manager and no other program to own the selection, so the scenario owns it itself.

    with FileClipboard(["/tmp/report.txt"]):
        ...   # the running application reads the file from the clipboard

The selection is answered on a thread of its own with its own display connection, so a paste is
served while the scenario waits on the accessibility bus.
"""

import ctypes
import ctypes.util
import select
import threading
import urllib.parse

SELECTION_CLEAR = 29
SELECTION_REQUEST = 30
SELECTION_NOTIFY = 31
PROP_MODE_REPLACE = 0
XA_ATOM = 4
CURRENT_TIME = 0
NONE = 0


class _SelectionRequest(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("owner", ctypes.c_ulong), ("requestor", ctypes.c_ulong),
                ("selection", ctypes.c_ulong), ("target", ctypes.c_ulong), ("property", ctypes.c_ulong),
                ("time", ctypes.c_ulong)]


class _SelectionNotify(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("requestor", ctypes.c_ulong), ("selection", ctypes.c_ulong),
                ("target", ctypes.c_ulong), ("property", ctypes.c_ulong), ("time", ctypes.c_ulong)]


class _Event(ctypes.Union):
    # XEvent is a union padded to 24 longs.
    _fields_ = [("type", ctypes.c_int), ("request", _SelectionRequest), ("notify", _SelectionNotify),
                ("pad", ctypes.c_long * 24)]


def uri_list(paths):
    """The "text/uri-list" bytes of local files: one file URL a line, each line ended by CRLF."""
    lines = ["file://" + urllib.parse.quote(path) for path in paths]
    return "".join(line + "\r\n" for line in lines).encode("ascii")


def _load_xlib():
    name = ctypes.util.find_library("X11")
    if name is None:
        raise RuntimeError("libX11 is missing")
    x = ctypes.CDLL(name)
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XCreateSimpleWindow.restype = ctypes.c_ulong
    x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                      ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
    x.XGetSelectionOwner.restype = ctypes.c_ulong
    x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                  ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                             ctypes.POINTER(_Event)]
    x.XPending.argtypes = [ctypes.c_void_p]
    x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(_Event)]
    x.XConnectionNumber.argtypes = [ctypes.c_void_p]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return x


class FileClipboard:
    """Owns CLIPBOARD with a list of local files until the block ends (or another client takes
    the selection)."""

    def __init__(self, paths):
        self.data = uri_list(paths)
        self.served = []  # the target names asked for, in order: what a paste did
        self._x = _load_xlib()
        self._display = None
        self._window = None
        self._stop = threading.Event()
        self._thread = None

    def _atom(self, name):
        return self._x.XInternAtom(self._display, name.encode("ascii"), 0)

    def __enter__(self):
        x = self._x
        self._display = x.XOpenDisplay(None)
        if not self._display:
            raise RuntimeError("no X display to own the clipboard on")
        self._window = x.XCreateSimpleWindow(self._display, x.XDefaultRootWindow(self._display),
                                             0, 0, 1, 1, 0, 0, 0)
        self._clipboard = self._atom("CLIPBOARD")
        self._targets = self._atom("TARGETS")
        self._uri_list = self._atom("text/uri-list")
        self._names = {self._targets: "TARGETS", self._uri_list: "text/uri-list"}
        x.XSetSelectionOwner(self._display, self._clipboard, self._window, CURRENT_TIME)
        x.XSync(self._display, 0)
        if x.XGetSelectionOwner(self._display, self._clipboard) != self._window:
            self._close_display()
            raise RuntimeError("could not take the X clipboard")
        self._thread = threading.Thread(target=self._serve, name="x-clipboard", daemon=True)
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self._stop.set()
        if self._thread is not None:
            self._thread.join(5)
        self._close_display()
        return False

    def _close_display(self):
        if self._display:
            self._x.XDestroyWindow(self._display, self._window)
            self._x.XCloseDisplay(self._display)
            self._display = None

    def _serve(self):
        fd = self._x.XConnectionNumber(self._display)
        event = _Event()
        while not self._stop.is_set():
            if not self._x.XPending(self._display):
                select.select([fd], [], [], 0.1)
                continue
            self._x.XNextEvent(self._display, ctypes.byref(event))
            if event.type == SELECTION_REQUEST:
                self._answer(event.request)
            elif event.type == SELECTION_CLEAR:
                return

    def _answer(self, request):
        """Writes the asked target onto the requestor's property and tells it so; a target not
        offered is refused with the property None, as the selection protocol asks."""
        x = self._x
        # A client from before the property field names none: the target is the property then.
        prop = request.property or request.target
        self.served.append(self._names.get(request.target, str(request.target)))
        if request.selection != self._clipboard:
            prop = NONE
        elif request.target == self._targets:
            atoms = (ctypes.c_ulong * 2)(self._targets, self._uri_list)
            x.XChangeProperty(self._display, request.requestor, prop, XA_ATOM, 32, PROP_MODE_REPLACE,
                              ctypes.cast(atoms, ctypes.c_void_p), len(atoms))
        elif request.target == self._uri_list:
            buffer = ctypes.create_string_buffer(self.data, len(self.data))
            x.XChangeProperty(self._display, request.requestor, prop, self._uri_list, 8, PROP_MODE_REPLACE,
                              ctypes.cast(buffer, ctypes.c_void_p), len(self.data))
        else:
            prop = NONE
        reply = _Event()
        reply.notify.type = SELECTION_NOTIFY
        reply.notify.send_event = 1
        reply.notify.display = self._display
        reply.notify.requestor = request.requestor
        reply.notify.selection = request.selection
        reply.notify.target = request.target
        reply.notify.property = prop
        reply.notify.time = request.time
        x.XSendEvent(self._display, request.requestor, 0, 0, ctypes.byref(reply))
        x.XFlush(self._display)
