"""Prints each warning CMake printed during a configure, one item a line,
with what a person who read it made of it:
    warnings.py [--counts] <log> <verdicts> [<tree>]
<log> holds the configure's output; a warning is a "CMake Warning" block up
to its "Call Stack". A message that lists several things (headers that hide
others, patterns that match nothing) gives one item for each, its further
lines joined to it. <verdicts> has lines "<text>\t<verdict>": the first
whose text is part of an item judges it; an item that none judges is
"not judged yet". Items in a row with the same verdict share its line.
The tree's path, if given, is shown as "<tree>". With --counts it prints
only warnings=<items>, hazards=<items judged "real hazard...">, unjudged=."""
import re
import sys

arguments = sys.argv[1:]
counts = arguments[:1] == ["--counts"]
if counts:
    arguments = arguments[1:]
log, verdicts_file = arguments[0], arguments[1]
tree = arguments[2] if len(arguments) > 2 else None
verdicts = []
try:
    for line in open(verdicts_file):
        line = line.rstrip("\n")
        if line and not line.startswith("#"):
            text, verdict = line.split("\t", 1)
            verdicts.append((text, verdict))
except FileNotFoundError:
    pass


def judged(item):
    for text, verdict in verdicts:
        if text in item:
            return verdict
    return "not judged yet"


def flat(lines):
    text = re.sub(r"\s+", " ", " ".join(lines)).strip()
    return text.replace(tree, "<tree>") if tree else text


blocks = []
current = None
for line in open(log, errors="replace"):
    line = line.rstrip("\n")
    if line.startswith("CMake Warning"):
        current = []
    elif current is not None and line.startswith("Call Stack"):
        blocks.append(current)
        current = None
    elif current is not None:
        current.append(line)

verdicts_given = []
out = []
for block in blocks:
    # The message's own text, then its items: indented further than it, the
    # first line of each indented least.
    text = [line for line in block if line.strip()]
    head = [line for line in text if not line.startswith("    ")]
    rest = [line for line in text if line.startswith("    ")]
    items = []
    for line in rest:
        if not line.startswith("     ") or not items:
            items.append([line])
        else:
            items[-1].append(line)
    what = flat(head)
    judged_items = [(flat(item), judged(what + " " + flat(item))) for item in items]
    if not items:
        judged_items = [("", judged(what))]
    out.append(what)
    for i, (shown, verdict) in enumerate(judged_items):
        verdicts_given.append(verdict)
        if shown:
            out.append(f"  {shown}")
        if i + 1 == len(judged_items) or judged_items[i + 1][1] != verdict:
            out.append(f"    -> {verdict}")

if counts:
    print(f"warnings={len(verdicts_given)}")
    print(f"hazards={sum(v.startswith('real hazard') for v in verdicts_given)}")
    print(f"unjudged={sum(v == 'not judged yet' for v in verdicts_given)}")
else:
    for line in out:
        print(line)
