"""The acceptance scenario of the chat list: a screen-reader user signs in with the demonstration
account, searches the chat list through its search field, opens a chat from the results, moves the
list with its scroll bar's actions, switches the filter tabs, opens the archive view and leaves it
again, pins a chat and archives another through the row's actions menu opened with the keyboard,
and undoes the archiving from the snack bar, all through AT-SPI.
usage: chat_list.py <velmo binary>"""

import sys

import pyatspi

from sign_in_and_destinations import sign_in
from velmo_atspi import (KEY_ESCAPE, AcceptanceFailure, find_by_prefix, find_chat_row, press_chat_row, run_action,
                         run_scenario, states_of)

SEARCH = "Search"
FOUND = "Команда Velmo"
OTHER = "Ирва Кравина"
ARCHIVED = "Книжный клуб"
TO_PIN = "Нела Зорина"
TO_ARCHIVE = "Выходные"
KEY_MENU = 0xFF67


def search_and_open(app):
    app.wait(lambda: find_chat_row(app, OTHER), "the chat list's rows")
    app.type_into("text", SEARCH, "velmo")
    # The list filters as the user types: only the match is left.
    app.wait(lambda: find_chat_row(app, OTHER) is None, "the other chats to leave the list")
    app.wait(lambda: find_chat_row(app, FOUND), "the matching chat")
    app.check_tree("search results")
    press_chat_row(app, FOUND)
    app.wait(lambda: find_by_prefix(app, "heading", FOUND), "the conversation of " + FOUND)
    # Clearing the search brings every chat back.
    app.press("push button", "Clear search")
    app.wait(lambda: find_chat_row(app, OTHER), "every chat back after clearing the search")


def switch_tabs(app):
    unread = app.wait(lambda: find_by_prefix(app, "page tab", "Unread "), "the Unread tab")
    app.press("page tab", unread.name)
    # Irva's chat has nothing unread; the team's chat has.
    app.wait(lambda: find_chat_row(app, OTHER) is None, "the read chats to leave the Unread view")
    app.wait(lambda: find_chat_row(app, "Тарвин"), "an unread chat in the Unread view")
    app.press("page tab", "Work")
    app.wait(lambda: find_chat_row(app, "Тарвин") is None, "a personal chat to leave the Work view")
    app.wait(lambda: find_chat_row(app, FOUND), "a work chat in the Work view")
    app.press("page tab", "All")
    app.wait(lambda: find_chat_row(app, OTHER), "every chat back in the All view")
    app.check_tree("all chats")


def open_archive(app):
    entry = app.wait(lambda: find_by_prefix(app, "push button", "Archive, "), "the archive entry")
    app.press("push button", entry.name)
    app.wait(lambda: find_chat_row(app, ARCHIVED), "an archived chat in the archive view")
    app.wait(lambda: find_chat_row(app, OTHER) is None, "the main list to leave")
    app.wait_for("heading", "Archive")
    app.check_tree("archive view")
    app.press("push button", "Back to chats")
    app.wait(lambda: find_chat_row(app, OTHER), "the main list back")
    app.wait(lambda: find_chat_row(app, ARCHIVED) is None, "the archived chats to leave")


def open_row_menu(app, chat, item):
    """Focuses the chat's row and opens its actions menu with the Menu key."""
    row = app.wait(lambda: find_chat_row(app, chat), "the chat list's row of " + chat)
    row.queryComponent().grabFocus()
    app.wait(lambda: states_of(row).contains(pyatspi.STATE_FOCUSED), "the focus on the row of " + chat)
    app.key_until(KEY_MENU, lambda: app.find("menu item", item), "menu item '%s'" % item)
    app.check_tree("the row's actions menu")


def pin_chat(app):
    row = app.wait(lambda: find_chat_row(app, TO_PIN), "the chat list's row of " + TO_PIN)
    if row.name.endswith(". Pinned"):
        raise AcceptanceFailure(TO_PIN + " is pinned already: " + row.name)
    open_row_menu(app, TO_PIN, "Pin chat")
    app.press("menu item", "Pin chat")
    # The row says it is pinned, and its menu now offers to unpin it.
    app.wait(lambda: (find_chat_row(app, TO_PIN) or row).name.endswith(". Pinned"), "the pinned mark on " + TO_PIN)
    open_row_menu(app, TO_PIN, "Unpin chat")
    app.key_until(KEY_ESCAPE, lambda: app.find("menu item", "Unpin chat") is None, "the menu to close")


def archive_and_undo(app):
    open_row_menu(app, TO_ARCHIVE, "Archive chat")
    app.press("menu item", "Archive chat")
    app.wait(lambda: find_chat_row(app, TO_ARCHIVE) is None, "the archived chat to leave the list")
    app.wait_for("push button", "Undo")
    app.check_tree("the archive snack bar")
    app.press("push button", "Undo")
    app.wait(lambda: find_chat_row(app, TO_ARCHIVE), "the chat back in the list after Undo")


def scroll_with_the_scroll_bar(app):
    """The list's scroll bar moves the list through its increase and decrease actions."""
    bar = app.wait_for("scroll bar", "Chats")
    row = app.wait(lambda: find_chat_row(app, OTHER), "a row to follow")
    top = app.extents(row)[1]
    run_action(bar, "increase")
    app.wait(lambda: app.extents(row)[1] < top, "the list to move up under the scroll bar's increase")
    run_action(bar, "decrease")
    app.wait(lambda: app.extents(row)[1] == top, "the list back under the scroll bar's decrease")


def main():
    return run_scenario(__doc__, [sign_in, search_and_open, scroll_with_the_scroll_bar, switch_tabs, open_archive,
                                  pin_chat, archive_and_undo])


if __name__ == "__main__":
    sys.exit(main())
