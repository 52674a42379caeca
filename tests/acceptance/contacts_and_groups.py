"""Contacts and groups through AT-SPI: a screen-reader user signs in, opens the contacts page,
creates a group of two contacts in the group editor, and lands in the new group's chat.
usage: contacts_and_groups.py <velmo binary>"""

import sys

import pyatspi

from sign_in_and_destinations import sign_in
from velmo_atspi import run_scenario, states_of

GROUP = "Weekend hike"
MEMBERS = ["Тарвин", "Нела Зорина"]


def checked(node):
    state = states_of(node)
    return state is not None and state.contains(pyatspi.STATE_CHECKED)


def open_contacts(app):
    app.press("push button", "Contacts")
    app.wait_for("heading", "Contacts")
    app.wait_for("push button", MEMBERS[0])
    app.check_tree("contacts page")


def create_group(app):
    app.press("push button", "Create group")
    app.wait_for("dialog", "Create group")
    app.check_tree("group editor")
    app.type_into("text", "Group name", GROUP)
    for name in MEMBERS:
        app.press("check box", name)
        # The rows are built anew after each change: look the row up again.
        app.wait(lambda: checked(app.find("check box", name)), "%s to be chosen" % name)
    app.wait_for("label", "Selected: 2")
    app.check_tree("group editor with two members")
    app.press("push button", "Save")
    app.wait(lambda: app.find("dialog", "Create group") is None, "the group editor to close")
    app.wait(lambda: any(node.name and node.name.startswith(GROUP) for node in app.nodes()),
             "the new group's chat")
    app.check_tree("the new group's chat")


def main():
    return run_scenario(__doc__, [sign_in, open_contacts, create_group])


if __name__ == "__main__":
    sys.exit(main())
