#!/usr/bin/env python3
"""Writes the code page 936 table of the string library from the published
best-fit mapping of that code page.

    tools/gen_cp936.py [mapping file] [output file]

Defaults: ../shared/data/bestfit936.txt (beside the checkout) and
dependencies/__QOB__/string/cp936_table.cpp. The output is committed, so a
build never needs the mapping file.

The mapping file has three sections: MBTABLE (single-byte codes to Unicode),
one DBCSTABLE per lead byte (trail byte to Unicode) and WCTABLE (Unicode to
code, best-fit pairs included).

The table is WCTABLE without its first row. WCTABLE lists 24,482 rows; the
one extra row is U+0000 -> 0x00. NUL is the terminator of every string the
conversions read, so it never reaches the table and has no pair: 24,481
pairs remain.

Besides the pairs the generator writes the positions of the best-fit pairs:
those whose code decodes (through MBTABLE and DBCSTABLE) to another
character. The decode index leaves them out, so a code always decodes to
the character the code page assigns to it.
"""

import os
import re
import sys

PAIR_COUNT = 24481
CODE_COUNT = 24069
BEST_FIT_COUNT = 412
PER_LINE = 6

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
DEFAULT_SOURCE = os.path.join(os.path.dirname(ROOT), "shared", "data", "bestfit936.txt")
DEFAULT_TARGET = os.path.join(ROOT, "dependencies", "__QOB__", "string", "cp936_table.cpp")


def fail(source, message):
    sys.exit("gen_cp936: %s: %s" % (source, message))


def read_mapping(source):
    """Returns (decode: code -> Unicode, encode: list of (Unicode, code))."""
    try:
        with open(source, "rb") as handle:
            raw = handle.read()
    except OSError as error:
        fail(source, error.strerror)
    decode = {}
    encode = []
    section = None
    lead = None
    # Comments hold raw code page bytes; split on line feeds only.
    for number, line in enumerate(raw.split(b"\n"), 1):
        text = line.split(b";")[0].decode("ascii", "replace").strip()
        if not text:
            continue
        words = text.split()
        keyword = words[0]
        if keyword in ("CODEPAGE", "CPINFO", "DBCSRANGE"):
            section = keyword
        elif keyword == "MBTABLE":
            section = keyword
        elif keyword == "DBCSTABLE":
            section = keyword
            found = re.search(rb"LeadByte = (0x[0-9a-fA-F]+)", line)
            if not found:
                fail(source, "line %d: DBCSTABLE without its lead byte" % number)
            lead = int(found.group(1), 16)
        elif keyword == "WCTABLE":
            section = keyword
        elif keyword == "ENDCODEPAGE":
            break
        elif section in ("MBTABLE", "DBCSTABLE", "WCTABLE"):
            if len(words) != 2:
                fail(source, "line %d: expected two numbers" % number)
            try:
                first, second = int(words[0], 16), int(words[1], 16)
            except ValueError:
                fail(source, "line %d: not a hexadecimal number" % number)
            if section == "MBTABLE":
                decode[first] = second
            elif section == "DBCSTABLE":
                decode[lead * 256 + first] = second
            else:
                encode.append((first, second))
    return decode, encode


def build(source):
    decode, encode = read_mapping(source)
    if not encode or encode[0] != (0, 0):
        fail(source, "WCTABLE does not start with U+0000 -> 0x00")
    pairs = encode[1:]
    if len(pairs) != PAIR_COUNT:
        fail(source, "%d pairs after NUL, expected %d" % (len(pairs), PAIR_COUNT))
    units = [unicode for unicode, _ in pairs]
    if units != sorted(set(units)):
        fail(source, "WCTABLE is not sorted by Unicode without repeats")
    if any(unicode > 0xFFFF or code > 0xFFFF for unicode, code in pairs):
        fail(source, "a value does not fit 16 bits")
    codes = set(code for _, code in pairs)
    if len(codes) != CODE_COUNT:
        fail(source, "%d distinct codes, expected %d" % (len(codes), CODE_COUNT))
    best_fit = [index for index, (unicode, code) in enumerate(pairs) if decode.get(code) != unicode]
    if len(best_fit) != BEST_FIT_COUNT:
        fail(source, "%d best-fit pairs, expected %d" % (len(best_fit), BEST_FIT_COUNT))
    # Every code must keep exactly one pair for the decode direction.
    own = [code for index, (_, code) in enumerate(pairs) if decode.get(code) == pairs[index][0]]
    if len(own) != CODE_COUNT or set(own) != codes:
        fail(source, "a code lacks the pair of its own character")
    return pairs, best_fit


def rows(items, per_line):
    for start in range(0, len(items), per_line):
        yield "    " + ", ".join(items[start:start + per_line]) + ","


def render(pairs, best_fit):
    out = [
        "// Written by tools/gen_cp936.py from the published code page 936 mapping; do not edit.",
        '#include "string/codepage_table.hpp"',
        "",
        "// clang-format off",
        "namespace QOB {",
        "const CP936_PAIR CP936_TABLE[CP936_TABLE_SIZE] = {",
    ]
    out.extend(rows(["{0x%04X, 0x%04X}" % pair for pair in pairs], PER_LINE))
    out.append("};")
    out.append("")
    out.append("const std::uint16_t CP936_BEST_FIT[CP936_BEST_FIT_SIZE] = {")
    out.extend(rows(["%d" % index for index in best_fit], 12))
    out.append("};")
    out.append("} // namespace QOB")
    out.append("// clang-format on")
    return "\n".join(out) + "\n"


def main(argv):
    source = argv[1] if len(argv) > 1 else DEFAULT_SOURCE
    target = argv[2] if len(argv) > 2 else DEFAULT_TARGET
    pairs, best_fit = build(source)
    text = render(pairs, best_fit)
    try:
        with open(target, "w", encoding="ascii", newline="\n") as handle:
            handle.write(text)
    except OSError as error:
        fail(target, error.strerror)
    print("gen_cp936: %d pairs, %d best-fit pairs -> %s" % (len(pairs), len(best_fit), target))


if __name__ == "__main__":
    main(sys.argv)
