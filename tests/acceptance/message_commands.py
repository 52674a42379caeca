"""The commands on one message through AT-SPI: a screen-reader user signs in, opens a chat, focuses
a message and opens its menu with the Menu key, replies to it, forwards it to another chat, reacts
to it with an emoji chosen in the emoji panel, and deletes it after its confirmation.
usage: message_commands.py <velmo binary>"""

import sys

from sign_in_and_destinations import sign_in
from velmo_atspi import press_chat_row, find_by_prefix, press_node, run_scenario, states_of

import pyatspi

KEY_MENU = 0xFF67
CHAT = "Ирва Кравина"
OTHER_CHAT = "Команда Velmo"
# One of the user's own messages: it reads with "You" as its sender.
MESSAGE = "You, Встречаемся в 10:30"
EMOJI = "grinning face"
EMOJI_TEXT = "\U0001F600"


def message_tile(app):
    return find_by_prefix(app, "list item", MESSAGE)


def open_menu_with_keyboard(app):
    tile = app.wait(lambda: message_tile(app), "the message " + MESSAGE)
    tile.queryComponent().grabFocus()
    app.wait(lambda: states_of(tile).contains(pyatspi.STATE_FOCUSED), "the focus on the message")
    app.key_until(KEY_MENU, lambda: app.find("menu item", "Reply"), "menu item 'Reply'")


def open_menu(app):
    # The message's own press action opens its menu as well.
    press_node(app.wait(lambda: message_tile(app), "the message " + MESSAGE))
    app.wait_for("menu item", "Reply")


def open_chat(app):
    press_chat_row(app, CHAT)
    app.wait(lambda: app.find("heading", CHAT + ". Demo conversation"), "the conversation's heading")
    app.wait(lambda: message_tile(app), "the message " + MESSAGE)


def reply(app):
    open_menu_with_keyboard(app)
    app.check_tree("message menu")
    app.press("menu item", "Reply")
    app.wait_for("push button", "Cancel reply")
    app.check_tree("replying")
    app.press("push button", "Cancel reply")
    app.wait(lambda: app.find("push button", "Cancel reply") is None, "the reply to be cancelled")


def forward(app):
    open_menu(app)
    app.press("menu item", "Forward")
    app.press("push button", OTHER_CHAT)
    app.wait_for("alert", "Message forwarded")


def react(app):
    open_menu(app)
    app.press("menu item", "Add reaction")
    app.press("push button", EMOJI)
    app.wait(lambda: find_by_prefix(app, "push button", EMOJI_TEXT + " "), "the reaction under the message")


def delete(app):
    open_menu(app)
    app.press("menu item", "Delete message")
    app.wait_for("dialog", "Delete this local message?")
    app.check_tree("removal confirmation")
    app.press("push button", "Delete message")
    app.wait(lambda: message_tile(app) is None, "the message to leave the history")


def main():
    return run_scenario(__doc__, [sign_in, open_chat, reply, forward, react, delete])


if __name__ == "__main__":
    sys.exit(main())
