"""The acceptance scenario: a screen-reader user signs in with the demonstration account, reaches
the chats, visits every destination, opens and closes the app menu with the keyboard, and signs
out, all through AT-SPI. usage: sign_in_and_destinations.py <velmo binary>"""

import sys

import pyatspi

from velmo_atspi import (KEY_ESCAPE, KEY_TAB, AcceptanceFailure, run_scenario,
                         press_node, role_of, states_of, walk)

DEMO_EMAIL = "mirna@velmo.demo"
DEMO_PASSWORD = "brisk mountainpaths"
# Saved messages last: it opens the saved chat under "/chats", which the Chats button then returns
# to (and that chat counts as the saved destination).
DESTINATIONS = ["Calls", "Contacts", "Settings", "Chats", "Saved messages"]
KEY_SPACE = 0x20


def selected(node):
    state = states_of(node)
    return state is not None and state.contains(pyatspi.STATE_SELECTED)


def sign_in(app):
    app.wait_for("push button", "I already have an account")
    app.check_tree("welcome")
    app.press_changes("push button", "I already have an account",
                      lambda: app.find("push button", "Sign in"), "the sign-in form")
    app.type_into("text", "Email address", DEMO_EMAIL)
    app.type_into("password text", "Password", DEMO_PASSWORD, secret=True)
    app.check_tree("sign-in form, password typed")
    app.press("push button", "Sign in")
    chats = app.wait_for("push button", "Chats", timeout=30)
    app.wait(lambda: selected(chats), "the chats destination to be current after sign-in")
    app.check_tree("chats")


def visit_destinations(app):
    for name in DESTINATIONS:
        node = app.press("push button", name)
        app.wait(lambda: selected(node), "the %s destination to be current" % name)
        app.check_tree(name)


def open_and_close_menu_with_keyboard(app):
    app.focus("push button", "Velmo")
    app.key_until(KEY_SPACE, lambda: app.find("menu item", "Search chats"), "menu item 'Search chats'")
    app.check_tree("app menu")
    app.key_until(KEY_ESCAPE, lambda: app.find("menu item", "Search chats") is None, "the app menu to close")


def focused(node):
    state = states_of(node)
    return state is not None and state.contains(pyatspi.STATE_FOCUSED)


def tab_to(app, role, name, limit=20):
    """Moves the focus with Tab until it rests on `role` `name`, which must then be in view: a
    control below the fold scrolls into view as the focus reaches it."""
    for _ in range(limit):
        app.key(KEY_TAB)
        node = app.find(role, name)
        if node is not None and focused(node):
            return node
    raise AcceptanceFailure("Tab never reached %s '%s' in view\n%s" % (role, name, app.dump()))


def sign_out(app):
    # "Sign out of demo" sits below the fold at 1280 x 800: the keyboard reaches it from the last
    # row in view, and the page scrolls it into view.
    settings = app.press("push button", "Settings")
    app.wait(lambda: selected(settings), "the Settings destination to be current")
    app.focus("push button", "Language")
    button = tab_to(app, "push button", "Sign out of demo")
    # Escape closes the dialog and hands the focus back to the button.
    app.key_until(KEY_SPACE, lambda: app.find("dialog", "Sign out of demo"), "dialog 'Sign out of demo'")
    app.key_until(KEY_ESCAPE, lambda: app.find("dialog", "Sign out of demo") is None, "the sign-out dialog to close")
    app.wait(lambda: focused(button), "the focus back on the sign-out button")
    app.press("push button", "Sign out of demo")
    dialog = app.wait_for("dialog", "Sign out of demo")
    app.check_tree("sign-out dialog")
    confirm = app.wait(lambda: next((node for node in walk(dialog) if role_of(node) == "push button"
                                     and node.name == "Sign out of demo"), None),
                       "the dialog's sign-out button")
    press_node(confirm)
    app.wait_for("push button", "I already have an account", timeout=30)
    app.check_tree("welcome after sign-out")


def main():
    return run_scenario(__doc__, [sign_in, visit_destinations, open_and_close_menu_with_keyboard, sign_out])


if __name__ == "__main__":
    sys.exit(main())
