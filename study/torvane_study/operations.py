"""The table of operations, as torvane-batch states it (--operations-json).

The study takes the filters, their flags and their parameters from the program
that runs them, so a new operation of the table is usable in --filters without
a change here.
"""

import json
import subprocess


class Parameter:
    def __init__(self, entry):
        self.name = entry["name"]
        self.flag = entry["flag"]
        self.kind = entry["kind"]
        self.minimum = entry.get("min")
        self.maximum = entry.get("max")
        self.choices = entry.get("choices", [])

    def check(self, text):
        """The value as torvane-batch takes it, or ValueError saying why not."""
        if self.kind == "choice":
            if text not in self.choices:
                raise ValueError("%s is one of %s, not '%s'" % (self.name, ", ".join(self.choices), text))
            return text
        if self.kind == "seed":
            if not text.isdigit() or int(text) >= 2 ** 64:
                raise ValueError("%s is a whole number from 0 to 2^64 - 1, not '%s'" % (self.name, text))
            return text
        try:
            value = float(text)
        except ValueError:
            raise ValueError("%s needs a number, not '%s'" % (self.name, text)) from None
        if value != value or value in (float("inf"), float("-inf")):
            raise ValueError("%s needs a finite number, not '%s'" % (self.name, text))
        if self.minimum is not None and value < self.minimum or self.maximum is not None and value > self.maximum:
            low = "" if self.minimum is None else "from %g " % self.minimum
            high = "up" if self.maximum is None else "to %g" % self.maximum
            raise ValueError("%s is %s%s, not %s" % (self.name, low, high, text))
        return text


class Operation:
    def __init__(self, entry):
        self.name = entry["name"]
        self.flag = entry["flag"]
        self.in_passes = entry["passes"]
        self.parameters = [Parameter(p) for p in entry["parameters"]]

    def parameter(self, name):
        """By its name ("sigma_s") or its flag without dashes ("sigma-s"); None when none."""
        for p in self.parameters:
            if p.flag and (p.name == name or p.flag.lstrip("-") == name):
                return p
        return None


def load_operations(batch):
    """The operations of the torvane-batch at path batch, by name, in table order."""
    try:
        out = subprocess.run([batch, "--operations-json"], check=True, capture_output=True, text=True).stdout
    except (OSError, subprocess.CalledProcessError) as e:
        raise RuntimeError("cannot read the table of operations from %s: %s" % (batch, e)) from None
    return {entry["name"]: Operation(entry) for entry in json.loads(out)}
