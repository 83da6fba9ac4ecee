"""Checks that the layers of a program built as static libraries link in one order: no layer needs
a symbol that only a layer it does not link defines (one above it, or one beside it).

    check_link_order.py [--nm NM] LAYER...

Each LAYER is "<name>|<archive>|<linked>,<linked>,...": the layer's name, its static library, and
the names of the listed layers it links, directly or through others (QuorLayers.cmake hands them
over). A symbol the layer needs that no listed layer defines (the C++ library, Qt, a library
below every listed layer) is none of the check's business. Exits 1 naming each call that goes
the wrong way, with the object that makes it."""

import argparse
import shutil
import subprocess
import sys
from collections import defaultdict

# Symbol kinds that nm prints in lower case for a weak reference the link may leave unresolved.
WEAK_UNDEFINED = {"w", "v"}


class Layer:
    def __init__(self, spec):
        fields = spec.split("|")
        if len(fields) != 3 or not fields[0] or not fields[1]:
            raise ValueError(f"not a layer (<name>|<archive>|<linked>,...): {spec!r}")
        self.name, self.archive = fields[0], fields[1]
        self.linked = {name for name in fields[2].split(",") if name}
        self.defined = set()
        # Each symbol the layer's objects need, with the objects that need it.
        self.needed = defaultdict(set)


def read_symbols(nm, layer):
    """Fills the layer's defined and needed symbols from its archive's global symbols."""
    listing = subprocess.run([nm, "-A", "-P", "-g", layer.archive], check=True,
                             capture_output=True, text=True).stdout
    for line in listing.splitlines():
        # "<archive>[<object>]: <symbol> <kind> [<value> <size>]"
        where, _, rest = line.partition(": ")
        fields = rest.split()
        if len(fields) < 2:
            continue
        symbol, kind = fields[0], fields[1]
        if kind == "U":
            layer.needed[symbol].add(object_name(where))
        elif kind not in WEAK_UNDEFINED:
            layer.defined.add(symbol)


def object_name(where):
    """The object file in "<archive>[<object>]"."""
    if where.endswith("]") and "[" in where:
        return where[where.rindex("[") + 1:-1]
    return where


def demangled(symbols):
    """The readable names of C++ symbols, where c++filt is at hand."""
    tool = shutil.which("c++filt")
    if not tool or not symbols:
        return {symbol: symbol for symbol in symbols}
    names = subprocess.run([tool], input="\n".join(symbols), check=True, capture_output=True,
                           text=True).stdout.splitlines()
    return dict(zip(symbols, names)) if len(names) == len(symbols) else {s: s for s in symbols}


def wrong_way_calls(layers):
    """(layer, symbol, objects, layers defining it) for each symbol a layer needs that only layers
    it does not link define."""
    by_name = {layer.name: layer for layer in layers}
    for layer in layers:
        unknown = layer.linked - by_name.keys()
        if unknown:
            raise ValueError(f"{layer.name} links layers not listed: {', '.join(sorted(unknown))}")
    found = []
    for layer in layers:
        reachable = set(layer.defined)
        for name in layer.linked:
            reachable |= by_name[name].defined
        for symbol, objects in layer.needed.items():
            if symbol in reachable:
                continue
            owners = [other.name for other in layers
                      if other is not layer and symbol in other.defined]
            if owners:
                found.append((layer.name, symbol, sorted(objects), owners))
    return found


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--nm", default="nm")
    parser.add_argument("layers", nargs="+", metavar="LAYER")
    arguments = parser.parse_args(argv)
    try:
        layers = [Layer(spec) for spec in arguments.layers]
        for layer in layers:
            read_symbols(arguments.nm, layer)
        found = wrong_way_calls(layers)
    except (ValueError, OSError, subprocess.CalledProcessError) as error:
        print(f"check_link_order: {error}", file=sys.stderr)
        return 2
    names = demangled(sorted({symbol for _, symbol, _, _ in found}))
    for layer, symbol, objects, owners in sorted(found):
        print(f"{layer} ({', '.join(objects)}) needs {names[symbol]}, which only "
              f"{', '.join(owners)} defines: a layer {layer} does not link")
    if found:
        return 1
    print(f"Layers {', '.join(layer.name for layer in layers)}: each links with its own symbols "
          "and those of the layers it links")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
