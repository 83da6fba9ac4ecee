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
    "short": ("const int16_t*", "txbRead"),
    "index": ("const int32_t*", "txbReadIndex"),
    "index16": ("const int16_t*", "txbReadIndex"),
    "float": ("const float*", "txbRead"),
    "double": ("const double*", "txbRead"),
}
VALUE_TYPES = {"int": "int32_t", "short": "int16_t", "index": "int32_t", "index16": "int16_t",
               "float": "float", "double": "double"}
# Addresses passed on unchanged to the target, which reads or writes there.
POINTERS = {
    "*int": "int32_t*",
    "*short": "int16_t*",
    "*float": "float*",
    "*double": "double*",
    "*uint": "uint32_t*",
    "*void": "void*",
    "*id": "int32_t*",
    "*newid": "int32_t*",
}
# Input texts: kind -> (buffer bytes, rule).
TEXTS = {
    "text": ("TXBindingTextSize", "TXTextRule::Trim"),
    "text100": (100, "TXTextRule::Trim"),
    "text32": (32, "TXTextRule::Trim"),
    "path": ("TXBindingTextSize", "TXTextRule::NullWhenEmptyOrBlankLed"),
    "path0": ("TXBindingTextSize", "TXTextRule::NullWhenBlankLed"),
    "path32": (32, "TXTextRule::NullWhenEmptyOrBlankLed"),
}
# Output texts filled from the text the target returns.
OUTPUTS = {
    "nulfill": "txbNulFilled",
    "blankfill": "txbBlankFilled",
    "blankpad": "txbBlankPadded",
    "copy": "txbCopy",
}
# Output texts that the target writes into a buffer of the entry point, then
# finished into the caller's field.
WRITTEN = {
    "outpad": "txbBlankPadded",
    "outtext": "txbDirect",
}


class TableError(Exception):
    pass


@dataclass
class Argument:
    kind: str
    width: int = 0  # output texts
    count: int = 0  # chars: the position of the character count

    @property
    def is_text(self):
        return (self.kind in TEXTS or self.kind in OUTPUTS or self.kind in WRITTEN or
                self.kind in ("asis", "chars", "field"))


@dataclass
class EntryPoint:
    family: str
    name: str
    slots: int
    target: str  # "-" while its flat function is not built yet; "=name" a twin
    arguments: list = field(default_factory=list)
    returns_void: bool = False
    line: int = 0

    @property
    def built(self):
        return self.target != "-"

    @property
    def twin(self):
        return self.target[1:] if self.target.startswith("=") else None


def parse_argument(token, family):
    kind, _, width = token.partition(":")
    if kind in OUTPUTS or kind in WRITTEN:
        if not width.isdigit() or int(width) < 1:
            raise TableError(f"output text {token!r} needs a width of at least 1")
        return Argument(kind, int(width))
    if kind == "chars":
        if not width.isdigit():
            raise TableError(f"{token!r} needs the position of its character count")
        return Argument(kind, count=int(width))
    if width:
        raise TableError(f"argument kind {token!r} takes no width")
    known = set(VALUES) | set(POINTERS) | set(TEXTS) | {"asis", "field", "unused", "status"}
    if kind not in known:
        raise TableError(f"unknown argument kind {token!r}")
    if kind in ("index", "index16") and family != "f":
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
    if not entry.built or entry.twin:
        if rest:
            raise TableError("a row without its own target lists no arguments")
        return entry
    if rest and rest[-1] == "void":
        entry.returns_void = True
        rest = rest[:-1]
    entry.arguments = [parse_argument(token, family) for token in rest]

    outputs = [a for a in entry.arguments if a.kind in OUTPUTS]
    if len(outputs) > 1:
        raise TableError("at most one output text per entry point")
    if outputs and any(a.kind in WRITTEN for a in entry.arguments):
        raise TableError("a returned output text and written ones do not go together")
    for position, argument in enumerate(entry.arguments, start=1):
        if argument.kind != "chars":
            continue
        if not 1 <= argument.count < position or \
                entry.arguments[argument.count - 1].kind not in ("int", "index"):
            raise TableError(f"the character count of argument {position} must be an "
                             "integer argument before it")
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
    check_twins(path, entries)
    return entries


def check_twins(path, entries):
    """A twin is a second name of a built entry point that takes no text, so
    that both forms of text passing never meet in one function."""
    by_name = {entry.name: entry for entry in entries}
    for entry in entries:
        if not entry.twin:
            continue
        body = by_name.get(entry.twin)
        problem = None
        if body is None or not body.built or body.twin:
            problem = f"twin of {entry.twin}, which is no entry point with its own target"
        elif any(a.is_text or a.kind in ("status", "index", "index16") for a in body.arguments):
            problem = f"twin of {entry.twin}, which takes texts, indexes from 1 or a status"
        elif body.slots != entry.slots:
            problem = f"{entry.slots} slots, but its twin {entry.twin} has {body.slots}"
        if problem:
            raise TableError(f"{path}:{entry.line}: {entry.name} is a {problem}")


def parameters_of(entry):
    """The C parameters of an entry point: its arguments, then the hidden
    lengths of its texts (Fortran forms)."""
    params = []
    hidden = []
    for position, argument in enumerate(entry.arguments, start=1):
        a = f"a{position}"
        kind = argument.kind
        if kind in VALUES:
            params.append(f"{VALUES[kind][0]} {a}")
        elif kind in POINTERS:
            params.append(f"{POINTERS[kind]} {a}")
        elif kind in TEXTS or kind in ("asis", "chars"):
            params.append(f"const char* {a}")
        elif kind == "unused":
            params.append(f"const void* /*{a}*/")
        elif kind == "status":
            params.append(f"int32_t* {a}")
        else:  # output texts and fields
            params.append(f"char* {a}")
        if argument.is_text and entry.family != "vb":
            hidden.append(f"size_t n{position}")
    return params + hidden


def length_of(entry, position):
    return "TXBindingNoLength" if entry.family == "vb" else f"n{position}"


def generate_twin(entry, body):
    signature = ", ".join(parameters_of(body)) or "void"
    return (f'extern "C" int32_t {entry.name}({signature}) '
            f'__attribute__((alias("{body.name}")));\n')


def generate_entry_point(entry):
    reads = []  # (declaration, check) that read the inputs
    call_arguments = []
    clears = []
    status = None
    output = None
    written = []
    for position, argument in enumerate(entry.arguments, start=1):
        a = f"a{position}"
        kind = argument.kind
        length = length_of(entry, position)
        if kind in VALUES:
            reader = VALUES[kind][1]
            reads.append((f"{VALUE_TYPES[kind]} v{position} = 0;",
                          f"{reader}({position}, {a}, v{position})"))
            call_arguments.append(f"v{position}")
        elif kind in POINTERS:
            if kind == "*newid":
                clears.append(f"txbClearIdentifier({a});")
            call_arguments.append(a)
        elif kind in TEXTS:
            room, rule = TEXTS[kind]
            reads.append((f"TXBindingText t{position};",
                          f"t{position}.Load({position}, {a}, {length}, {room}, {rule})"))
            call_arguments.append(f"t{position}.Get()")
        elif kind == "chars":
            reads.append((f"TXBindingText t{position};",
                          f"t{position}.Load({position}, {a}, {length}, TXBindingTextSize, TXTextRule::Trim)"))
            reads.append(("", f"t{position}.CutAt({position}, v{argument.count})"))
            call_arguments.append(f"t{position}.Field()")
        elif kind == "asis":
            call_arguments.append(a)
        elif kind == "field":
            call_arguments.append(f"{a}, {length}")
        elif kind == "unused":
            pass
        elif kind == "status":
            status = a
        elif kind in WRITTEN:
            reads.append((f"TXBindingOutput o{position};", ""))
            call_arguments.append(f"o{position}.Buffer()")
            written.append((position, argument, a, length))
        else:  # an output text filled from the text the target returns
            output = (position, argument, a, length)

    call = f"{entry.target}({', '.join(call_arguments)})"
    signature = ", ".join(parameters_of(entry)) or "void"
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
        body.extend(f"        {declaration}" for declaration, _ in reads if declaration)
        checks = [check for _, check in reads if check]
        if checks:
            joined = "\n            || ".join(f"!{check}" for check in checks)
            body.append(f"        if ({joined})")
            body.append("            return -1;")
        if written:
            body.append(f"        int32_t called = {result};")
            body.append("        if (called == -1)")
            body.append("            return -1;")
            for position, argument, a, length in written:
                body.append(f"        if ({WRITTEN[argument.kind]}({position}, {a}, {length}, "
                            f"{argument.width}, o{position}.Get()) == -1)")
                body.append("            called = -1;")
            body.append("        return called;")
        else:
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

#include "flat/binding_arguments.h"
#include "flat/binding_targets.h"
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
    by_name = {entry.name: entry for entry in entries}
    bodies = [generate_entry_point(e) for e in entries if e.built and not e.twin]
    twins = [generate_twin(e, by_name[e.twin]) for e in entries if e.twin]
    text = HEAD + "\n".join(bodies) + "\n" + "".join(twins)
    with open(argv[2], "w", encoding="utf-8") as out:
        out.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
