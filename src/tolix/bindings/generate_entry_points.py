#!/usr/bin/env python3
"""Writes the C++ source of the VB-callable and Fortran-callable entry points
from the table in entry_points.txt (the table's head says how rows read).

usage: generate_entry_points.py <table> <output.cpp>

The table is checked while it is read: names unique and formed as their family
wants, every argument kind known and allowed in its family, and the number of
argument slots (visible arguments, plus the hidden lengths of the Fortran
forms) equal to the row's count.  Any fault stops the build with the row's
line number.
"""

import re
import sys
from dataclasses import dataclass, field

FAMILIES = ("vb", "c", "f")

# Input values by reference: kind -> (parameter type, reader).
VALUES = {
    "int": ("const int32_t*", "txbRead"),
    "index": ("const int32_t*", "txbReadIndex"),
    "float": ("const float*", "txbRead"),
    "double": ("const double*", "txbRead"),
}
VALUE_TYPES = {"int": "int32_t", "index": "int32_t", "float": "float", "double": "double"}
# Addresses passed on unchanged to the target, which reads or writes there.
POINTERS = {
    "*int": "int32_t*",
    "*short": "int16_t*",
    "*float": "float*",
    "*double": "double*",
    "*id": "int32_t*",
    "*newid": "int32_t*",
}
# Input texts: kind -> (buffer bytes, rule).
TEXTS = {
    "text": (256, "TXTextRule::Trim"),
    "text100": (100, "TXTextRule::Trim"),
    "text32": (32, "TXTextRule::Trim"),
    "path": (256, "TXTextRule::NullWhenEmptyOrBlankLed"),
    "path0": (256, "TXTextRule::NullWhenBlankLed"),
}
# Output texts filled from the text the target returns.
OUTPUTS = {
    "nulfill": "txbNulFilled",
    "blankfill": "txbBlankFilled",
    "blankpad": "txbBlankPadded",
    "copy": "txbCopy",
}


class TableError(Exception):
    pass


@dataclass
class Argument:
    kind: str
    width: int = 0  # output texts

    @property
    def is_text(self):
        return self.kind in TEXTS or self.kind == "asis" or self.kind in OUTPUTS


@dataclass
class EntryPoint:
    family: str
    name: str
    slots: int
    target: str  # "-" while its flat function is not built yet
    arguments: list = field(default_factory=list)
    returns_void: bool = False
    line: int = 0

    @property
    def built(self):
        return self.target != "-"


def parse_argument(token, family):
    kind, _, width = token.partition(":")
    if kind in OUTPUTS:
        if not width.isdigit() or int(width) < 1:
            raise TableError(f"output text {token!r} needs a width of at least 1")
        return Argument(kind, int(width))
    if width:
        raise TableError(f"argument kind {token!r} takes no width")
    known = set(VALUES) | set(POINTERS) | set(TEXTS) | {"asis", "unused", "status"}
    if kind not in known:
        raise TableError(f"unknown argument kind {token!r}")
    if kind == "index" and family != "f":
        raise TableError("indexes counted from 1 belong to the Fortran entry points only")
    if kind == "status" and family != "f":
        raise TableError("only the Fortran entry points have a status argument")
    if kind == "asis" and family != "vb":
        raise TableError("only a NUL-terminated text can be passed on unchanged")
    return Argument(kind)


NAME_FORMS = {
    "vb": re.compile(r"^VB[A-Za-z0-9]+$"),
    "c": re.compile(r"^[a-z0-9]+_$"),
    "f": re.compile(r"^[a-z0-9]+_$"),
}


def parse_row(tokens, line):
    if len(tokens) < 4:
        raise TableError("a row needs a family, a name, a slot count and a target")
    family, name, slots, target = tokens[:4]
    if family not in FAMILIES:
        raise TableError(f"unknown family {family!r}")
    if not NAME_FORMS[family].match(name):
        raise TableError(f"{name!r} is not formed as a name of family {family!r}")
    if not slots.isdigit():
        raise TableError(f"slot count {slots!r} is not a number")
    entry = EntryPoint(family, name, int(slots), target, line=line)
    rest = tokens[4:]
    if not entry.built:
        if rest:
            raise TableError("a row without its target lists no arguments")
        return entry
    if rest and rest[-1] == "void":
        entry.returns_void = True
        rest = rest[:-1]
    entry.arguments = [parse_argument(token, family) for token in rest]

    outputs = [a for a in entry.arguments if a.kind in OUTPUTS]
    if len(outputs) > 1:
        raise TableError("at most one output text per entry point")
    if entry.returns_void != any(a.kind == "copy" for a in entry.arguments):
        raise TableError("a copied output text and no result go together")
    if sum(a.kind == "status" for a in entry.arguments) > 1:
        raise TableError("at most one status argument")
    hidden = 0 if family == "vb" else sum(a.is_text for a in entry.arguments)
    if len(entry.arguments) + hidden != entry.slots:
        raise TableError(
            f"{len(entry.arguments)} arguments and {hidden} hidden lengths make "
            f"{len(entry.arguments) + hidden} slots, not {entry.slots}")
    return entry


def read_table(path):
    entries = []
    seen = {}
    with open(path, encoding="utf-8") as table:
        for number, text in enumerate(table, start=1):
            text = text.split("#", 1)[0].strip()
            if not text:
                continue
            try:
                entry = parse_row(text.split(), number)
                if entry.name in seen:
                    raise TableError(f"{entry.name} is also on line {seen[entry.name]}")
            except TableError as error:
                raise TableError(f"{path}:{number}: {error}") from None
            seen[entry.name] = number
            entries.append(entry)
    return entries


def generate_entry_point(entry):
    params = []
    hidden = []
    reads = []  # statements that read the inputs
    call_arguments = []
    clears = []
    status = None
    output = None
    for position, argument in enumerate(entry.arguments, start=1):
        a = f"a{position}"
        kind = argument.kind
        if kind in VALUES:
            ctype, reader = VALUES[kind]
            params.append(f"{ctype} {a}")
            reads.append((f"{VALUE_TYPES[kind]} v{position} = 0;",
                          f"{reader}({position}, {a}, v{position})"))
            call_arguments.append(f"v{position}")
        elif kind in POINTERS:
            params.append(f"{POINTERS[kind]} {a}")
            if kind == "*newid":
                clears.append(f"txbClearIdentifier({a});")
            call_arguments.append(a)
        elif kind in TEXTS:
            room, rule = TEXTS[kind]
            params.append(f"const char* {a}")
            length = "TXBindingNoLength" if entry.family == "vb" else f"n{position}"
            if entry.family != "vb":
                hidden.append(f"size_t n{position}")
            reads.append((f"TXBindingText t{position};",
                          f"t{position}.Load({position}, {a}, {length}, {room}, {rule})"))
            call_arguments.append(f"t{position}.Get()")
        elif kind == "asis":
            params.append(f"const char* {a}")
            call_arguments.append(a)
        elif kind == "unused":
            params.append(f"const void* /*{a}*/")
        elif kind == "status":
            params.append(f"int32_t* {a}")
            status = a
        else:  # an output text
            params.append(f"char* {a}")
            length = "TXBindingNoLength"
            if entry.family != "vb":
                hidden.append(f"size_t n{position}")
                length = f"n{position}"
            output = (position, argument, a, length)

    call = f"{entry.target}({', '.join(call_arguments)})"
    signature = ", ".join(params + hidden) or "void"
    body = []
    if entry.returns_void:
        position, argument, a, length = output
        body.append(f"    {OUTPUTS['copy']}({a}, {length}, {argument.width}, {call});")
        return f'extern "C" void {entry.name}({signature}) {{\n' + "\n".join(body) + "\n}\n"

    if output is not None:
        position, argument, a, length = output
        result = (f"{OUTPUTS[argument.kind]}({position}, {a}, {length}, {argument.width}, "
                  f"{call})")
    else:
        result = f"static_cast<int32_t>({call})"
    body.extend(f"    {clear}" for clear in clears)
    if reads:
        body.append("    const int32_t result = [&]() -> int32_t {")
        body.extend(f"        {declaration}" for declaration, _ in reads)
        checks = "\n            || ".join(f"!{check}" for _, check in reads)
        body.append(f"        if ({checks})")
        body.append("            return -1;")
        body.append(f"        return {result};")
        body.append("    }();")
    else:
        body.append(f"    const int32_t result = {result};")
    if status is not None:
        body.append(f"    txbStore({status}, result);")
    body.append("    return result;")
    return f'extern "C" int32_t {entry.name}({signature}) {{\n' + "\n".join(body) + "\n}\n"


HEAD = """\
// Generated from src/tolix/bindings/entry_points.txt by
// src/tolix/bindings/generate_entry_points.py.  Do not edit: change the table.
#include <cstddef>
#include <cstdint>

#include "binding_arguments.h"
#include "binding_targets.h"
#include "tolix/file_names.h"
#include "tolix/time_base.h"
#include "tolix/tolixc.h"

"""


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    try:
        entries = read_table(argv[1])
    except TableError as error:
        sys.stderr.write(f"{error}\n")
        return 1
    text = HEAD + "\n".join(generate_entry_point(e) for e in entries if e.built)
    with open(argv[2], "w", encoding="utf-8") as out:
        out.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
