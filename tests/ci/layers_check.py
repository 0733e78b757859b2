#!/usr/bin/env python3
"""Holds the include order of src/: each layer includes only the layers below it, and inside
src/windows the interface manager, then the slot controls, then the subsystem windows (none of
which includes another), then the HUD, then the windows' install on top.

A few includes still break the order inside src/windows; they are listed, folder pair by folder
pair with how many there are at most, in layers_allowed.txt beside this script. A listed pair
that has grown, a pair that is not listed, or a listed pair that no longer occurs (take it off)
fails the check, so the list only shrinks. The list may never name a pair into the HUD or out
of the interface manager: those two ends of the order hold without exceptions.

Usage: layers_check.py SRC_DIR [ALLOWED_FILE]   (prints each offending include)
       layers_check.py --shrink SRC_DIR ALLOWED_FILE   (lowers the listed numbers to what is
                                                        left; never raises one)"""
import os
import re
import sys

LAYERS = ["platform", "framework", "core", "net", "app", "ui", "world", "model", "character",
          "npc", "effect", "windows"]
# The subsystem windows, each a folder of src/windows; a subfolder belongs to its folder's
# subsystem (social/guild is social's).
SUBSYSTEMS = {"pregame", "music", "items", "chat", "social", "npcservice", "skills", "trade",
              "status"}
WINDOW_RANK = {"manager": 0, "slots": 1, "hud": 3, "": 4}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def window_folder(rel):
    """The windows folder of a path below src/windows ('' for the files at its top)."""
    parts = rel.split("/")
    return parts[0] if len(parts) > 1 else ""


def window_rank(folder):
    return 2 if folder in SUBSYSTEMS else WINDOW_RANK.get(folder)


def offences(src):
    """(kind, from folder, to folder, 'file:line: include') for every include out of order."""
    found = []
    for root, _, names in os.walk(src):
        for name in sorted(names):
            if not name.endswith((".h", ".cpp", ".hpp", ".inc")):
                continue
            path = os.path.join(root, name)
            rel = os.path.relpath(path, src).replace(os.sep, "/")
            top = rel.split("/")[0]
            if top not in LAYERS:
                continue  # the composition root and main sit above every layer
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = m.group(1)
                    ttop = target.split("/")[0]
                    where = f"{rel}:{number}: #include \"{target}\""
                    if ttop not in LAYERS:
                        continue
                    if LAYERS.index(ttop) > LAYERS.index(top):
                        found.append(("layer", top, ttop, where))
                        continue
                    if top != "windows" or ttop != "windows":
                        continue
                    a = window_folder(rel[len("windows/"):])
                    b = window_folder(target[len("windows/"):])
                    if a == b:
                        continue
                    ra, rb = window_rank(a), window_rank(b)
                    if ra is None or rb is None:
                        found.append(("unknown folder", a, b, where))
                    elif rb > ra or (ra == rb == 2):
                        found.append(("windows", a or "(top)", b, where))
    return found


# Folders whose order holds without exceptions: nothing below the top includes the HUD, and the
# manager includes no other windows folder.
NO_EXCEPTIONS_INTO = {"hud"}
NO_EXCEPTIONS_FROM = {"manager"}


def refused_pairs(allowed):
    """The pairs of the list that it may not hold."""
    return sorted((a, b) for a, b in allowed
                  if b in NO_EXCEPTIONS_INTO or a in NO_EXCEPTIONS_FROM)


def read_allowed(path):
    allowed = {}
    if not path or not os.path.exists(path):
        return allowed
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            pair, count = line.rsplit(" ", 1)
            a, b = (s.strip() for s in pair.split("->"))
            allowed[(a, b)] = int(count)
    return allowed


def self_test():
    """The check on a made-up tree: in order it passes; one upward include of each kind fails."""
    import tempfile
    cases = [
        ("in order", {"windows/hud/A.cpp": "windows/manager/B.h",
                      "windows/social/guild/G.cpp": "windows/social/C.h",
                      "ui/U.cpp": "core/K.h"}, 0),
        ("a layer includes a later one", {"core/K.cpp": "ui/U.h"}, 1),
        ("the manager includes the HUD", {"windows/manager/M.cpp": "windows/hud/H.h"}, 1),
        ("a subsystem includes another", {"windows/chat/C.cpp": "windows/items/I.h"}, 1),
        ("a subsystem includes the HUD", {"windows/status/pets/P.cpp": "windows/hud/H.h"}, 1),
        ("the slots include a subsystem", {"windows/slots/S.cpp": "windows/trade/T.h"}, 1),
    ]
    bad = 0
    listed = {("items", "hud"): 1, ("manager", "slots"): 1, ("chat", "items"): 1}
    if refused_pairs(listed) != [("items", "hud"), ("manager", "slots")]:
        print(f"FAIL: self-test: the list's refused pairs are {refused_pairs(listed)}")
        bad += 1
    for name, files, want in cases:
        with tempfile.TemporaryDirectory() as root:
            for path, target in files.items():
                os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(root, path), "w") as f:
                    f.write(f'#include "{target}"\n')
            got = len(offences(root))
        if got != want:
            print(f"FAIL: self-test '{name}': {got} offences, want {want}")
            bad += 1
    return 1 if bad else 0


def shrink(src, path):
    counts = {}
    for kind, a, b, _ in offences(src):
        if kind == "windows":
            counts[(a, b)] = counts.get((a, b), 0) + 1
    allowed = read_allowed(path)
    with open(path, encoding="utf-8") as f:
        head = [line for line in f if line.startswith("#")]
    with open(path, "w", encoding="utf-8") as f:
        f.writelines(head)
        for (a, b), limit in sorted(allowed.items()):
            have = min(limit, counts.get((a, b), 0))
            if have:
                f.write(f"{a} -> {b} {have}\n")
    return 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    if sys.argv[1:2] == ["--shrink"]:
        return shrink(sys.argv[2], sys.argv[3])
    src = sys.argv[1]
    allowed = read_allowed(sys.argv[2] if len(sys.argv) > 2 else None)
    found = offences(src)
    counts = {}
    for kind, a, b, where in found:
        counts.setdefault((kind, a, b), []).append(where)
    failed = False
    for a, b in refused_pairs(allowed):
        failed = True
        print(f"FAIL: layers_allowed.txt lists {a} -> {b}: no include may run into the HUD or "
              f"out of the interface manager, listed or not")
    for (kind, a, b), wheres in sorted(counts.items()):
        limit = allowed.get((a, b)) if kind == "windows" else None
        if limit is not None and len(wheres) <= limit:
            continue
        failed = True
        why = (f"{len(wheres)} includes where at most {limit} are listed" if limit is not None
               else "not allowed")
        print(f"FAIL: {kind} order: {a} includes {b} ({why}):")
        for w in wheres:
            print(f"  {w}")
    for (a, b), limit in sorted(allowed.items()):
        have = len(counts.get(("windows", a, b), []))
        if have < limit:
            failed = True
            print(f"FAIL: layers_allowed.txt lists {a} -> {b} {limit}, but only {have} remain: "
                  f"lower the number (or take the line off at 0)")
    if failed:
        return 1
    total = sum(len(v) for v in counts.values())
    print(f"layers: in order ({total} listed includes still out of order in src/windows)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
