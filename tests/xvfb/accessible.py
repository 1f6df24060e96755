#!/usr/bin/python3
"""What the program's windows show, read as a screen reader reads it (AT-SPI), for window tests
that drive the real program from the outside: where a button or menu entry is on the screen, to
click it there with xdotool, and the texts a message box shows.

  accessible.py where NAME [ROLE]   "X Y", the middle of the first showing object called NAME
                                    (of that role: "push button", "menu item", ...); status 1 when
                                    there is none
  accessible.py texts TITLE         the texts of the labels in each showing window called TITLE,
                                    one a line; status 1 when no such window shows
  accessible.py keys NAME [ROLE]    the key a showing object called NAME is bound to (a menu
                                    entry's shortcut, as the menu shows it beside the entry)
  accessible.py dump                every showing object, for a look when a test fails

The program must run with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 on the same session bus.
"""
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

WINDOW_ROLES = {"alert", "dialog", "frame", "window", "filler"}


def role_name(node):
    """The node's role by the name Debian 12's AT-SPI gives it: Debian 13's (at-spi2-core 2.56)
    calls a push button a "button"."""
    name = node.get_role_name()
    return "push button" if name == "button" else name


def showing(node):
    try:
        return node.get_state_set().contains(Atspi.StateType.SHOWING)
    except gi.repository.GLib.Error:
        return False


def children(node):
    try:
        count = node.get_child_count()
    except gi.repository.GLib.Error:
        return []
    found = []
    for index in range(count):
        try:
            child = node.get_child_at_index(index)
        except gi.repository.GLib.Error:
            continue
        if child is not None:
            found.append(child)
    return found


def walk(node, depth=0):
    """Every showing object under node (node itself first), with its depth."""
    yield node, depth
    for child in children(node):
        if showing(child):
            yield from walk(child, depth + 1)


def applications():
    return children(Atspi.get_desktop(0))


def where(name, role=None):
    for application in applications():
        for node, _ in walk(application):
            if node.get_name() != name or (role and role_name(node) != role):
                continue
            box = node.get_extents(Atspi.CoordType.SCREEN)
            if box.width <= 0 or box.height <= 0:
                continue
            print(box.x + box.width // 2, box.y + box.height // 2)
            return 0
    return 1


def keys(name, role=None):
    for application in applications():
        for node, _ in walk(application):
            if node.get_name() != name or (role and role_name(node) != role):
                continue
            try:
                bindings = [node.get_key_binding(i) for i in range(node.get_n_actions())]
            except gi.repository.GLib.Error:
                continue
            print(" ".join(binding for binding in bindings if binding))
            return 0
    return 1


def texts(title):
    status = 1
    for application in applications():
        for window in children(application):
            if window.get_name() != title or not showing(window):
                continue
            status = 0
            for node, _ in walk(window):
                if role_name(node) == "label" and node.get_name():
                    print(node.get_name())
    return status


def dump():
    for application in applications():
        for node, depth in walk(application):
            print("  " * depth + role_name(node), repr(node.get_name()))
    return 0


def main(arguments):
    if len(arguments) >= 2 and arguments[0] == "where":
        return where(arguments[1], arguments[2] if len(arguments) > 2 else None)
    if len(arguments) >= 2 and arguments[0] == "keys":
        return keys(arguments[1], arguments[2] if len(arguments) > 2 else None)
    if len(arguments) == 2 and arguments[0] == "texts":
        return texts(arguments[1])
    if arguments == ["dump"]:
        return dump()
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
