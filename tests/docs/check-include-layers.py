#!/usr/bin/env python3
"""The layers docs/architecture.md states are the ones the code keeps: every
`#include "..."` of a folder's sources names a file of the source tree (rooted
there) in its own folder or in one it stands on, directly or through the
layers below. The table under "## Layers" ("| layer | stands on |") is the one
statement of them; every source file of a folder the table names must fall
under one of its rows. Whatever the table says, the two hosts never stand on
each other and nothing below them stands on either.

Usage: check-include-layers.py SOURCE_DIR
"""
import os
import re
import sys

DOCUMENT = "docs/architecture.md"
HOSTS = ["simulator/", "gateway/"]
SOURCES = (".h", ".cpp", ".cpp.in")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SPAN = re.compile(r"`([^`]+)`")


def read_layers(source):
    """The table's rows in order: layer -> the layers it stands on."""
    with open(os.path.join(source, DOCUMENT), encoding="utf-8") as file:
        lines = file.read().splitlines()
    layers = {}
    in_section = in_table = False
    for line in lines:
        if line.startswith("## "):
            in_section = line.strip() == "## Layers"
            in_table = False
            continue
        if not in_section:
            continue
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")] if line.startswith("|") else []
        if cells[:2] == ["layer", "stands on"]:
            in_table = True
            continue
        if not in_table or not cells or set(cells[0]) <= set("-: "):
            continue
        names = SPAN.findall(cells[0])
        if len(names) != 1:
            raise SystemExit(f"include layers: {DOCUMENT}: a row names no single layer: {line}")
        layers[names[0]] = SPAN.findall(cells[1]) if len(cells) > 1 else []
    return layers


def closure(layers, layer, seen=()):
    if layer in seen:
        raise SystemExit(f"include layers: {DOCUMENT}: the layers stand on each other in a circle through {layer}")
    below = set()
    for lower in layers.get(layer, []):
        below |= {lower} | closure(layers, lower, seen + (layer,))
    return below


def layer_of(layers, path):
    """The most specific row a file falls under: a folder (ending in /) or a file."""
    matches = [layer for layer in layers if path == layer or (layer.endswith("/") and path.startswith(layer))]
    return max(matches, key=len) if matches else None


def within(path, layer):
    return path == layer or (layer.endswith("/") and path.startswith(layer))


def main():
    source = sys.argv[1]
    layers = read_layers(source)
    faults = []
    if not layers:
        faults.append(f"{DOCUMENT} has no table \"| layer | stands on |\" under \"## Layers\"")
    for layer, lowers in layers.items():
        if not os.path.exists(os.path.join(source, layer)):
            faults.append(f"{DOCUMENT}: the layer `{layer}` does not exist")
        for lower in lowers:
            if lower not in layers:
                faults.append(f"{DOCUMENT}: `{layer}` stands on `{lower}`, which is no row of the table")
    allowed = {layer: closure(layers, layer) | {layer} for layer in layers}
    for layer, reach in allowed.items():
        own = [host for host in HOSTS if within(layer, host)]
        for host in HOSTS:
            if host not in own and any(within(lower, host) for lower in reach):
                faults.append(f"{DOCUMENT}: `{layer}` stands on the host `{host}`")

    # Every source file of the folders the table covers, rooted at their top folder.
    tops = {layer.split("/")[0] for layer in layers}
    checked = 0
    for top in sorted(tops):
        for folder, _, files in os.walk(os.path.join(source, top)):
            for name in sorted(files):
                if not name.endswith(SOURCES):
                    continue
                path = os.path.relpath(os.path.join(folder, name), source)
                layer = layer_of(layers, path)
                if layer is None:
                    faults.append(f"{path} falls under no layer of {DOCUMENT}")
                    continue
                checked += 1
                with open(os.path.join(source, path), encoding="utf-8") as file:
                    for number, line in enumerate(file, 1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        target = match.group(1)
                        if not os.path.isfile(os.path.join(source, target)):
                            faults.append(f"{path}:{number}: \"{target}\" is not a path from the source tree's root")
                        elif not any(within(target, reach) for reach in allowed[layer]):
                            faults.append(f"{path}:{number}: `{layer}` includes {target}, "
                                          f"a layer it does not stand on")

    for fault in faults:
        print(f"include layers: {fault}", file=sys.stderr)
    if faults:
        return 1
    print(f"include layers: {checked} files of {len(layers)} layers include only what they stand on")
    return 0


if __name__ == "__main__":
    sys.exit(main())
