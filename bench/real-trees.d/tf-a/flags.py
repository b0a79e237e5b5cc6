"""The flags of TF-A's own build of BL31, for the helper's build beside
this file, as a CMake script:
    flags.py <compile_commands.json> > flags.cmake
It sets TFA_DEFINITIONS (each -D, without it: those of every compile),
TFA_BL31_DEFINITIONS (those of BL31's own compiles besides: TF-A builds
lib/libc and lib/libfdt as libraries of their own, without them),
TFA_C_OPTIONS and TFA_ASM_OPTIONS (the other flags of the C and the
assembler compiles, but the -I flags, the helper's to give, the dependency
files, -c, -o and the source). TF-A's make_helpers compute them, some 290
definitions among them, from the platform's and the build's options: taken
once from the own build, not made again in CMake. The compiles of a
language must have the same options, and those of a kind (library or BL31)
the same definitions, or it fails: a flag one source alone had would be
lost."""
import json
import sys

commands = sys.argv[1]
with_value = {"-o", "-MT", "-MF", "-MQ"}


def split(arguments):
    definitions, options, skip = [], [], False
    for argument in arguments[1:]:
        if skip:
            skip = False
        elif argument in with_value:
            skip = True
        elif argument == "-c" or argument.startswith(("-I", "-Wp,-MD", "-MP")):
            pass
        elif argument.startswith("-D"):
            definitions.append(argument[2:])
        elif argument.endswith((".c", ".S")) and not argument.startswith("-"):
            pass
        else:
            options.append(argument)
    return definitions, options


options, definitions = {}, {}
for entry in json.load(open(commands)):
    language = "ASM" if entry["file"].endswith(".S") else "C"
    kind = "library" if entry["file"].startswith(("lib/libc/", "lib/libfdt/")) else "BL31"
    these_definitions, these_options = split(entry["arguments"])
    if options.setdefault(language, these_options) != these_options:
        sys.exit(f"flags.py: {entry['file']} has options of its own")
    if definitions.setdefault(kind, these_definitions) != these_definitions:
        sys.exit(f"flags.py: {entry['file']} has definitions of its own")
common = definitions["library"]
if definitions["BL31"][:len(common)] != common:
    sys.exit("flags.py: BL31's definitions do not begin with the libraries'")


def bracketed(items):
    return " ".join(f"[==[{item}]==]" for item in items)


print(f"set(TFA_DEFINITIONS {bracketed(common)})")
print(f"set(TFA_BL31_DEFINITIONS {bracketed(definitions['BL31'][len(common):])})")
print(f"set(TFA_C_OPTIONS {bracketed(options['C'])})")
print(f"set(TFA_ASM_OPTIONS {bracketed(options['ASM'])})")
