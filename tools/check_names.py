#!/usr/bin/env python3
"""Fails on register-style names in the C and C++ sources of the tree.

A name such as r1x, rax or l2x says nothing of what it holds, so every use
sends the reader back to where it was made. This check lists each one that
stands outside comments and string or character literals, with its file and
line, and exits 1 when it finds any.

    tools/check_names.py [file or folder ...]

Without arguments it reads every C and C++ source that git tracks.
"""

import os
import re
import subprocess
import sys

SOURCE_SUFFIXES = (".c", ".cc", ".cpp", ".h", ".hpp", ".c.in", ".cpp.in", ".h.in", ".hpp.in")

# r<digits>x, r<letter>x, l<digits>x, as whole identifiers.
NAME_FORM = re.compile(r"^(r[0-9]+x|r[a-z]x|l[0-9]+x)$")

IDENTIFIER_START = re.compile(r"[A-Za-z_]")
IDENTIFIER = re.compile(r"[A-Za-z_0-9]*")
# A preprocessing number: digits, letters, '.', digit separators and the
# sign of an exponent.
NUMBER = re.compile(r"\.?[0-9](?:[eEpP][+-]|[0-9A-Za-z_.']|'(?=[0-9A-Za-z]))*")
STRING_PREFIXES = {"u8", "u", "U", "L"}
RAW_STRING_PREFIXES = {"R", "u8R", "uR", "UR", "LR"}
RAW_DELIMITER = re.compile(r'([^()\\ \t\n]{0,16})\(')


def skip_quoted(text, position, quote):
    """The end of a string or character literal whose opening quote is at
    position; an escape takes the character after it."""
    end = position + 1
    while end < len(text) and text[end] != quote and text[end] != "\n":
        end += 2 if text[end] == "\\" else 1
    return min(end + 1, len(text))


def skip_raw(text, position):
    """The end of a raw string literal whose quote is at position."""
    match = RAW_DELIMITER.match(text, position + 1)
    if match is None:
        return skip_quoted(text, position, '"')
    closing = ")" + match.group(1) + '"'
    end = text.find(closing, match.end())
    return len(text) if end == -1 else end + len(closing)


def code_identifiers(text):
    """Yields (line, identifier) for every identifier outside comments and
    string, character and raw string literals."""
    position = 0
    line = 1
    length = len(text)
    while position < length:
        char = text[position]
        if char == "\n":
            line += 1
            position += 1
            continue
        if text.startswith("//", position):
            end = text.find("\n", position)
            # A line comment ended by a backslash goes on to the next line.
            while end != -1 and text[end - 1] == "\\":
                end = text.find("\n", end + 1)
            end = length if end == -1 else end
        elif text.startswith("/*", position):
            end = text.find("*/", position + 2)
            end = length if end == -1 else end + 2
        elif char in "\"'":
            end = skip_quoted(text, position, char)
        elif char.isdigit() or (char == "." and text[position + 1 : position + 2].isdigit()):
            end = NUMBER.match(text, position).end()
        elif IDENTIFIER_START.match(char):
            end = IDENTIFIER.match(text, position + 1).end()
            word = text[position:end]
            following = text[end : end + 1]
            if following == '"' and word in RAW_STRING_PREFIXES:
                end = skip_raw(text, end)
            elif following in ("\"", "'") and word in STRING_PREFIXES:
                end = skip_quoted(text, end, following)
            else:
                yield line, word
        else:
            end = position + 1
        line += text.count("\n", position, end)
        position = end


def tracked_sources():
    listed = subprocess.run(["git", "ls-files", "-z"], check=True, capture_output=True).stdout.decode()
    return [name for name in listed.split("\0") if name.endswith(SOURCE_SUFFIXES)]


def sources_below(paths):
    for path in paths:
        if os.path.isdir(path):
            for folder, _, names in os.walk(path):
                for name in sorted(names):
                    if name.endswith(SOURCE_SUFFIXES):
                        yield os.path.join(folder, name)
        else:
            yield path


def main(arguments):
    files = list(sources_below(arguments)) if arguments else tracked_sources()
    found = 0
    for name in files:
        try:
            with open(name, encoding="utf-8", errors="surrogateescape") as source:
                text = source.read()
        except OSError as error:
            print(f"{name}: cannot be read: {error.strerror}", file=sys.stderr)
            return 2
        for line, identifier in code_identifiers(text):
            if NAME_FORM.match(identifier):
                print(f"{name}:{line}: '{identifier}' says nothing of what it holds: name it for its role")
                found += 1
    if found:
        print(f"{found} register-style names (r<digits>x, r<letter>x, l<digits>x) outside comments and literals",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
