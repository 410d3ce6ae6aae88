#!/usr/bin/env python3
"""Fails when files of Source/ include each other, directly or through others.

A header and its .cpp count as one unit (Render.h and Render.cpp are "render/Render"), so
a .cpp that includes a header which includes the .cpp's own header is a cycle too. Quoted
includes are resolved as the build resolves them: beside the including file, then in the
include folders below. Usage: check_include_cycles.py SOURCE_DIR
"""
import os
import re
import sys

INCLUDE_DIRS = ["", "engine", "state", "app/cli", "app/files", "app/formats", "app/render", "app/report"]


def units(root):
    files = set()
    for folder, _, names in os.walk(root):
        for name in names:
            if name.endswith((".h", ".cpp")):
                files.add(os.path.relpath(os.path.join(folder, name), root))
    return files


def resolve(files, source, included):
    for base in [os.path.dirname(source)] + INCLUDE_DIRS:
        candidate = os.path.normpath(os.path.join(base, included))
        if candidate in files:
            return candidate
    return None


def graph(root):
    files = units(root)
    edges = {}
    for f in sorted(files):
        unit = os.path.splitext(f)[0]
        with open(os.path.join(root, f), encoding="utf-8") as text:
            for line in text:
                m = re.match(r'\s*#\s*include\s+"([^"]+)"', line)
                target = resolve(files, f, m.group(1)) if m else None
                if target and os.path.splitext(target)[0] != unit:
                    edges.setdefault(unit, set()).add(os.path.splitext(target)[0])
    return edges


def cycles(edges):
    """Strongly connected components of more than one unit (Tarjan)."""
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


def main():
    root = sys.argv[1]
    edges = graph(root)
    found = cycles(edges)
    for component in found:
        print("these include each other: " + ", ".join(component))
    if not edges:
        print("no includes found under " + root)
        return 1
    print("%d units, %d include each other" % (len(edges), sum(len(c) for c in found)))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
