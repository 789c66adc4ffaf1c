#!/usr/bin/env python3
# Writes the content pack's manifest for the page: every file under the pack with its size and its
# part, so the page fetches into the game's /content folder the "start" part before the first
# frame and each other part when the game asks for it. Usage: ContentManifest.py PACK
#
# The parts are the folders the game waits for before it plays them: each song's folder (its
# stems and charts: "songs/<song>", asked for by the play screen's intro and the menu music) and
# the calibration's metronome ("calibration"). Everything else (scenes, catalogue, fonts,
# sprites, characters) is what the menu and the first screens open, and is "start".
import json
import os
import sys

if len(sys.argv) != 2 or not os.path.isdir(sys.argv[1]):
    sys.exit("usage: ContentManifest.py PACK_FOLDER (an existing folder)")
root = sys.argv[1]


def part_of(rel):
    parts = rel.split("/")
    if parts[0] == "songs" and len(parts) >= 3:
        return "songs/" + parts[1]
    if parts[0] == "calibration" and len(parts) >= 2:
        return "calibration"
    return "start"


files = []
for folder, dirs, names in os.walk(root, followlinks=False):
    dirs.sort()
    for name in sorted(names):
        path = os.path.join(folder, name)
        rel = os.path.relpath(path, root).replace(os.sep, "/")
        if rel == "manifest.json" or os.path.islink(path):
            continue
        files.append({"path": rel, "size": os.path.getsize(path), "part": part_of(rel)})
with open(os.path.join(root, "manifest.json"), "w") as out:
    json.dump({"files": files}, out, indent=1)
    out.write("\n")
