#!/usr/bin/env python3
"""Refuses an include that points up the program's layers.

Dependencies point one way: platform and engine, then foundation, then store and host, then
server and sync, then controls, then shell. The session server and the synchronisation call
each other, so server and sync may include each other; the engine is built on the platform
layer. Tests, tools and benchmarks may include any layer.

usage: check_layers.py [REPOSITORY]   (default: the repository this script is in)
Prints each offending include as FILE:LINE and exits 1 when there is one.
"""

import os
import re
import sys

# Each program folder and the folders it may include besides its own.
ALLOWED = {
    "platform": set(),
    "engine": {"platform"},
    "foundation": {"platform", "engine"},
    "store": {"platform", "engine", "foundation"},
    "host": {"platform", "engine", "foundation"},
    "server": {"platform", "engine", "foundation", "store", "host", "sync"},
    "sync": {"platform", "engine", "foundation", "store", "host", "server"},
    "controls": {"platform", "engine", "foundation", "store", "host", "server", "sync"},
    "shell": {"platform", "engine", "foundation", "store", "host", "server", "sync", "controls"},
}
SOURCE_ENDINGS = (".h", ".hpp", ".c", ".cc", ".cpp")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]')


def included_folder(root, including_file, name):
    """The program folder an include names, or None for a system or outside header."""
    beside = os.path.normpath(os.path.join(os.path.dirname(including_file), name))
    if name.startswith(".") or os.path.exists(beside):
        relative = os.path.relpath(beside, root)
    else:
        relative = os.path.normpath(name)
    first = relative.split(os.sep)[0]
    return first if first in ALLOWED else None


def violations(root):
    found = []
    for folder in sorted(ALLOWED):
        for directory, subfolders, files in os.walk(os.path.join(root, folder)):
            subfolders.sort()
            for file_name in sorted(files):
                if not file_name.endswith(SOURCE_ENDINGS):
                    continue
                path = os.path.join(directory, file_name)
                with open(path, encoding="utf-8", errors="replace") as source:
                    for number, line in enumerate(source, 1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        target = included_folder(root, path, match.group(1))
                        if target and target != folder and target not in ALLOWED[folder]:
                            where = os.path.relpath(path, root)
                            found.append(f"{where}:{number}: includes {match.group(1)}, but "
                                         f"{folder}/ may include only "
                                         f"{', '.join(sorted(ALLOWED[folder])) or 'itself'}")
    return found


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                           os.path.join(os.path.dirname(__file__), ".."))
    found = violations(root)
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} include(s) point up the layers (see README: How it fits together)")
        return 1
    print("include layers: every include points down the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
