# What a screen reader hears of the window over the accessibility bus (AT-SPI), before any
# connection: the command box by its own name, each empty value label by its meaning; and the
# line overview as a window of its own (a "frame"), which a screen reader treats as one.
import sys
import time

import pyatspi


def find_app(name, seconds=60):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == name:
                return app
        time.sleep(0.2)
    return None


def nodes(node, depth=0):
    yield node
    if depth < 16:
        for child in node:
            if child is not None:
                yield from nodes(child, depth + 1)


app = find_app("dravolink")
if app is None:
    sys.exit("dravolink never showed up on the accessibility bus")

expected = [
    ("combo box", "Command", None),
    ("label", "Release", "Release"),
    ("label", "uP version", "uP version"),
    ("label", "FPGA version", "FPGA version"),
    ("label", "Enet version", "Enet version"),
    ("label", "Printer state", "Printer state"),
    ("label", "Print count", "Print count"),
    ("label", "Controller time", "Controller time"),
    ("frame", "Line overview", None),
]


def unheard(heard):
    return [e for e in expected
            if not any(r == e[0] and n == e[1] and (e[2] is None or d == e[2]) for r, n, d in heard)]


# The application registers before its window is up: asked again until the window answers.
end = time.monotonic() + 60
while True:
    heard = [(n.getRoleName(), n.name, n.description) for n in nodes(app)]
    missing = unheard(heard)
    if not missing or time.monotonic() > end:
        break
    time.sleep(0.3)
# No value label falls back to its group's title.
fallbacks = [(r, n, d) for r, n, d in heard if r == "label" and n == "Version Info"]
if missing or fallbacks:
    for r, n, d in heard:
        print(f"{r}: {n!r} ({d!r})")
    sys.exit(f"not heard: {missing}; heard by the group's title: {fallbacks}")
print("heard:", ", ".join(f"{r} {n!r}" for r, n, _ in expected))
