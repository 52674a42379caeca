"""What people wrote is shown as written and reaches nobody, through AT-SPI: a screen-reader user
signs in and adds a contact whose name reads like markup with a picture from a local port. In a
chat a message is edited to the same text, which the edit bar and then the reply bar of a reply
to it quote; it is also the caption of a picture picked in the file dialog, which the gallery
shows. Nothing ever connects to that port (text read as markup would fetch the picture; the
accessibility names read the text as written either way). A video sent next plays in the gallery
although another user took the name of the media cache in the shared temporary directory first.
A call opened from the chat runs as its own process, whose command line names nobody.
usage: shown_as_written.py <velmo binary>"""

import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

import pyatspi

from attach import choose_from_menu, file_row, focused, in_dialog, preview_send
from sign_in_and_destinations import sign_in
from velmo_atspi import (KEY_MENU, KEY_RETURN, KEY_ESCAPE, AcceptanceFailure, find_by_prefix, press_chat_row,
                         press_node, role_of, run_scenario, states_of)

CHAT = "Ирва Кравина"
CHAT_ID = "irva"
EDITOR = "Message…"
CHOOSE = "Choose files"
PICTURE = "harbour.png"
VIDEO = "waves.mp4"
OWN = "You, "
# A delivered message of the user's in the chat, which the scenario edits.
EDITED = "Встречаемся в 10:30"


class Listener:
    """A local port that counts who connects to it (it never answers)."""

    def __init__(self):
        self.socket = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.socket.bind(("127.0.0.1", 0))
        self.socket.listen(8)
        self.port = self.socket.getsockname()[1]
        self.connections = 0
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                connection, _ = self.socket.accept()
            except OSError:
                return
            self.connections += 1
            connection.close()


LISTENER = Listener()
HOSTILE = 'look <img src="http://127.0.0.1:%d/x.png"> <b>bold</b>' % LISTENER.port


def add_contact(app):
    app.press("push button", "Contacts")
    app.wait_for("heading", "Contacts")
    app.press("push button", "Add contact")
    app.wait_for("push button", "Save")
    app.type_into("text", "Name", HOSTILE)
    app.press("push button", "Save")
    # Read as markup, the row would have fetched its picture from the port (checked at the end).
    app.wait(lambda: find_by_prefix(app, "push button", HOSTILE), "the contact named " + HOSTILE)
    app.check_tree("contacts with the new contact")


def open_chat(app):
    app.press("push button", "Chats")
    press_chat_row(app, CHAT)
    app.wait_for("text", EDITOR)


def own_message_with(app, file_name):
    for node in app.nodes():
        name = node.name or ""
        if role_of(node) == "list item" and name.startswith(OWN) and file_name in name and not in_dialog(node):
            return node
    return None


def pick_and_send(app, file_name):
    choose_from_menu(app, CHOOSE)
    row = app.wait(lambda: file_row(app, file_name), "the file dialog's row of " + file_name)
    if not focused(row):
        row.queryComponent().grabFocus()
    app.wait(lambda: focused(row), "the focus on the row of " + file_name)
    app.key_until(KEY_RETURN, lambda: file_row(app, file_name) is None, "the file dialog to take " + file_name)
    send = app.wait(lambda: preview_send(app), "the attachment preview of " + file_name)
    press_node(send)
    app.wait(lambda: preview_send(app) is None, "the preview to close after the send")
    return app.wait(lambda: own_message_with(app, file_name), "the message of " + file_name + " in the history")


def send_captioned_picture(app):
    # The composer's draft becomes the picture's caption.
    app.type_into("text", EDITOR, HOSTILE)
    message = pick_and_send(app, PICTURE)
    if HOSTILE not in (message.name or ""):
        raise AcceptanceFailure("the picture's message does not read its caption: " + (message.name or ""))


def tile_in(app, message_file, role, prefix):
    """The attachment tile (a named button) inside the message that carries `message_file`."""
    message = own_message_with(app, message_file)
    if message is None:
        return None
    stack = [message]
    while stack:
        node = stack.pop()
        if role_of(node) == role and (node.name or "").startswith(prefix):
            return node
        stack.extend(node.getChildAtIndex(i) for i in range(node.childCount))
    return None


def caption_in_gallery(app):
    press_node(app.wait(lambda: tile_in(app, PICTURE, "push button", "Photo"), "the picture's tile"))
    app.wait(lambda: app.find("label", HOSTILE), "the gallery's caption as written")
    app.check_tree("gallery with the caption")
    app.key_until(KEY_ESCAPE, lambda: app.find("label", HOSTILE) is None, "the gallery to close")


def own_message(app, text):
    return find_by_prefix(app, "list item", OWN + text)


def open_menu_of(app, text, item):
    message = app.wait(lambda: own_message(app, text), "the message " + text)
    message.queryComponent().grabFocus()
    app.wait(lambda: states_of(message).contains(pyatspi.STATE_FOCUSED), "the focus on the message " + text)
    app.key_until(KEY_MENU, lambda: app.find("menu item", item), "menu item '%s'" % item)
    app.press("menu item", item)


def context_bar_reads(app, prefix):
    """The bar above the composer, which reads what it shows: its title, then the quoted text."""
    return any((node.name or "").startswith(prefix) and HOSTILE in node.name
               and not (node.name or "").startswith(OWN) for node in app.nodes())


def edit_bar(app):
    # A delivered message of the user's becomes the text; the edit bar quotes the editor as typed.
    open_menu_of(app, EDITED, "Edit")
    app.wait_for("push button", "Cancel editing")
    editor = app.wait_for("text", EDITOR)
    app.clear(editor)
    app.type_until_shown(editor, HOSTILE)
    app.wait(lambda: context_bar_reads(app, "Editing message"), "the edit bar quoting " + HOSTILE)
    app.check_tree("editing a message")
    app.press("push button", "Save message")
    app.wait(lambda: own_message(app, HOSTILE), "the edited message in the history")


def reply_bar(app):
    open_menu_of(app, HOSTILE, "Reply")
    app.wait_for("push button", "Cancel reply")
    app.wait(lambda: context_bar_reads(app, "Reply to "), "the reply bar quoting " + HOSTILE)
    app.check_tree("replying to the message")
    app.press("push button", "Cancel reply")
    app.wait(lambda: app.find("push button", "Cancel reply") is None, "the reply to be cancelled")


def video_plays(app):
    pick_and_send(app, VIDEO)
    press_node(app.wait(lambda: tile_in(app, VIDEO, "push button", "Video"), "the video's tile"))
    play = app.wait(lambda: app.find("push button", "Play") or app.find("push button", "Pause"),
                    "the gallery's playback button")
    if play.name == "Play":
        press_node(play)
    app.wait(lambda: app.find("push button", "Pause"), "the video to play")
    app.check_tree("gallery playing the video")
    app.key_until(KEY_ESCAPE, lambda: app.find("push button", "Pause") is None, "the gallery to close")
    # The copy played from lives in the user's own cache folder, and nothing went to the shared one.
    cache = os.path.join(os.environ["XDG_CACHE_HOME"], "Velmo", "Velmo", "velmo-cache-v1")
    if not os.path.isdir(cache):
        raise AcceptanceFailure("no media cache in " + cache)
    shared = sorted(name for name in os.listdir(NOT_OURS_TEMPORARY) if name.startswith("velmo-"))
    if shared != ["velmo-cache-v1"]:
        raise AcceptanceFailure("the application wrote to the shared temporary directory: %s" % shared)


def children_of(pid):
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == pid:
            found.append(int(entry))
    return found


def command_line(pid):
    with open("/proc/%d/cmdline" % pid, "rb") as file:
        return file.read().replace(b"\0", b" ").decode("utf-8", "replace")


def call_window_names_nobody(app):
    app.press("push button", "Video call")
    velmo = app.processes[-1].pid
    windows = app.wait(lambda: [pid for pid in children_of(velmo) if "--velmo-window-id" in command_line(pid)],
                       "the call window's process")
    for pid in windows:
        line = command_line(pid)
        if CHAT in line or CHAT_ID in line.split() or '"chatId"' in line or "Irva" in line:
            raise AcceptanceFailure("the call window's command line names the call: " + line)


def listener_heard_nothing(app):
    time.sleep(1)
    if LISTENER.connections:
        raise AcceptanceFailure("%d connection(s) reached the local port" % LISTENER.connections)


def make_media(folder):
    subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=10", "-frames:v", "1",
                    os.path.join(folder, PICTURE)], check=True)
    subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=10:duration=30",
                    "-pix_fmt", "yuv420p", os.path.join(folder, VIDEO)], check=True)


NOT_OURS_TEMPORARY = None


def main():
    global NOT_OURS_TEMPORARY
    folder = tempfile.mkdtemp(prefix="velmo-shown-")
    picking = os.path.join(folder, "picking")
    os.mkdir(picking)
    make_media(picking)
    # The temporary directory every user shares, where another user took the cache's name first
    # (a file of that name refuses any cache there just as another user's folder does).
    NOT_OURS_TEMPORARY = os.path.join(folder, "shared-tmp")
    os.mkdir(NOT_OURS_TEMPORARY)
    with open(os.path.join(NOT_OURS_TEMPORARY, "velmo-cache-v1"), "w") as taken:
        taken.write("someone else's\n")
    os.environ["TMPDIR"] = NOT_OURS_TEMPORARY
    os.chdir(picking)
    try:
        return run_scenario(__doc__, [sign_in, add_contact, open_chat, edit_bar, reply_bar, send_captioned_picture,
                                      caption_in_gallery, video_plays, call_window_names_nobody,
                                      listener_heard_nothing])
    finally:
        os.chdir("/")
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
