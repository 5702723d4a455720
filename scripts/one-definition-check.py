#!/usr/bin/env python3
# Fails when two classes, structs or unions of one name are defined outside anonymous
# namespaces in sources linked into one program: the engine's areas and back ends are linked
# into every program, and each test runner, the fuzz targets, each benchmark and tool add their own
# files. Two definitions of one name break C++'s one-definition rule: an inline member or a
# virtual table of one may silently serve callers of the other, and no linker says so.
#
# Counted: definitions at namespace scope (named namespaces qualify the name), primary
# templates included. Not counted: forward declarations, template specialisations, classes
# nested in a class (they follow their outer class), classes local to a function, anything in
# an anonymous namespace, and several definitions in one file (preprocessor alternatives).
#
# Usage: one-definition-check.py [source root]   (exit status 1 and a list when names clash)
import os
import re
import sys

# Names known to be defined twice while their two classes are being made one. Each entry
# goes when its name has one definition; the check names the entries that no longer cover a
# clash, so that the list does not outlive them.
ALLOWED_DUPLICATES = set()

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".inc")

TOKEN = re.compile(r"""
    (?P<comment>//[^\n]*|/\*.*?\*/)
  | (?P<string>(?:u8|u|U|L)?R"(?P<delim>[^(\s]*)\(.*?\)(?P=delim)"
              |(?:u8|u|U|L)?"(?:\\.|[^"\\\n])*"
              |'(?:\\.|[^'\\\n])*')
  | (?P<preproc>^[ \t]*\#(?:\\\n|[^\n])*)
  | (?P<ident>[A-Za-z_]\w*)
  | (?P<punct>::|[{}()<>\[\];:,=])
  | (?P<other>\S)
""", re.S | re.M | re.X)


def odc_tokens(text):
    line, counted = 1, 0
    for match in TOKEN.finditer(text):
        kind = match.lastgroup
        if kind in ("comment", "preproc"):
            continue
        if kind == "delim":
            kind = "string"
        line += text.count("\n", counted, match.start())
        counted = match.start()
        yield kind, match.group(0), line


def odc_skip_balanced(tokens, i, opening, closing):
    """Index just past the bracket that closes tokens[i] (an opening bracket)."""
    depth = 0
    while i < len(tokens):
        if tokens[i][1] == opening:
            depth += 1
        elif tokens[i][1] == closing:
            depth -= 1
            if depth == 0:
                return i + 1
        i += 1
    return i


def odc_class_head(tokens, i):
    """For the class key at tokens[i]: (name, line, index of its '{') when it starts the
    definition of a class that is not a specialisation; None otherwise."""
    if i > 0 and tokens[i - 1][1] in ("enum", "friend", "<", ","):
        return None
    j = i + 1
    # Attributes and alignment before the name.
    while j < len(tokens):
        if tokens[j][1] == "[":
            j = odc_skip_balanced(tokens, j, "[", "]")
        elif tokens[j][1] == "alignas" and j + 1 < len(tokens) and tokens[j + 1][1] == "(":
            j = odc_skip_balanced(tokens, j + 1, "(", ")")
        else:
            break
    if j >= len(tokens) or tokens[j][0] != "ident":
        return None
    name, line = tokens[j][1], tokens[j][2]
    j += 1
    while j < len(tokens) and tokens[j][1] == "::" and j + 1 < len(tokens) and tokens[j + 1][0] == "ident":
        name += "::" + tokens[j + 1][1]  # an out-of-line definition of a nested class
        j += 2
    if j < len(tokens) and tokens[j][1] == "<":
        return None  # a specialisation
    if j < len(tokens) and tokens[j][1] == "final":
        j += 1
    if j < len(tokens) and tokens[j][1] == ":":
        # Base list: up to the body, skipping template arguments.
        depth = 0
        while j < len(tokens):
            text = tokens[j][1]
            if text in ("<", "("):
                depth += 1
            elif text in (">", ")"):
                depth -= 1
            elif depth <= 0 and text in ("{", ";"):
                break
            j += 1
    if j < len(tokens) and tokens[j][1] == "{":
        return name, line, j
    return None


def odc_definitions(path):
    """(qualified name, line) of every class defined at namespace scope outside anonymous
    namespaces in one file."""
    with open(path, encoding="utf-8", errors="replace") as f:
        tokens = list(odc_tokens(f.read()))
    found = []
    # Scope stack: ("namespace", name or None) / ("class", name) / ("block", None).
    scopes = []
    opening_kind = {}  # index of a '{' -> the scope it opens
    i = 0
    while i < len(tokens):
        kind, text, line = tokens[i]
        if text == "namespace" and kind == "ident":
            j = i + 1
            names = []
            while j < len(tokens) and (tokens[j][0] == "ident" or tokens[j][1] == "::"):
                if tokens[j][0] == "ident" and tokens[j][1] != "inline":
                    names.append(tokens[j][1])
                j += 1
            if j < len(tokens) and tokens[j][1] == "{":
                opening_kind[j] = ("namespace", "::".join(names) or None)
        elif text == "extern" and i + 2 < len(tokens) and tokens[i + 1][0] == "string" and tokens[i + 2][1] == "{":
            opening_kind[i + 2] = ("namespace", "")
        elif text in ("class", "struct", "union") and kind == "ident":
            head = odc_class_head(tokens, i)
            if head is not None:
                name, head_line, brace = head
                opening_kind[brace] = ("class", name)
                at_namespace_scope = all(s[0] == "namespace" for s in scopes)
                anonymous = any(s[0] == "namespace" and s[1] is None for s in scopes)
                if at_namespace_scope and not anonymous:
                    qualified = "::".join([s[1] for s in scopes if s[1]] + [name])
                    found.append((qualified, head_line))
        elif text == "{":
            scopes.append(opening_kind.pop(i, ("block", None)))
        elif text == "}":
            if scopes:
                scopes.pop()
        i += 1
    return found


def odc_files(folder):
    for base, dirs, files in os.walk(folder):
        dirs.sort()
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(base, name)


def odc_programs(root):
    """The engine's files and, for each program, the files it adds to them."""
    engine = []
    for area in ("Engine/GameEngine", "Engine/Backends"):
        engine += list(odc_files(os.path.join(root, area)))
    programs = {}
    tests = os.path.join(root, "Engine/Tests")
    support = list(odc_files(os.path.join(tests, "support")))
    for area in sorted(os.listdir(tests)):
        folder = os.path.join(tests, area)
        if os.path.isdir(folder) and area != "support":
            programs["tests_" + area] = list(odc_files(folder)) + support
    # The fuzz targets are one program in the test build (the replay program), each benchmark
    # a program of its own.
    fuzz = os.path.join(root, "Engine/Fuzz")
    if os.path.isdir(fuzz):
        programs["playhost_fuzz_replay"] = list(odc_files(fuzz))
    benchmarks = os.path.join(root, "Engine/Benchmarks")
    if os.path.isdir(benchmarks):
        shared = [f for f in odc_files(benchmarks) if os.path.basename(f).startswith("StreamServices.")]
        for f in odc_files(benchmarks):
            if f.endswith(".cpp") and f not in shared:
                programs[os.path.relpath(f, root)] = [f] + shared
    tools = os.path.join(root, "Engine/Tools")
    if os.path.isdir(tools):
        for tool in sorted(os.listdir(tools)):
            if os.path.isdir(os.path.join(tools, tool)):
                programs["Engine/Tools/" + tool] = list(odc_files(os.path.join(tools, tool)))
    return engine, programs


def odc_clashes(files, definitions):
    """Names defined in more than one file of `files`."""
    where = {}
    for f in files:
        for name, line in definitions[f]:
            where.setdefault(name, {}).setdefault(f, line)
    return {name: places for name, places in where.items() if len(places) > 1}


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    engine, programs = odc_programs(root)
    definitions = {}
    for f in set(engine).union(*programs.values()):
        definitions[f] = odc_definitions(f)
    clashes = {}
    for files in [engine] + [engine + extra for extra in programs.values()]:
        for name, places in odc_clashes(files, definitions).items():
            clashes.setdefault(name, {}).update(places)
    failed = False
    for name in sorted(clashes):
        if name in ALLOWED_DUPLICATES:
            continue
        failed = True
        print(f"one-definition check: class '{name}' is defined more than once:")
        for f, line in sorted(clashes[name].items()):
            print(f"  {os.path.relpath(f, root)}:{line}")
    for name in sorted(ALLOWED_DUPLICATES - set(clashes)):
        print(f"one-definition check: '{name}' has one definition now; remove it from ALLOWED_DUPLICATES")
    if not failed:
        print(f"one-definition check: {sum(len(d) for d in definitions.values())} class definitions, "
              f"no name defined twice")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
