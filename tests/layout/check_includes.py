#!/usr/bin/env python3
"""Holds the includes of Source/ to the build's layering.

Every quoted include of a file in Source/ is written from Source/ ("engine/Lanes.h"). A file
may include a file of another folder only when its folder declares that folder in the build
(cmake/Core.cmake's dabrelle_folder; the build writes the declarations to folders.txt, a line
"FOLDER: FOLDER..." each, Source/ itself being "plugin"), and the declarations run one way.
Within the folders, no two units include each other, directly or through others: a header
and its .cpp count as one unit (Render.h and Render.cpp are "app/render/Render").

Usage: check_includes.py SOURCE_DIR FOLDERS_TXT [--draw | --doc FILE]
  --draw     prints the folders and the folders each includes, top down
  --doc FILE fails unless FILE holds that drawing, as written by --draw
"""
import os
import re
import sys

DRAWING_START = "<!-- folders: written by tests/layout/check_includes.py --draw -->"
DRAWING_END = "<!-- end of folders -->"


def source_files(root):
    files = set()
    for folder, _, names in os.walk(root):
        for name in names:
            if name.endswith((".h", ".cpp")):
                files.add(os.path.relpath(os.path.join(folder, name), root))
    return files


def folder_of(path):
    return os.path.dirname(path) or "plugin"


def read_declared(path):
    declared = {}
    with open(path, encoding="utf-8") as text:
        for line in text:
            if ":" in line:
                folder, depends = line.split(":", 1)
                declared[folder.strip()] = set(depends.split())
    return declared


def includes(root, files):
    """Each file's quoted includes of files in Source/, with a problem for any written other
    than from Source/."""
    found, problems = {}, []
    for f in sorted(files):
        with open(os.path.join(root, f), encoding="utf-8") as text:
            for number, line in enumerate(text, 1):
                m = re.match(r'\s*#\s*include\s+"([^"]+)"', line)
                if not m:
                    continue
                name = m.group(1)
                if name in files:
                    found.setdefault(f, set()).add(name)
                    continue
                beside = os.path.normpath(os.path.join(os.path.dirname(f), name))
                if beside in files:
                    problems.append('%s:%d: write "%s" from Source/, as "%s"' % (f, number, name, beside))
    return found, problems


def cycles(edges):
    """Strongly connected components of more than one node: units, or folders (Tarjan)."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on_stack.add(v)
        for w in edges.get(v, ()):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            component = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                component.append(w)
                if w == v:
                    break
            if len(component) > 1:
                found.append(sorted(component))

    for v in sorted(edges):
        if v not in index:
            visit(v)
    return found


def folder_problems(found, declared, files):
    problems = []
    for folder in sorted({folder_of(f) for f in files} - set(declared)):
        problems.append("folder %s is not declared in the build" % folder)
    for f, targets in sorted(found.items()):
        here = folder_of(f)
        for target in sorted(targets):
            there = folder_of(target)
            if there != here and there not in declared.get(here, ()):
                problems.append("%s includes %s, but %s does not build on %s" % (f, target, here, there))
    for component in cycles(declared):
        problems.append("the folders build on each other: " + ", ".join(component))
    return problems


def folder_edges(found):
    edges = {}
    for f, targets in found.items():
        for target in targets:
            if folder_of(f) != folder_of(target):
                edges.setdefault(folder_of(f), set()).add(folder_of(target))
    return edges


def drawing(found, declared):
    """The folders top down: each below every folder that includes it, with its arrows."""
    edges = folder_edges(found)
    depth = {}

    def level(folder, seen=()):
        if folder not in depth:
            below = [level(d, seen + (folder,)) for d in edges.get(folder, ()) if d not in seen]
            depth[folder] = 1 + max(below, default=-1)
        return depth[folder]

    folders = sorted(declared)
    for folder in folders:
        level(folder)
    width = max(len(f) for f in folders)
    lines = []
    for folder in sorted(folders, key=lambda f: (-depth[f], f)):
        arrows = ", ".join(sorted(edges.get(folder, ()), key=lambda f: (-depth[f], f))) or "JUCE only"
        lines.append("%s --> %s" % (folder.ljust(width), arrows))
    return "\n".join(lines)


def main():
    args = sys.argv[1:]
    if len(args) < 2:
        print(__doc__)
        return 2
    root, folders_txt = args[0], args[1]
    files = source_files(root)
    declared = read_declared(folders_txt)
    found, problems = includes(root, files)

    if "--draw" in args:
        print(drawing(found, declared))
        return 0

    edges = {}
    for f, targets in found.items():
        unit = os.path.splitext(f)[0]
        edges.setdefault(unit, set()).update(os.path.splitext(t)[0] for t in targets if os.path.splitext(t)[0] != unit)
    unit_cycles = cycles(edges)
    problems += ["these include each other: " + ", ".join(c) for c in unit_cycles]
    problems += folder_problems(found, declared, files)

    if "--doc" in args:
        doc = open(args[args.index("--doc") + 1], encoding="utf-8").read()
        if "%s\n```text\n%s\n```\n%s" % (DRAWING_START, drawing(found, declared), DRAWING_END) not in doc:
            problems.append("the drawing of the folders in %s is not the folders' includes: write it again with --draw"
                            % args[args.index("--doc") + 1])

    for p in problems:
        print(p)
    if not found:
        print("no includes found under " + root)
        return 1
    print("%d files in %d folders, %d cross-folder includes checked: %d problems"
          % (len(files), len(declared), sum(1 for f, t in found.items() for x in t if folder_of(x) != folder_of(f)), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
