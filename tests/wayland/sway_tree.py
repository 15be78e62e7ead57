#!/usr/bin/env python3
# The windows sway shows, one a line, from `swaymsg -t get_tree -r` on
# standard input: focused (0/1), urgent (0/1), x, y, width, height of the
# content in layout coordinates, the app id or X11 class, and the title.
import json
import sys


def walk(node, out):
    if node.get("type") in ("con", "floating_con") and node.get("pid"):
        rect = node["rect"]
        window = node.get("window_rect", {"x": 0, "y": 0})
        ident = node.get("app_id") or (node.get("window_properties") or {}).get("class") or "-"
        out.append("%d %d %d %d %d %d %s %s" % (
            1 if node.get("focused") else 0, 1 if node.get("urgent") else 0,
            rect["x"] + window["x"], rect["y"] + window["y"],
            window.get("width", rect["width"]), window.get("height", rect["height"]),
            ident.replace(" ", "_"), node.get("name") or ""))
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        walk(child, out)


lines = []
try:
    tree = json.load(sys.stdin)
except ValueError:
    sys.exit(1)
walk(tree, lines)
print("\n".join(lines))
