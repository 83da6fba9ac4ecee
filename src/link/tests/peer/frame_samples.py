"""One sample of every command and back-message, field by field.

The C++ tests hold the same samples (message_samples.cpp); a slip in an offset,
a width or an order on either side makes the two disagree.
"""

import quor_frames as qf


def _bounds(base):
    return {"draw_bounds": base + 1, "draw_ticks": base + 2, "normal": base + 3,
            "label_size": 1.25, "fixed_labels": base + 5, "show_units": base + 6,
            "high": [10.5, 20.5, 30.5], "low": [-10.5, -20.5, -30.5],
            "interval": [0.25, 0.5, 0.75], "label_edge": [1, 2, 3]}


def _scale():
    return [(1.5 * slot - 20.0, 1 if slot % 3 == 0 else 0) for slot in range(50)]


def _colors(block_id):
    records = [(i, -i, i, 255 - i, i // 2, 7) for i in range(256)]
    return {"present": 1, "records": records, "first": 32, "last": 204, "block_id": block_id}


def _counting(base, count):
    return [base + i for i in range(count)]


COMMAND_SAMPLES = {
    1: {"state": -2},
    3: {"interval": 0.25},
    4: {"sub_kind": 2, "id": 401, "x": 402, "y": 403, "size": 404, "text": "Annotation text"},
    5: {"x": 0, "y": 1, "z": 2},
    6: {"options": _bounds(600), "data_set_id": 672},
    7: {"kind": 1, "x": 177, "y": 162, "width": 923, "height": 807, "parent": 70000},
    8: {"value": -8},
    9: {"operator_id": 904, "x0": 908, "y0": 912, "x1": 916, "y1": 920},
    10: {"sub_kind": 7, "block_id": 1004, "operator_id": 1020},
    11: {"name": "temperature"},
    12: {"name": "pressure", "table": _scale()},
    13: {"class_id": 1300},
    14: {"name": "salinity"},
    15: {"data_set_id": 1500},
    17: {"program_path": "/opt/quor/bin/derived.exe", "program_name": "derived.exe",
         "output_path": "/tmp/out.nc", "file_id": 1772, "class_id": 1776, "data_set_id": 1780},
    18: {"window_id": 1800},
    19: {"index": 4},
    20: {},
    21: {},
    22: {"kind": 4, "path": "/data/run 1/model.tlx", "file_id": 2264},
    23: {"kind": 4, "file_id": 2304},
    24: {"kind": 7, "path": "/data/view.xfm", "file_id": 2464},
    25: {"kind": 5, "time": 946684800.5},
    26: _colors(2684),
    28: {"point": [28.25, 28.5, 28.75], "icon_id": 2812},
    29: {"name": "flag", "image": "flag.bmp", "words": [2996, 3000, 3004, 3008]},
    30: {"point": [30.25, 30.5, 30.75], "icon_id": 3012},
    31: {"start": [31.25, 31.5, 31.75], "end": [-31.25, -31.5, -31.75]},
    32: {"start": [32.25, 32.5, 32.75], "end": [-32.25, -32.5, -32.75]},
    33: {"index": 7},
    34: {},
    35: {"flag": 1},
    36: {"width": 3},
    37: {"on": 1},
    38: {"first": 3800, "second": 3804},
    39: {},
    40: {"name": "Slice-1", "object_class": 4, "data_class_id": 4260, "data_set_id": 4264,
         "request": {"request_kind": 5, "reserved_first": 62, "axis": 2, "slice_kind": 3,
                     "position": -123.5, "reset_plane": 1, "lattice_x": 60, "lattice_y": 61,
                     "reserved_last": 63, "pitch": 1.5707963267948966, "yaw": -0.785}},
    41: {"words": [4100, 4104, 4108]},
    42: {"object_class": 4, "object_id": 4204, "operator_id": 4208, "request_number": 4212},
    43: {"object_class": 4, "object_id": 4304, "operator_id": 4308,
         "words": _counting(43000, 183)},
    44: {"sub_kind": 2, "name": "my macro"},
    45: {"name": "Isosurface 3", "request_word": 4556},
    46: {"object_class": 4, "object_id": 4604, "operator_id": 4608},
    47: {"key": 4700, "object_id": 4704, "clear": 1},
    48: {"object_class": 4, "object_id": 4804, "operator_id": 4808, "state": 1},
    49: {"object_class": 0, "object_id": 4904},
    50: {"object_class": 4, "object_id": 5004, "operator_id": 5008},
    51: {"sub_kind": 1, "object_class": 4, "object_id": 5108, "operator_kind": 5112,
         "operator_id": 5116},
    52: {"memory_maximum": 256, "coordinate_kind": 2,
         "ranges": [180.0, -180.0, 90.0, -90.0, 5000.5, -10.25],
         "clip_top": 3.0e38, "clip_bottom": -3.0e38, "reserved": 5240, "debug_flags": 16},
    53: {},
    54: {},
    55: {"kind": 1, "file_name": "/tmp/picture.gif"},
    56: {"first": 5604, "second": 5600},
    57: {},
    58: {},
    59: {"first": 5900, "second": 5904},
    60: {"value": 60.5, "axis": "y", "object_kind": 6008},
    61: {"angle": -30.5, "axis": "z"},
    62: {"scaling": 1},
    63: {"values": [63.25, 63.5, 63.75]},
    64: {"values": [64.25, 64.5, 64.75]},
    65: {"digits": 6, "query": 1},
    66: {},
    67: {"frame_index": 6700, "object_id": 6704, "element": 6708, "pressure_id": 6712,
         "temperature_id": 6716, "moisture_id": 6720, "height_id": 6724, "wind_id": 6728},
    68: {"mode": 0, "zone": "EST-5"},
    69: {"name": "Location Tool", "kind": 4, "cursor_name": "crosshair"},
    70: {"tool_id": 7000},
    71: {"tool_id": 7100},
    72: {"values": [72.25, 72.5, 72.75], "flags": [1, 0, -1], "object_kind": 7220},
    73: {"translation": [73.25, -73.5, 73.75], "flags": [1, 0, 1]},
    74: {"on": 1},
    75: {"name": "wind"},
    76: {"stretch": 2.5},
    77: {"handle": 7700},
}

BACK_MESSAGE_SAMPLES = {
    1: {"sub_kind": 2, "id": 104, "x": 108, "y": 112, "size": 116, "text": "Moved annotation"},
    2: {"sub_kind": 3, "data_set_id": 204, "name": "Global Bounds", "options": _bounds(200),
        "range": [2.5, 3.5, 4.5, -2.5, -3.5, -4.5]},
    3: {"object_id": 300, "x0": 308, "y0": 312, "x1": 316, "y1": 320},
    4: {"sub_kind": 6, "block_id": 404, "operator_id": 420, "object_id": 424},
    5: {"name": "temperature", "second_value": 12.0, "first_value": 120.0, "table": _scale()},
    6: {"current": 946684800.25, "first": 946684000.5, "last": 946690000.75},
    7: {"name": "Atmosphere", "file_id": 756, "class_id": 760},
    8: {"sub_kind": 1, "name": "T", "description": "air temperature", "value": "273.15",
        "units": "K"},
    9: {"name": "grid 3d", "class_id": 956, "data_set_id": 960, "kind": 2},
    10: {},
    11: {"file_id": 1100, "loaded": 0, "popup_shown": 1,
         "reason": "quorWIN: Error in TOLIX file /data/run.tlx"},
    12: {"file_id": 1200, "path": "/data/run 2/model.tlx"},
    13: {"name": "flag", "icon_id": 1356},
    14: _colors(-1),
    15: {"setting_id": 12, "float_value": 2.5},
    16: {"values": [16.25, 16.5, 16.75], "first": "first text", "second": "second text"},
    17: {"text": "quorWIN: Loading data file"},
    18: {"value": 1800},
    19: {"name": "Slice-1", "object_class": 4, "object_id": 1960, "data_set_id": 1964,
         "point_set_id": -1},
    20: {"object_class": 4, "object_id": 2004, "operator_id": 2008, "request_number": 2012,
         "words": _counting(20000, 385)},
    21: {"object_class": 4, "object_id": 2104, "operator_id": 2108, "request_number": 2112,
         "words": _counting(21000, 385)},
    22: {"code": 6, "name": "macro definition"},
    23: {"name": "Isosurface 3", "unique": 1, "request_word": 2360},
    24: {"object_class": 4, "object_id": 2404, "third": 2408},
    25: {"first": 1, "object_class": 4, "object_id": 2508, "words": _counting(2512, 10)},
    26: {"object_class": 4, "object_id": 2604, "operator_kind": 2608, "operator_id": 2612,
         "shown": 1, "data_set_id": 2620, "variable_id": 2624},
    27: {"sub_kind": 0, "object_class": 4, "object_id": 2708, "operator_kind": 2712,
         "operator_id": 2716, "name": "Contours"},
    28: {"device_name": "Office printer", "port_name": "LPT1:"},
    29: {"window_handle": 2900},
    30: {"kind": 3, "text": "quorWIN: Unable to open font file romancs.fnt"},
    31: {"first": 3100, "words": _counting(3108, 6)},
    32: {},
    33: {"comment": "air temperature", "name": "T", "units": "K", "data_set_id": 3384,
         "element_code": 3388, "record_id": 3392},
    34: {"translation": [1.5, -2.5, -1300.0], "rotation": [90.0, 0.5, -45.25]},
    35: {},
    36: {"digits": 5},
    37: {"phase": 1, "quantity": 2, "count": 200,
         "values": [1000.0 - 2.5 * i for i in range(200)]},
    38: {"sub_kind": 2, "axis": 1, "value": 0.75},
    39: {"coordinate": 1, "index": 0, "rotated": 1},
    40: {"mode": 1, "zone": "MST-7"},
    41: {"name": "Skew Tool", "tool_id": 4128},
    42: {"tool_id": 4200, "body": bytes((i * 7 + 1) % 256 for i in range(784))},
    43: {"mode": 4300},
    44: {"name": "wind", "data_set_id": 4456, "record_id": 4460},
    45: {"window_handle": 4500},
    46: {"text": "Rendering"},
    47: {"time": 946684800.125},
}


def _same(expected, got):
    """Compares a sample with an unpacked value; floats as float32 values."""
    if isinstance(expected, dict):
        return isinstance(got, dict) and all(_same(v, got.get(k)) for k, v in expected.items())
    if isinstance(expected, (list, tuple)):
        return (isinstance(got, (list, tuple)) and len(expected) == len(got) and
                all(_same(e, g) for e, g in zip(expected, got)))
    if isinstance(expected, float):
        import struct
        return (isinstance(got, float) and
                (got == expected or struct.pack("<f", expected) == struct.pack("<f", got)))
    return expected == got


def check_unpacked(samples, type_, unpacked):
    """None when the unpacked fields are the sample's, else a description of the first
    field that differs."""
    expected = samples[type_]
    for name, value in expected.items():
        if name not in unpacked:
            return "field %s missing" % name
        if not _same(value, unpacked[name]):
            shown = repr(unpacked[name])
            return "field %s is %s" % (name, shown[:80])
    return None
