"""Attaching files through AT-SPI: a screen-reader user signs in and opens a chat. The paper-clip
button's menu (opened with the Menu key) offers the sources. "Choose files" opens the file
dialog in the application's working folder, which holds one file; Return on its focused row
picks it. Then a second file is copied (the scenario puts it on the X clipboard as a file
manager's "Copy" does) and "Paste attachment" takes it. Each time the attachment preview opens
with the file, its "Send message" button sends it, the preview closes and the history shows the
new message with the file's name.
usage: attach.py <velmo binary>"""

import os
import shutil
import sys
import tempfile

import pyatspi

from sign_in_and_destinations import sign_in
from velmo_atspi import (KEY_MENU, KEY_RETURN, AcceptanceFailure, press_chat_row, press_node, role_of,
                         run_scenario, states_of, walk)
from x_clipboard import FileClipboard

CHAT = "Ирва Кравина"
EDITOR = "Message…"
ATTACH = "Attach file"
CHOOSE = "Choose files"
PASTE = "Paste attachment"
SEND = "Send message"
PICKED = "quarterly-notes.txt"
PASTED = "meeting-agenda.txt"
# The user's own messages read with "You" as their sender.
OWN = "You, "


def in_dialog(node, title=None):
    """Whether the node sits in a dialog (the preview or the file dialog, or only the one of that
    title), not in the conversation behind it."""
    parent = node.parent
    while parent is not None:
        if role_of(parent) == "dialog":
            return title is None or parent.name == title
        parent = parent.parent
    return False


def preview_send(app):
    for node in walk(app.app):
        if role_of(node) == "push button" and node.name == SEND and in_dialog(node):
            return node
    return None


def preview_shows(app, file_name):
    return any(file_name in (node.name or "") and in_dialog(node) for node in app.nodes())


def sent_messages(app, file_name):
    return [node for node in app.nodes()
            if (node.name or "").startswith(OWN) and file_name in node.name and not in_dialog(node)]


def file_row(app, file_name):
    """The file dialog's row of `file_name`: a list item named after its file."""
    for node in app.nodes():
        if role_of(node) == "list item" and node.name == file_name and in_dialog(node, CHOOSE):
            return node
    return None


def focused(node):
    state = states_of(node)
    return state is not None and state.contains(pyatspi.STATE_FOCUSED)


def open_chat(app):
    press_chat_row(app, CHAT)
    app.wait_for("text", EDITOR)
    app.wait_for("push button", ATTACH)


def choose_from_menu(app, item):
    app.focus("push button", ATTACH)
    # The menu stays open once it has come, so another Menu press is harmless.
    app.key_until(KEY_MENU, lambda: app.find("menu item", item), "the attach button's menu")
    app.check_tree("attach menu")
    press_node(app.find("menu item", item))


def wait_for_preview(app, file_name):
    app.wait(lambda: preview_send(app) and preview_shows(app, file_name),
             "the attachment preview with " + file_name)
    app.check_tree("attachment preview")


def send_preview(app, file_name):
    if sent_messages(app, file_name):
        raise AcceptanceFailure("the history shows " + file_name + " before it was sent")
    press_node(app.wait(lambda: preview_send(app), "the preview's send button"))
    app.wait(lambda: preview_send(app) is None, "the preview to close after the send")
    app.wait(lambda: sent_messages(app, file_name), "the message of " + file_name + " in the history")
    app.check_tree("conversation after the send")


def pick_in_file_dialog(app):
    choose_from_menu(app, CHOOSE)
    row = app.wait(lambda: file_row(app, PICKED), "the file dialog's row of " + PICKED)
    # The toolkit's dialog, titled and with its parts named by the application.
    app.wait(lambda: any(role_of(node) == "dialog" and node.name == CHOOSE for node in app.nodes()),
             "the file dialog titled " + CHOOSE)
    app.check_tree("file dialog")
    if not focused(row):
        row.queryComponent().grabFocus()
    app.wait(lambda: focused(row), "the focus on the row of " + PICKED)
    # Return is pressed again only while the dialog is still there: the first never arrived.
    app.key_until(KEY_RETURN, lambda: file_row(app, PICKED) is None, "the file dialog to take " + PICKED)
    wait_for_preview(app, PICKED)
    send_preview(app, PICKED)


def paste_from_clipboard(app, clipboard):
    choose_from_menu(app, PASTE)
    wait_for_preview(app, PASTED)
    # The file came through the clipboard as a list of file URLs, not from anywhere else.
    if "text/uri-list" not in clipboard.served:
        raise AcceptanceFailure("the clipboard was never asked for its files (asked for: %s)" % clipboard.served)
    send_preview(app, PASTED)


def write_file(folder, name, text):
    path = os.path.join(folder, name)
    with open(path, "w", encoding="utf-8") as file:
        file.write(text)
    return path


def main():
    folder = tempfile.mkdtemp(prefix="velmo-attach-")
    # The file dialog opens in the application's working folder: one file there to pick.
    picking = os.path.join(folder, "picking")
    os.mkdir(picking)
    write_file(picking, PICKED, "Notes for the quarter.\n")
    pasted = write_file(folder, PASTED, "1. Budget\n2. Hiring\n")
    os.chdir(picking)
    try:
        with FileClipboard([pasted]) as clipboard:
            return run_scenario(__doc__, [sign_in, open_chat, pick_in_file_dialog,
                                          lambda app: paste_from_clipboard(app, clipboard)])
    except RuntimeError as error:
        print("FAILED: %s" % error, file=sys.stderr)
        return 1
    finally:
        os.chdir("/")
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
