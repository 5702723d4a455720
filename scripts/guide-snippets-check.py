#!/usr/bin/env python3
"""Checks that a guide's snippets are the example's own text, so the guide cannot drift from
what runs. Every fenced code block of the guide follows a marker line

    <!-- from <path>: <name> -->

and must equal, line for line (common indentation aside), the lines of <path> (relative to the
repository root) between a comment line "guide: <name>" and the next comment line "guide end"
(comments opened by "--", "#" or, in JSON sources, "//").
Every such region of the example's files must be quoted in the guide.

    guide-snippets-check.py <repository root> <guide> <example folder>

Exits 0 when all agree; otherwise 1 with one line per difference.
"""
import os
import re
import sys

MARKER = re.compile(r"^<!-- from (\S.*?): (.+?) -->$")
START = re.compile(r"^\s*(?:--|#|//)\s*guide: (.+?)\s*$")
END = re.compile(r"^\s*(?:--|#|//)\s*guide end\s*$")


def dedent(lines):
    widths = [len(line) - len(line.lstrip(" ")) for line in lines if line.strip()]
    cut = min(widths) if widths else 0
    return [line[cut:].rstrip() for line in lines]


def regions(path):
    """The named regions of one file: {name: [lines]}."""
    found, name, body = {}, None, []
    with open(path, encoding="utf-8") as source:
        for number, line in enumerate(source.read().split("\n"), 1):
            if name is None:
                start = START.match(line)
                if start:
                    name, body = start.group(1), []
            elif END.match(line):
                found[name] = dedent(body)
                name = None
            elif START.match(line):
                raise ValueError(f"{path}:{number}: region '{name}' is not ended before the next one")
            else:
                body.append(line)
    if name is not None:
        raise ValueError(f"{path}: region '{name}' is not ended")
    return found


def quoted_snippets(guide):
    """The guide's snippets: [(path, name, lines, line number)], and the unmarked blocks."""
    lines = open(guide, encoding="utf-8").read().split("\n")
    snippets, unmarked, at = [], [], 0
    while at < len(lines):
        if lines[at].startswith("```"):
            marker = MARKER.match(lines[at - 1]) if at > 0 else None
            end = at + 1
            while end < len(lines) and not lines[end].startswith("```"):
                end += 1
            if marker:
                snippets.append((marker.group(1), marker.group(2), dedent(lines[at + 1:end]), at + 1))
            else:
                unmarked.append(at + 1)
            at = end + 1
        else:
            at += 1
    return snippets, unmarked


def check(root, guide, example):
    problems = []
    snippets, unmarked = quoted_snippets(guide)
    for number in unmarked:
        problems.append(f"{guide}:{number}: a code block without a '<!-- from <path>: <name> -->' line above it")
    cache, quoted = {}, set()
    for path, name, body, number in snippets:
        full = os.path.join(root, path)
        if not os.path.isfile(full):
            problems.append(f"{guide}:{number}: {path} does not exist")
            continue
        try:
            found = cache.setdefault(path, regions(full))
        except ValueError as error:
            problems.append(str(error))
            continue
        quoted.add((os.path.normpath(path), name))
        if name not in found:
            problems.append(f"{guide}:{number}: {path} has no region '{name}'")
        elif found[name] != body:
            problems.append(f"{guide}:{number}: the snippet '{name}' differs from {path}")
    for folder, _, files in os.walk(os.path.join(root, example)):
        for file in sorted(files):
            full = os.path.join(folder, file)
            relative = os.path.normpath(os.path.relpath(full, root))
            try:
                names = regions(full)
            except UnicodeDecodeError:
                continue  # a binary file (an image) holds no regions
            except ValueError as error:
                problems.append(str(error))
                continue
            for name in names:
                if (relative, name) not in quoted:
                    problems.append(f"{relative}: the region '{name}' is quoted nowhere in {guide}")
    return problems


def main():
    if len(sys.argv) != 4:
        print(__doc__.strip().split("\n\n")[-2].strip(), file=sys.stderr)
        return 2
    root, guide, example = sys.argv[1:]
    problems = check(root, guide, example)
    for problem in problems:
        print(problem)
    if not problems:
        print(f"guide-snippets-check: every snippet of {guide} is the example's own text")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
