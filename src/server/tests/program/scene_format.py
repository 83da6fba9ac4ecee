"""The block kinds and record tags of a scene, for tests that write scenes of their own: read from
link/scene_format.h, where they are declared once, with the object classes and operator types
that a data-object block's and an operator block's id name (link/object_classes.h,
link/operator_options.h), and the record file's tags of a block's start and end.

    block_kinds.kDataObjectBlock, classes.ObjectSlice, operator_types.OperatorContours,
    tags.contours.Enabled, tags.reserved_colors.TagOf(22), records.RecordBlockStart
"""

import os
import re
import types

LINK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "link",
                    "include", "link")


def _read(name):
    with open(os.path.join(LINK, name)) as header:
        return re.sub(r"//[^\n]*", "", header.read())


def _values(text):
    """The NAME = number pairs of the text, in order."""
    return {name: int(value) for name, value in re.findall(r"\b(\w+)\s*=\s*(-?\d+)\b", text)}


def _enum(text, name):
    body = re.search(r"enum %s\s*:\s*\w+\s*\{(.*?)\};" % name, text, re.S)
    assert body, "no enum %s" % name
    return _values(body.group(1))


_SCENE = _read("scene_format.h")
block_kinds = types.SimpleNamespace(**{
    name: value
    for enum in ("ConfigBlockKind", "DataFileBlockKind", "ObjectBlockKind", "OperatorBlockKind")
    for name, value in _enum(_SCENE, enum).items()})
classes = types.SimpleNamespace(**_enum(_read("object_classes.h"), "ObjectClass"))
operator_types = types.SimpleNamespace(**_enum(_read("operator_options.h"), "OperatorType"))
# The record file's own tags: a block's start and end (link/record_file.h).
records = types.SimpleNamespace(**_enum(_read("record_file.h"), "RecordTag"))


def _tags():
    found = {}
    body = _SCENE[_SCENE.index("namespace scene_tags {") + len("namespace scene_tags {"):]
    for match in re.finditer(r"^namespace (\w+) \{\n(.*?)^\}", body, re.S | re.M):
        found[match.group(1)] = types.SimpleNamespace(**_values(match.group(2)))
    reserved = found["reserved_colors"]
    reserved.TagOf = lambda colour: colour - reserved.kFirstColor
    return types.SimpleNamespace(**found)


tags = _tags()
