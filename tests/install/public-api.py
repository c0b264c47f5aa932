#!/usr/bin/python3
"""Writes a C++ host that reaches every symbol the installed headers promise.

Usage: public-api.py INCLUDE_DIR OUTPUT.cpp

The headers are parsed with libclang. Every function, constructor, destructor,
operator and static data member declared there that the library must supply
(external linkage, not defined inline, not deleted, defaulted or pure virtual)
is referenced by its mangled name; every explicit instantiation declaration
(`extern template ...`) is taken by address; every polymorphic class has its
type information taken. What the headers' inline functions call out of line
is referenced too: the headers are compiled once with -fkeep-inline-functions
($CXX, default c++) and the project's symbols among the object's undefined
ones are added (Boost's and the standard library's stay the host's business).
Linking the program against libKorvane.so fails for any of these that is not
exported.
"""
import os
import re
import subprocess
import sys
import tempfile
from pathlib import Path

import clang.cindex as ci

NAMESPACES = ("zobase", "zohelpers", "korvane")
FUNCTION_KINDS = {ci.CursorKind.FUNCTION_DECL, ci.CursorKind.CXX_METHOD, ci.CursorKind.CONSTRUCTOR,
                  ci.CursorKind.DESTRUCTOR, ci.CursorKind.CONVERSION_FUNCTION}
CLASS_KINDS = {ci.CursorKind.CLASS_DECL, ci.CursorKind.STRUCT_DECL}


def in_headers(cursor, root):
    location = cursor.location.file
    return location is not None and Path(location.name).resolve().is_relative_to(root)


def tokens(cursor):
    return {token.spelling for token in cursor.get_tokens()}


def needs_library(cursor):
    if cursor.linkage != ci.LinkageKind.EXTERNAL:
        return False
    if cursor.kind in FUNCTION_KINDS:
        if cursor.is_pure_virtual_method() or cursor.is_default_method():
            return False
        if cursor.availability == ci.AvailabilityKind.NOT_AVAILABLE:  # deleted
            return False
        # Only headers are parsed: a definition found is inline, the host compiles it.
        return cursor.get_definition() is None
    if cursor.kind == ci.CursorKind.VAR_DECL:
        words = tokens(cursor)
        return not ({"constexpr", "inline"} & words) and cursor.get_definition() is None
    return False


def walk(cursor, root, symbols, classes, depth=0):
    for child in cursor.get_children():
        if not in_headers(child, root):
            continue
        kind = child.kind
        # Depending on its version, libclang hands an extern "C" block over as either cursor kind below.
        if kind in (ci.CursorKind.LINKAGE_SPEC, ci.CursorKind.UNEXPOSED_DECL):
            walk(child, root, symbols, classes, depth)
        elif kind == ci.CursorKind.NAMESPACE:
            if depth > 0 or child.spelling in NAMESPACES:
                walk(child, root, symbols, classes, depth + 1)
        elif kind in CLASS_KINDS:
            if child.is_definition():
                if any(c.is_virtual_method() for c in child.get_children()) or \
                        any(c.kind == ci.CursorKind.CXX_BASE_SPECIFIER for c in child.get_children()):
                    classes.add(child.type.get_canonical().spelling)
                walk(child, root, symbols, classes, depth + 1)
        elif kind in FUNCTION_KINDS or kind == ci.CursorKind.VAR_DECL:
            # Everything in these headers is the project's, at global scope too
            # (the extern "C" entry points, the stream operators).
            if needs_library(child):
                symbols.add(child.mangled_name)


def explicit_instantiations(headers):
    """(namespace, address expression) of every `extern template` function."""
    found = []
    pattern = re.compile(r"^\s*extern\s+template\s+(.+?)\s+(\w+(?:::\w+)*<[^;]*>)\s*\(([^;]*)\)\s*;", re.M)
    for header in headers:
        text = header.read_text()
        namespace = re.search(r"^namespace\s+(\w+(?:::\w+)*)\s*{", text, re.M)
        for result, name, parameters in pattern.findall(text):
            found.append((namespace.group(1) if namespace else "",
                          f"static_cast<{result} (*)({parameters})>(&{name})"))
    return found


OURS = re.compile(r"(6zobase|9zohelpers|7korvane)")
FOREIGN = re.compile(r"^_ZN?K?(St|5boost|9__gnu_cxx)|^_ZS")


def inline_callees(root, includes):
    """The project's symbols that the headers' inline functions reference."""
    with tempfile.TemporaryDirectory() as work:
        source = Path(work, "inline.cpp")
        source.write_text(includes)
        compiler = os.environ.get("CXX", "c++")
        subprocess.run([compiler, "-std=c++17", "-fkeep-inline-functions", f"-I{root}", "-c", str(source),
                        "-o", str(Path(work, "inline.o"))], check=True)
        undefined = subprocess.run(["nm", "-u", "--format=just-symbols", str(Path(work, "inline.o"))],
                                   check=True, capture_output=True, text=True).stdout.split()
    return {symbol for symbol in undefined if OURS.search(symbol) and not FOREIGN.search(symbol)}


def main():
    root = Path(sys.argv[1]).resolve()
    output = Path(sys.argv[2])
    headers = sorted(p for p in root.rglob("*.h"))
    if not headers:
        sys.exit(f"public-api.py: no headers under {root}")
    includes = "".join(f"#include <{h.relative_to(root)}>\n" for h in headers)
    unit = ci.Index.create().parse("all-headers.cpp", args=["-x", "c++", "-std=c++17", f"-I{root}"],
                                   unsaved_files=[("all-headers.cpp", includes)])
    errors = [d for d in unit.diagnostics if d.severity >= ci.Diagnostic.Error]
    if errors:
        sys.exit("public-api.py: the installed headers do not parse:\n" + "\n".join(map(str, errors)))
    symbols, classes = set(), set()
    walk(unit.cursor, root, symbols, classes)
    declared = len(symbols)
    symbols |= inline_callees(root, includes)
    templates = explicit_instantiations(headers)

    lines = ["// Generated by public-api.py from the installed headers.", includes,
             "#include <cstdio>", "#include <typeinfo>", ""]
    for i, symbol in enumerate(sorted(symbols)):
        lines.append(f'extern "C" char korvane_api_{i}[] __asm__("{symbol}");')
    # Template arguments are written as in their header, so they are taken in its namespace.
    for i, (namespace, expression) in enumerate(templates):
        lines += [f"namespace {namespace} {{" if namespace else "",
                  f"const void* korvane_template_{i}() {{ return reinterpret_cast<const void*>({expression}); }}",
                  "}" if namespace else ""]
    lines += ["", "namespace {", "const void* const addresses[] = {"]
    lines += [f"    reinterpret_cast<const void*>(korvane_api_{i})," for i in range(len(symbols))]
    lines += [f"    {namespace + '::' if namespace else ''}korvane_template_{i}(),"
              for i, (namespace, _) in enumerate(templates)]
    lines += [f"    &typeid({c})," for c in sorted(classes)]
    lines += ["};", "}", "",
              "int main() {",
              "    int missing = 0;",
              "    for (const void* address : addresses) {",
              "        missing += address == nullptr;",
              "    }",
              f'    std::printf("public API: %zu symbols reached ({declared} declared functions and data, '
              f'{len(symbols) - declared} more called inline, '
              f'{len(templates)} template instances, {len(classes)} type infos), %d missing\\n",',
              "                sizeof addresses / sizeof addresses[0], missing);",
              "    return missing == 0 ? 0 : 1;",
              "}", ""]
    output.write_text("\n".join(lines))


if __name__ == "__main__":
    main()
