"""The composer through AT-SPI: a screen-reader user signs in, opens a chat, types a message and
sends it with Enter, finds it as the newest message of the history, then leaves a draft in one
chat, switches to another and back, and finds the draft again.
usage: compose_and_send.py <velmo binary>"""

import sys

from sign_in_and_destinations import sign_in
from velmo_atspi import press_chat_row, run_scenario

KEY_RETURN = 0xFF0D
EDITOR = "Message…"
FIRST_CHAT = "Ирва Кравина"
SECOND_CHAT = "Команда Velmo"
SENT = "Hello from the accessibility bus"
# The user's own messages read with "You" as their sender.
OWN = "You, "
DRAFT = "a draft to keep"


def editor_text(app):
    node = app.find("text", EDITOR)
    return app.text_of(node) if node is not None else None


def newest_message_names(app):
    return [node.name for node in app.nodes() if node.name and node.name.startswith(OWN + SENT)]


def send_with_enter(app):
    press_chat_row(app, FIRST_CHAT)
    app.type_into("text", EDITOR, SENT)
    app.check_tree("composer with text")
    # A second Return goes only to an editor that still holds the text: the first never arrived.
    app.key_until(KEY_RETURN, lambda: newest_message_names(app) or editor_text(app) != SENT,
                  "the send to start")
    app.wait(lambda: newest_message_names(app), "the sent message in the history")
    app.wait(lambda: editor_text(app) == "", "the composer to empty after the send")


def keep_draft_across_chats(app):
    app.type_into("text", EDITOR, DRAFT)
    press_chat_row(app, SECOND_CHAT)
    app.wait(lambda: editor_text(app) == "", "the other chat's empty composer")
    press_chat_row(app, FIRST_CHAT)
    app.wait(lambda: editor_text(app) == DRAFT, "the draft back in its chat")


def main():
    return run_scenario(__doc__, [sign_in, send_with_enter, keep_draft_across_chats])


if __name__ == "__main__":
    sys.exit(main())
