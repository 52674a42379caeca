"""An album sent and looked at with the keyboard alone, through AT-SPI: a screen-reader user signs
in and opens a chat, then Tabs from the composer's editor to "Attach file", opens the file dialog
with Space and takes a picture with Return; the preview opens with the keyboard in its caption.
"Add" (reached with Tab) takes a second picture the same way. The user types a caption, back in
the caption, and sends with Return: the keyboard comes back to the composer, and the album shows
in the history, each picture telling its place and file. Shift+Tab reaches the album's second
picture, Return opens the gallery there ("2 / 2"); + zooms the picture in and - back out, Left
pages to the first picture, Escape closes the gallery and the keyboard is back on the tile.
The file dialog opens in the application's working folder, which holds the two pictures.
usage: keyboard_album.py <velmo binary>"""

import os
import shutil
import struct
import sys
import tempfile
import zlib

import pyatspi

from sign_in_and_destinations import sign_in
from velmo_atspi import (KEY_RETURN, KEY_TAB, AcceptanceFailure, press_chat_row, role_of, run_scenario,
                         states_of, walk)

KEY_SPACE = 0x20
KEY_DOWN = 0xFF54
KEY_LEFT = 0xFF51
KEY_ESCAPE = 0xFF1B
KEY_SHIFT_TAB = 0xFE20  # ISO_Left_Tab: Shift+Tab as X sends it
KEY_PLUS = 0x2B
KEY_MINUS = 0x2D
CHAT = "Ирва Кравина"
EDITOR = "Message…"
ATTACH = "Attach file"
CAPTION = "Add a caption…"
ADD = "Add"
PHOTO = "Photo"
FIRST = "harbour.png"
SECOND = "pier.png"
TYPED = "Seaside"


def png(path, width, height, rgb):
    """Writes a plain PNG of one colour."""
    rows = b"".join(b"\x00" + bytes(rgb) * width for _ in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    with open(path, "wb") as file:
        file.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                   + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def focused(node):
    state = states_of(node)
    return state is not None and state.contains(pyatspi.STATE_FOCUSED)


def focused_node(app, role=None):
    """The shown node that holds the keyboard (of that role), or None: the deepest focused one (the
    focus scopes around it, such as the history's list, report the focus too)."""
    found = None
    for node in walk(app.app):
        if (role is None or role_of(node) == role) and focused(node):
            found = node
    return found


def in_dialog(node, title=None):
    parent = node.parent
    while parent is not None:
        if role_of(parent) == "dialog":
            return title is None or (parent.name or "").startswith(title)
        parent = parent.parent
    return False


def tab_until(app, key, wanted, what, limit=30):
    """Presses `key` (Tab or Shift+Tab) until `wanted(node)` holds for the focused node."""
    for _ in range(limit):
        node = focused_node(app)
        if node is not None and wanted(node):
            return node
        app.key(key)
        app.wait(lambda: focused_node(app) is not None, "a focused node after the key")
    node = focused_node(app)
    if node is not None and wanted(node):
        return node
    raise AcceptanceFailure("the keyboard never reached " + what + "\n" + app.dump())


def preview_caption(app):
    return next((node for node in app.nodes() if role_of(node) == "text" and node.name == CAPTION and in_dialog(node)),
                None)


def file_row(app, name):
    return next((node for node in app.nodes()
                 if role_of(node) == "list item" and node.name == name and in_dialog(node, "Choose files")), None)


def pick_in_file_dialog(app, name, downs):
    """In the file dialog the keyboard is on its first row: Down `downs` times, then Return."""
    row = app.wait(lambda: file_row(app, name), "the file dialog's row of " + name)
    first = app.wait(lambda: focused_node(app, "list item"), "the keyboard on the file dialog's first row")
    for _ in range(downs):
        before = focused_node(app, "list item")
        app.key_until(KEY_DOWN, lambda: focused_node(app, "list item") not in (None, before), "the next row")
    app.wait(lambda: focused(row), "the keyboard on the row of " + name)
    app.key_until(KEY_RETURN, lambda: file_row(app, name) is None, "the file dialog to take " + name)
    del first


def open_chat(app):
    press_chat_row(app, CHAT)
    app.wait_for("text", EDITOR)
    app.focus("text", EDITOR)


def attach_two_pictures(app):
    # Tab leaves the editor for its first button.
    app.key(KEY_TAB)
    app.wait(lambda: focused(app.find("push button", ATTACH)), "Tab from the editor to '%s'" % ATTACH)
    app.key_until(KEY_SPACE, lambda: file_row(app, FIRST), "the file dialog")
    app.check_tree("file dialog")
    pick_in_file_dialog(app, FIRST, 0)
    caption = app.wait(lambda: preview_caption(app), "the attachment preview")
    app.wait(lambda: focused(caption), "the keyboard in the preview's caption")
    app.wait(lambda: app.find("dialog", "1 attachment selected"), "the preview named by its heading")
    app.check_tree("preview, one picture")
    add = tab_until(app, KEY_TAB, lambda node: role_of(node) == "push button" and node.name == ADD and in_dialog(node),
                    "the preview's 'Add'")
    app.key_until(KEY_SPACE, lambda: file_row(app, SECOND), "the file dialog from 'Add'")
    pick_in_file_dialog(app, SECOND, 1)
    app.wait(lambda: app.find("dialog", "2 attachments selected"), "the preview of two pictures, named by its heading")
    app.wait(lambda: focused(add), "the keyboard back on 'Add'")
    app.check_tree("preview, two pictures")


def send_with_caption(app):
    caption = tab_until(app, KEY_TAB, lambda node: node.name == CAPTION and in_dialog(node), "the caption")
    app.type_until_shown(caption, TYPED)
    # A second Return goes only to a preview that is still there: the first never arrived.
    app.key_until(KEY_RETURN, lambda: preview_caption(app) is None, "the preview to send and close")
    app.wait(lambda: focused(app.find("text", EDITOR)), "the keyboard back in the composer's editor")
    app.wait(lambda: album_tile(app, 2), "the album's pictures in the history")
    app.check_tree("album sent")


def album_tile(app, position):
    """The sent album's picture at `position` (1 or 2): a "Photo" that tells its place and file."""
    wanted = "%d of 2, %s" % (position, FIRST if position == 1 else SECOND)
    return next((node for node in app.nodes()
                 if role_of(node) == "push button" and node.name == PHOTO and (node.description or "") == wanted), None)


def position(app, text):
    return app.find("label", text)


def gallery_by_keys(app):
    tile = tab_until(app, KEY_SHIFT_TAB, lambda node: node.name == PHOTO and (node.description or "").startswith("2 of 2"),
                     "the album's second picture")
    app.key_until(KEY_RETURN, lambda: position(app, "2 / 2"), "the gallery at the second picture ('2 / 2')")
    app.check_tree("gallery")
    image = app.wait(lambda: app.find("image", "Hide controls"), "the gallery's picture")
    app.key_until(KEY_PLUS, lambda: (image.description or "") == "Zoom out", "+ to zoom the picture in")
    app.key_until(KEY_MINUS, lambda: (image.description or "") == "Zoom in", "- to zoom it back out")
    app.key_until(KEY_LEFT, lambda: position(app, "1 / 2"), "Left to the first picture ('1 / 2')")
    app.key_until(KEY_ESCAPE, lambda: position(app, "1 / 2") is None, "Escape to close the gallery")
    app.wait(lambda: album_tile(app, 2) and focused(album_tile(app, 2)), "the keyboard back on the tile")
    app.check_tree("gallery closed")
    del tile


def main():
    folder = tempfile.mkdtemp(prefix="velmo-keyboard-album-")
    png(os.path.join(folder, FIRST), 160, 120, (40, 110, 170))
    png(os.path.join(folder, SECOND), 120, 160, (200, 140, 60))
    os.chdir(folder)
    try:
        return run_scenario(__doc__, [sign_in, open_chat, attach_two_pictures, send_with_caption, gallery_by_keys])
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
