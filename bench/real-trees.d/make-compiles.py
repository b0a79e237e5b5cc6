"""A compile_commands.json from the log of a Makefile build run with V=1,
for the own builds that write none (OpenSBI, TF-A):
    make-compiles.py <log> <directory make ran in> <compiler> > compile_commands.json
A line of the log may hold several commands of the shell (OpenSBI prints
"mkdir -p ...; echo ...; <cc> ..."): it is split at ;, && and ||, and each
command whose first word ends with <compiler> and that holds -c and -o is a
compile. Its source is its last word with a source's suffix that is not the
value of an option. A compile from standard input (TF-A's build message,
"-c -") has no source and is left out."""
import json
import shlex
import sys

log, directory, compiler = sys.argv[1:4]
with_value = {"-o", "-MF", "-MT", "-MQ", "-include", "-imacros", "-x", "-I", "-D", "-U"}
separators = {";", "&&", "||", "&", "|"}


def commands(line):
    lexer = shlex.shlex(line, posix=True, punctuation_chars=";&|")
    lexer.whitespace_split = True
    words = []
    for token in lexer:
        if token in separators:
            yield words
            words = []
        else:
            words.append(token)
    yield words


compiles = []
for line in open(log, errors="replace"):
    try:
        found = list(commands(line.strip().lstrip("@")))
    except ValueError:
        continue
    for words in found:
        if not words or not words[0].endswith(compiler) or "-c" not in words or "-o" not in words:
            continue
        source = None
        for previous, word in zip(words, words[1:]):
            if (previous not in with_value and not word.startswith("-")
                    and word.endswith((".c", ".S", ".s", ".cpp"))):
                source = word
        if source is not None:
            compiles.append({"directory": directory, "arguments": words, "file": source,
                             "output": words[words.index("-o") + 1]})
json.dump(compiles, sys.stdout, indent=1)
print()
