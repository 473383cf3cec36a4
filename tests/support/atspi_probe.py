#!/usr/bin/python3
"""What assistive technology sees of a running program, through the real
AT-SPI bus (pyatspi): a tool for the tests that drive the program.

    atspi_probe.py APPLICATION

reads commands from standard input, one a line, and answers each with lines
of its own followed by a line "end":

    tree    every object of APPLICATION's windows, one a line:
            depth, role, name, description, text and states, tab-separated
            (text: what the object's text interface holds, else empty;
            states: "focused", "focusable", "active", "traversed" as held)
    focus   the line of the object that has the keyboard focus, if any

The bus comes from DBUS_SESSION_BUS_ADDRESS (tests/support/accessibility_bus.sh).
"""
import sys

import pyatspi

STATES = {
    pyatspi.STATE_FOCUSED: "focused",
    pyatspi.STATE_FOCUSABLE: "focusable",
    pyatspi.STATE_ACTIVE: "active",
    pyatspi.STATE_VISITED: "traversed",
}


def application(name):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == name:
            return app
    return None


def clean(text):
    return (text or "").replace("\t", " ").replace("\n", " ")


def describe(obj, depth):
    try:
        text = obj.queryText().getText(0, -1)
    except NotImplementedError:
        text = ""
    state = obj.getState()
    held = ",".join(word for key, word in STATES.items() if state.contains(key))
    return "\t".join([str(depth), obj.getRoleName(), clean(obj.name), clean(obj.description), clean(text), held])


def walk(obj, depth, lines, only_focused):
    if obj is None:
        return
    line = describe(obj, depth)
    if not only_focused or obj.getState().contains(pyatspi.STATE_FOCUSED):
        lines.append(line)
    for child in obj:
        walk(child, depth + 1, lines, only_focused)


def main():
    name = sys.argv[1]
    for command in sys.stdin:
        command = command.strip()
        lines = []
        app = application(name)
        if app is not None and command in ("tree", "focus"):
            for window in app:
                try:
                    walk(window, 0, lines, command == "focus")
                except Exception as error:  # an object gone while walked: the caller asks again
                    lines.append("error\t" + clean(str(error)))
        for line in lines:
            print(line)
        print("end", flush=True)


if __name__ == "__main__":
    main()
