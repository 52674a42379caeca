"""Pictures of a conversation as a screen-reader user opens them, through AT-SPI only: a signed-in
user opens a chat that holds two pictures, presses the first picture's tile, which opens the media
gallery at "1 / 2", pages to the next picture with the Right arrow key ("2 / 2") and closes the
gallery with Escape, back to the conversation, where a mouse click in the composer and a pointer
moved over the history find the application still there. The gallery opens once more and closes
with a mouse click on its Close button, and the conversation takes a click again.
The running application is started with VELMO_DEMO_MEDIA=1, which gives the demonstration chat
"Нела Зорина" two generated pictures at its end.
usage: gallery.py <velmo binary>"""

import os
import sys
import time

import pyatspi

from sign_in_and_destinations import sign_in
from velmo_atspi import find_by_prefix, press_chat_row, press_node, role_of, run_scenario, states_of

KEY_RIGHT = 0xFF53
KEY_ESCAPE = 0xFF1B
CHAT = "Нела Зорина"
PHOTO = "Photo"
FIRST_PICTURE = "evening-1.png"
# The gallery header's menu button, a named button only the gallery shows.
GALLERY_MENU = "File details"
EDITOR = "Message…"
CLOSE = "Close"


def shown_photos(app):
    return [node for node in app.nodes() if role_of(node) == "push button" and node.name == PHOTO]


def first_photo(app):
    """The tile of the chat's older picture: the history lists its newest message first, so the
    tile is found by the message it sits in, which reads with the picture's file name."""
    for node in shown_photos(app):
        if node.parent is not None and FIRST_PICTURE in (node.parent.name or ""):
            return node
    return None


def position(app, text):
    """The gallery header's position text, when it reads `text`."""
    return app.find("label", text)


def gallery_open(app):
    return position(app, "1 / 2") or position(app, "2 / 2")


def open_chat(app):
    press_chat_row(app, CHAT)
    app.wait(lambda: find_by_prefix(app, "heading", CHAT + ". "), "the conversation's heading")
    # Both pictures of the chat show as tiles named "Photo" that open with their press action.
    app.wait(lambda: len(shown_photos(app)) >= 2, "the chat's two picture tiles")
    app.check_tree("conversation with pictures")


def open_gallery(app):
    press_node(app.wait(lambda: first_photo(app), "the first picture's tile"))
    app.wait(lambda: position(app, "1 / 2"), "the gallery at its first picture ('1 / 2')")
    app.wait_for("push button", GALLERY_MENU)
    app.check_tree("gallery, first picture")


def page_forward(app):
    # Another Right at the last picture changes nothing, so a repeated press is harmless.
    app.key_until(KEY_RIGHT, lambda: position(app, "2 / 2"), "the gallery's second picture ('2 / 2')")
    app.check_tree("gallery, second picture")


def close_with_escape(app):
    # Only pressed again while the gallery is still there: the first press never arrived.
    app.key_until(KEY_ESCAPE, lambda: not gallery_open(app), "the gallery to close")
    app.wait(lambda: app.find("push button", GALLERY_MENU) is None, "the gallery's buttons to go")
    app.wait(lambda: find_by_prefix(app, "heading", CHAT + ". "), "the conversation after the gallery")
    app.wait(lambda: len(shown_photos(app)) >= 2, "the picture tiles after the gallery")
    app.check_tree("gallery closed")


def in_gallery(node):
    """Whether the node sits in the gallery's dialog (named by the file it shows)."""
    parent = node.parent
    while parent is not None:
        if role_of(parent) == "dialog" and (parent.name or "").startswith("evening-"):
            return True
        parent = parent.parent
    return False


def gallery_close_button(app):
    for node in app.nodes():
        if role_of(node) == "push button" and node.name == CLOSE and in_gallery(node):
            return node
    return None


def use_conversation(app):
    """A mouse press and release in the composer, then the pointer over the history: the window
    delivers them through its overlay, which the gallery's popups have left."""
    editor = app.wait_for("text", EDITOR)
    app.click(editor)
    x, y, w, h = app.extents(editor)
    app.hover(x + w // 2, max(0, y - 150))
    app.hover(x + w // 3, max(0, y - 250))
    time.sleep(1.0)
    app.expect_alive("after a click in the conversation once the gallery had closed")
    app.wait(lambda: states_of(editor).contains(pyatspi.STATE_FOCUSED), "the focus in the composer after the click")
    app.expect_alive("after the pointer moved over the conversation")
    app.check_tree("conversation used after the gallery")


def close_with_the_mouse(app):
    open_gallery(app)
    button = app.wait(lambda: gallery_close_button(app), "the gallery's Close button")
    app.click(button)
    app.wait(lambda: not gallery_open(app), "the gallery to close after a click on Close")
    app.wait(lambda: app.find("push button", GALLERY_MENU) is None, "the gallery's buttons to go")
    use_conversation(app)


def main():
    os.environ["VELMO_DEMO_MEDIA"] = "1"
    return run_scenario(__doc__, [sign_in, open_chat, open_gallery, page_forward, close_with_escape,
                                  use_conversation, close_with_the_mouse])


if __name__ == "__main__":
    sys.exit(main())
