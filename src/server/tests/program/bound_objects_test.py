"""Every object of the sample's scene is drawn from the data set it names, or the run says why:
the real quorWIN, stand-alone and linked to a fake front end, on copies of the sample (its header
or its scene changed as an editor or a damaged copy leaves them). An object that cannot be made is
named with its reason (exit code 4 for the configuration, 7 for a macro; a pop-up in the front
end); one drawn from another data set than the one it names is told with both; a header that
disagrees with itself is refused as damaged, naming the file and the attribute.

The programs' paths come from the environment (QUORWIN, TOLIX_SAMPLE, QUOR_SAMPLE_SCENE), set by
the test registration."""

import os
import shutil
import struct
import unittest

import netCDF4
import numpy

from config_records import block, text
from data_load_test import BUILD_ROOT, SampleSceneTest
from left_out_schemes_test import Damage, scheme_type
from scene_fields_test import patched, records
from server_process import run, server_env
from scene_format import block_kinds, tags

PLUME = "Object 'Plume surface' is left out: "
DESCRIPTION = ((4, 0), (5, 0))  # the data-set description of the plume's isosurface


def header_number(name, value):
    """Sets a global number of the data file's header, as an editor of the header would."""
    def change(path):
        with netCDF4.Dataset(path, "a") as header:
            header.setncattr(name, numpy.int16(value))
    return change


def rename_scheme(index, name):
    """Renames the header's scheme `index` in its entry and in the table of names."""
    def change(path):
        with netCDF4.Dataset(path, "a") as header:
            header.variables["Scheme-%d" % index].SchemeName = name
            names = header.variables["SchemeNames"]
            names.set_auto_chartostring(False)
            row = numpy.zeros(names.shape[1], dtype="S1")
            row[:len(name)] = list(name.encode())
            names[index, :] = row
    return change


def renamed_text(scene, tag, old, new):
    """The scene with its first text record of the tag that reads `old` reading `new`."""
    was = struct.pack(">hhH", tag, 5, len(old) + 1) + old.encode() + b"\0"
    now = struct.pack(">hhH", tag, 5, len(new) + 1) + new.encode() + b"\0"
    assert was in scene, (tag, old)
    return scene.replace(was, now, 1)


def object_block(scene, kind_id):
    """The bytes of the first object block of the (kind, id)."""
    found = records(scene)
    starts = [r for r in found if r[2] == 32467 and r[1] == (kind_id,)]
    begin = starts[0][0]
    for at, open_, tag, _, length in found:
        if at > begin and tag == 32468 and open_ == ():
            return scene[begin:at + 6 + length]
    raise AssertionError("no end of the object block")


class ObjectsLeftOut(SampleSceneTest):
    """Objects that cannot be made from the data loaded, and headers refused as damaged: a
    stand-alone run names each with its reason and ends with 4 before anything is drawn."""

    def scene(self):
        with open(self.scratch.file("scene.cfg"), "rb") as kept:
            return kept.read()

    def smoke(self, scene):
        """The scene with the plume's isosurface made on a data set and variable no data file
        holds."""
        return renamed_text(renamed_text(scene, 13, "Plume", "Smoke"), 16, "Tracer", "Soot")

    def test_a_stand_alone_run_names_what_cannot_be_drawn_and_ends_with_4(self):
        damaged = "Unable to Open DataSet, %s is damaged: " % self.header
        no_format = (", which names no format this library reads (1 to 7, or one of those above "
                     "100, as 2307)")
        no_match = PLUME + "no loaded data set matches the data set it draws from, "
        plume = "'Plume' of class 'Atmosphere' (a grid of characteristic 3, with Tracer)"
        scene = self.scene()
        # What is changed (the header, or the scene), and what the error stream says.
        cases = [
            ("no scheme counted", header_number("NumberofSchemes", 0), scene,
             damaged + "its attribute NumberofSchemes is 0, but it holds the entries of 3 "
             "schemes\n"),
            ("format tag 0", header_number("TXKA", 0), scene,
             damaged + "its format tag (attribute TXKA) is 0" + no_format + "\n"),
            ("format tag -5", header_number("TXKA", -5), scene,
             damaged + "its format tag (attribute TXKA) is -5" + no_format + "\n"),
            ("format tag -32768", header_number("TXKA", -32768), scene,
             damaged + "its format tag (attribute TXKA) is -32768" + no_format + "\n"),
            ("the plume's scheme typed discrete", scheme_type(1, "Discrete"), scene,
             no_match + plume + ": data set 'Plume' of %s is discrete points of characteristic "
             "0, without Tracer. Unable to continue.\n" % self.header),
            ("the plume's data set and variable renamed in the scene", None, self.smoke(scene),
             no_match + "'Smoke' of class 'Atmosphere' (a grid of characteristic 3, with Soot)."
             " Unable to continue.\n"),
            ("the plume's description of kind 0", None, patched(scene, DESCRIPTION, 14, 0),
             no_match + "'Plume' of class 'Atmosphere' (discrete points of characteristic 3, "
             "with Tracer): data set 'Plume' of %s is a grid of characteristic 3. Unable to "
             "continue.\n" % self.header),
            ("the plume's description of characteristic 0", None,
             patched(scene, DESCRIPTION, 15, 0),
             no_match + "'Plume' of class 'Atmosphere' (a grid of characteristic 0, with "
             "Tracer): data set 'Plume' of %s is a grid of characteristic 3. Unable to "
             "continue.\n" % self.header),
        ]
        for what, header_change, changed_scene, said in cases:
            with self.subTest(what):
                damage = Damage(self.header)
                if header_change is not None:
                    damage.change(header_change)
                with open(self.scratch.file("changed.cfg"), "wb") as out:
                    out.write(changed_scene)
                try:
                    result = self.run_frames([0], config="changed.cfg")
                finally:
                    if header_change is not None:
                        damage.undo()
                self.assertEqual(result.code, 4, result)
                self.assertIn(said, result.stderr)
                self.assertFalse(os.path.exists(self.scratch.file("frame-00.gif")))

    def test_every_scheme_left_out_and_every_object_on_them_is_told(self):
        told = ("Object '%s' is left out: it draws from data set '%s' of %s, which is left out. "
                "Unable to continue.\n")
        everything = [("Plume surface", "Plume"), ("Ground temperature", "Anomaly"),
                      ("Winds", "Winds")]
        cases = [
            ("the coarse wind's first data file gone", ["Winds"], [("Winds", "Winds")]),
            ("the plume's and the wind's gone", ["Plume", "Winds"],
             [("Plume surface", "Plume"), ("Winds", "Winds")]),
            ("every first data file gone", ["Anomaly", "Plume", "Winds"], []),
        ]
        for what, gone, objects in cases:
            with self.subTest(what):
                moved = [Damage(self.scratch.file("%s.%d.1" % (name, number)))
                         for name, number in (("Anomaly", 1), ("Plume", 2), ("Winds", 3))
                         if name in gone]
                for damage in moved:
                    damage.replace(lambda path: None)
                try:
                    result = self.run_frames([0])
                finally:
                    for damage in moved:
                        damage.undo()
                self.assertEqual(result.code, 4, result)
                # Every scheme left out, each once, with its reason.
                for name in gone:
                    self.assertEqual(result.stderr.count(
                        "Scheme '%s' of %s is left out:\n" % (name, self.header)), 1, result)
                    self.assertIn("Unable to find %s." % name, result.stderr)
                # The object and the data set on the line that ends the run.
                for name, data_set in objects:
                    self.assertIn(told % (name, data_set, self.header), result.stderr)
                if not objects:
                    self.assertIn("none of its schemes can be read: 'Anomaly', 'Plume' and "
                                  "'Winds' are left out", result.stderr)
                    for name, _ in everything:
                        self.assertIn("Object '%s' is left out: " % name, result.stderr)
                self.assertFalse(os.path.exists(self.scratch.file("frame-00.gif")))

    def test_a_macro_whose_object_cannot_be_made_is_a_line_not_carried_out(self):
        macro = self.scratch.file("smoke.mcr")
        with open(macro, "wb") as out:
            out.write(b"{Quor_Macro}".ljust(32, b"\0") + b"{1.1}".ljust(10, b"\0") +
                      self.smoke(object_block(self.scene(), (4, 0))))
        self.scratch.file("macro.ctl", "LoadMacro %s\nDump gif frame-00.gif\n" % macro)
        result = run(["-config", "scene.cfg", "-control", "macro.ctl", "-winsize", "640x480"],
                     self.scratch, env=server_env(QUOR_PATH=BUILD_ROOT))
        self.assertEqual(result.code, 7, result)
        self.assertIn(PLUME + "no loaded data set matches the data set it draws from, 'Smoke' "
                      "of class 'Atmosphere' (a grid of characteristic 3, with Soot).\n",
                      result.stderr)
        # The rest of the control file ran.
        self.assertTrue(os.path.exists(self.scratch.file("frame-00.gif")))

    def test_the_front_end_is_told_in_a_pop_up(self):
        # What is changed, what the pop-up says, and its kind: 0 a failure, 3 a notice.
        cases = [
            ("no scheme counted", header_number("NumberofSchemes", 0), None,
             "%s is damaged: its attribute NumberofSchemes is 0" % self.header, 0),
            ("the plume's data set and variable renamed in the scene", None, self.smoke,
             PLUME + "no loaded data set matches the data set it draws from, 'Smoke'", 0),
            ("the coarse wind renamed", rename_scheme(2, "Gusts"), None,
             "Object 'Winds' draws from data set 'Winds', which no loaded data file holds", 3),
        ]
        for what, header_change, scene_change, said, kind in cases:
            with self.subTest(what):
                damage = Damage(self.header)
                if header_change is not None:
                    damage.change(header_change)
                scene = self.scene()
                with open(self.scratch.file("changed.cfg"), "wb") as out:
                    out.write(scene_change(scene) if scene_change is not None else scene)
                try:
                    loaded = self.linked_scene(self.scratch.file("changed.cfg"))
                    self.server.send(57)
                    self.assertEqual(self.server.wait().code, 0)
                    self.server.close()
                    self.server = None
                finally:
                    if header_change is not None:
                        damage.undo()
                popups = [f for f in loaded if f["type"] == 30]
                self.assertEqual([p["kind"] for p in popups if said in p["text"]], [kind],
                                 popups)


class ObjectSourceTold(SampleSceneTest):
    """An object found by its variables in a data set of another name, in each of several that
    answer to its name, or in another file than the one that left a data set of its name out, is
    drawn, and told with the data set it asked for and the one it is drawn from."""

    def test_the_data_set_an_object_is_drawn_from_is_told(self):
        header = self.header
        other = self.scratch.file("other")
        second = os.path.join(other, os.path.basename(header))
        os.mkdir(other)
        for name in os.listdir(self.scratch.path):
            if name.startswith(("Sample", "Anomaly", "Plume", "Winds")):
                shutil.copy(self.scratch.file(name), os.path.join(other, name))
        with open(self.scratch.file("scene.cfg"), "rb") as kept:
            scene = kept.read()
        # The scene over both data files: a second data-file block after the first.
        end = scene.index(struct.pack(">hhHhh", 32468, 1, 6, 3, 4)) + 12
        with open(self.scratch.file("two.cfg"), "wb") as out:
            out.write(scene[:end] + block(block_kinds.kDataFileBlock, 4, 77,
                                          [text(tags.data_file.Path, second)]) + scene[end:])
        cases = [
            ("the coarse wind renamed", "scene.cfg", Damage(header), rename_scheme(2, "Gusts"),
             ["Object 'Winds' draws from data set 'Winds', which no loaded data file holds: it "
              "is drawn from data set 'Anomaly' of %s and 'Gusts' of %s, which have its "
              "variables." % (header, header)]),
            ("the coarse wind named as the anomaly", "scene.cfg", Damage(header),
             rename_scheme(2, "Anomaly"),
             ["Object 'Winds' draws from data set 'Winds', which no loaded data file holds: it "
              "is drawn from data set 'Anomaly' (Scheme-0) of %s and 'Anomaly' (Scheme-2) of "
              "%s, which have its variables." % (header, header)]),
            ("the first file's coarse wind left out", "two.cfg",
             Damage(self.scratch.file("Winds.3.1")), lambda path: os.remove(path),
             ["Object 'Winds' draws from data set 'Winds', and 'Winds' of %s is left out: it is "
              "drawn from 'Winds' of %s." % (header, second),
              "Object 'Plume surface' draws from data set 'Plume': 2 loaded data sets answer to "
              "the name, and it is drawn from each, 'Plume' of %s and 'Plume' of %s."
              % (header, second)]),
        ]
        for what, config, damage, change, said in cases:
            with self.subTest(what):
                damage.change(change)
                try:
                    result = self.run_frames([0], config=config)
                finally:
                    damage.undo()
                self.assertEqual(result.code, 0, result)
                for line in said:
                    self.assertIn("quorWIN: " + line + "\n", result.stderr)
                    self.assertIn(line, result.log)
                self.assertTrue(os.path.exists(self.scratch.file("frame-00.gif")))

    def test_an_object_drawn_from_the_data_set_it_names_is_not_told(self):
        result = self.run_frames([0])
        self.assertEqual((result.code, result.stderr.count("Object ")), (0, 0), result)


if __name__ == "__main__":
    unittest.main()
