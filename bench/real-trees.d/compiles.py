"""The compiles a build ran, from its compile_commands.json (an entry
whose object is missing is a target the build did not build: lwIP's own
Filelists.cmake declares two that are EXCLUDE_FROM_ALL):
    compiles.py <compile_commands.json> <tree> <build> <out> [<nm>]
It writes to <out>:
  include-flags.txt  "<number of -I flags> <source>", by source; both
                     spellings count, "-I<dir>" and "-I <dir>"
  sources.txt        the sources that lie in the tree, relative to it
and with <nm> (the toolchain's nm):
  objects.txt        "<source>.o" for each compile
  symbols.txt        nm --defined-only of each object: "<source>.o <type> <name>"
A source is named relative to the tree, "<build>/<path>" when it lies in
<build> (a file the build made: the directory a build writes to may lie in
the tree, as make's and yotta's do), or by its absolute path. Objects are
named by their sources, so that two builds that lay out their objects
apart compare; a source compiled more than once (once per firmware) gets
"#<object's file name>" after its name."""
import collections
import json
import os
import shlex
import subprocess
import sys

commands, tree, build, out = sys.argv[1:5]
nm = sys.argv[5] if len(sys.argv) > 5 else None
tree, build = os.path.realpath(tree), os.path.realpath(build)


def named(path):
    if path.startswith(build + os.sep):
        return "<build>/" + os.path.relpath(path, build)
    if path.startswith(tree + os.sep):
        return os.path.relpath(path, tree)
    return path


compiles = []
for entry in json.load(open(commands)):
    arguments = entry.get("arguments") or shlex.split(entry["command"])
    output = entry.get("output")
    if output is None and "-o" in arguments:
        output = arguments[arguments.index("-o") + 1]
    if output is None:
        continue
    output = os.path.join(entry["directory"], output)
    if not os.path.exists(output):
        continue
    count = sum(1 for argument in arguments if argument.startswith("-I"))
    source = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
    compiles.append((named(source), count, output))
compiles.sort()

with open(os.path.join(out, "include-flags.txt"), "w") as flags:
    flags.writelines(f"{count} {source}\n" for source, count, _ in compiles)
with open(os.path.join(out, "sources.txt"), "w") as sources:
    sources.writelines(f"{source}\n" for source in sorted({s for s, _, _ in compiles})
                       if not source.startswith(("/", "<build>/")))
if nm:
    times = collections.Counter(source for source, _, _ in compiles)
    objects, symbols = [], []
    for source, _, output in compiles:
        key = source + ".o"
        if times[source] > 1:
            key += "#" + os.path.basename(output)
        objects.append(key)
        listing = subprocess.run([nm, "--defined-only", output], capture_output=True, text=True,
                                 check=True).stdout
        for line in listing.splitlines():
            fields = line.split()
            if len(fields) >= 2:
                symbols.append(f"{key} {fields[-2]} {fields[-1]}")
    with open(os.path.join(out, "objects.txt"), "w") as file:
        file.writelines(f"{line}\n" for line in sorted(objects))
    with open(os.path.join(out, "symbols.txt"), "w") as file:
        file.writelines(f"{line}\n" for line in sorted(symbols))
