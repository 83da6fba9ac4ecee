"""The front end's side of the cross-language link test.

Makes the block and the link event, puts every sample command into the command
ring (all of them `rounds` times, so the ring wraps), prints "ready" once the
block exists, then reads rounds x 47 back-messages from the other ring and
checks each against its sample and against its own packing of the sample.
Prints one line per failure and "done <failures>"; exits 0 when all matched.

Arguments: rounds [timeout seconds]
"""

import sys
import threading
import time

import frame_samples
import quor_frames as qf


def send_commands(link, rounds, errors):
    try:
        for round_ in range(rounds):
            for type_ in sorted(frame_samples.COMMAND_SAMPLES):
                # The reserved word carries the round, which the reader checks.
                link.send(type_, _reserved=round_, _wait=10.0, **frame_samples.COMMAND_SAMPLES[type_])
    except Exception as error:  # reported by the main thread
        errors.append("sending: %s" % error)


def main():
    rounds = int(sys.argv[1])
    timeout = float(sys.argv[2]) if len(sys.argv) > 2 else 20.0
    failures = []
    with qf.Link.open_front_end() as link:
        print("ready", flush=True)
        send_errors = []
        sender = threading.Thread(target=send_commands, args=(link, rounds, send_errors))
        sender.start()

        expected = [(round_, type_) for round_ in range(rounds)
                    for type_ in sorted(frame_samples.BACK_MESSAGE_SAMPLES)]
        deadline = time.monotonic() + timeout
        for round_, type_ in expected:
            frame = link.receive_frame(max(deadline - time.monotonic(), 0.0))
            if frame is None:
                failures.append("back-message %d of round %d did not arrive" % (type_, round_))
                break
            got_type, reserved, payload = frame
            if (got_type, reserved) != (type_, round_):
                failures.append("expected back-message %d of round %d, got %d of round %d" %
                                (type_, round_, got_type, reserved))
                continue
            layout = qf.BACK_MESSAGES[type_]
            if len(payload) != layout.size:
                failures.append("back-message %d: payload of %d bytes, expected %d" %
                                (type_, len(payload), layout.size))
                continue
            problem = frame_samples.check_unpacked(
                frame_samples.BACK_MESSAGE_SAMPLES, type_, qf.unpack_back_message(type_, payload))
            if problem:
                failures.append("back-message %d (%s): %s" % (type_, layout.name, problem))
            own = qf.pack_back_message(type_, **frame_samples.BACK_MESSAGE_SAMPLES[type_])
            if own != payload:
                first = next(i for i in range(len(own)) if own[i] != payload[i])
                failures.append("back-message %d (%s): bytes differ from byte %d" %
                                (type_, layout.name, first))
        sender.join()
        failures.extend(send_errors)
    for line in failures:
        print(line, flush=True)
    print("done %d" % len(failures), flush=True)
    return 0 if not failures else 1


if __name__ == "__main__":
    sys.exit(main())
