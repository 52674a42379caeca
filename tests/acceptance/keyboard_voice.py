"""A voice message recorded and cancelled with the keyboard alone, twice, through AT-SPI: a
screen-reader user signs in, opens a chat and, from the composer's editor, Tabs to "Record voice
message" and presses Space: the recording runs and the keyboard stays in the composer, on the
button that now sends it. Shift+Tab reaches the recording's "Cancel" and Space cancels it: the
voice panel goes and the keyboard is back in the composer's editor, not on the hidden button. The
same again a second time.
The scenario runs under with-pulseaudio.sh, whose microphone plays a tone.
usage: keyboard_voice.py <velmo binary>"""

import sys

from keyboard_album import KEY_SHIFT_TAB, KEY_SPACE, focused, focused_node, tab_until
from sign_in_and_destinations import sign_in
from velmo_atspi import KEY_TAB, press_chat_row, role_of, run_scenario

CHAT = "Тарвин"
EDITOR = "Message…"
RECORD = "Record voice message"
SEND = "Send message"
CANCEL = "Cancel"


def open_chat(app):
    press_chat_row(app, CHAT)
    app.wait_for("text", EDITOR)
    app.focus("text", EDITOR)


def record_and_cancel(app, round_):
    where = " (round %d)" % round_
    editor = app.wait_for("text", EDITOR)
    app.wait(lambda: focused(editor), "the keyboard in the composer's editor" + where)
    tab_until(app, KEY_TAB, lambda node: role_of(node) == "push button" and node.name == RECORD,
              "'%s'%s" % (RECORD, where))
    # The press starts a locked recording: the panel's "Cancel" shows, and the button now sends. A
    # second press would send the recording, so the key is pressed again only long after a loaded
    # machine has started the microphone.
    app.key_until(KEY_SPACE, lambda: app.find("push button", CANCEL), "the voice panel" + where, settle=20.0)
    app.wait(lambda: (focused_node(app) is not None and focused_node(app).name in (SEND, RECORD)),
             "the keyboard still on the record button" + where)
    app.check_tree("recording" + where)
    cancel = tab_until(app, KEY_SHIFT_TAB, lambda node: role_of(node) == "push button" and node.name == CANCEL,
                       "the recording's '%s'%s" % (CANCEL, where))
    # Once the panel has gone the keyboard is in the editor, where another press would type a space.
    app.key_until(KEY_SPACE, lambda: app.find("push button", CANCEL) is None, "the voice panel to go" + where,
                  settle=20.0)
    app.wait(lambda: focused(app.find("text", EDITOR)), "the keyboard back in the composer's editor" + where)
    app.check_tree("cancelled" + where)
    del cancel


def main():
    return run_scenario(__doc__, [sign_in, open_chat, lambda app: record_and_cancel(app, 1),
                                  lambda app: record_and_cancel(app, 2)])


if __name__ == "__main__":
    sys.exit(main())
