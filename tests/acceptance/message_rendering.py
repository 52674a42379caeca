"""Messages as a screen-reader user meets them, through AT-SPI only: a signed-in user opens a
group chat and reads one message node for a received message (sender, text, time) and one for the
user's own (text, time, delivery status); then sends a message that holds a web address and
presses that address's link node in the history, which hands the address to the desktop's
opener (a stand-in xdg-open that writes down what it was given).
usage: message_rendering.py <velmo binary>"""

import os
import re
import stat
import sys
import tempfile

from sign_in_and_destinations import sign_in
from velmo_atspi import press_chat_row, press_node, role_of, run_scenario

KEY_RETURN = 0xFF0D
EDITOR = "Message…"
GROUP = "Команда Velmo"
SENDER = "Тарен"
RECEIVED = "Выложил новый прототип"
ADDRESS = "https://velmo.example/guide"
SENT = "The guide is at " + ADDRESS
TIME = r"\d{1,2}:\d{2}(\s?[AP]M)?"
STATUSES = ("Sending…", "Queued", "Delivered", "Read", "Not saved")

# The application finds xdg-open on its PATH: this one only records the address it was asked to open.
OPENER_DIR = tempfile.mkdtemp(prefix="velmo-opener-")
OPENED = os.path.join(OPENER_DIR, "opened.txt")


def install_opener():
    script = os.path.join(OPENER_DIR, "xdg-open")
    with open(script, "w", encoding="utf-8") as out:
        out.write('#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s"\n' % OPENED)
    os.chmod(script, stat.S_IRWXU)
    os.environ["PATH"] = OPENER_DIR + os.pathsep + os.environ.get("PATH", "")


def message_nodes(app):
    return [node for node in app.nodes() if role_of(node) == "list item" and node.name]


def read_received(app):
    press_chat_row(app, GROUP)
    # A group's heading reads the line its header shows.
    app.wait_for("heading", GROUP + ". Demo group · local messages")
    pattern = re.compile("^" + re.escape(SENDER + ", " + RECEIVED) + ", " + TIME + "$")
    node = app.wait(lambda: next((n for n in message_nodes(app) if pattern.match(n.name)), None),
                    "the received message read as sender, text and time")
    print("received: " + node.name)
    app.check_tree("group conversation")


def send_and_press_link(app):
    app.type_into("text", EDITOR, SENT)
    # The user's own message reads as "You", text, time and delivery status.
    sent = re.compile("^You, " + re.escape(SENT) + ", " + TIME + ", (" + "|".join(map(re.escape, STATUSES)) + ")$")
    # A second Return goes only to an editor that still holds the text: the first never arrived.
    app.key_until(KEY_RETURN, lambda: any(sent.match(n.name) for n in message_nodes(app))
                  or app.text_of(app.find("text", EDITOR)) != SENT, "the send to start")
    node = app.wait(lambda: next((n for n in message_nodes(app) if sent.match(n.name)), None),
                    "the sent message with its time and delivery status")
    print("sent: " + node.name)
    link = app.wait(lambda: app.find("link", ADDRESS), "the address's link node")
    app.check_tree("message with a link")
    press_node(link)
    app.wait(lambda: os.path.exists(OPENED) and ADDRESS in open(OPENED, encoding="utf-8").read(),
             "the address handed to the desktop's opener")


def main():
    install_opener()
    return run_scenario(__doc__, [sign_in, read_received, send_and_press_link])


if __name__ == "__main__":
    sys.exit(main())
