"""Records what the real graphics server tells a front end about the sample
scene: the objects and operators it announces, their states, the colour blocks,
and every operator's options reply. The recording is the test fixture of the
option dialogs and of the replay test (server_replies.txt beside this script);
it is made once and kept, so that the tests need no server.

Usage (python3 -B, with src/link/tests/peer and src/server/tests/program on
PYTHONPATH):
    record_server_replies.py <build folder> <output file>

The build folder holds bin/quorWIN, bin/quor-sample-data and
bin/quor-sample-scene. The output has one back-message per line:
type, a tab, the payload in hex.
"""

import os
import subprocess
import sys
import time

import quor_frames
import server_process


def main(build, output):
    scratch = server_process.Scratch()
    os.environ["QUORWIN"] = os.path.join(build, "bin", "quorWIN")
    server_process.QUORWIN = os.environ["QUORWIN"]
    with open(os.path.join(build, "CMakeCache.txt")) as cache:
        for line in cache:
            if line.startswith("QUOR_BUILD_VERSION_TOKEN"):
                server_process.TOKEN = line.split("=", 1)[1].strip()
    subprocess.run([os.path.join(build, "bin", "quor-sample-data"),
                    os.path.join(scratch.path, "Sample")], check=True, stdout=subprocess.DEVNULL)
    header = next(n for n in os.listdir(scratch.path) if n.lower().endswith(".tlx"))
    subprocess.run([os.path.join(build, "bin", "quor-sample-scene"),
                    os.path.join(scratch.path, header), os.path.join(scratch.path, "scene.cfg")],
                   check=True, stdout=subprocess.DEVNULL)
    server = server_process.LinkedServer(scratch, program=server_process.QUORWIN)
    recorded = []

    def take(timeout):
        """Every back-message until the server is quiet for `timeout` seconds."""
        while True:
            frame = server.link.receive_frame(timeout)
            if frame is None:
                return
            type_, _, payload = frame
            recorded.append((type_, payload))

    try:
        server.ready()
        server.send(22, kind=0, path=os.path.join(scratch.path, "scene.cfg"), file_id=1)
        take(8.0)
        operators = []
        for type_, payload in recorded:
            if type_ == 27:
                fields = quor_frames.unpack_back_message(27, payload)
                if fields["sub_kind"] == 0:
                    operators.append((fields["object_class"], fields["object_id"],
                                      fields["operator_id"]))
        for number, (object_class, object_id, operator_id) in enumerate(operators, 1):
            server.send(42, object_class=object_class, object_id=object_id,
                        operator_id=operator_id, request_number=number)
            take(2.0)
        server.send(57)
        server.wait()
    finally:
        server.close()
        scratch.remove()
    with open(output, "w") as out:
        for type_, payload in recorded:
            out.write("%d\t%s\n" % (type_, payload.hex()))
    print("%d back-messages, %d operators" % (len(recorded), len(operators)))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
