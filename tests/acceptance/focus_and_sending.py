"""Where the keyboard goes, through AT-SPI: a screen-reader user signs in and opens a chat; closes
the in-chat search and types straight into the composer; closes the message menu with Escape,
the forward dialog with Cancel and with a destination, and the delete confirmation with Cancel,
and each time finds the focus back on the message; then jumps far up the history with the search
and sends a message, which then shows whole in the history.
usage: focus_and_sending.py <velmo binary>"""

import sys

import pyatspi

from sign_in_and_destinations import sign_in
from velmo_atspi import (KEY_ESCAPE, KEY_RETURN, find_by_prefix, press_chat_row, press_node,
                         run_scenario, states_of)

KEY_MENU = 0xFF67
CHAT = "Ирва Кравина"
OTHER_CHAT = "Команда Velmo"
MESSAGE = "You, Встречаемся в 10:30"
OLDEST = "Привет! Как твоя неделя?"
# Found in the oldest message among others. The registry types Cyrillic through one borrowed key
# code, so a Cyrillic string arrives as one repeated letter: queries stay in ASCII.
OLDEST_QUERY = "?"
EDITOR = "Message…"
TYPED = "typed after the search"
SENT = "sent from far up"


def focused(node):
    state = states_of(node)
    return state is not None and state.contains(pyatspi.STATE_FOCUSED)


def message_tile(app, text=MESSAGE):
    return find_by_prefix(app, "list item", text, within="Messages")


def editor_text(app):
    node = app.find("text", EDITOR)
    return app.text_of(node) if node is not None else None


def open_chat(app):
    press_chat_row(app, CHAT)
    app.wait(lambda: message_tile(app), "the message " + MESSAGE)
    app.wait_for("text", EDITOR)


def close_search_and_type(app):
    app.press_changes("push button", "Search messages", lambda: app.find("text", "Search messages"),
                      "the search field")
    app.type_into("text", "Search messages", "10")
    app.press("push button", "Close search")
    app.wait(lambda: app.find("text", "Search messages") is None, "the search field to close")
    # Keys typed now go to the composer, not to the hidden search field.
    editor = app.wait(lambda: focused(app.find("text", EDITOR)) and app.find("text", EDITOR),
                      "the focus on the composer")
    app.type_until_shown(editor, TYPED)
    app.clear(editor)


def focus_message_and_open_menu(app):
    tile = app.wait(lambda: message_tile(app), "the message " + MESSAGE)
    tile.queryComponent().grabFocus()
    app.wait(lambda: focused(message_tile(app)), "the focus on the message")
    app.key_until(KEY_MENU, lambda: app.find("menu item", "Reply"), "menu item 'Reply'")


def focus_back_on_message(app, after):
    app.wait(lambda: focused(message_tile(app)), "the focus back on the message after " + after)


def menu_escape(app):
    focus_message_and_open_menu(app)
    # Pressed once: a second Escape would reach the chats screen and close the conversation.
    app.key(KEY_ESCAPE)
    app.wait(lambda: app.find("menu item", "Reply") is None, "the message menu to close")
    focus_back_on_message(app, "the menu's Escape")


def forward_cancel_and_send(app):
    focus_message_and_open_menu(app)
    app.press("menu item", "Forward")
    app.wait_for("dialog", "Forward to")
    app.press("push button", "Cancel")
    app.wait(lambda: app.find("dialog", "Forward to") is None, "the forward dialog to close")
    focus_back_on_message(app, "cancelling the forward dialog")

    focus_message_and_open_menu(app)
    app.press("menu item", "Forward")
    app.wait_for("dialog", "Forward to")
    app.press("push button", OTHER_CHAT)
    app.wait_for("alert", "Message forwarded")
    focus_back_on_message(app, "forwarding")


def delete_cancel(app):
    focus_message_and_open_menu(app)
    app.press("menu item", "Delete message")
    app.wait_for("dialog", "Delete this local message?")
    app.press("push button", "Cancel")
    app.wait(lambda: app.find("dialog", "Delete this local message?") is None, "the confirmation to close")
    focus_back_on_message(app, "cancelling the delete confirmation")


def send_while_scrolled_up(app):
    # The search jumps to the oldest message: the newest end is far below the fold then.
    app.press_changes("push button", "Search messages", lambda: app.find("text", "Search messages"),
                      "the search field")
    app.type_into("text", "Search messages", OLDEST_QUERY)
    result = app.wait(lambda: find_by_prefix(app, "list item", OLDEST, pressable=True,
                                             within="Search messages"), "the search result")
    press_node(result)
    app.wait_for("push button", "Back to position")
    history = app.wait_for("list", "Messages")
    app.wait(lambda: message_tile(app, OLDEST) and app.within(message_tile(app, OLDEST), history),
             "the oldest message in view")
    app.type_into("text", EDITOR, SENT)
    # A second Return goes only to an editor that still holds the text: the first never arrived.
    app.key_until(KEY_RETURN, lambda: editor_text(app) != SENT, "the send to start")
    app.wait(lambda: message_tile(app, "You, " + SENT) and app.within(message_tile(app, "You, " + SENT), history),
             "the sent message whole in the history's view")
    app.check_tree("sent while scrolled up")


def main():
    return run_scenario(__doc__, [sign_in, open_chat, close_search_and_type, menu_escape,
                                  forward_cancel_and_send, delete_cancel, send_while_scrolled_up])


if __name__ == "__main__":
    sys.exit(main())
