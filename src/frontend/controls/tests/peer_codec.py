"""Packs and unpacks frames for the controls tests with the link's own Python
codec, written from the link's tables and not from the C++ headers.

  peer_codec.py unpack <records file>   prints one JSON object per command
  peer_codec.py pack <type> <json>      writes the back-message payload to stdout

A records file holds, per command, its type and payload size as two
little-endian int32 and then the payload bytes.
"""
import json
import struct
import sys

import quor_frames


def plain(value):
    """JSON form of a decoded field: bytes as lists of numbers, tuples as lists."""
    if isinstance(value, (bytes, bytearray)):
        return list(value)
    if isinstance(value, dict):
        return {k: plain(v) for k, v in value.items()}
    if isinstance(value, (list, tuple)):
        return [plain(v) for v in value]
    return value


def unpack(path):
    with open(path, "rb") as records:
        data = records.read()
    at = 0
    while at < len(data):
        type_, size = struct.unpack_from("<ii", data, at)
        at += 8
        payload = data[at:at + size]
        at += size
        if type_ in quor_frames.COMMANDS:
            print(json.dumps(plain(quor_frames.unpack_command(type_, payload))))
        else:
            print(json.dumps({"type": type_, "payload": list(payload)}))


def location_body(result):
    """The body of a location tool's result: x and y at 8 and 12, the label texts at 20 and 276
    (offsets in the whole payload)."""
    body = bytearray(784)
    struct.pack_into("<ff", body, 0, result["x"], result["y"])
    for text, at in ((result["x_units"], 20), (result["y_units"], 276)):
        raw = text.encode("latin-1")[:255]
        body[at - 8:at - 8 + len(raw)] = raw
    return bytes(body)


def pack(type_, fields):
    fields = json.loads(fields)
    if "location" in fields:
        fields["body"] = location_body(fields.pop("location"))
    sys.stdout.buffer.write(quor_frames.pack_back_message(int(type_), **fields))


if __name__ == "__main__":
    if sys.argv[1] == "unpack":
        unpack(sys.argv[2])
    else:
        pack(sys.argv[2], sys.argv[3])
