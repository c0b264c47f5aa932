#!/usr/bin/env python3
"""The maintainers' front door stays true, both ways: CONTRIBUTING.md,
CHANGELOG.md, docs/architecture.md and docs/host-sdk.md exist and are linked
from README.md, every repository path they name in backticks and every
relative link in them exists; every unit (a header or source, and its
partner) of the folders the architecture maps is named by its path in the
architecture's file map; and the changelog's latest release is the project's
version.

Usage: check-front-door.py SOURCE_DIR
"""
import os
import re
import sys

FRONT_DOOR = ["CONTRIBUTING.md", "CHANGELOG.md", "docs/architecture.md", "docs/host-sdk.md"]
FILE_MAP = ("docs/architecture.md", "## File map")
MAPPED = ["hostkit", "simulator", "gateway"]
UNIT = re.compile(r"^(.*?)\.(h|cpp|cpp\.in)$")
# A path-like code span: no spaces, placeholders or wildcards.
PATH_SPAN = re.compile(r"`([A-Za-z0-9_.][A-Za-z0-9_./-]*)`")
LINK = re.compile(r"\]\(([^)\s]+)\)")


def unmapped_units(source):
    """Units of the mapped folders that the file map does not name."""
    document, heading = FILE_MAP
    path = os.path.join(source, document)
    if not os.path.isfile(path):
        return []
    with open(path, encoding="utf-8") as file:
        lines = file.read().splitlines()
    if heading not in lines:
        return [f"{document} has no section \"{heading}\""]
    named = set()
    for line in lines[lines.index(heading) + 1:]:
        if line.startswith("## "):
            break
        for span in PATH_SPAN.findall(line):
            unit = UNIT.match(span)
            if unit:
                named.add(unit.group(1))
    faults = []
    for top in MAPPED:
        for folder, _, files in os.walk(os.path.join(source, top)):
            for name in sorted(files):
                unit = UNIT.match(os.path.relpath(os.path.join(folder, name), source))
                if unit and unit.group(1) not in named:
                    faults.append(f"{document}: the file map does not name {unit.group(0)}")
    return faults


def main():
    source = sys.argv[1]
    # Only spans that start at a folder or file of the repository's root are
    # paths of it; `build/test` or `area: subject` are not.
    roots = {name for name in os.listdir(source) if name != ".git" and not name.startswith("build")}
    faults = []
    with open(os.path.join(source, "README.md"), encoding="utf-8") as readme_file:
        readme = readme_file.read()
    for document in FRONT_DOOR:
        path = os.path.join(source, document)
        if not os.path.isfile(path):
            faults.append(f"{document} is missing")
            continue
        if f"]({document})" not in readme:
            faults.append(f"README.md does not link {document}")
        with open(path, encoding="utf-8") as file:
            lines = file.read().splitlines()
        for number, line in enumerate(lines, 1):
            for span in PATH_SPAN.findall(line):
                if "..." in span:
                    continue
                if span.split("/")[0] in roots and not os.path.exists(os.path.join(source, span)):
                    faults.append(f"{document}:{number}: `{span}` does not exist")
            for target in LINK.findall(line):
                if re.match(r"^[a-z]+:", target) or target.startswith("#"):
                    continue
                target = target.split("#")[0]
                resolved = os.path.normpath(os.path.join(os.path.dirname(path), target))
                if not os.path.exists(resolved):
                    faults.append(f"{document}:{number}: the link {target} leads nowhere")

    faults += unmapped_units(source)

    changelog = os.path.join(source, "CHANGELOG.md")
    if os.path.isfile(changelog):
        with open(os.path.join(source, "CMakeLists.txt"), encoding="utf-8") as file:
            version = re.search(r"project\(Korvane VERSION ([0-9.]+)", file.read()).group(1)
        with open(changelog, encoding="utf-8") as file:
            releases = re.findall(r"^## \[([^\]]+)\]", file.read(), re.MULTILINE)
        released = [release for release in releases if release != "Unreleased"]
        if not released or released[0] != version:
            faults.append(f"CHANGELOG.md's latest release is {released[0] if released else 'none'}, "
                          f"the project's version {version}")

    for fault in faults:
        print(f"front door: {fault}", file=sys.stderr)
    if faults:
        return 1
    print(f"front door: {len(FRONT_DOOR)} documents checked")
    return 0


if __name__ == "__main__":
    sys.exit(main())
