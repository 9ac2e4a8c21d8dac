#!/usr/bin/env python3
"""Fails when a source file includes from a layer at or above its own.

Layers run one way, bottom to top: platform < base < audio, skinner, link < app
< ui < today, program, tools. A folder includes from itself and from the layers
below it, never from a neighbour on its own layer nor from above. tests/ and
bench/ sit outside the layers and may include anything.

    check_layers.py ROOT         scan the tree under ROOT; exit 1 on a violation
    check_layers.py --self-test  plant bad includes in a scratch tree and show
                                 that the scan refuses them
"""

import os
import re
import sys
import tempfile

LAYERS = {
    "platform": 0,
    "base": 1,
    "audio": 2, "skinner": 2, "link": 2,
    "app": 3,
    "ui": 4,
    "today": 5, "program": 5, "tools": 5,
}
SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def folder_of(root, path):
    """The top-level folder of path (absolute or relative to root), or None."""
    rel = os.path.relpath(os.path.normpath(path), root)
    if rel.startswith(".."):
        return None
    return rel.split(os.sep, 1)[0]


def target_folder(root, source, name):
    """The top-level folder an include names: a path from the root when its first
    part is a known folder, else a path relative to the including file."""
    first = name.split("/", 1)[0]
    if first in LAYERS or first in ("tests", "bench"):
        return first
    return folder_of(root, os.path.join(os.path.dirname(source), name))


def violations(root):
    """Yields 'file:line: message' for every include that runs against the layers."""
    root = os.path.abspath(root)
    for folder, rank in sorted(LAYERS.items()):
        top = os.path.join(root, folder)
        for dirpath, dirnames, filenames in os.walk(top):
            dirnames.sort()
            for filename in sorted(filenames):
                if not filename.endswith(SOURCE_SUFFIXES):
                    continue
                source = os.path.join(dirpath, filename)
                with open(source, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        target = target_folder(root, source, m.group(1))
                        if target is None or target == folder:
                            continue
                        target_rank = LAYERS.get(target)
                        if target_rank is None:
                            if target in ("tests", "bench"):
                                yield "%s:%d: %s/ includes \"%s\" from %s/, which is not a layer" % (
                                    os.path.relpath(source, root), number, folder, m.group(1), target)
                            continue
                        if target_rank >= rank:
                            yield "%s:%d: %s/ includes \"%s\", but %s/ is not below it" % (
                                os.path.relpath(source, root), number, folder, m.group(1), target)


def check(root):
    found = list(violations(root))
    for v in found:
        print(v, file=sys.stderr)
    if found:
        print("%d include(s) run against the layers" % len(found), file=sys.stderr)
    return 1 if found else 0


def self_test():
    """Each planted include must be refused, each allowed one accepted."""
    cases = [
        # (file, include, refused)
        ("platform/a.cpp", "base/utf.h", True),
        ("platform/gdi/a.cpp", "../../base/utf.h", True),
        ("base/a.cpp", "platform/utf.h", False),
        ("base/a.cpp", "base/b.h", False),
        ("base/a.cpp", "b.h", False),
        ("audio/a.cpp", "skinner/b.h", True),
        ("audio/a.cpp", "link/b.h", True),
        ("link/a.cpp", "app/b.h", True),
        ("app/a.cpp", "audio/b.h", False),
        ("app/a.cpp", "ui/b.h", True),
        ("ui/a.cpp", "link/b.h", False),
        ("ui/a.cpp", "today/b.h", True),
        ("today/a.cpp", "ui/b.h", False),
        ("tools/skinc/a.cpp", "skinner/b.h", False),
        ("tools/a.cpp", "program/b.h", True),
        ("skinner/a.cpp", "tests/support/b.h", True),
        ("skinner/a.cpp", "<vector>", False),
    ]
    failures = 0
    for source, include, refused in cases:
        with tempfile.TemporaryDirectory() as root:
            path = os.path.join(root, source)
            os.makedirs(os.path.dirname(path))
            with open(path, "w") as f:
                if include.startswith("<"):
                    f.write("#include %s\n" % include)
                else:
                    f.write('#include "%s"\n' % include)
            got = bool(list(violations(root)))
            if got != refused:
                failures += 1
                print("self-test: %s including %s was %s" % (
                    source, include, "refused" if got else "accepted"), file=sys.stderr)
    return 1 if failures else 0


def main(argv):
    if len(argv) == 2 and argv[1] == "--self-test":
        return self_test()
    if len(argv) == 2:
        return check(argv[1])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
