"""Drives the running velmo binary through the desktop accessibility bus (AT-SPI), as a
screen-reader user would: controls are found by role and name, pressed with their accessibility
action, and text is typed with synthesized key events (Qt exposes no editable-text interface).

Run inside a private session bus with a keyring and an X server (see run_acceptance.sh). A
scenario does:

    with VelmoSession(binary) as app:
        app.press("push button", "I already have an account")
        app.type_into("text", "Email address", "mirna@velmo.demo")
        app.check_tree()            # fails on unnamed controls, dead presses, readable passwords

Every process the session starts runs in its own process group, which is ended by its id at
exit, whatever happened.
"""

import ctypes
import ctypes.util
import os
import signal
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

# Roles a user operates: each shown one needs a name.
NAMED_ROLES = {
    "push button", "toggle button", "check box", "radio button", "slider", "menu item",
    "check menu item", "radio menu item", "page tab", "link", "text", "password text", "entry",
    "combo box", "spin button", "scroll bar", "dialog", "popup menu",
}
PRESSABLE_ROLES = {"push button", "toggle button", "menu item", "check menu item", "radio menu item",
                   "page tab", "link"}

KEY_TAB = 0xFF09
KEY_RETURN = 0xFF0D
KEY_ESCAPE = 0xFF1B
KEY_DOWN = 0xFF54
KEY_END = 0xFF57
KEY_BACKSPACE = 0xFF08
KEY_MENU = 0xFF67


class AcceptanceFailure(AssertionError):
    pass


def role_of(node):
    try:
        return node.getRoleName()
    except Exception:
        return ""


def states_of(node):
    try:
        return node.getState()
    except Exception:
        return None


def is_shown(node):
    state = states_of(node)
    return state is not None and state.contains(pyatspi.STATE_SHOWING) and state.contains(pyatspi.STATE_VISIBLE)


def walk(node, depth=0):
    """Yields every shown node below `node` (itself included)."""
    if node is None or depth > 100:
        return
    if depth > 0 and not is_shown(node):
        return
    yield node
    try:
        count = node.childCount
    except Exception:
        return
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        yield from walk(child, depth + 1)


def describe(node):
    return "%s '%s'" % (role_of(node), node.name)


def action_names(node, attempts=3):
    """The node's action names. A sanitizer build can be too busy to answer within the bus's reply
    timeout; the question is asked again before it counts as a failure."""
    for attempt in range(attempts):
        try:
            action = node.queryAction()
            return [action.getName(i).lower() for i in range(action.nActions)]
        except NotImplementedError:
            return []
        except GLib.GError as error:
            if "Did not receive a reply" not in str(error) or attempt == attempts - 1:
                raise
            time.sleep(0.5)
    return []


def press_action_index(node):
    names = action_names(node)
    for wanted in ("press", "click", "activate", "toggle"):
        if wanted in names:
            return names.index(wanted)
    return 0 if names else None


class _X11:
    """The little of Xlib the session needs: finding a process's shown top-level window and giving
    it the input focus."""

    REVERT_TO_PARENT = 2
    IS_VIEWABLE = 2

    class _Attributes(ctypes.Structure):
        # XWindowAttributes, up to the field read here (map_state) and padded past the rest.
        _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                    ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                    ("root", ctypes.c_ulong), ("c_class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                    ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                    ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                    ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                    ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("rest", ctypes.c_byte * 64)]

    def __init__(self):
        lib = ctypes.util.find_library("X11")
        if lib is None:
            raise AcceptanceFailure("libX11 is missing")
        self.x = ctypes.CDLL(lib)
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XInternAtom.restype = ctypes.c_ulong
        self.x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        self.x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                      ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                      ctypes.POINTER(ctypes.c_uint)]
        self.x.XGetWindowProperty.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long, ctypes.c_int,
            ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
            ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
        self.x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(self._Attributes)]
        self.x.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
        self.x.XFree.argtypes = [ctypes.c_void_p]
        self.x.XFlush.argtypes = [ctypes.c_void_p]
        self.x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = self.x.XOpenDisplay(None)
        if not self.display:
            raise AcceptanceFailure("no X display to give the window the keyboard")
        self.pid_atom = self.x.XInternAtom(self.display, b"_NET_WM_PID", 0)

    def close(self):
        if self.display:
            self.x.XCloseDisplay(self.display)
            self.display = None

    def _pid_of(self, window):
        actual_type, actual_format = ctypes.c_ulong(), ctypes.c_int()
        count, remaining, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        # XA_CARDINAL is 6.
        if self.x.XGetWindowProperty(self.display, window, self.pid_atom, 0, 1, 0, 6, ctypes.byref(actual_type),
                                     ctypes.byref(actual_format), ctypes.byref(count), ctypes.byref(remaining),
                                     ctypes.byref(data)) != 0 or not data.value:
            return None
        try:
            return ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[0] if count.value else None
        finally:
            self.x.XFree(data)

    def _viewable(self, window):
        attributes = self._Attributes()
        return (self.x.XGetWindowAttributes(self.display, window, ctypes.byref(attributes)) != 0
                and attributes.map_state == self.IS_VIEWABLE)

    def focus_window_of(self, pid):
        """Gives the input focus to the first shown top-level window of `pid`; False when it has
        none yet."""
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self.x.XQueryTree(self.display, self.x.XDefaultRootWindow(self.display), ctypes.byref(root),
                                 ctypes.byref(parent), ctypes.byref(children), ctypes.byref(count)):
            return False
        try:
            windows = [children[i] for i in range(count.value)]
        finally:
            if children:
                self.x.XFree(children)
        for window in windows:
            if self._pid_of(window) == pid and self._viewable(window):
                self.x.XSetInputFocus(self.display, window, self.REVERT_TO_PARENT, 0)
                self.x.XSync(self.display, 0)
                return True
        return False


class VelmoSession:
    """The velmo binary on its own accessibility bus, found as an AT-SPI application."""

    def __init__(self, binary, app_name="velmo", timeout=None, arguments=()):
        self.binary = binary
        # Extra command-line arguments (Qt's own, such as a window geometry).
        self.arguments = list(arguments)
        self.app_name = app_name
        # The run may ask for longer waits (a sanitizer build); 20 seconds otherwise.
        self.timeout = timeout or float(os.environ.get("VELMO_ACCEPTANCE_WAIT", "20"))
        self.processes = []
        self.app = None
        self.secrets = []

    # ---- processes ----
    def _start(self, args, env=None):
        process = subprocess.Popen(args, env=env, start_new_session=True,
                                   stdout=subprocess.DEVNULL, stderr=sys.stderr)
        self.processes.append(process)
        return process

    def __enter__(self):
        self._share_display()
        self._start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
        self._wait_for_bus()
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
                   QT_ACCESSIBILITY="1")
        self._start([self.binary] + self.arguments, env=env)
        self.app = self.wait(self._find_app, "the application on the accessibility bus", timeout=max(30, self.timeout))
        self._activate()
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def close(self):
        # The newest first: the application, then the bus launcher with its bus and registry.
        for process in reversed(self.processes):
            try:
                os.killpg(process.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        deadline = time.monotonic() + 5
        for process in reversed(self.processes):
            try:
                process.wait(max(0.1, deadline - time.monotonic()))
            except subprocess.TimeoutExpired:
                try:
                    os.killpg(process.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                process.wait()
        self.processes = []

    @staticmethod
    def _share_display():
        """Tells the private session bus which X display this session runs on. The bus may start
        the accessibility bus itself (a question to it can arrive before the launcher started
        here has taken its name), and a launcher it starts sees only the bus's own environment:
        without a display its registry cannot synthesize a single key."""
        display = os.environ.get("DISPLAY", "")
        if not display:
            raise AcceptanceFailure("no X display to run the application on")
        subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                        "/org/freedesktop/DBus", "org.freedesktop.DBus.UpdateActivationEnvironment",
                        "dict:string:string:DISPLAY," + display],
                       stdout=subprocess.DEVNULL, check=True)

    def _wait_for_bus(self):
        deadline = time.monotonic() + self.timeout
        while time.monotonic() < deadline:
            result = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                                     "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if result.returncode == 0:
                return
            time.sleep(0.1)
        raise AcceptanceFailure("the accessibility bus did not start")

    def _activate(self):
        """Gives the application's window the keyboard, as a window manager does for a window the
        user starts: the private X server runs none, and without it the application never turns
        active (it then behaves as one left in the background)."""
        x11 = _X11()
        pid = self.processes[-1].pid

        def activated():
            if self._frame_active():
                return True
            # Asked again until it holds: the window may not be shown yet.
            x11.focus_window_of(pid)
            return False
        try:
            self.wait(activated, "the application's window to become active", timeout=max(30, self.timeout))
        finally:
            x11.close()

    def _frame_active(self):
        for i in range(self.app.childCount):
            state = states_of(self.app.getChildAtIndex(i))
            if state is not None and state.contains(pyatspi.STATE_ACTIVE):
                return True
        return False

    def _find_app(self):
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and (app.name or "").lower() == self.app_name:
                return app
        return None

    # ---- finding and waiting ----
    def wait(self, probe, what, timeout=None):
        deadline = time.monotonic() + (timeout or self.timeout)
        while True:
            try:
                found = probe()
            except Exception:
                found = None
            if found:
                return found
            if time.monotonic() > deadline:
                raise AcceptanceFailure("timed out waiting for " + what + "\n" + self.dump())
            time.sleep(0.1)

    def nodes(self):
        return list(walk(self.app))

    def find(self, role, name):
        for node in walk(self.app):
            if role_of(node) == role and node.name == name:
                return node
        return None

    def wait_for(self, role, name, timeout=None):
        return self.wait(lambda: self.find(role, name), "%s '%s'" % (role, name), timeout)

    def dump(self):
        if self.app is None:
            return ""
        lines = []

        def visit(node, depth):
            if depth > 0 and not is_shown(node):
                return
            lines.append("  " * depth + describe(node))
            for i in range(node.childCount):
                visit(node.getChildAtIndex(i), depth + 1)
        try:
            visit(self.app, 0)
        except Exception as error:  # the tree changed under us
            lines.append("(tree changed: %s)" % error)
        return "\n".join(lines)

    # ---- acting ----
    def press(self, role, name):
        return press_node(self.wait_for(role, name))

    def focus(self, role, name):
        node = self.wait_for(role, name)
        node.queryComponent().grabFocus()
        self.wait(lambda: states_of(node).contains(pyatspi.STATE_FOCUSED), "the focus on " + describe(node))
        return node

    def key(self, keysym):
        pyatspi.Registry.generateKeyboardEvent(keysym, None, pyatspi.KEY_SYM)
        time.sleep(0.05)

    def click(self, node):
        """Clicks the middle of the node's box with the mouse's first button, as a pointer user
        does: the press and the release travel the window's own delivery, not the node's action."""
        x, y, w, h = self.extents(node)
        if w <= 0 or h <= 0:
            raise AcceptanceFailure("%s has no box to click" % describe(node))
        pyatspi.Registry.generateMouseEvent(x + w // 2, y + h // 2, pyatspi.MOUSE_ABS)
        time.sleep(0.1)
        pyatspi.Registry.generateMouseEvent(x + w // 2, y + h // 2, pyatspi.MOUSE_B1C)
        time.sleep(0.1)
        return node

    def hover(self, x, y):
        """Moves the pointer to a point of the screen."""
        pyatspi.Registry.generateMouseEvent(x, y, pyatspi.MOUSE_ABS)
        time.sleep(0.1)

    def alive(self):
        """Whether the application's process is still running."""
        return bool(self.processes) and self.processes[-1].poll() is None

    def expect_alive(self, where):
        """Fails when the application has ended (a crash), naming how it ended."""
        if not self.alive():
            status = self.processes[-1].returncode if self.processes else None
            raise AcceptanceFailure("the application ended %s (exit status %s)" % (where, status))

    def key_until(self, keysym, done, what, settle=4.0):
        """Presses a key and waits for `done()`. The registry drops a synthesized key now and then
        on a busy machine; when nothing has happened after `settle` seconds the key is pressed
        again. Callers use it only where a repeated press is harmless once the first has worked
        (the effect they wait for shows the first one arrived)."""
        self._act_until(lambda: self.key(keysym), done, what, settle)

    def _act_until(self, act, done, what, settle):
        """Runs `act()`, then waits for `done()`; runs it again each time `settle` seconds pass
        without the effect, until the session's timeout."""
        deadline = time.monotonic() + self.timeout
        while True:
            act()
            acted_at = time.monotonic()
            while time.monotonic() - acted_at < settle:
                try:
                    if done():
                        return
                except Exception:
                    pass
                if time.monotonic() > deadline:
                    raise AcceptanceFailure("timed out waiting for " + what + "\n" + self.dump())
                time.sleep(0.1)

    def type_text(self, text):
        pyatspi.Registry.generateKeyboardEvent(0, text, pyatspi.KEY_STRING)
        time.sleep(0.1)

    def type_into(self, role, name, text, secret=False):
        node = self.focus(role, name)
        if secret:
            self.secrets.append(text)
        self.type_until_shown(node, text, secret)
        return node

    def type_until_shown(self, node, text, secret=False):
        """Types `text` where the keyboard focus is and waits for `node` to hold it (a field that
        already has the focus, such as the composer after a popup closed)."""
        # The registry drops a whole key string now and then when the machine is busy
        # ("Keystring synthesis failure"). Once the field has stopped changing for a while,
        # what is missing is typed again; a wrong text is erased first. A password field
        # reads as bullets, so only its length can be compared.
        deadline = time.monotonic() + self.timeout
        settle = 3.0
        self.type_text(text)
        last, changed_at = None, time.monotonic()
        while True:
            current = self.text_of(node) or ""
            if len(current) == len(text) and (secret or current == text):
                return
            now = time.monotonic()
            if now > deadline:
                raise AcceptanceFailure("timed out waiting for the text typed into " + describe(node)
                                        + "\n" + self.dump())
            if current != last:
                last, changed_at = current, now
            elif now - changed_at > settle:
                prefix = len(current) < len(text) and (secret or text.startswith(current))
                if not prefix:
                    self._erase(len(current))
                    current = ""
                self.type_text(text[len(current):])
                last, changed_at = None, time.monotonic()
            time.sleep(0.1)

    def _erase(self, count):
        self.key(KEY_END)
        for _ in range(count):
            self.key(KEY_BACKSPACE)

    def clear(self, node):
        """Empties the focused text field `node` with End and Backspace. Keys the registry dropped
        are pressed again once the field has stopped changing; a Backspace too many does nothing."""
        deadline = time.monotonic() + self.timeout
        while self.text_of(node):
            self._erase(len(self.text_of(node)))
            last, changed_at = None, time.monotonic()
            while self.text_of(node) and time.monotonic() - changed_at < 3.0:
                if time.monotonic() > deadline:
                    raise AcceptanceFailure("timed out waiting for %s to empty\n%s" % (describe(node), self.dump()))
                current = self.text_of(node)
                if current != last:
                    last, changed_at = current, time.monotonic()
                time.sleep(0.1)

    @staticmethod
    def text_of(node):
        try:
            text = node.queryText()
            return text.getText(0, text.characterCount)
        except Exception:
            return ""

    # ---- checking ----
    def check_tree(self, where=""):
        """Fails on a shown control without a name, a pressable node without a press action, and
        on any typed secret readable through any node."""
        problems = []
        for node in walk(self.app):
            role = role_of(node)
            name = node.name or ""
            if role in NAMED_ROLES and not name.strip():
                problems.append(describe(node) + ": no name")
            if role in PRESSABLE_ROLES and press_action_index(node) is None:
                problems.append(describe(node) + ": no press action")
            exposed = [name, node.description or "", self.text_of(node)]
            for secret in self.secrets:
                if any(secret in text for text in exposed):
                    problems.append(describe(node) + ": a password is readable")
        if problems:
            raise AcceptanceFailure((where + ": " if where else "") + "\n".join(problems))

    def extents(self, node):
        """The node's box on the screen as (x, y, width, height)."""
        box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return box.x, box.y, box.width, box.height

    def within(self, node, outer):
        """Whether the node's box lies whole inside `outer`'s (a message inside its list)."""
        x, y, w, h = self.extents(node)
        ox, oy, ow, oh = self.extents(outer)
        return w > 0 and h > 0 and x >= ox and y >= oy and x + w <= ox + ow and y + h <= oy + oh

    def retry_press(self, target, done, what, settle=4.0):
        """Presses the node `target()` finds and waits for `done()`. When nothing has happened after
        `settle` seconds the node is found and pressed again, for presses that a changing page can
        swallow; only where a second press is harmless once the first has worked."""
        def press_found():
            node = self.wait(target, what + " (the node to press)")
            try:
                press_node(node)
            except GLib.GError as error:
                # The node went away between finding and pressing it (the page changed).
                print("note: pressing %s failed (%s); trying again" % (describe(node), error), file=sys.stderr)
        self._act_until(press_found, done, what, settle)

    def press_changes(self, role, name, changed, what):
        """Presses and waits for `changed()` to hold: a press that does nothing fails here."""
        self.press(role, name)
        self.wait(changed, what + " after pressing %s '%s'" % (role, name))


# ---- helpers of the conversation scenario ----
def find_by_prefix(app, role, prefix, pressable=False, within=None):
    """The first shown node of that role whose name starts with `prefix` (names that carry a
    changing tail, such as a search result's time); with `pressable`, only one that has a press
    action; with `within`, only one whose parent is named so (a search result in the "Search
    messages" list, not the message tile that reads the same and opens its menu on a press)."""
    for node in walk(app.app):
        if role_of(node) == role and (node.name or "").startswith(prefix):
            if within is not None and (node.parent is None or node.parent.name != within):
                continue
            if not pressable or press_action_index(node) is not None:
                return node
    return None


def find_chat_row(app, chat):
    """The chat list's row of `chat`: a list item named by the chat's name, then ". " and the rest
    of its spoken summary (preview, time, unread count, marks)."""
    return find_by_prefix(app, "list item", chat + ". ", pressable=True)


def press_chat_row(app, chat):
    """Presses the chat list's row of `chat` (waits for it to show first)."""
    row = app.wait(lambda: find_chat_row(app, chat), "the chat list's row of " + chat)
    return press_node(row)


def press_node(node):
    """Runs the node's press action. The application answers the call only once the press has run,
    and a press that rebuilds a page can outlast the bus's reply timeout on a slow (sanitizer)
    build; the press has happened all the same, so a missing reply is not a failure: every caller
    waits for the press's effect next."""
    index = press_action_index(node)
    if index is None:
        raise AcceptanceFailure("%s has no press action" % describe(node))
    try:
        node.queryAction().doAction(index)
    except GLib.GError as error:
        if "Did not receive a reply" not in str(error):
            raise
        print("note: no reply to pressing %s; waiting for its effect" % describe(node), file=sys.stderr)
    return node


def run_action(node, name):
    """Runs the node's action called `name` ("increase", "decrease", ...)."""
    names = action_names(node)
    if name not in names:
        raise AcceptanceFailure("%s has no %s action (it has %s)" % (describe(node), name, ", ".join(names)))
    node.queryAction().doAction(names.index(name))
    return node


def run_scenario(doc, steps, arguments=()):
    """The command line of every scenario: `<scenario>.py <velmo binary>`. Runs each step with the
    session in order (the binary started with `arguments`); prints how long it took, or the
    failure. Returns the exit status."""
    if len(sys.argv) != 2:
        print(doc, file=sys.stderr)
        return 2
    started = time.monotonic()
    try:
        with VelmoSession(sys.argv[1], arguments=arguments) as app:
            for step in steps:
                step(app)
    except AcceptanceFailure as failure:
        print("FAILED: %s" % failure, file=sys.stderr)
        return 1
    print("passed in %.1f s" % (time.monotonic() - started))
    return 0
