"""The link between the front end and the graphics server, for test programs.

Everything here follows the link's own tables: the 64 KB shared block with two
one-way rings, the records in a ring, the 3096-byte message frames and the
payload of every command (1-77) and back-message (1-47). A test plays the
front end with it:

    link = Link.open_front_end()        # makes the block and the link event
    link.send(7, kind=1, x=0, y=0, width=400, height=300, parent=0)
    message = link.receive(timeout=5)   # {'type': 35} and so on
    link.close()

Tests elsewhere import it with src/link/tests/peer on PYTHONPATH (and python3 -B,
so that nothing is written into the source tree). Types without a layout
(commands 2, 16, 27, anything outside the tables) go with send_raw, and
receive hands them back as {'type', 'payload'}. Names follow QUOR_LINK_SUFFIX
as the programs do. Payload fields are given and
returned by name; texts are str (Latin-1), records are dicts or lists.
"""

import ctypes
import ctypes.util
import errno
import fcntl
import mmap
import os
import struct
import time

# ---- Frames and the block -------------------------------------------------------------------

FRAME_SIZE = 3096  # type, reserved word, payload
FRAME_HEADER_SIZE = 8
PAYLOAD_SIZE = 3088
MAX_RECORD = FRAME_SIZE

BLOCK_SIZE = 65536
RING_CAPACITY = 32752
# Each header is four int32: start, write, read, end (offsets in the block).
HEADER_A = 0   # ring A: back-messages, server to front end
HEADER_B = 16  # ring B: commands, front end to server
RING_A = (32, 32783)
RING_B = (32784, 65535)

_MAX_SUFFIX = 100


def link_suffix():
    """The QUOR_LINK_SUFFIX of the environment as the names take it."""
    suffix = os.environ.get("QUOR_LINK_SUFFIX")
    if suffix is None:
        return ""
    return suffix.replace("/", "_")[:_MAX_SUFFIX]


def run_name_part(own):
    """A part of a name in the system's shared namespaces (a link suffix) that a test makes:
    `own` behind the mark of the test run (QUOR_TEST_RUN, which scripts/test sets), so that the
    run's end finds whatever name a test left; `own` alone outside such a run. The mark stands
    between underscores ("_<mark>_<own>", one underscore where `own` begins with one), so that the
    run's end tells it from another run's mark that it begins."""
    mark = os.environ.get("QUOR_TEST_RUN")
    if not mark:
        return own
    return "_" + mark + ("" if own.startswith("_") else "_") + own


def block_name():
    return "/MMFSharedData" + link_suffix()


def event_name():
    return "/quorCommEventSem" + link_suffix()


def block_path():
    return "/dev/shm" + block_name()


def event_path():
    return "/dev/shm/sem." + event_name()[1:]


# ---- Payload fields -------------------------------------------------------------------------

class Field:
    """One field of a payload.

    kind: i32, i16, f32, f64, char (one byte as a one-letter str), text (size
    bytes; mode 'cut' keeps the last byte zero, 'fill' lets a text fill the
    field), i32s/i16s/f32s (count values), bytes (size), bounds (the 72-byte
    bounds options), scale (50 {value, set} slots), colors (256 records of six
    int16), slice (the slicer request at 272-327). when: a test on the fields
    (given or read so far) that says whether the field travels. limit: the
    most characters a text is packed with where its sender leaves more of the
    field zero than the mode says.
    """

    def __init__(self, name, kind, offset, size=0, count=0, mode="cut", when=None, limit=None):
        self.name = name
        self.kind = kind
        self.offset = offset
        self.size = size
        self.count = count
        self.mode = mode
        self.when = when
        self.limit = limit


class Layout:
    def __init__(self, type_, name, size, fields=()):
        self.type = type_
        self.name = name
        self.size = size
        self.fields = list(fields)


def i32(name, offset, **kw):
    return Field(name, "i32", offset, **kw)


def i16(name, offset, **kw):
    return Field(name, "i16", offset, **kw)


def f32(name, offset, **kw):
    return Field(name, "f32", offset, **kw)


def f64(name, offset, **kw):
    return Field(name, "f64", offset, **kw)


def text(name, offset, size, mode="cut", limit=None):
    return Field(name, "text", offset, size=size, mode=mode, limit=limit)


def ints(name, offset, count):
    return Field(name, "i32s", offset, count=count)


def floats(name, offset, count):
    return Field(name, "f32s", offset, count=count)


def shorts(name, offset, count):
    return Field(name, "i16s", offset, count=count)


def _words(names, offset=0):
    return [i32(n, offset + 4 * i) for i, n in enumerate(names)]


BOUNDS_FIELDS = [
    ("draw_bounds", "i", 0), ("draw_ticks", "i", 4), ("normal", "i", 8), ("label_size", "f", 12),
    ("fixed_labels", "i", 16), ("show_units", "i", 20)]
BOUNDS_ARRAYS = [("high", "f", 24), ("low", "f", 36), ("interval", "f", 48), ("label_edge", "i", 60)]
SLICE_FIELDS = [
    ("request_kind", "i", 0), ("reserved_first", "i", 4), ("axis", "i", 8), ("slice_kind", "i", 12),
    ("position", "d", 16), ("reset_plane", "i", 24), ("lattice_x", "i", 28),
    ("lattice_y", "i", 32), ("reserved_last", "i", 36), ("pitch", "d", 40), ("yaw", "d", 48)]


def color_record(red, green, blue):
    """A colour record of the colour table: six int16, red, green, blue third to fifth."""
    return (0, 0, red, green, blue, 0)


def _colour_table_fields():
    return [i32("present", 0), Field("records", "colors", 4, when=lambda d: d.get("present") == 1),
            i32("first", 3076), i32("last", 3080), i32("block_id", 3084)]


def _options_reply_fields():
    return _words(["object_class", "object_id", "operator_id", "request_number"]) + [
        ints("words", 16, 385)]


def _layouts(entries):
    return {e.type: e for e in entries}


COMMANDS = _layouts([
    Layout(1, "animation_state", 2, [i16("state", 0)]),
    Layout(3, "animation_interval", 4, [f32("interval", 0)]),
    Layout(4, "annotation", 276, [i16("sub_kind", 0)] + _words(["id", "x", "y", "size"], 4) +
           [text("text", 20, 256)]),
    Layout(5, "auto_rotation", 6, [i16("x", 0), i16("y", 2), i16("z", 4)]),
    Layout(6, "bounds_options", 76, [Field("options", "bounds", 0), i32("data_set_id", 72)]),
    Layout(7, "open_window", 24, _words(["kind", "x", "y", "width", "height", "parent"])),
    Layout(8, "stored_word", 2, [i16("value", 0)]),
    Layout(9, "color_bar", 24, _words(["operator_id", "x0", "y0", "x1", "y1"], 4)),
    Layout(10, "color_block", 28, [i32("sub_kind", 0), i32("block_id", 4), i32("operator_id", 20)]),
    Layout(11, "scale_request", 64, [text("name", 0, 64)]),
    Layout(12, "set_scale", 464, [text("name", 0, 64), Field("table", "scale", 64)]),
    Layout(13, "current_data_class", 4, [i32("class_id", 0)]),
    Layout(14, "select_scalar", 64, [text("name", 0, 64)]),
    Layout(15, "select_data_set", 4, [i32("data_set_id", 0)]),
    Layout(17, "derived_request", 784, [
        text("program_path", 0, 257), text("program_name", 257, 257),
        text("output_path", 514, 258, limit=256),
        i32("file_id", 772), i32("class_id", 776), i32("data_set_id", 780)]),
    Layout(18, "close_window", 4, [i32("window_id", 0)]),
    Layout(19, "display_switch_on", 4, [i32("index", 0)]),
    Layout(20, "time_range_request", 0),
    Layout(21, "acknowledge_request", 0),
    Layout(22, "load_file", 268, [i32("kind", 0), text("path", 4, 257), i32("file_id", 264)]),
    Layout(23, "unload_file", 8, [i32("kind", 0), i32("file_id", 4)]),
    Layout(24, "save_file", 268, [i32("kind", 0), text("path", 4, 257), i32("file_id", 264)]),
    Layout(25, "frame_step", 16, [i32("kind", 0),
                                  f64("time", 8, when=lambda d: d.get("kind") in (5, 6))]),
    Layout(26, "color_table", 3088, _colour_table_fields()),
    Layout(28, "unplace_icon", 16, [floats("point", 0, 3), i32("icon_id", 12)]),
    Layout(29, "add_icon", 212, [text("name", 0, 65), text("image", 65, 128), ints("words", 196, 4)]),
    Layout(30, "place_icon", 16, [floats("point", 0, 3), i32("icon_id", 12)]),
    Layout(31, "add_line", 24, [floats("start", 0, 3), floats("end", 12, 3)]),
    Layout(32, "remove_line", 24, [floats("start", 0, 3), floats("end", 12, 3)]),
    Layout(33, "display_switch_off", 4, [i32("index", 0)]),
    Layout(34, "home_view", 0),
    Layout(35, "mode_flag", 2, [i16("flag", 0)]),
    Layout(36, "line_width", 4, [i32("width", 0)]),
    Layout(37, "model_sync", 4, [i32("on", 0)]),
    Layout(38, "reserved_pair_38", 8, _words(["first", "second"])),
    Layout(39, "reset_scene", 0),
    Layout(40, "create_object", 328, [text("name", 0, 256)] +
           _words(["object_class", "data_class_id", "data_set_id"], 256) +
           [Field("request", "slice", 272)]),
    Layout(41, "object_list_redraw", 12, [ints("words", 0, 3)]),
    Layout(42, "query_options", 16, _words(["object_class", "object_id", "operator_id",
                                            "request_number"])),
    Layout(43, "set_options", 744, _words(["object_class", "object_id", "operator_id"]) +
           [ints("words", 12, 183)]),
    Layout(44, "macro", 260, [i32("sub_kind", 0), text("name", 4, 256)]),
    Layout(45, "name_check", 260, [text("name", 0, 256), i32("request_word", 256)]),
    Layout(46, "operator_scalar", 12, _words(["object_class", "object_id", "operator_id"])),
    Layout(47, "selection", 12, _words(["key", "object_id", "clear"])),
    Layout(48, "operator_state", 16, _words(["object_class", "object_id", "operator_id", "state"])),
    Layout(49, "remove_object", 12, _words(["object_class", "object_id"])),
    Layout(50, "operator_vector", 12, _words(["object_class", "object_id", "operator_id"])),
    Layout(51, "object_operator", 20, _words(["sub_kind", "object_class", "object_id",
                                              "operator_kind", "operator_id"])),
    Layout(52, "initial_settings", 48, [
        i32("memory_maximum", 0), i32("coordinate_kind", 4), floats("ranges", 8, 6),
        f32("clip_top", 32), f32("clip_bottom", 36), i32("reserved", 40), i32("debug_flags", 44)]),
    Layout(53, "print_done", 0),
    Layout(54, "select_printer", 0),
    Layout(55, "dump_image", 260, [i32("kind", 0), text("file_name", 4, 256)]),
    # The second value travels first.
    Layout(56, "print", 8, [i32("second", 0), i32("first", 4)]),
    Layout(57, "quit", 0),
    Layout(58, "redraw", 0),
    Layout(59, "reserved_pair_59", 8, _words(["first", "second"])),
    Layout(60, "axis_value", 12, [f32("value", 0), Field("axis", "char", 4), i32("object_kind", 8)]),
    Layout(61, "rotate", 12, [f32("angle", 0), Field("axis", "char", 4)]),
    Layout(62, "object_scaling", 4, [i32("scaling", 0)]),
    Layout(63, "three_values_63", 12, [floats("values", 0, 3)]),
    Layout(64, "three_values_64", 12, [floats("values", 0, 3)]),
    # The query flag travels first, the digits after it.
    Layout(65, "significant_digits", 8, [i32("query", 0), i32("digits", 4)]),
    Layout(66, "swap_colors", 0),
    Layout(67, "sounding_request", 32, _words([
        "frame_index", "object_id", "element", "pressure_id", "temperature_id", "moisture_id",
        "height_id", "wind_id"])),
    Layout(68, "time_zone", 264, [i32("mode", 0), text("zone", 4, 256)]),
    Layout(69, "create_tool", 396, [text("name", 0, 128), i32("kind", 132),
                                    text("cursor_name", 136, 256)]),
    Layout(70, "delete_tool", 4, [i32("tool_id", 0)]),
    Layout(71, "select_tool", 4, [i32("tool_id", 0)]),
    Layout(72, "flagged_values", 24, [floats("values", 0, 3), shorts("flags", 12, 3),
                                      i32("object_kind", 20)]),
    Layout(73, "translate", 24, [floats("translation", 0, 3), shorts("flags", 12, 3)]),
    Layout(74, "two_pass", 4, [i32("on", 0)]),
    Layout(75, "select_vector", 256, [text("name", 0, 256)]),
    Layout(76, "vertical_stretch", 4, [f32("stretch", 0)]),
    Layout(77, "dialog_closed", 4, [i32("handle", 0)]),
])

# Command types without a payload of their own: 2 and 16 (none defined), 27 (undefined).
COMMANDS_WITHOUT_LAYOUT = (2, 16, 27)

BACK_MESSAGES = _layouts([
    Layout(1, "annotation_item", 276, _words(["sub_kind", "id", "x", "y", "size"]) +
           [text("text", 20, 256, "fill")]),
    Layout(2, "bounds_box", 364, [i32("sub_kind", 0), i32("data_set_id", 4),
                                  text("name", 8, 256, "fill"), Field("options", "bounds", 268),
                                  # x, y, z maxima, then x, y, z minima
                                  floats("range", 340, 6)]),
    Layout(3, "color_bar_request", 24, [i32("object_id", 0)] + _words(["x0", "y0", "x1", "y1"], 8)),
    Layout(4, "color_block", 28, [
        i32("sub_kind", 0), i32("block_id", 4),
        i32("kind", 8, when=lambda d: d.get("sub_kind") == 1),
        i32("first", 12, when=lambda d: d.get("sub_kind") == 3),
        i32("last", 16, when=lambda d: d.get("sub_kind") == 3),
        i32("operator_id", 20, when=lambda d: d.get("sub_kind") in (6, 7)),
        i32("object_id", 24, when=lambda d: d.get("sub_kind") == 6)]),
    Layout(5, "parameter_scaling", 664, [text("name", 0, 256), f32("second_value", 256),
                                         f32("first_value", 260), Field("table", "scale", 264)]),
    Layout(6, "time_range", 24, [f64("current", 0), f64("first", 8), f64("last", 16)]),
    Layout(7, "new_data_class", 264, [text("name", 0, 256, "fill"), i32("file_id", 256),
                                      i32("class_id", 260)]),
    Layout(8, "inspection", 1028, [i32("sub_kind", 0), text("name", 4, 256),
                                   text("description", 260, 256), text("value", 516, 256),
                                   text("units", 772, 256)]),
    Layout(9, "new_data_set", 268, [text("name", 0, 256, "fill"), i32("class_id", 256),
                                    i32("data_set_id", 260), i32("kind", 264)]),
    Layout(10, "configuration_read", 0),
    # A file not loaded: the reason, and whether the server's own pop-up told it already.
    Layout(11, "file_loaded", 1036, _words(["file_id", "loaded", "popup_shown"]) +
           [text("reason", 12, 1024)]),
    Layout(12, "file_listed", 264, [i32("file_id", 0), text("path", 4, 256, "fill")]),
    Layout(13, "icon_made", 260, [text("name", 0, 256), i32("icon_id", 256)]),
    Layout(14, "color_table", 3088, _colour_table_fields()),
    Layout(15, "setting", 8, [
        i32("setting_id", 0),
        f32("float_value", 4, when=lambda d: d.get("setting_id") in (0, 12)),
        i32("int_value", 4, when=lambda d: d.get("setting_id") not in (0, 12))]),
    Layout(16, "unused_16", 524, [floats("values", 0, 3), text("first", 12, 256, "fill"),
                                  text("second", 268, 256, "fill")]),
    # The text's 256 characters and a zero byte after them.
    Layout(17, "message_text", 257, [text("text", 0, 257)]),
    Layout(18, "unused_18", 4, [i32("value", 0)]),
    Layout(19, "new_object", 272, [text("name", 0, 256, "fill")] +
           _words(["object_class", "object_id", "data_set_id", "point_set_id"], 256)),
    Layout(20, "options_copy", 1556, _options_reply_fields()),
    Layout(21, "options_reply", 1556, _options_reply_fields()),
    Layout(22, "macro_item", 260, [i32("code", 0), text("name", 4, 256, "fill")]),
    Layout(23, "name_check_reply", 264, [text("name", 0, 256, "fill"), i32("unique", 256),
                                         i32("request_word", 260)]),
    Layout(24, "remove_object", 12, _words(["object_class", "object_id", "third"])),
    Layout(25, "object_data", 52, _words(["first", "object_class", "object_id"]) +
           [ints("words", 12, 10)]),
    Layout(26, "operator_state", 28, _words([
        "object_class", "object_id", "operator_kind", "operator_id", "shown", "data_set_id",
        "variable_id"])),
    Layout(27, "operator_list", 84, _words(["sub_kind", "object_class", "object_id",
                                            "operator_kind", "operator_id"]) +
           [text("name", 20, 64, "fill")]),
    Layout(28, "printer", 256, [text("device_name", 0, 52), text("port_name", 52, 44)]),
    Layout(29, "print_finished", 4, [i32("window_handle", 0)]),
    # At most 1024 characters, read up to the payload's end.
    Layout(30, "popup", 1032, [i32("kind", 0), text("text", 4, 1028, "fill", limit=1024)]),
    Layout(31, "unused_31", 32, [i32("first", 0), ints("words", 8, 6)]),
    Layout(32, "acknowledge", 0),
    Layout(33, "new_scalar", 400, [
        text("comment", 0, 256, "fill"), text("name", 256, 64, "fill"),
        text("units", 320, 64, "fill"), i32("data_set_id", 384), i32("element_code", 388),
        i32("record_id", 392)]),
    Layout(34, "view_state", 24, [floats("translation", 0, 3), floats("rotation", 12, 3)]),
    Layout(35, "server_ready", 0),
    Layout(36, "significant_digits", 8, [i32("digits", 4)]),
    Layout(37, "sounding_column", 812, _words(["phase", "quantity", "count"]) +
           [floats("values", 12, 200)]),
    Layout(38, "slicer_position", 12, [
        i32("sub_kind", 0), i32("axis", 4),
        i32("slider_position", 8, when=lambda d: d.get("sub_kind") == 1),
        f32("value", 8, when=lambda d: d.get("sub_kind") == 2)]),
    Layout(39, "slice_kinds", 12, _words(["coordinate", "index", "rotated"])),
    Layout(40, "time_zone", 264, [i32("mode", 0), text("zone", 4, 256, "fill")]),
    Layout(41, "tool_created", 132, [text("name", 0, 128, "fill"), i32("tool_id", 128)]),
    Layout(42, "tool_executed", 792, [i32("tool_id", 0), Field("body", "bytes", 8, size=784)]),
    Layout(43, "transparency", 4, [i32("mode", 0)]),
    Layout(44, "new_vector", 264, [text("name", 0, 256, "fill"), i32("data_set_id", 256),
                                   i32("record_id", 260)]),
    Layout(45, "window_handle", 4, [i32("window_handle", 0)]),
    Layout(46, "status_text", 21, [text("text", 0, 20, "fill")]),
    Layout(47, "frame_time", 8, [f64("time", 0)]),
])

_SIMPLE = {"i32": "<i", "i16": "<h", "f32": "<f", "f64": "<d"}
_ARRAYS = {"i32s": ("<i", 4), "i16s": ("<h", 2), "f32s": ("<f", 4)}


def _default(field):
    if field.kind in _SIMPLE:
        return 0
    if field.kind == "char":
        return "\0"
    if field.kind == "text":
        return ""
    if field.kind in _ARRAYS:
        return [0] * field.count
    if field.kind == "bytes":
        return bytes(field.size)
    if field.kind == "bounds":
        return {}
    if field.kind == "scale":
        return [(0.0, 0)] * 50
    if field.kind == "colors":
        return [(0,) * 6] * 256
    if field.kind == "slice":
        return {}
    raise ValueError(field.kind)


def _put_field(buffer, field, value):
    at = field.offset
    kind = field.kind
    if kind in _SIMPLE:
        struct.pack_into(_SIMPLE[kind], buffer, at, value)
    elif kind == "char":
        raw = value.encode("latin-1") if isinstance(value, str) else bytes([value])
        buffer[at] = raw[0] if raw else 0
    elif kind == "text":
        raw = (value or "").encode("latin-1")
        limit = field.size - 1 if field.mode == "cut" else field.size
        if field.limit is not None:
            limit = field.limit
        raw = raw.split(b"\0", 1)[0][:limit]
        buffer[at:at + field.size] = raw + bytes(field.size - len(raw))
    elif kind in _ARRAYS:
        code, width = _ARRAYS[kind]
        if len(value) != field.count:
            raise ValueError("%s takes %d values" % (field.name, field.count))
        for i, v in enumerate(value):
            struct.pack_into(code, buffer, at + width * i, v)
    elif kind == "bytes":
        raw = bytes(value)
        if len(raw) > field.size:
            raise ValueError("%s takes %d bytes" % (field.name, field.size))
        buffer[at:at + len(raw)] = raw
    elif kind == "bounds":
        for name, code, offset in BOUNDS_FIELDS:
            struct.pack_into("<" + code, buffer, at + offset, value.get(name, 0))
        for name, code, offset in BOUNDS_ARRAYS:
            for i, v in enumerate(value.get(name, (0, 0, 0))):
                struct.pack_into("<" + code, buffer, at + offset + 4 * i, v)
    elif kind == "scale":
        if len(value) != 50:
            raise ValueError("a scale table has 50 slots")
        for i, (v, flag) in enumerate(value):
            struct.pack_into("<fi", buffer, at + 8 * i, v, flag)
    elif kind == "colors":
        if len(value) != 256:
            raise ValueError("a colour table has 256 records")
        for i, record in enumerate(value):
            struct.pack_into("<6h", buffer, at + 12 * i, *record)
    elif kind == "slice":
        for name, code, offset in SLICE_FIELDS:
            struct.pack_into("<" + code, buffer, at + offset, value.get(name, 0))
    else:
        raise ValueError(kind)


def _get_field(payload, field):
    at = field.offset
    kind = field.kind
    if kind in _SIMPLE:
        return struct.unpack_from(_SIMPLE[kind], payload, at)[0]
    if kind == "char":
        return chr(payload[at])
    if kind == "text":
        raw = bytes(payload[at:at + field.size])
        return raw.split(b"\0", 1)[0].decode("latin-1")
    if kind in _ARRAYS:
        code, width = _ARRAYS[kind]
        return [struct.unpack_from(code, payload, at + width * i)[0] for i in range(field.count)]
    if kind == "bytes":
        return bytes(payload[at:at + field.size])
    if kind == "bounds":
        record = {name: struct.unpack_from("<" + code, payload, at + offset)[0]
                  for name, code, offset in BOUNDS_FIELDS}
        for name, code, offset in BOUNDS_ARRAYS:
            record[name] = [struct.unpack_from("<" + code, payload, at + offset + 4 * i)[0]
                            for i in range(3)]
        return record
    if kind == "scale":
        return [struct.unpack_from("<fi", payload, at + 8 * i) for i in range(50)]
    if kind == "colors":
        return [struct.unpack_from("<6h", payload, at + 12 * i) for i in range(256)]
    if kind == "slice":
        return {name: struct.unpack_from("<" + code, payload, at + offset)[0]
                for name, code, offset in SLICE_FIELDS}
    raise ValueError(kind)


def pack_payload(layout, fields):
    """The payload bytes of a layout from its fields by name; fields not given are zero."""
    known = {f.name for f in layout.fields}
    unknown = set(fields) - known
    if unknown:
        raise KeyError("%s (%d) has no field %s" % (layout.name, layout.type,
                                                    ", ".join(sorted(unknown))))
    buffer = bytearray(layout.size)
    for field in layout.fields:
        if field.when is not None and not field.when(fields):
            continue
        _put_field(buffer, field, fields.get(field.name, _default(field)))
    return bytes(buffer)


def unpack_payload(layout, payload):
    """The fields of a payload by name, with 'type'. Fields that do not travel are left out."""
    if len(payload) < layout.size:
        payload = bytes(payload) + bytes(layout.size - len(payload))
    fields = {}
    for field in layout.fields:
        if field.when is not None and not field.when(fields):
            continue
        fields[field.name] = _get_field(payload, field)
    fields["type"] = layout.type
    return fields


def pack_command(type_, **fields):
    return pack_payload(COMMANDS[type_], fields)


def pack_back_message(type_, **fields):
    return pack_payload(BACK_MESSAGES[type_], fields)


def unpack_command(type_, payload):
    return unpack_payload(COMMANDS[type_], payload)


def unpack_back_message(type_, payload):
    return unpack_payload(BACK_MESSAGES[type_], payload)


def frame_record(type_, payload, reserved=0):
    """What one frame puts into a ring: type, reserved word, payload."""
    if len(payload) > PAYLOAD_SIZE:
        raise ValueError("a payload holds at most %d bytes" % PAYLOAD_SIZE)
    return struct.pack("<ii", type_, reserved) + bytes(payload)


def split_record(record):
    """(type, reserved word, payload) of a ring record."""
    if len(record) < FRAME_HEADER_SIZE:
        raise ValueError("a record of %d bytes is too short for a frame" % len(record))
    type_, reserved = struct.unpack_from("<ii", record, 0)
    return type_, reserved, bytes(record[FRAME_HEADER_SIZE:])


# Readers of the tool result record of back-message 42 ('body' holds its bytes 8-791).

def _body_field(message, code, offset):
    return struct.unpack_from(code, message["body"], offset - 8)[0]


def _body_text(message, offset, size):
    raw = message["body"][offset - 8:offset - 8 + size]
    return raw.split(b"\0", 1)[0].decode("latin-1")


def sounding_result(message):
    return {"time": _body_field(message, "<d", 8), "frame_index": _body_field(message, "<i", 16),
            "data_set_id": _body_field(message, "<i", 20),
            "object_id": _body_field(message, "<i", 24),
            "element": _body_field(message, "<i", 28),
            "point": [_body_field(message, "<f", 32 + 4 * i) for i in range(3)]}


def location_result(message):
    return {"x": _body_field(message, "<f", 8), "y": _body_field(message, "<f", 12),
            "x_units": _body_text(message, 20, 256), "y_units": _body_text(message, 276, 256)}


def pick_result(message):
    return {"file_name": _body_text(message, 8, 256), "data_set_name": _body_text(message, 264, 256),
            "element": _body_field(message, "<i", 520),
            "frame_index": _body_field(message, "<i", 524)}


# ---- Rings ----------------------------------------------------------------------------------

class Ring:
    """One ring of the block: a header of {start, write, read, end} and its data bytes.

    The writer alone stores 'write', the reader alone 'read', each after the
    bytes it covers; a record is an int32 length and that many bytes, either
    part of which may wrap from 'end' to 'start'.
    """

    def __init__(self, block, header, start, end):
        self.block = block
        self.header = header
        self.start = start
        self.end = end
        self.capacity = end - start + 1

    def _word(self, index):
        return struct.unpack_from("<i", self.block, self.header + 4 * index)[0]

    def _store(self, index, value):
        struct.pack_into("<i", self.block, self.header + 4 * index, value)

    def reset(self):
        for index, value in enumerate((self.start, self.start, self.start, self.end)):
            self._store(index, value)

    def _offsets(self):
        write, read = self._word(1), self._word(2)
        for name, value in (("write", write), ("read", read)):
            if not self.start <= value <= self.end + 1:
                raise LinkError("ring offset %s = %d lies outside the ring" % (name, value))
        return write, read

    def free_space(self):
        write, read = self._offsets()
        if write == read:
            return self.capacity
        if write < read:
            return read - write - 1
        return self.capacity - (write - read)

    def used(self):
        write, read = self._offsets()
        return write - read if write >= read else self.capacity - (read - write)

    def _write_bytes(self, at, other, data):
        k = len(data)
        left = self.end - at + 1
        if at >= other and left < k:
            if left > 0:
                self.block[at:at + left] = data[:left]
            self.block[self.start:self.start + k - left] = data[left:]
            return self.start + k - left
        self.block[at:at + k] = data
        return at + k

    def _read_bytes(self, at, other, k):
        left = self.end - at + 1
        if at >= other and left < k:
            head = bytes(self.block[at:at + left]) if left > 0 else b""
            tail = bytes(self.block[self.start:self.start + k - left])
            return head + tail, self.start + k - left
        return bytes(self.block[at:at + k]), at + k

    def put(self, data, wait=0.01):
        """Appends one record; False when the ring stayed too full for wait seconds."""
        n = len(data)
        if not 0 < n <= MAX_RECORD:
            raise ValueError("a record holds 1 to %d bytes" % MAX_RECORD)
        deadline = time.monotonic() + wait
        while self.free_space() < n + 5:
            if time.monotonic() >= deadline:
                return False
            time.sleep(0.001)
        write, read = self._offsets()
        at = self._write_bytes(write, read, struct.pack("<i", n))
        at = self._write_bytes(at, read, bytes(data))
        # Publishing the write offset last makes the record visible whole.
        self._store(1, at)
        return True

    def get(self):
        """The next record's bytes, or None when the ring is empty."""
        write, read = self._offsets()
        if write == read:
            return None
        used = self.used()
        raw, at = self._read_bytes(read, write, 4)
        n = struct.unpack("<i", raw)[0]
        if not 0 < n <= min(MAX_RECORD, used - 4):
            raise LinkError("bad record length %d at ring offset %d" % (n, read))
        data, at = self._read_bytes(at, write, n)
        self._store(2, at)
        return data


class LinkError(Exception):
    pass


# ---- The link event: a named POSIX semaphore used as an auto-reset event --------------------

def _load_libc():
    for name in (ctypes.util.find_library("c"), ctypes.util.find_library("pthread")):
        if not name:
            continue
        library = ctypes.CDLL(name, use_errno=True)
        if hasattr(library, "sem_open"):
            return library
    raise LinkError("no sem_open in the C library")


_libc = None


def _c():
    global _libc
    if _libc is None:
        _libc = _load_libc()
        _libc.sem_open.restype = ctypes.c_void_p
        for name in ("sem_post", "sem_trywait", "sem_close", "sem_getvalue"):
            getattr(_libc, name).restype = ctypes.c_int
        _libc.sem_unlink.argtypes = [ctypes.c_char_p]
    return _libc


class LinkEvent:
    def __init__(self, handle, name, owner):
        self.handle = ctypes.c_void_p(handle)
        self.name = name
        self.owner = owner

    @classmethod
    def create(cls, name):
        """Makes the named event, not signalled; an event left behind is taken over."""
        libc = _c()
        handle = libc.sem_open(name.encode(), ctypes.c_int(os.O_CREAT), ctypes.c_uint(0o600),
                               ctypes.c_uint(0))
        if not handle:
            raise LinkError("cannot create the link event %s: %s" %
                            (name, os.strerror(ctypes.get_errno())))
        event = cls(handle, name, True)
        while libc.sem_trywait(event.handle) == 0:
            pass
        return event

    @classmethod
    def open(cls, name):
        handle = _c().sem_open(name.encode(), ctypes.c_int(0))
        if not handle:
            raise LinkError("cannot open the link event %s: %s" %
                            (name, os.strerror(ctypes.get_errno())))
        return cls(handle, name, False)

    def set(self):
        """Signals the event; one already signalled stays signalled once."""
        libc = _c()
        value = ctypes.c_int(0)
        if libc.sem_getvalue(self.handle, ctypes.byref(value)) == 0 and value.value > 0:
            return
        if libc.sem_post(self.handle) != 0:
            raise LinkError("cannot set the link event: %s" % os.strerror(ctypes.get_errno()))

    def try_wait(self):
        """True when the event was signalled (and resets it)."""
        return _c().sem_trywait(self.handle) == 0

    def close(self):
        if self.handle is None:
            return
        libc = _c()
        libc.sem_close(self.handle)
        if self.owner:
            libc.sem_unlink(self.name.encode())
        self.handle = None


# ---- The link -------------------------------------------------------------------------------

def _remove_abandoned_block(path):
    """Removes a block that no process holds any more; True when the name is free."""
    try:
        fd = os.open(path, os.O_RDWR)
    except FileNotFoundError:
        return True
    try:
        if os.fstat(fd).st_size != BLOCK_SIZE:
            return False
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError:
            return False
        os.unlink(path)
        return True
    finally:
        os.close(fd)


class Link:
    """One end of the link: the front end (makes the block and the event, writes
    commands to ring B, reads back-messages from ring A) or the server (attaches,
    reads ring B, writes ring A)."""

    def __init__(self, block, fd, event, front_end, owner, path):
        self._block = block
        self._fd = fd
        self.event = event
        self.front_end = front_end
        self._owner = owner
        # The block's own name, taken when it was opened: closing removes it and nothing else,
        # whatever suffix the environment gives by then.
        self._path = path
        ring_a = Ring(block, HEADER_A, *RING_A)
        ring_b = Ring(block, HEADER_B, *RING_B)
        self.write_ring = ring_b if front_end else ring_a
        self.read_ring = ring_a if front_end else ring_b

    @classmethod
    def open_front_end(cls):
        path = block_path()
        flags = os.O_RDWR | os.O_CREAT | os.O_EXCL
        try:
            fd = os.open(path, flags, 0o600)
        except FileExistsError:
            if not _remove_abandoned_block(path):
                raise LinkError("the block %s is held by another program" % block_name())
            fd = os.open(path, flags, 0o600)
        try:
            # Held while this end lives, so that another front end sees the block in use.
            fcntl.flock(fd, fcntl.LOCK_SH)
            os.ftruncate(fd, BLOCK_SIZE)
            block = mmap.mmap(fd, BLOCK_SIZE)
            Ring(block, HEADER_A, *RING_A).reset()
            Ring(block, HEADER_B, *RING_B).reset()
            event = LinkEvent.create(event_name())
        except BaseException:
            os.close(fd)
            os.unlink(path)
            raise
        return cls(block, fd, event, True, True, path)

    @classmethod
    def open_server(cls):
        path = block_path()
        fd = os.open(path, os.O_RDWR)
        fcntl.flock(fd, fcntl.LOCK_SH)
        block = mmap.mmap(fd, BLOCK_SIZE)
        return cls(block, fd, LinkEvent.open(event_name()), False, False, path)

    def close(self):
        if self._block is None:
            return
        self.event.close()
        self._block.close()
        os.close(self._fd)
        if self._owner:
            try:
                os.unlink(self._path)
            except FileNotFoundError:
                pass
        self._block = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # Sending

    def put_frame(self, type_, payload, reserved=0, wait=5.0):
        """Puts one frame into the write ring, waiting up to wait seconds for room."""
        if not self.write_ring.put(frame_record(type_, payload, reserved), wait):
            raise LinkError("the ring stayed full; frame of type %d not sent" % type_)

    def send(self, type_, _reserved=0, _wait=5.0, **fields):
        """Packs a command (front end) or back-message (server) from its fields and puts it
        into the ring; the front end then sets the link event. _reserved is the frame's
        reserved word, _wait how long to wait for room in the ring."""
        layouts = COMMANDS if self.front_end else BACK_MESSAGES
        if type_ not in layouts:
            raise KeyError("no payload layout for type %d" % type_)
        self.put_frame(type_, pack_payload(layouts[type_], fields), _reserved, _wait)
        if self.front_end:
            self.event.set()

    def send_raw(self, type_, payload=b"", reserved=0, wait=5.0):
        """Sends a frame with the given payload bytes as they are (any type)."""
        self.put_frame(type_, payload, reserved, wait)
        if self.front_end:
            self.event.set()

    # Receiving

    def receive_frame(self, timeout=0.0):
        """(type, reserved, payload) of the next frame, or None after timeout seconds."""
        deadline = time.monotonic() + timeout
        while True:
            record = self.read_ring.get()
            if record is not None:
                return split_record(record)
            if time.monotonic() >= deadline:
                return None
            time.sleep(0.005)

    def receive(self, timeout=0.0):
        """The next message as a dict of its fields with 'type' (and 'payload' for a type
        without a layout), or None when none arrived within timeout seconds."""
        frame = self.receive_frame(timeout)
        if frame is None:
            return None
        type_, _, payload = frame
        layouts = BACK_MESSAGES if self.front_end else COMMANDS
        if type_ not in layouts:
            return {"type": type_, "payload": payload}
        return unpack_payload(layouts[type_], payload)

    def receive_until(self, type_, timeout=5.0):
        """Messages up to and including the first of the given type; raises LinkError
        when it does not arrive within timeout seconds."""
        deadline = time.monotonic() + timeout
        seen = []
        while True:
            left = deadline - time.monotonic()
            message = self.receive(max(left, 0.0))
            if message is None:
                raise LinkError("no message of type %d within %.1f s (got %s)" %
                                (type_, timeout, [m["type"] for m in seen]))
            seen.append(message)
            if message["type"] == type_:
                return seen
