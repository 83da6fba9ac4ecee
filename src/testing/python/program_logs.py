"""The logs the programs write: each run of a program is added to its log between a
"Debug Started:" line and a "Debug Ended:" line."""


def runs_of_log(text):
    """The runs a log holds, each the list of its records between its "Debug Started:" and
    "Debug Ended:" lines; None when a run lacks either line or records lie outside a run."""
    runs = []
    current = None
    for record in (line for line in text.split("\n") if line.strip()):
        if record.startswith("Debug Started:"):
            if current is not None:
                return None
            current = []
        elif record.startswith("Debug Ended:"):
            if current is None:
                return None
            runs.append(current)
            current = None
        elif current is None:
            return None
        else:
            current.append(record)
    return runs if current is None else None
