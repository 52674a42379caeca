"""The acceptance scenario of a conversation: a screen-reader user signs in with the
demonstration account, opens a demonstration chat from the chats page, opens the in-chat search,
types a query, jumps to a result and closes the search again, then opens another chat from the
list and comes back, all through AT-SPI.
usage: open_chat_and_search.py <velmo binary>"""

import sys

from sign_in_and_destinations import sign_in
from velmo_atspi import find_by_prefix, press_chat_row, press_node, run_scenario

CHAT = "Ирва Кравина"
OTHER = "Тарвин"
OTHER_MESSAGE = "Давай обсудим завтра"
QUERY = "10:30"
MATCH = "Встречаемся в 10:30"


def open_chat(app):
    # The chats page lists its chats as list items that open with their press action; a row is
    # named by the chat's name and then the rest of its summary.
    press_chat_row(app, CHAT)
    app.wait(lambda: app.find("heading", CHAT + ". Demo conversation"), "the conversation's heading")
    app.wait_for("push button", "Voice call")
    app.check_tree("open conversation")


def search_and_jump(app):
    app.press_changes("push button", "Search messages", lambda: app.find("text", "Search messages"),
                      "the search field")
    app.type_into("text", "Search messages", QUERY)
    # Results are list items named by their snippet and time.
    result = app.wait(lambda: find_by_prefix(app, "list item", MATCH, pressable=True,
                                                   within="Search messages"), "a search result for " + QUERY)
    app.wait_for("push button", "Previous match")
    app.wait_for("push button", "Next match")
    app.check_tree("search results")
    press_node(result)
    # The jump saves where the reader was: "Back to position" appears.
    app.wait_for("push button", "Back to position")


def close_search(app):
    app.press("push button", "Close search")
    app.wait(lambda: app.find("text", "Search messages") is None, "the search field to close")
    # Closing returns the reader to where the search started.
    app.wait(lambda: app.find("push button", "Back to position") is None, "the reader to return")
    app.wait_for("heading", CHAT + ". Demo conversation")
    app.check_tree("search closed")


def switch_chats(app):
    # Another chat chosen while one is open: its heading and messages replace the first one's,
    # and none of the first chat's messages stays to be read.
    press_chat_row(app, OTHER)
    app.wait(lambda: app.find("heading", OTHER + ". Demo conversation"), "the other conversation's heading")
    app.wait(lambda: find_by_prefix(app, "list item", OTHER_MESSAGE, within="Messages"), "the other chat's messages")
    app.wait(lambda: app.find("heading", CHAT + ". Demo conversation") is None, "the first heading to go")
    app.wait(lambda: find_by_prefix(app, "list item", MATCH, within="Messages") is None,
             "the first chat's messages to go")
    app.check_tree("another conversation")
    press_chat_row(app, CHAT)
    app.wait(lambda: app.find("heading", CHAT + ". Demo conversation"), "the first conversation's heading again")
    app.wait(lambda: find_by_prefix(app, "list item", OTHER_MESSAGE, within="Messages") is None,
             "the other chat's messages to go")
    app.wait_for("push button", "Search messages")


def main():
    return run_scenario(__doc__, [sign_in, open_chat, search_and_jump, close_search, switch_chats])


if __name__ == "__main__":
    sys.exit(main())
