#!/usr/bin/env python3
# Builds the page's files beside the module: the version id (a hash of the module and the page's
# sources) stamped into the page script and the service worker, the app manifest, and its icons
# drawn from the game's lane arrows with rsvg-convert.
#   PageBuild.py --page PAGE_SOURCES --art ARROW_SVG_FOLDER --out BUILD_WEB --rsvg RSVG_CONVERT
import hashlib
import json
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

USAGE = ("usage: PageBuild.py --page FOLDER --art FOLDER --out FOLDER --rsvg PROGRAM "
         "(existing folders, the rsvg-convert program)")
# The page's own sources, copied with the version stamped where "@GAME_VERSION@" stands.
PAGE_FILES = ["index.html", "game-page.js", "sw.js"]
# What the version is the hash of: the module and the page.
MODULE_FILES = ["game.js", "game.wasm"]
MAX_SOURCE_BYTES = 64 * 1024 * 1024
# The game's colours: the menu's night sky.
THEME = "#170b3d"
BACKGROUND = "#0b0520"
# Icons: (file, pixel size, purpose, share of the side the arrows take). A maskable icon keeps
# its picture inside the middle circle that every launcher's mask leaves whole.
ICONS = [
    ("icon-192.png", 192, "any", 0.80),
    ("icon-512.png", 512, "any", 0.80),
    ("icon-maskable-512.png", 512, "maskable", 0.56),
    ("apple-touch-icon.png", 180, None, 0.74),
]
ARROWS = ["arrow-left.svg", "arrow-up.svg", "arrow-down.svg", "arrow-right.svg"]


def fail(message):
    sys.exit(f"PageBuild.py: {message}")


def read_options(argv):
    options = {"page": "", "art": "", "out": "", "rsvg": ""}
    if len(argv) % 2:
        fail(f"{argv[-1]} needs a value; {USAGE}")
    for flag, value in zip(argv[0::2], argv[1::2]):
        key = flag[2:] if flag.startswith("--") else ""
        if key not in options:
            fail(f"{flag} is not an option; {USAGE}")
        options[key] = value
    for key in ("page", "art", "out"):
        if not os.path.isdir(options[key]):
            fail(f"--{key} {options[key]!r} is not a folder; {USAGE}")
    if not options["rsvg"]:
        fail(f"--rsvg is needed; {USAGE}")
    return options


def read_capped(path):
    try:
        with open(path, "rb") as f:
            data = f.read(MAX_SOURCE_BYTES + 1)
    except PermissionError:
        fail(f"{path}: no permission to read it")
    except OSError as error:
        fail(f"{path}: cannot be read ({error.strerror})")
    if len(data) > MAX_SOURCE_BYTES:
        fail(f"{path}: larger than {MAX_SOURCE_BYTES} bytes; refused")
    return data


def write_if_changed(path, data):
    """Writes only what changed, so the page's files keep their times (and caches) otherwise."""
    if os.path.islink(path):
        fail(f"{path}: is a link; not written through")
    try:
        with open(path, "rb") as f:
            if f.read(len(data) + 1) == data:
                return
    except FileNotFoundError:
        pass
    temp = path + ".new"
    with open(temp, "wb") as f:
        f.write(data)
    os.replace(temp, path)


def version_of(options):
    digest = hashlib.sha256()
    for name in MODULE_FILES:
        digest.update(name.encode() + b"\0" + read_capped(os.path.join(options["out"], name)))
    for name in PAGE_FILES:
        digest.update(name.encode() + b"\0" + read_capped(os.path.join(options["page"], name)))
    return digest.hexdigest()[:12]


def manifest():
    icons = []
    for name, size, purpose, _ in ICONS:
        if purpose:
            icons.append({"src": f"icons/{name}", "sizes": f"{size}x{size}", "type": "image/png",
                          "purpose": purpose})
    return {
        "name": "Rhythm",
        "short_name": "Rhythm",
        "description": "Four lanes of arrows to the beat: tap them in time.",
        "id": "./",
        "start_url": "./",
        "scope": "./",
        "display": "fullscreen",
        "orientation": "landscape",
        "theme_color": THEME,
        "background_color": BACKGROUND,
        "icons": icons,
    }


def arrow_group(art, name, index, x, y, side):
    """One arrow's SVG as a nested picture at (x, y), its ids made its own."""
    text = read_capped(os.path.join(art, name)).decode("utf-8")
    text = re.sub(r'\bid="([^"]+)"', lambda m: f'id="a{index}-{m.group(1)}"', text)
    text = re.sub(r'url\(#([^)]+)\)', lambda m: f'url(#a{index}-{m.group(1)})', text)
    text = re.sub(r'href="#([^"]+)"', lambda m: f'href="#a{index}-{m.group(1)}"', text)
    try:
        root = ElementTree.fromstring(text)
    except ElementTree.ParseError as error:
        fail(f"{os.path.join(art, name)}: not SVG ({error})")
    if "viewBox" not in root.attrib:
        root.set("viewBox", f"0 0 {root.get('width', '128')} {root.get('height', '128')}")
    root.set("x", f"{x:.2f}")
    root.set("y", f"{y:.2f}")
    root.set("width", f"{side:.2f}")
    root.set("height", f"{side:.2f}")
    return ElementTree.tostring(root, encoding="unicode")


def icon_svg(art, size, share):
    """The four lane arrows two by two on the night sky, taking `share` of the side."""
    ElementTree.register_namespace("", "http://www.w3.org/2000/svg")
    box = size * share
    cell = box / 2
    start = (size - box) / 2
    parts = []
    for i, name in enumerate(ARROWS):
        parts.append(arrow_group(art, name, i, start + (i % 2) * cell, start + (i // 2) * cell,
                                 cell))
    return (
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" '
        f'viewBox="0 0 {size} {size}">'
        '<defs><linearGradient id="sky" x1="0" y1="0" x2="0" y2="1">'
        '<stop offset="0" stop-color="#2c1466"/><stop offset="0.55" stop-color="#170b3d"/>'
        '<stop offset="1" stop-color="#0b0520"/></linearGradient></defs>'
        f'<rect width="{size}" height="{size}" fill="url(#sky)"/>' + "".join(parts) + "</svg>")


def build_icons(options):
    folder = os.path.join(options["out"], "icons")
    if os.path.islink(folder):
        fail(f"{folder}: is a link; not written through")
    os.makedirs(folder, exist_ok=True)
    for name, size, _, share in ICONS:
        svg = os.path.join(folder, name[:-4] + ".svg")
        write_if_changed(svg, icon_svg(options["art"], size, share).encode("utf-8"))
        png = os.path.join(folder, name)
        if os.path.exists(png) and os.path.getmtime(png) >= os.path.getmtime(svg):
            continue
        run = subprocess.run([options["rsvg"], "-w", str(size), "-h", str(size), "-o", png, svg],
                             capture_output=True, text=True)
        if run.returncode != 0:
            fail(f"rsvg-convert could not draw {name}: {run.stderr.strip()}")


def main():
    options = read_options(sys.argv[1:])
    version = version_of(options)
    for name in PAGE_FILES:
        text = read_capped(os.path.join(options["page"], name))
        write_if_changed(os.path.join(options["out"], name),
                         text.replace(b"@GAME_VERSION@", version.encode()))
    write_if_changed(os.path.join(options["out"], "manifest.webmanifest"),
                     (json.dumps(manifest(), indent=1) + "\n").encode())
    build_icons(options)
    write_if_changed(os.path.join(options["out"], "version.txt"), (version + "\n").encode())


if __name__ == "__main__":
    main()
