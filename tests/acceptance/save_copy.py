"""Saving a copy of a sent file through AT-SPI: a screen-reader user attaches a file of the
application's working folder and sends it, then presses the message's "Save a copy". The save
dialog opens with the keyboard in its "File name" field; the user types a new name in another
folder ("exports/…") and presses Return, and the copy is there with the sent bytes. A second copy
under the same name asks "Replace “…”?" first: "Cancel" writes nothing, "Replace" writes the
bytes. After each dialog the keyboard is back on "Save a copy".
usage: save_copy.py <velmo binary>"""

import os
import shutil
import sys
import tempfile
import time

from attach import PICKED, SEND, choose_from_menu, file_row, focused, in_dialog, open_chat, sent_messages
from sign_in_and_destinations import sign_in
from velmo_atspi import KEY_RETURN, AcceptanceFailure, press_node, role_of, run_scenario, walk

CHOOSE = "Choose files"
SAVE_TITLE = "Save a copy"
NAME_FIELD = "File name"
CONTENT = "Notes for the quarter.\nRevenue up, costs flat.\n"
COPY_NAME = "notes-copy.txt"


class Folder:
    """The scenario's working folder: the file it sends, and the folder the copies go to."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="velmo-save-copy-")
        self.exports = os.path.join(self.root, "exports")
        os.mkdir(self.exports)
        with open(os.path.join(self.root, PICKED), "w", encoding="utf-8") as file:
            file.write(CONTENT)

    def copy(self):
        return os.path.join(self.exports, COPY_NAME)


def copy_holds(path, text):
    try:
        with open(path, encoding="utf-8") as file:
            return file.read() == text
    except OSError:
        return False


def save_button(app):
    """The sent message's "Save a copy" button (not one in a dialog)."""
    for node in walk(app.app):
        if role_of(node) == "push button" and node.name == SAVE_TITLE and not in_dialog(node):
            return node
    return None


def name_field(app):
    for node in app.nodes():
        if role_of(node) == "text" and node.name == NAME_FIELD and in_dialog(node, SAVE_TITLE):
            return node
    return None


def replace_question(app):
    for node in app.nodes():
        if role_of(node) == "dialog" and (node.name or "").startswith("Replace “"):
            return node
    return None


def send_file(app):
    choose_from_menu(app, CHOOSE)
    row = app.wait(lambda: file_row(app, PICKED), "the file dialog's row of " + PICKED)
    if not focused(row):
        row.queryComponent().grabFocus()
    app.wait(lambda: focused(row), "the focus on the row of " + PICKED)
    app.key_until(KEY_RETURN, lambda: file_row(app, PICKED) is None, "the file dialog to take " + PICKED)
    send = app.wait(lambda: next((node for node in walk(app.app) if role_of(node) == "push button"
                                  and node.name == SEND and in_dialog(node)), None), "the preview's send button")
    press_node(send)
    app.wait(lambda: sent_messages(app, PICKED), "the message of " + PICKED + " in the history")


def open_save_dialog(app):
    press_node(app.wait(lambda: save_button(app), "the message's Save a copy button"))
    field = app.wait(lambda: name_field(app), "the save dialog's file name field")
    app.wait(lambda: focused(field), "the keyboard in the file name field")
    app.check_tree("save dialog")
    return field


def type_name(app, field, typed, expected):
    """Types over the selected part of the proposed name (the name before its extension)."""
    app.type_text(typed)
    app.wait(lambda: app.text_of(field) == expected, "the file name to read " + expected)


def close_and_find_focus_back(app):
    app.wait(lambda: name_field(app) is None, "the save dialog to close")
    app.wait(lambda: save_button(app) is not None and focused(save_button(app)),
             "the keyboard back on Save a copy")


def save_under_new_name(app, folder):
    field = open_save_dialog(app)
    type_name(app, field, "exports/notes-copy", "exports/notes-copy.txt")
    app.key(KEY_RETURN)
    app.wait(lambda: copy_holds(folder.copy(), CONTENT), "the copy in exports/ with the sent bytes")
    close_and_find_focus_back(app)


def asked_before_replacing(app, folder):
    # The user's own changes to the copy, which only "Replace" may overwrite.
    with open(folder.copy(), "w", encoding="utf-8") as file:
        file.write("edited by hand\n")
    field = open_save_dialog(app)
    # The dialog opens where the last copy went.
    type_name(app, field, "notes-copy", COPY_NAME)
    app.key_until(KEY_RETURN, lambda: replace_question(app), "the question before replacing " + COPY_NAME)
    question = replace_question(app)
    if question.name != "Replace “" + COPY_NAME + "”?":
        raise AcceptanceFailure("the question reads " + question.name)
    app.check_tree("replace question")
    press_node(app.wait(lambda: next((node for node in walk(question) if role_of(node) == "push button"
                                      and node.name == "Cancel"), None), "the question's Cancel"))
    app.wait(lambda: replace_question(app) is None, "the question to close")
    time.sleep(1.0)
    if not copy_holds(folder.copy(), "edited by hand\n"):
        raise AcceptanceFailure("Cancel replaced the copy")
    app.wait(lambda: focused(name_field(app)), "the keyboard back in the file name field")
    app.key_until(KEY_RETURN, lambda: replace_question(app), "the question again")
    question = replace_question(app)
    press_node(app.wait(lambda: next((node for node in walk(question) if role_of(node) == "push button"
                                      and node.name == "Replace"), None), "the question's Replace"))
    app.wait(lambda: copy_holds(folder.copy(), CONTENT), "the copy replaced by the sent bytes")
    close_and_find_focus_back(app)


def main():
    folder = Folder()
    # The file dialog opens in the application's working folder.
    os.chdir(folder.root)
    try:
        return run_scenario(__doc__, [sign_in, open_chat, send_file,
                                      lambda app: save_under_new_name(app, folder),
                                      lambda app: asked_before_replacing(app, folder)])
    finally:
        os.chdir("/")
        shutil.rmtree(folder.root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
