#!/usr/bin/env python3
"""Checks that the README and the pages under docs/ lead somewhere that exists.

- Every relative link and image ([text](target), ![alt](target), [name]: target) names a file or
  folder of the repository, and a #fragment names a heading of the page it points at, by the
  anchors GitHub gives headings (lower case, punctuation dropped, spaces as hyphens, -1, -2 ...
  after repeats).
- Every project path written in backticks (`scripts/bench.sh`, `tests/fuzz/`) exists, so that a
  file moved or renamed shows here; paths with placeholders or wildcards (`<target>`, `*`) and
  paths under build/ are left out.
- The README gives the two commands, scripts/run.sh and scripts/test.sh, and both are
  executable.

Prints each fault as FILE:LINE: what, and exits with 1 when there is one. Takes a few
milliseconds; scripts/test.sh runs it first.

Usage: scripts/check_docs.py [ROOT]    (ROOT: the repository's root, by default this script's ..)
"""

import os
import re
import sys
import unicodedata
from pathlib import Path

ROOT = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent)
PROJECT_FOLDERS = ("src", "tests", "scripts", "bench", "packaging", "assets", "cmake", "docs")
COMMANDS = ("scripts/run.sh", "scripts/test.sh")

FENCE = re.compile(r"^\s*(```|~~~)")
HEADING = re.compile(r"^ {0,3}(#{1,6})\s+(.*?)\s*#*\s*$")
INLINE_LINK = re.compile(r"!?\[(?:[^\[\]]|\[[^\]]*\])*\]\(\s*<?([^)\s>]*)>?(?:\s+\"[^\"]*\")?\s*\)")
REFERENCE_DEFINITION = re.compile(r"^ {0,3}\[[^\]]+\]:\s*<?(\S+?)>?(?:\s+.*)?$")
CODE_SPAN = re.compile(r"(`+)(.+?)\1")
SCHEME = re.compile(r"^[a-zA-Z][a-zA-Z0-9+.-]*:")


def prose_lines(text):
    """(line number, line) for each line outside fenced code blocks."""
    fenced = False
    for number, line in enumerate(text.splitlines(), start=1):
        if FENCE.match(line):
            fenced = not fenced
            continue
        if not fenced:
            yield number, line


def code_lines(text):
    """(line number, line) for each line inside fenced code blocks."""
    fenced = False
    for number, line in enumerate(text.splitlines(), start=1):
        if FENCE.match(line):
            fenced = not fenced
            continue
        if fenced:
            yield number, line


def heading_text(markdown):
    """The text a heading shows: inline code, emphasis and links reduced to their words."""
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", markdown)
    text = CODE_SPAN.sub(lambda match: match.group(2), text)
    text = re.sub(r"<[^>]+>", "", text)
    return re.sub(r"(\*\*|__|\*)", "", text)


def slug(text):
    """GitHub's anchor for a heading's text."""
    kept = []
    for char in text.strip().lower():
        category = unicodedata.category(char)
        if char in " -_" or category[0] in "LN" or category == "Mn":
            kept.append(char)
    return "".join(kept).replace(" ", "-")


anchor_cache = {}


def anchors(path):
    """Every heading anchor of a Markdown page."""
    if path not in anchor_cache:
        seen = {}
        found = set()
        for _, line in prose_lines(path.read_text(encoding="utf-8")):
            match = HEADING.match(line)
            if not match:
                continue
            base = slug(heading_text(match.group(2)))
            count = seen.get(base, 0)
            seen[base] = count + 1
            found.add(base if count == 0 else f"{base}-{count}")
        anchor_cache[path] = found
    return anchor_cache[path]


def without_code_spans(line):
    return CODE_SPAN.sub(lambda match: " " * len(match.group(0)), line)


def check_link(page, number, target, faults):
    if not target or SCHEME.match(target) or target.startswith("//"):
        return
    path_part, _, fragment = target.partition("#")
    if path_part:
        resolved = (page.parent / path_part).resolve()
        if not resolved.exists():
            faults.append(f"{page.relative_to(ROOT)}:{number}: link to {target}: no such file")
            return
        if ROOT not in resolved.parents and resolved != ROOT:
            faults.append(f"{page.relative_to(ROOT)}:{number}: link to {target}: outside the repository")
            return
    else:
        resolved = page
    if fragment:
        if resolved.suffix.lower() != ".md" or not resolved.is_file():
            faults.append(f"{page.relative_to(ROOT)}:{number}: link to {target}: a #heading of a page that is not Markdown")
        elif fragment not in anchors(resolved):
            faults.append(f"{page.relative_to(ROOT)}:{number}: link to {target}: no heading with that anchor "
                          f"in {resolved.relative_to(ROOT)}")


def check_code_path(page, number, span, faults):
    """A project path in backticks names something that exists."""
    words = span.split()
    if not words:
        return
    candidate = words[0] if len(words) == 1 else None
    for word in words:
        # A command's script: `scripts/bench.sh --quick`.
        if word.startswith("scripts/"):
            candidate = word
            break
    if candidate is None:
        return
    candidate = candidate.rstrip(",.;:)")
    if not candidate.startswith(tuple(folder + "/" for folder in PROJECT_FOLDERS)):
        return
    if re.search(r"[<>*?{}$]", candidate):
        return
    if not (ROOT / candidate).exists():
        faults.append(f"{page.relative_to(ROOT)}:{number}: `{candidate}` does not exist")


def check_page(page, faults):
    text = page.read_text(encoding="utf-8")
    for number, line in prose_lines(text):
        definition = REFERENCE_DEFINITION.match(line)
        if definition:
            check_link(page, number, definition.group(1), faults)
        for match in INLINE_LINK.finditer(without_code_spans(line)):
            check_link(page, number, match.group(1), faults)
        for match in CODE_SPAN.finditer(line):
            check_code_path(page, number, match.group(2).strip(), faults)
    for number, line in code_lines(text):
        for word in line.split():
            if word.startswith("#"):
                break
            if word.startswith("scripts/"):
                check_code_path(page, number, word, faults)


def main():
    faults = []
    readme = ROOT / "README.md"
    pages = [readme] + sorted((ROOT / "docs").glob("*.md"))
    for page in pages:
        check_page(page, faults)

    readme_commands = "\n".join(line for _, line in code_lines(readme.read_text(encoding="utf-8")))
    for command in COMMANDS:
        if not re.search(rf"(^|\s){re.escape(command)}(\s|$)", readme_commands, re.MULTILINE):
            faults.append(f"README.md: the command {command} is not in a code block")
        if not os.access(ROOT / command, os.X_OK):
            faults.append(f"{command}: missing or not executable")

    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print(f"{len(faults)} broken reference(s) in README.md and docs/", file=sys.stderr)
        return 1
    print(f"README.md and docs/: {len(pages)} pages, every link and path leads somewhere")
    return 0


if __name__ == "__main__":
    sys.exit(main())
