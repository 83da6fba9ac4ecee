"""The README's examples as a user pastes them. Each example follows a line
`<!-- readme-example: NAME -->`; the README's path comes from the environment (README)."""

import os
import re


def readme_text():
    with open(os.environ.get("README", ""), encoding="utf-8") as text:
        return text.read()


def example(name):
    """The example after the README's marker of the name: the indented block that follows it
    (blank lines inside it kept), without its indent; or, when no indented block follows, the
    paragraph that does."""
    lines = readme_text().split("\n")
    marker = re.compile(r"^( *)<!-- readme-example: %s -->$" % re.escape(name))
    starts = [n for n, line in enumerate(lines) if marker.match(line)]
    if len(starts) != 1:
        raise AssertionError("the README has %d markers of the example %s" % (len(starts), name))
    indent = len(marker.match(lines[starts[0]]).group(1))
    n = starts[0] + 1
    while n < len(lines) and not lines[n].strip():
        n += 1
    block = []
    code = lines[n].startswith(" " * (indent + 4))
    while n < len(lines):
        line = lines[n]
        if code and line.strip() and not line.startswith(" " * (indent + 4)):
            break
        if not code and not line.strip():
            break
        block.append(line)
        n += 1
    while block and not block[-1].strip():
        block.pop()
    if code:
        # Only the block's own indent goes: a Fortran statement keeps its columns.
        block = [line[indent + 4:] for line in block]
    return "\n".join(block) + "\n"
