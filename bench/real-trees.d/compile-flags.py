"""Prints, for each compile of a compile_commands.json that the build ran
(its object is there), the number of -I flags and the source, relative to
the tree when it lies in it:
    compile-flags.py <compile_commands.json> <tree>
Both spellings count: "-I<dir>" and "-I <dir>". Entries whose object is
missing are targets the build did not build (lwIP's own Filelists.cmake
declares two that are EXCLUDE_FROM_ALL)."""
import json
import os
import shlex
import sys

commands, tree = sys.argv[1], os.path.realpath(sys.argv[2])
for entry in json.load(open(commands)):
    if "arguments" in entry:
        arguments = entry["arguments"]
    else:
        arguments = shlex.split(entry["command"])
    output = entry.get("output")
    if output is None and "-o" in arguments:
        output = arguments[arguments.index("-o") + 1]
    if output is not None and not os.path.exists(os.path.join(entry["directory"], output)):
        continue
    count = sum(1 for argument in arguments if argument.startswith("-I"))
    source = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
    if source.startswith(tree + os.sep):
        source = os.path.relpath(source, tree)
    print(count, source)
