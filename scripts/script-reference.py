#!/usr/bin/env python3
"""Writes the script function reference (docs/script-reference/) from the entries beside the
bindings, or checks that every registered function has one and that the pages are up to date.

    script-reference.py <repository root>            writes the pages
    script-reference.py <repository root> --check    checks entries and pages, writes nothing
    script-reference.py <repository root> --missing  lists the registered names without an entry
    script-reference.py <repository root> --draft    writes the pages, a missing entry marked as such
    script-reference.py <repository root> --lint PART...  checks only the files whose path holds a PART

An entry is a block of '///' lines right above the line that registers the function
(KV_SCRIPT_FUNCTION, or a macro defined over it):

    /// AgentSetPos(agent: agent, position: vector, [relativeTo: agent]) -> nothing
    /// Moves the agent to `position`: in world space, or in the space of `relativeTo`.
    /// Bad: an agent that does not exist reports "AgentSetPos: ..." and moves nothing.
    /// Spelling: (only for a misspelt name kept as games call it) what the name should say.
    KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentSetPos", luaAgentSetPos);

The first line is the call as a script writes it, with its result after '->'; the lines up to
'Bad:' say what it does; 'Bad:' what it reports on a bad argument (required when the call takes
arguments); 'Spelling:' a note on a misspelt name. A '///' block right above KV_SCRIPT_LIBRARY
introduces that library's page. The libraries, their numbers, topics and the order of their
names come from the script name lists (Engine/GameEngine/script/names/).
"""
import os
import re
import sys

SOURCES = "Engine/GameEngine"
NAME_LISTS = ["Engine/GameEngine/script/names/ScriptWorldNames.cpp",
              "Engine/GameEngine/script/names/ScriptSystemNames.cpp"]
OUTPUT = "docs/script-reference"

TYPES = [
    ("agent", "an agent, or its name as a string"),
    ("string", "a Lua string"),
    ("number", "a script number (a 32-bit float: whole numbers are exact up to 2^24)"),
    ("integer", "a number read as a whole number (truncated toward zero)"),
    ("bool", "true or false; where a number is read as a flag, 0 is false"),
    ("table", "a Lua table"),
    ("function", "a Lua function, or the name of a global function where the entry says so"),
    ("vector", "a vector: the userdata that Vector(x, y, z) makes and AgentGetPos returns, with fields x, y and z "
               "(not every function reads a plain table {x = ..., y = ..., z = ...}: the agent transform functions take one, `AgentCreate` does not)"),
    ("quaternion", "a quaternion table with fields x, y, z and w"),
    ("color", "a colour table with fields r, g, b and a, each 0 to 1"),
    ("propertyset", "a property set: its handle, or its resource name (\"crab.prop\"; \"crab\" gets the "
                    "extension) as a string, number or symbol; a boolean or a function prints \"script object "
                    "expected, got <type>\""),
    ("resource", "a resource handle, or its name with extension"),
    ("chore", "a chore: its handle, or its name (\"walk.chore\")"),
    ("controller", "a playback controller, as ChorePlay and the other players return it"),
    ("dialog", "a dialog instance id (a number) or a dialog resource, as the entry says"),
    ("container", "a container value (a property's array, list, set or map)"),
    ("symbol", "a symbol: a string, its 64-bit hash as text, or a symbol a function returned"),
    ("thread", "a script thread, as ThreadStart returns it"),
    ("any", "any Lua value"),
    ("...", "any further arguments"),
]

REGISTER = re.compile(r'\bKV_SCRIPT_FUNCTION\(\s*(\w+)\s*,\s*"(\w+)"')
WRAPPER_DEFINE = re.compile(r'#define\s+(\w+)\(\s*\w+\s*,\s*\w+\s*\)\s*KV_SCRIPT_FUNCTION\(\s*(\w+)\s*,')
LIBRARY_DEFINE = re.compile(r'\bKV_SCRIPT_LIBRARY\(\s*(\w+)\s*,')
CALL = re.compile(r'^((?:table\.)?(\w+))\((.*)\)(?:\s*->\s*(.+))?$')
DOC = re.compile(r'^\s*///(?: (.*))?$')


class Entry:
    def __init__(self, name, call, returns, path, line):
        self.name, self.call, self.returns, self.path, self.line = name, call, returns, path, line
        self.does, self.bad, self.spelling = [], [], []


class Library:
    def __init__(self, number, table, topic, names):
        self.number, self.table, self.topic, self.names = number, table, topic, names
        self.intro = []

    def page(self):
        slug = re.sub(r"[^a-z0-9]+", "-", self.topic.lower()).strip("-")
        return "%02d-%s.md" % (self.number, slug)

    def title(self):
        return self.topic[0].upper() + self.topic[1:]


def read_name_lists(root):
    """The libraries of the script name lists, in number order."""
    libraries = []
    for path in NAME_LISTS:
        text = open(os.path.join(root, path), encoding="utf-8").read()
        arrays = {m.group(1): re.findall(r'"(\w+)"', m.group(2))
                  for m in re.finditer(r'constexpr const char\* (kLibrary\d+)\[\] = \{(.*?)\};', text, re.S)}
        for m in re.finditer(r'\{(\d+), (nullptr|"(\w+)"), "([^"]+)", (kLibrary\d+)\}', text):
            libraries.append(Library(int(m.group(1)), m.group(3), m.group(4), arrays[m.group(5)]))
    return sorted(libraries, key=lambda library: library.number)


def source_files(root):
    for folder, _, files in os.walk(os.path.join(root, SOURCES)):
        for name in sorted(files):
            if name.endswith(".cpp"):
                yield os.path.join(folder, name)


def split_doc(block):
    """The call (joined while its parentheses are open) and the paragraph lines after it."""
    call = block[0]
    rest = block[1:]
    while rest and (call.count("(") > call.count(")") or rest[0].strip().startswith("->")):
        call += " " + rest.pop(0).strip()
    return call, rest


def parse_entry(block, name, path, line, errors):
    call, rest = split_doc(block)
    m = CALL.match(call.strip())
    where = "%s:%d" % (path, line)
    if not m:
        errors.append("%s: the entry of %s does not start with its call, 'Name(arguments) -> result'" % (where, name))
        return None
    if m.group(2) != name:
        errors.append("%s: the entry's call names %s, but the line below registers %s" % (where, m.group(2), name))
        return None
    entry = Entry(name, m.group(1) + "(" + m.group(3) + ")", (m.group(4) or "nothing").strip(), path, line)
    current = entry.does
    for text in rest:
        for tag, target in (("Bad:", entry.bad), ("Spelling:", entry.spelling)):
            if text.startswith(tag):
                current = target
                text = text[len(tag):].strip()
        if text:
            current.append(text)
    if not entry.does:
        errors.append("%s: the entry of %s says nothing of what it does" % (where, name))
    if m.group(3).strip() and not entry.bad:
        errors.append("%s: the entry of %s takes arguments but has no 'Bad:' line" % (where, name))
    return entry


def read_sources(root, errors):
    """Every registered name, the entries by name, and the library introductions by variable."""
    registered, entries, intros, variables = {}, {}, {}, {}
    for full in source_files(root):
        path = os.path.relpath(full, root)
        lines = open(full, encoding="utf-8").read().split("\n")
        wrappers = {m.group(1): m.group(2) for m in map(WRAPPER_DEFINE.search, lines) if m}
        wrapper_call = re.compile(r'^\s*(%s)\(\s*"(\w+)"' % "|".join(wrappers)) if wrappers else None
        block = []
        for number, text in enumerate(lines, 1):
            doc = DOC.match(text)
            if doc:
                block.append(doc.group(1) or "")
                continue
            library = LIBRARY_DEFINE.search(text)
            m = REGISTER.search(text) if "#define" not in text else None
            if not m and wrapper_call:
                w = wrapper_call.match(text)
                m = w and (wrappers[w.group(1)], w.group(2))
            elif m:
                m = (m.group(1), m.group(2))
            if m:
                variable, name = m
                registered.setdefault(name, []).append("%s:%d" % (path, number))
                variables.setdefault(variable, set()).add(name)
                if block:
                    if name in entries:
                        errors.append("%s:%d: %s has a second entry (the first is at %s:%d)"
                                      % (path, number, name, entries[name].path, entries[name].line))
                    else:
                        entry = parse_entry(block, name, path, number, errors)
                        if entry:
                            entries[name] = entry
            elif library and block:
                intros[library.group(1)] = block
            elif block:
                errors.append("%s:%d: a '///' block that is not right above a registration" % (path, number))
            block = []
    return registered, entries, intros, variables


def check_coverage(libraries, registered, entries, errors):
    listed = {name for library in libraries for name in library.names}
    for name, places in sorted(registered.items()):
        if name not in entries:
            errors.append("%s: %s is registered but has no entry" % (places[0], name))
    for name in sorted(listed - set(entries)):
        if name in registered:
            continue
        errors.append("%s is in the script name lists but registered nowhere" % name)
    for name, entry in sorted(entries.items()):
        if name not in listed:
            errors.append("%s:%d: %s has an entry but is in no script name list" % (entry.path, entry.line, name))


def attach_intros(libraries, intros, variables):
    by_name = {name: library for library in libraries for name in library.names}
    for variable, block in intros.items():
        numbers = {by_name[name].number for name in variables.get(variable, ()) if name in by_name}
        for library in libraries:
            if library.number in numbers:
                library.intro = block


def escape(text):
    """Text for Markdown: outside code spans, "<" and ">" are shown, not read as HTML tags."""
    pieces = text.split("`")
    for i in range(0, len(pieces), 2):
        pieces[i] = pieces[i].replace("<", "&lt;").replace(">", "&gt;")
    return "`".join(pieces)


def prose(lines):
    """Lines joined into paragraphs: an empty line ends one, a line that starts a table row
    ("|") or a list item ("- ") starts a line of its own."""
    out, current = [], ""
    for line in [text.strip() for text in lines] + [""]:
        starts_row = line.startswith("|") or line.startswith("- ")
        if not line or starts_row or current.startswith("|"):
            if current:
                out.append(current)
            current = ""
            if not line:
                if out and out[-1] != "":
                    out.append("")
                continue
        current = line if not current else current + " " + line
    return out


def anchor(name):
    return name.lower()


def render_entry(entry, library):
    prefix = library.table + "." if library.table and not entry.call.startswith(library.table + ".") else ""
    out = ["### %s" % entry.name, "", "```lua", "%s%s -> %s" % (prefix, entry.call, entry.returns), "```", ""]
    out += [escape(" ".join(entry.does)), ""]
    if entry.bad:
        out += ["On a bad argument: " + escape(" ".join(entry.bad)), ""]
    if entry.spelling:
        out += ["Spelling: " + escape(" ".join(entry.spelling)), ""]
    out += ["Defined in `%s`." % entry.path, ""]
    return out


def render_library(library, entries):
    out = ["# %s" % library.title(), "",
           "Library %d of the script interface%s. [All libraries](README.md) ·"
           " [every function A-Z](alphabetical.md)" % (
               library.number,
               ": its functions are fields of the global table `%s`" % library.table if library.table
               else ": its functions are globals"), ""]
    if library.intro:
        out += [escape(line) for line in prose(library.intro)] + [""]
    out += [", ".join("[%s](#%s)" % (name, anchor(name)) for name in library.names), "", "## Functions", ""]
    for name in library.names:
        out += render_entry(entries[name], library)
    return out


def render_index(libraries):
    out = ["# Script function reference", "",
           "Every function the engine registers for scripts, one page per library, made from the entries",
           "beside the bindings by `scripts/script-reference.py` (a test fails when a registered function",
           "has no entry or the pages are not up to date). [Every function A-Z](alphabetical.md).", "",
           "Each entry gives the call as a script writes it: arguments in brackets are optional, with their",
           "default after `=`; the result follows `->` (`nothing` when the function returns no value). Then",
           "what the function does, and what it reports on a bad argument. A report is one line of the",
           "console's script errors, which go to standard error, and the line is the report alone, with no",
           "prefix: most name the function and what was wrong (\"AgentSetPos: no agent for argument 1\");",
           "the readers of arguments that many functions share say what they expected (\"Vector3 expected,",
           "got string\", \"script object expected, got number\"). The resource system's \"Failed to load",
           "<name>\" lines go to standard output. \"Quietly\" means that nothing is printed. A bad argument",
           "never stops the script unless the entry says so. A misspelt name is kept as games call it, and",
           "its entry says so.", "",
           "A function that waits (one whose entry says it blocks the calling script thread: the",
           "...AndWait functions, ControllerWait, DialogWait, Sleep, WaitForNextFrame and the others)",
           "waits only in a script thread ([Script threads](27-script-threads.md): ThreadStart, or a",
           "callback the engine runs as a thread). Called outside one (in the main chunk of a script",
           "file) it does its work without the wait, prints that it does not wait (most say \"<name>",
           "outside a script thread does not wait\"; Sleep is quiet) and returns at once, so the script",
           "goes on. In a thread, a wait that Lua cannot suspend (inside a C function that cannot resume,",
           "such as the comparison of `table.sort`) stops the thread with Lua's own error \"attempt to",
           "yield across a C-call boundary\".", "",
           "A result that is a symbol (the engine's hashed names: key types, node names, ids) is a userdata",
           "that prints as its 64-bit hash (`symbol: \"3969120287382423629\"`), not as the name. A script",
           "compares it with a name by `SymbolStringCompare(symbol, \"name\")` and two symbols by",
           "`SymbolCompare(a, b)` ([Strings and symbols](49-strings-and-symbols.md)).", "",
           "## Types", "", "| type | what a script passes |", "|---|---|"]
    out += ["| `%s` | %s |" % (name, meaning) for name, meaning in TYPES]
    out += ["", "## Libraries", "", "| library | topic | functions |", "|---|---|---|"]
    out += ["| %d | [%s](%s) | %d |" % (lib.number, lib.title(), lib.page(), len(lib.names)) for lib in libraries]
    out.append("")
    return out


def render_alphabetical(libraries, entries):
    out = ["# Every script function, A-Z", "", "[By library](README.md)", ""]
    rows = sorted(((name, lib) for lib in libraries for name in lib.names), key=lambda row: (row[0].lower(), row[0]))
    letter = None
    for name, lib in rows:
        if name[0].upper() != letter:
            letter = name[0].upper()
            out += ["", "## %s" % letter, ""]
        summary = escape(" ".join(entries[name].does).split(". ")[0].rstrip("."))
        out.append("- [%s](%s#%s) (%s): %s." % (name, lib.page(), anchor(name), lib.topic, summary))
    out.append("")
    return out


def pages(libraries, entries):
    result = {"README.md": render_index(libraries), "alphabetical.md": render_alphabetical(libraries, entries)}
    for library in libraries:
        result[library.page()] = render_library(library, entries)
    return {name: "\n".join(lines).replace("\n\n\n", "\n\n") for name, lines in result.items()}


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip().split("\n\n")[1], file=sys.stderr)
        return 2
    root, mode = sys.argv[1], (sys.argv[2] if len(sys.argv) > 2 else "--write")
    errors = []
    libraries = read_name_lists(root)
    registered, entries, intros, variables = read_sources(root, errors)
    if mode == "--missing":
        missing = sorted((places[0], name) for name, places in registered.items() if name not in entries)
        for place, name in missing:
            print("%s %s" % (place, name))
        print("%d of %d registered names have no entry" % (len(missing), len(registered)), file=sys.stderr)
        return 0
    if mode == "--lint":
        parts = sys.argv[3:]
        mine = lambda place: any(part in place for part in parts)
        problems = [e for e in errors if mine(e.split(": ")[0])]
        problems += ["%s: %s is registered but has no entry" % (places[0], name)
                     for name, places in sorted(registered.items()) if name not in entries and mine(places[0])]
        for problem in problems:
            print("script-reference: " + problem, file=sys.stderr)
        done = sum(1 for entry in entries.values() if mine(entry.path))
        print("script-reference: %d entries, %d problems in the files named" % (done, len(problems)))
        return 1 if problems else 0
    if mode == "--draft":
        for name in registered:
            if name not in entries:
                entries[name] = Entry(name, name + "(?)", "?", registered[name][0].split(":")[0], 0)
                entries[name].does = ["(no entry yet)"]
        mode = "--write"
    check_coverage(libraries, registered, entries, errors)
    if errors:
        for error in errors[:40]:
            print("script-reference: " + error, file=sys.stderr)
        print("script-reference: %d problems%s" % (len(errors), ", the first 40 above" if len(errors) > 40 else ""),
              file=sys.stderr)
        return 1
    attach_intros(libraries, intros, variables)
    wanted = pages(libraries, entries)
    folder = os.path.join(root, OUTPUT)
    if mode == "--check":
        present = set(os.listdir(folder)) if os.path.isdir(folder) else set()
        stale = [name for name, text in wanted.items()
                 if name not in present or open(os.path.join(folder, name), encoding="utf-8").read() != text]
        stale += sorted(present - set(wanted))
        if stale:
            print("script-reference: %s is not up to date (%s); run scripts/script-reference.py ."
                  % (OUTPUT, ", ".join(sorted(stale)[:5])), file=sys.stderr)
            return 1
        print("script-reference: %d functions in %d libraries, every one with its entry" % (len(entries), len(libraries)))
        return 0
    os.makedirs(folder, exist_ok=True)
    for name in os.listdir(folder):
        if name not in wanted:
            os.remove(os.path.join(folder, name))
    for name, text in wanted.items():
        with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
            f.write(text)
    print("script-reference: wrote %d pages for %d functions" % (len(wanted), len(entries)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
