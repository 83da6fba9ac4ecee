"""quorWIN linked to a fake front end while a model writes the data file it shows: a step past
the last frame it shows takes in the frames written since; the model is killed and started
again into the same data file, and the server shows the new run's frames, never the old run's
times.

The model is model_run_sample (its path in MODEL_RUN_SAMPLE, set by the test registration):
frame f of run r is at 3600 (f + 1) + 60 r seconds."""

import os
import time
import unittest

import following_test
from server_process import LinkedServer, ModelProcess, Scratch

MODEL_RUN_SAMPLE = os.environ.get("MODEL_RUN_SAMPLE", "")


def frame_time(run, frame):
    return 3600.0 * (frame + 1) + 60.0 * run


def ModelRun(path, run, first):
    """A run of the model into the data file at `path`: made once the model has defined its
    grid and written `first` frames."""
    return ModelProcess([MODEL_RUN_SAMPLE, path, str(run), str(first)], first)


class ModelRunStartedOver(unittest.TestCase):
    def setUp(self):
        self.scratch = Scratch()
        self.server = None
        self.runs = []

    def tearDown(self):
        for run in self.runs:
            if run.process.poll() is None:
                run.kill()
        if self.server is not None:
            self.server.close()
        self.scratch.remove()

    def run_model(self, run, first):
        model = ModelRun(self.scratch.file("Model"), run, first)
        self.runs.append(model)
        return model

    def redrawn(self):
        """The pop-up texts of a redraw. The server draws on its own turn, after the commands
        that come with it, and its status is "Ready" again once the drawing is done."""
        self.server.send(58)
        frames = []
        while not frames or frames[-1]["text"] != "Ready":
            frames += self.server.receive_until(46, timeout=30.0)
        return [f["text"] for f in frames if f["type"] == 30]

    def told_by_redraws(self, timeout=30.0):
        """The pop-up texts of the first redraws that tell something, or none within the
        timeout."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            texts = self.redrawn()
            if texts:
                return texts
        return []

    def time_range(self):
        self.server.send(20)
        span = self.server.receive_until(6)[-1]
        return span["first"], span["last"]

    def test_the_server_shows_the_new_run_of_a_data_file_started_over(self):
        first = self.run_model(1, 7)
        self.server = LinkedServer(self.scratch)
        self.server.ready()
        # The graphics window, whose redraws synchronise the data files.
        self.server.send(7, kind=1, x=100, y=150, width=320, height=240, parent=0)
        self.server.acknowledged()
        self.server.send(22, kind=4, path=self.scratch.file("Model.TLX"), file_id=21)
        loaded = self.server.acknowledged()
        self.assertEqual([f["loaded"] for f in loaded if f["type"] == 11], [1], loaded)
        self.assertEqual(self.time_range(), (frame_time(1, 0), frame_time(1, 6)))

        # Killed after 7 frames, the model starts again with other times and values. Before its
        # first frame the time line can show only the old run's times: nothing is told yet.
        first.kill()
        second = self.run_model(2, 0)
        for _ in range(2):
            self.assertEqual(self.redrawn(), [])
        self.assertEqual(self.time_range(), (frame_time(1, 0), frame_time(1, 6)))

        # Told with the new run's first frame, which the time line holds by then.
        second.more(1)
        told = self.told_by_redraws()
        self.assertEqual(told, ["Data set Field was started over: its frames are those of the "
                                "new run\n"])
        self.assertEqual(self.time_range(), (frame_time(2, 0), frame_time(2, 0)))

        # It is told once, however many frames follow.
        second.more(2)
        for _ in range(2):
            self.assertEqual(self.redrawn(), [])

        self.server.send(57)
        result = self.server.wait()
        self.assertEqual(result.code, 0, result)


class SteppingWhileWritten(unittest.TestCase):
    """The front end's step forward (command 25, kind 0) while follow_sample writes frames: the
    contour of T on its grid "Field" makes the data set one that is shown."""

    def setUp(self):
        self.scratch = Scratch()
        self.server = None
        self.model = None

    def tearDown(self):
        if self.model is not None and self.model.process.poll() is None:
            self.model.process.kill()
            self.model.process.communicate()
        if self.server is not None:
            self.server.close()
        self.scratch.remove()

    def current_time(self):
        self.server.send(20)
        return self.server.receive_until(6)[-1]["current"]

    def test_a_step_past_the_last_frame_shows_the_frames_written_since(self):
        self.model = following_test.Model(self.scratch.file("Model"), 3)
        scene = self.scratch.file("scene.cfg")
        with open(scene, "wb") as out:
            out.write(following_test.contours_of_t(self.scratch.file("Model.TLX")))
        self.server = LinkedServer(self.scratch)
        self.server.ready()
        self.server.send(7, kind=1, x=100, y=150, width=320, height=240, parent=0)
        self.server.acknowledged()
        self.server.send(22, kind=0, path=scene, file_id=1)
        self.server.acknowledged()
        for frame in (0, 1, 2):
            if frame > 0:
                self.server.send(25, kind=0)
            self.assertEqual(self.current_time(), 3600.0 * (frame + 1))
        # Two more frames are written while the last shows: the next step shows the first of
        # them, and only a step from the newest goes round to the first frame.
        self.model.more(2)
        for frame in (3, 4, 0):
            self.server.send(25, kind=0)
            self.assertEqual(self.current_time(), 3600.0 * (frame + 1))
        self.server.send(57)
        result = self.server.wait()
        self.assertEqual(result.code, 0, result)
        self.model.end()


if __name__ == "__main__":
    unittest.main()
