"""The acceptance scenario of Saved messages and the profile inspector: a screen-reader user signs
in with the demonstration account, opens Saved messages from the navigation, which opens the
saved-messages conversation, then opens a chat's profile from the conversation header (the
inspector opens beside the conversation) and closes it with Escape, all through AT-SPI.
usage: saved_messages.py <velmo binary>"""

import sys

from sign_in_and_destinations import focused, selected, sign_in
from velmo_atspi import press_chat_row, KEY_ESCAPE, run_scenario

# The heading reads what the header shows for the saved chat.
SAVED_HEADING = "Saved messages. Personal local notes"
CHAT = "Ирва Кравина"


def open_saved(app):
    saved = app.press("push button", "Saved messages")
    # The saved-messages screen opens the chat, which stays under the saved destination.
    app.wait_for("heading", SAVED_HEADING, timeout=10)
    app.wait(lambda: selected(saved), "the saved destination to be current")
    app.check_tree("saved messages")


def open_and_close_profile(app):
    app.press("push button", "Chats")
    press_chat_row(app, CHAT)
    app.wait(lambda: app.find("heading", CHAT + ". Demo conversation"), "the conversation's heading")
    app.press_changes("push button", "Contact profile", lambda: app.find("push button", "Close profile"),
                      "the profile inspector")
    close = app.find("push button", "Close profile")
    app.wait(lambda: focused(close), "the focus on the inspector's close button")
    app.check_tree("profile inspector")
    app.key_until(KEY_ESCAPE, lambda: app.find("push button", "Close profile") is None,
                  "the inspector to close on Escape")
    app.wait_for("heading", CHAT + ". Demo conversation")


def main():
    return run_scenario(__doc__, [sign_in, open_saved, open_and_close_profile])


if __name__ == "__main__":
    sys.exit(main())
