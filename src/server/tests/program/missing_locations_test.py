"""A location that is no coordinate (the fill value, NaN, past the coordinate limit) on a layered
triangulated mesh and on a set of points: quorWIN, stand-alone, takes the point as missing. The
triangles round a missing node of the mesh are not drawn, and nothing of a set of points is drawn
at or toward a missing point; nothing reaches off the picture for the far location.

The programs' paths come from the environment (QUORWIN, MESH_SAMPLE, POINTS_SAMPLE), set by the
test registration."""

import glob
import os
import subprocess
import unittest

import netCDF4
import numpy
from PIL import Image

from config_records import block, double, float32, int32, seen_from_above, text
from server_process import Scratch, draw_stand_alone
from scene_format import block_kinds, classes, operator_types, tags

MESH_SAMPLE = os.environ.get("MESH_SAMPLE", "")
POINTS_SAMPLE = os.environ.get("POINTS_SAMPLE", "")
WIDTH, HEIGHT = 400, 300
# What a location may be that is no coordinate: the float type's fill value, a number past the
# coordinate limit (2^64, about 1.8e19) on either side, and NaN.
NO_COORDINATES = [numpy.float32(9.96921e36), numpy.float32(1e30), numpy.float32(-1e20),
                  numpy.float32("nan")]
BACKGROUND = 0
# Palette indices: the foreground (lines joining points), labels and tags.
FOREGROUND = 10
LABELS = 31
# Palette index of contour lines drawn alone.
CONTOUR_ALONE = 25


def write_sample(program, scratch, name):
    """Writes a sample into the scratch folder; the header's path."""
    done = subprocess.run([program, scratch.file(name)], capture_output=True, text=True,
                          timeout=60)
    assert done.returncode == 0, done.stdout + done.stderr
    headers = glob.glob(os.path.join(scratch.path, name + "*.[Tt][Ll][Xx]"))
    assert len(headers) == 1, headers
    return headers[0]


def contour_columns(row):
    """The columns of a row that hold the contour colour, each line once (its first column)."""
    columns = [x for x in range(len(row)) if row[x] == CONTOUR_ALONE]
    return [x for n, x in enumerate(columns) if n == 0 or columns[n - 1] != x - 1]


def near_drawn(picture):
    """Where the picture draws something at the pixel or one of its eight neighbours."""
    drawn = numpy.pad(picture != BACKGROUND, 1)
    near = numpy.zeros(picture.shape, dtype=bool)
    for dy in range(3):
        for dx in range(3):
            near |= drawn[dy:dy + picture.shape[0], dx:dx + picture.shape[1]]
    return near


class Pictures:
    """Pictures of scenes drawn stand-alone from a sample written into a scratch folder (the
    class's `sample`, `name` and `damaged` file), whole and with one location of the damaged file
    set to what is no coordinate."""

    @classmethod
    def setUpClass(cls):
        cls.scratch = Scratch()
        cls.header = write_sample(cls.sample, cls.scratch, cls.name)

    @classmethod
    def tearDownClass(cls):
        cls.scratch.remove()

    def picture(self, name, objects):
        """The picture of the objects seen from above, as rows of palette indices."""
        # Without the bounds box, which what is taken away may have covered.
        no_box = block(block_kinds.kBoundsBlock, 0, 9,
                       [text(tags.bounds.Name, "Global Bounds"), int32(tags.bounds.DataSetId, -1),
                        int32(tags.bounds.DrawBounds, 0)])
        configuration = seen_from_above(self.header, objects + no_box)
        result = draw_stand_alone(self.scratch, name, configuration, WIDTH, HEIGHT)
        self.assertEqual(result.code, 0, result)
        self.assertNotIn("Error", result.log)
        with Image.open(self.scratch.file(name + ".gif")) as image:
            self.assertEqual(image.size, (WIDTH, HEIGHT))
            return numpy.asarray(image).copy()

    def damage(self, point, value):
        """Sets the x location of the point (in every frame) to the value, in a fresh copy of the
        damaged file."""
        with open(self.scratch.file(self.damaged), "wb") as out:
            out.write(self.kept)
        with netCDF4.Dataset(self.scratch.file(self.damaged), "r+") as data:
            locations = data.variables["X-Loc"]
            locations.set_auto_maskandscale(False)
            values = numpy.array(locations[:])
            values[..., point] = value
            locations[:] = values

    def assert_only_taken_away(self, whole, damaged):
        """Nothing is drawn that the whole picture does not draw (a pixel away from where it
        draws anything: lines cut short may be drawn a pixel to the side). The rows and columns
        of what is taken away: drawn in the whole picture, with nothing drawn by it now."""
        added = (damaged != BACKGROUND) & ~near_drawn(whole)
        self.assertFalse(added.any(), list(zip(*numpy.nonzero(added)[::-1]))[:10])
        return numpy.nonzero((whole != BACKGROUND) & ~near_drawn(damaged))


class Mesh(Pictures, unittest.TestCase):
    """The mesh sample's node 45 (x = 5000 m, y = 4000 m, the middle one of its 90 nodes) made
    missing. The contour levels lie every 500 m of x, on the lattice's columns of nodes and
    between them."""

    sample = MESH_SAMPLE
    name = "Mesh"
    damaged = "Mesh.1.1"
    node = 45
    LEVELS = [500 * (k + 1) for k in range(17)]

    def layer(self, operator):
        """The mesh's bottom layer with the operator on F."""
        return block(block_kinds.kDataObjectBlock, classes.ObjectSlice, 2, [text(tags.slice.Name, "Layer"), int32(tags.slice.Automatic, 0), int32(tags.slice.Kind, 2), int32(tags.slice.Axis, 2),
                               double(tags.slice.Position, 0.0), int32(tags.slice.LatticeX, 0), int32(tags.slice.LatticeY, 0), double(tags.slice.Angle1, 0.0),
                               double(tags.slice.Angle2, 0.0),
                               block(block_kinds.kDataSetInfoBlock, 0, 3, [text(tags.data_set_info.DataSetName, "Shelf"), text(tags.data_set_info.DataClassName, "Sea"), int32(tags.data_set_info.Kind, 4),
                                               int32(tags.data_set_info.Characteristic, 0), text(tags.data_set_info.VariableName, "F")]),
                               operator])

    def contours(self):
        return self.layer(block(block_kinds.kOperatorBlock, operator_types.OperatorContours, 5, [int32(tags.contours.Enabled, 1), text(tags.contours.Variable, "F"),
                                          float32(tags.contours.Top, float(self.LEVELS[-1])),
                                          float32(tags.contours.Bottom, float(self.LEVELS[0])),
                                          float32(tags.contours.Interval, 500.0), int32(tags.contours.LineWidth, 1),
                                          # Without labels, which move where lines break.
                                          float32(tags.contours.LabelDrawSize, 0.0)]))

    def field(self):
        return self.layer(block(block_kinds.kOperatorBlock, operator_types.OperatorColorFields, 4,
                                [int32(tags.color_fields.Enabled, 1),
                                 text(tags.color_fields.Variable, "F")]))

    def test_the_triangles_round_a_missing_node_are_not_drawn(self):
        with open(self.scratch.file(self.damaged), "rb") as whole:
            self.kept = whole.read()
        whole_lines = self.picture("lines", self.contours())
        whole_field = self.picture("field", self.field())
        # The lines of the levels, one column each, across the mesh from its bottom to its top.
        columns = contour_columns(list(whole_lines[HEIGHT // 2]))
        self.assertEqual(len(columns), len(self.LEVELS), columns)
        column_of = dict(zip(self.LEVELS, columns))
        cell = column_of[6000] - column_of[5000]
        for value in NO_COORDINATES:
            with self.subTest(value=value):
                self.damage(self.node, value)
                lines = self.picture("lines", self.contours())
                rows, gone = self.assert_only_taken_away(whole_lines, lines)
                # Gone are the lines in the six triangles round the node (x 4000 .. 6000) only:
                # those of 4500, 5000 and 5500 across them, and that of 6000 along the edge
                # (6000, 3000) - (6000, 4000) of the node's triangle whose highest value 6000 is
                # (across the edge 6000 is the lowest value, which draws no line). The rest
                # stand whole; nothing reaches off the picture.
                crossing = [column_of[x] for x in (4500, 5000, 5500, 6000)]
                self.assertTrue(all(min(abs(x - c) for c in crossing) <= 1 for x in gone),
                                sorted(set(gone)))
                self.assertLessEqual(rows.max() - rows.min(), 2 * cell + 2, (rows.min(),
                                                                             rows.max()))
                # Each for the height it crosses the hexagon (less a quarter of a cell).
                for x, cells in ((4500, 1.25), (5000, 1.75), (5500, 1.25), (6000, 0.75)):
                    self.assertGreater(numpy.count_nonzero(abs(gone - column_of[x]) <= 1),
                                       cells * cell, x)

                field = self.picture("field", self.field())
                rows, columns_gone = self.assert_only_taken_away(whole_field, field)
                # The six triangles round the node: a hexagon two cells across.
                self.assertGreater(len(rows), 2 * cell * cell)
                self.assertGreaterEqual(columns_gone.min(), column_of[4000])
                self.assertLessEqual(columns_gone.max(), column_of[6000])
                self.assertLessEqual(rows.max() - rows.min(), 2 * cell + 2)


class Points(Pictures, unittest.TestCase):
    """The points sample's station 2 (of 0 .. 3, x = 0, 1000, 2000, 3000 m, joined in a row by
    lines) and particle 2 (of 0 .. 4, x = 500 .. 1300 m) made missing in every frame."""

    sample = POINTS_SAMPLE
    name = "Points"

    def stations(self):
        """Cubes coloured by level, the lines, level labels and tags."""
        return block(block_kinds.kDataObjectBlock, classes.ObjectSetOfPoints, 2, [
            text(tags.data_object.SetOfPointsName, "Stations"),
            block(block_kinds.kDataSetInfoBlock, 0, 3, [text(tags.data_set_info.DataSetName, "Stations"), text(tags.data_set_info.DataClassName, "Network"), int32(tags.data_set_info.Kind, 0),
                            int32(tags.data_set_info.Characteristic, 0), text(tags.data_set_info.VariableName, "Level")]),
            block(block_kinds.kOperatorBlock, operator_types.OperatorShapes, 4, [int32(tags.shapes.Enabled, 1), text(tags.shapes.Variable, "Level"), int32(tags.shapes.Kind, 1)]),
            block(block_kinds.kOperatorBlock, operator_types.OperatorConnections, 5, [int32(tags.connections.Enabled, 1)]),
            block(block_kinds.kOperatorBlock, operator_types.OperatorLabels, 6, [int32(tags.labels.Enabled, 1), text(tags.labels.Variable, "Level")]),
            block(block_kinds.kOperatorBlock, operator_types.OperatorShowTags, 7, [int32(tags.labels.Enabled, 1)])])

    def plume(self):
        """The particles as points in height bands of 75 m (the particles lie 50 m apart)."""
        return block(block_kinds.kDataObjectBlock, classes.ObjectSetOfPoints, 2, [
            text(tags.data_object.SetOfPointsName, "Plume"),
            block(block_kinds.kDataSetInfoBlock, 0, 3, [text(tags.data_set_info.DataSetName, "Plume"), text(tags.data_set_info.DataClassName, "Network"), int32(tags.data_set_info.Kind, 0), int32(tags.data_set_info.Characteristic, 0),
                            text(tags.data_set_info.VariableName, "Age")]),
            block(block_kinds.kOperatorBlock, operator_types.OperatorShapes, 4, [int32(tags.shapes.Enabled, 1), text(tags.shapes.Variable, "Age"), int32(tags.shapes.Kind, 4), int32(tags.shapes.HeightBands, 1),
                             float32(tags.shapes.BandHeight, 75.0)])])

    def test_a_point_at_a_missing_location_is_not_drawn(self):
        # The damaged file, the scene and the number of points in a row.
        cases = [("Stations.1.1", self.stations, 4), ("Plume.2.1", self.plume, 5)]
        for damaged, scene, points in cases:
            self.damaged = damaged
            with open(self.scratch.file(damaged), "rb") as whole:
                self.kept = whole.read()
            whole = self.picture("whole", scene())
            # The columns of the points' marks: not background, lines or labels.
            marked = numpy.nonzero(~numpy.isin(whole, (BACKGROUND, FOREGROUND, LABELS)))[1]
            left, right = marked.min(), marked.max()
            step = (right - left) / (points - 1)
            for value in NO_COORDINATES:
                with self.subTest(scheme=damaged, value=value):
                    self.damage(2, value)
                    picture = self.picture("damaged", scene())
                    _, columns = self.assert_only_taken_away(whole, picture)
                    # Point 2's mark and what joins it (up to its neighbours) are gone; every
                    # other point's mark stays, and nothing reaches off the picture.
                    self.assertGreater(len(columns), 0)
                    self.assertGreater(columns.min(), left + step - 3, (left, step))
                    self.assertLess(columns.max(), left + 3 * step + 3, (left, step))
            with open(self.scratch.file(damaged), "wb") as out:
                out.write(self.kept)
