"""The compact desktop layout through AT-SPI: in a window 700 pixels wide, a screen-reader user
signs in, goes to Contacts through the navigation drawer, and leaves Contacts again with the
page's own drawer button, all with the accessibility press a mouse click runs too.
usage: compact_contacts.py <velmo binary>"""

import sys

from sign_in_and_destinations import DEMO_EMAIL, DEMO_PASSWORD
from velmo_atspi import find_chat_row, run_scenario

MENU = "Open navigation menu"
CHAT = "Ирва Кравина"


def sign_in_compact(app):
    app.press_changes("push button", "I already have an account",
                      lambda: app.find("push button", "Sign in"), "the sign-in form")
    app.type_into("text", "Email address", DEMO_EMAIL)
    app.type_into("password text", "Password", DEMO_PASSWORD, secret=True)
    app.press("push button", "Sign in")
    # The compact frame: no rail, a top bar with the drawer button.
    app.wait_for("push button", MENU, timeout=max(30, app.timeout))
    app.wait(lambda: find_chat_row(app, CHAT), "the chat list")
    frame = app.app.getChildAtIndex(0)
    width = app.extents(frame)[2]
    if width >= 760:
        raise AssertionError("the window is %d pixels wide, not compact" % width)
    app.check_tree("compact chats")


def go_through_drawer(app, destination):
    """Opens the drawer and presses `destination` in it. Each press is looked up afresh and asked
    again only while its effect has not shown: a page change can leave the previous page's drawer
    button in the tree for a moment, and a press on it then opens nothing."""
    def drawer_open():
        return app.find("push button", destination) is not None

    app.retry_press(lambda: app.find("push button", MENU), drawer_open, "the drawer to open")
    app.retry_press(lambda: app.find("push button", destination), lambda: not drawer_open(),
                    "the drawer to close after pressing " + destination)


def visit_and_leave_contacts(app):
    go_through_drawer(app, "Contacts")
    app.wait_for("heading", "Contacts")
    # The page's own drawer button is the way out.
    app.wait_for("push button", MENU)
    app.check_tree("compact contacts")
    go_through_drawer(app, "Chats")
    app.wait(lambda: find_chat_row(app, CHAT), "the chat list after leaving Contacts")
    app.wait(lambda: app.find("heading", "Contacts") is None, "Contacts to be left")


def main():
    return run_scenario(__doc__, [sign_in_compact, visit_and_leave_contacts],
                        arguments=["-qwindowgeometry", "700x800+0+0"])


if __name__ == "__main__":
    sys.exit(main())
