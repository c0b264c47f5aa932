#!/usr/bin/env python3
"""The maintainers' front door stays true: CONTRIBUTING.md, CHANGELOG.md and
docs/architecture.md exist and are linked from README.md, every repository
path they name in backticks and every relative link in them exists, and the
changelog's latest release is the project's version.

Usage: check-front-door.py SOURCE_DIR
"""
import os
import re
import sys

FRONT_DOOR = ["CONTRIBUTING.md", "CHANGELOG.md", "docs/architecture.md"]
# A path-like code span: no spaces, placeholders or wildcards.
PATH_SPAN = re.compile(r"`([A-Za-z0-9_.][A-Za-z0-9_./-]*)`")
LINK = re.compile(r"\]\(([^)\s]+)\)")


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
                if span.split("/")[0] in roots and not os.path.exists(os.path.join(source, span)):
                    faults.append(f"{document}:{number}: `{span}` does not exist")
            for target in LINK.findall(line):
                if re.match(r"^[a-z]+:", target) or target.startswith("#"):
                    continue
                target = target.split("#")[0]
                resolved = os.path.normpath(os.path.join(os.path.dirname(path), target))
                if not os.path.exists(resolved):
                    faults.append(f"{document}:{number}: the link {target} leads nowhere")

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
