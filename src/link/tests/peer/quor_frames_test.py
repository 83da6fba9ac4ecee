"""Checks of the Python side of the link on its own: layouts, packing, texts and rings."""

import mmap
import os
import struct
import unittest

import frame_samples
import quor_frames as qf


class Names(unittest.TestCase):
    def setUp(self):
        self.saved = os.environ.get("QUOR_LINK_SUFFIX")

    def tearDown(self):
        if self.saved is None:
            os.environ.pop("QUOR_LINK_SUFFIX", None)
        else:
            os.environ["QUOR_LINK_SUFFIX"] = self.saved

    def test_suffix_is_appended_with_slashes_replaced_and_cut(self):
        cases = [(None, "/MMFSharedData", "/quorCommEventSem"),
                 ("_t1", "/MMFSharedData_t1", "/quorCommEventSem_t1"),
                 ("a/b", "/MMFSharedDataa_b", "/quorCommEventSema_b"),
                 ("x" * 150, "/MMFSharedData" + "x" * 100, "/quorCommEventSem" + "x" * 100)]
        for suffix, block, event in cases:
            if suffix is None:
                os.environ.pop("QUOR_LINK_SUFFIX", None)
            else:
                os.environ["QUOR_LINK_SUFFIX"] = suffix
            self.assertEqual(qf.block_name(), block)
            self.assertEqual(qf.event_name(), event)
        self.assertEqual(qf.event_path(), "/dev/shm/sem.quorCommEventSem" + "x" * 100)


def _extent(field):
    sizes = {"i32": 4, "i16": 2, "f32": 4, "f64": 8, "char": 1, "bounds": 72, "scale": 400,
             "colors": 3072, "slice": 56}
    if field.kind in sizes:
        return sizes[field.kind]
    if field.kind in ("text", "bytes"):
        return field.size
    return {"i32s": 4, "f32s": 4, "i16s": 2}[field.kind] * field.count


class Layouts(unittest.TestCase):
    # Payload sizes of the link's tables, written out once more here.
    COMMAND_SIZES = {
        1: 2, 3: 4, 4: 276, 5: 6, 6: 76, 7: 24, 8: 2, 9: 24, 10: 28, 11: 64, 12: 464, 13: 4,
        14: 64, 15: 4, 17: 784, 18: 4, 19: 4, 20: 0, 21: 0, 22: 268, 23: 8, 24: 268, 25: 16,
        26: 3088, 28: 16, 29: 212, 30: 16, 31: 24, 32: 24, 33: 4, 34: 0, 35: 2, 36: 4, 37: 4,
        38: 8, 39: 0, 40: 328, 41: 12, 42: 16, 43: 744, 44: 260, 45: 260, 46: 12, 47: 12,
        48: 16, 49: 12, 50: 12, 51: 20, 52: 48, 53: 0, 54: 0, 55: 260, 56: 8, 57: 0, 58: 0,
        59: 8, 60: 12, 61: 12, 62: 4, 63: 12, 64: 12, 65: 8, 66: 0, 67: 32, 68: 264, 69: 396,
        70: 4, 71: 4, 72: 24, 73: 24, 74: 4, 75: 256, 76: 4, 77: 4}
    BACK_MESSAGE_SIZES = {
        1: 276, 2: 364, 3: 24, 4: 28, 5: 664, 6: 24, 7: 264, 8: 1028, 9: 268, 10: 0, 11: 1036,
        12: 264, 13: 260, 14: 3088, 15: 8, 16: 524, 17: 257, 18: 4, 19: 272, 20: 1556,
        21: 1556, 22: 260, 23: 264, 24: 12, 25: 52, 26: 28, 27: 84, 28: 256, 29: 4, 30: 1032,
        31: 32, 32: 0, 33: 400, 34: 24, 35: 0, 36: 8, 37: 812, 38: 12, 39: 12, 40: 264,
        41: 132, 42: 792, 43: 4, 44: 264, 45: 4, 46: 21, 47: 8}

    def test_every_type_has_its_size(self):
        self.assertEqual({t: l.size for t, l in qf.COMMANDS.items()}, self.COMMAND_SIZES)
        self.assertEqual({t: l.size for t, l in qf.BACK_MESSAGES.items()},
                         self.BACK_MESSAGE_SIZES)
        self.assertEqual(set(range(1, 78)) - set(qf.COMMANDS), set(qf.COMMANDS_WITHOUT_LAYOUT))

    def test_fields_lie_inside_the_payload_and_do_not_overlap(self):
        for table in (qf.COMMANDS, qf.BACK_MESSAGES):
            for layout in table.values():
                taken = []
                for field in layout.fields:
                    start, end = field.offset, field.offset + _extent(field)
                    self.assertLessEqual(end, layout.size, "%s.%s" % (layout.name, field.name))
                    if field.when is not None:
                        continue  # alternatives may share their bytes
                    for other, (a, b) in taken:
                        self.assertFalse(start < b and a < end, "%s: %s overlaps %s" %
                                         (layout.name, field.name, other))
                    taken.append((field.name, (start, end)))

    def test_every_sample_packs_to_its_size_and_unpacks_to_itself(self):
        for table, samples in ((qf.COMMANDS, frame_samples.COMMAND_SAMPLES),
                               (qf.BACK_MESSAGES, frame_samples.BACK_MESSAGE_SAMPLES)):
            self.assertEqual(set(table), set(samples))
            for type_, fields in samples.items():
                payload = qf.pack_payload(table[type_], fields)
                self.assertEqual(len(payload), table[type_].size)
                self.assertIsNone(frame_samples.check_unpacked(
                    samples, type_, qf.unpack_payload(table[type_], payload)), type_)

    def test_offsets_of_the_tricky_fields(self):
        slice_request = qf.pack_command(40, name="s", object_class=4, request={
            "request_kind": 5, "axis": 1, "slice_kind": 4, "position": -2.5, "reset_plane": 1,
            "lattice_x": 30, "lattice_y": 40, "pitch": 0.5, "yaw": 1.5, "reserved_first": 7,
            "reserved_last": 8})
        self.assertEqual(struct.unpack_from("<iii", slice_request, 272), (5, 7, 1))
        self.assertEqual(struct.unpack_from("<d", slice_request, 288)[0], -2.5)
        self.assertEqual(struct.unpack_from("<iiii", slice_request, 296), (1, 30, 40, 8))
        self.assertEqual(struct.unpack_from("<dd", slice_request, 312), (0.5, 1.5))
        # Commands 56 and 65 put their second argument first.
        self.assertEqual(struct.unpack("<ii", qf.pack_command(56, first=1, second=2)), (2, 1))
        self.assertEqual(struct.unpack("<ii", qf.pack_command(65, digits=6, query=0)), (0, 6))
        # Command 73: three floats, then three int16 flags.
        self.assertEqual(struct.unpack("<fffhhh", qf.pack_command(
            73, translation=[1, 2, 3], flags=[1, 0, 1])[:18]), (1.0, 2.0, 3.0, 1, 0, 1))
        # Command 25 carries its time only for kinds 5 and 6.
        self.assertEqual(qf.pack_command(25, kind=0, time=9.0)[8:], bytes(8))
        self.assertEqual(struct.unpack_from("<d", qf.pack_command(25, kind=6, time=9.0), 8)[0],
                         9.0)
        # Back-message 15 carries a float for ids 0 and 12.
        self.assertEqual(qf.unpack_back_message(15, struct.pack("<if", 0, 0.5)),
                         {"type": 15, "setting_id": 0, "float_value": 0.5})
        self.assertEqual(qf.unpack_back_message(15, struct.pack("<ii", 4, 3)),
                         {"type": 15, "setting_id": 4, "int_value": 3})

    def test_an_unknown_field_name_is_refused(self):
        with self.assertRaises(KeyError):
            qf.pack_command(22, kind=4, paht="/x")


class Texts(unittest.TestCase):
    def test_commands_cut_texts_and_back_messages_fill_their_fields(self):
        long = "t" * 300
        annotation = qf.pack_command(4, text=long)
        self.assertEqual(annotation[20:275], b"t" * 255)
        self.assertEqual(annotation[275], 0)
        popup = qf.pack_back_message(30, kind=1, text="p" * 2000)
        self.assertEqual(popup[4:1028], b"p" * 1024)
        self.assertEqual(popup[1028:], bytes(4))
        # A text that fills its field is read within it.
        self.assertEqual(qf.unpack_back_message(30, popup)["text"], "p" * 1024)
        status = qf.unpack_back_message(46, b"s" * 21)
        self.assertEqual(status["text"], "s" * 20)
        self.assertEqual(qf.unpack_command(4, qf.pack_command(4))["text"], "")


def _ring(capacity):
    block = mmap.mmap(-1, 16 + capacity)
    ring = qf.Ring(block, 0, 16, 16 + capacity - 1)
    ring.reset()
    return block, ring


class Rings(unittest.TestCase):
    def test_records_come_back_in_order_across_the_wrap(self):
        # Record sizes that put the length word 1 to 3 bytes before the end,
        # and a record that ends exactly on the end.
        for first_size in (95, 94, 93, 96, 92):
            block, ring = _ring(128)
            self.assertTrue(ring.put(b"a" * first_size))
            self.assertEqual(ring.get(), b"a" * first_size)
            records = [bytes([65 + i]) * (10 + i) for i in range(5)]
            for record in records:
                self.assertTrue(ring.put(record, wait=0))
                self.assertEqual(ring.get(), record)
            self.assertIsNone(ring.get())
            block.close()

    def test_a_writer_keeps_one_byte_free_and_refuses_when_full(self):
        block, ring = _ring(64)
        self.assertEqual(ring.free_space(), 64)
        self.assertTrue(ring.put(b"x" * 55, wait=0))  # needs 60 of 64
        self.assertFalse(ring.put(b"y", wait=0))      # 4 left, 6 needed
        self.assertEqual(ring.get(), b"x" * 55)
        self.assertTrue(ring.put(b"y", wait=0))
        block.close()

    def test_a_bad_length_word_is_reported(self):
        block, ring = _ring(64)
        self.assertTrue(ring.put(b"z" * 8))
        struct.pack_into("<i", block, 16, 5000)
        with self.assertRaises(qf.LinkError):
            ring.get()
        block.close()

    def test_frames_carry_type_reserved_word_and_payload(self):
        record = qf.frame_record(61, qf.pack_command(61, angle=30.0, axis="y"), reserved=9)
        self.assertEqual(len(record), 8 + 12)
        self.assertEqual(qf.split_record(record)[:2], (61, 9))
        fields = qf.unpack_command(61, qf.split_record(record)[2])
        self.assertEqual((fields["angle"], fields["axis"]), (30.0, "y"))
        with self.assertRaises(ValueError):
            qf.split_record(b"1234567")


class FrontEndAndServer(unittest.TestCase):
    """Both ends in Python over a real block and event of their own names."""

    def setUp(self):
        self.saved = os.environ.get("QUOR_LINK_SUFFIX")
        os.environ["QUOR_LINK_SUFFIX"] = qf.run_name_part("_pytest%d" % os.getpid())

    def tearDown(self):
        if self.saved is None:
            os.environ.pop("QUOR_LINK_SUFFIX", None)
        else:
            os.environ["QUOR_LINK_SUFFIX"] = self.saved

    def test_commands_and_back_messages_cross_and_nothing_is_left_behind(self):
        with qf.Link.open_front_end() as front, qf.Link.open_server() as server:
            front.send(61, angle=15.0, axis="x")
            self.assertTrue(server.event.try_wait())
            self.assertFalse(server.event.try_wait())  # auto-reset
            self.assertEqual(server.receive(1.0), {"type": 61, "angle": 15.0, "axis": "x"})
            server.send(35)
            server.send(17, text="hello")
            server.send_raw(48, b"\1\2")
            got = front.receive_until(17)
            self.assertEqual([m["type"] for m in got], [35, 17])
            self.assertEqual(got[1]["text"], "hello")
            self.assertEqual(front.receive(1.0), {"type": 48, "payload": b"\1\2"})
            self.assertIsNone(front.receive(0.05))
            # A second front end finds the block in use.
            with self.assertRaises(qf.LinkError):
                qf.Link.open_front_end()
        self.assertFalse(os.path.exists(qf.block_path()))
        self.assertFalse(os.path.exists(qf.event_path()))

    def test_closing_removes_the_links_own_names_whatever_the_suffix_is_by_then(self):
        own = os.environ["QUOR_LINK_SUFFIX"]
        # The suffix when the link is closed: another link's, or none (the plain names of a
        # front end the user may have running, which the check must not make).
        for later in (own + "_other", None):
            with self.subTest(later=later):
                os.environ["QUOR_LINK_SUFFIX"] = own
                link = qf.Link.open_front_end()
                names = (qf.block_path(), qf.event_path())
                other = None
                if later is not None:
                    os.environ["QUOR_LINK_SUFFIX"] = later
                    other = qf.Link.open_front_end()
                    kept = (qf.block_path(), qf.event_path())
                else:
                    os.environ.pop("QUOR_LINK_SUFFIX")
                try:
                    link.close()
                    self.assertEqual([n for n in names if os.path.exists(n)], [])
                    if other is not None:
                        self.assertEqual([n for n in kept if not os.path.exists(n)], [])
                finally:
                    link.close()
                    if other is not None:
                        other.close()
                    for name in names:
                        if os.path.exists(name):
                            os.unlink(name)


if __name__ == "__main__":
    unittest.main()
