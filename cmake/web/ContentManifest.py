#!/usr/bin/env python3
# Writes the content pack's manifest for the page: every file under the pack with its size, so
# the page knows what to fetch into the game's /content folder. Usage: ContentManifest.py PACK
import json
import os
import sys

if len(sys.argv) != 2 or not os.path.isdir(sys.argv[1]):
    sys.exit("usage: ContentManifest.py PACK_FOLDER (an existing folder)")
root = sys.argv[1]
files = []
for folder, dirs, names in os.walk(root, followlinks=False):
    dirs.sort()
    for name in sorted(names):
        path = os.path.join(folder, name)
        rel = os.path.relpath(path, root).replace(os.sep, "/")
        if rel == "manifest.json" or os.path.islink(path):
            continue
        files.append({"path": rel, "size": os.path.getsize(path)})
with open(os.path.join(root, "manifest.json"), "w") as out:
    json.dump({"files": files}, out, indent=1)
    out.write("\n")
