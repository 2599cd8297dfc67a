"""--filters: which operations, with which parameters, for how many passes.

    median:100,weighted:100,laplacian:100:lambda=0.3|0.5

Each item is an operation of the table that runs in passes, its number of
passes, then any of its parameters as NAME=VALUE; VALUE|VALUE|... sweeps the
parameter. A swept item stands for one run per combination of its values.
"""

import itertools


class FilterRun:
    """One operation with one value per given parameter."""

    def __init__(self, name, flag, passes, values):
        self.name = name          # as given in --filters
        self.flag = flag          # "--laplacian"
        self.passes = passes
        self.values = values      # [(parameter name, flag, value text)], in the order given

    @property
    def params(self):
        """The params column: "lambda=0.3;mu=-0.5", empty without parameters."""
        return ";".join("%s=%s" % (name, value) for name, _, value in self.values)

    def arguments(self):
        args = [self.flag, str(self.passes)]
        for _, flag, value in self.values:
            args += [flag, value]
        return args


def parse_filters(text, operations):
    """The runs of a --filters text, in order; ValueError with the reason on a bad item."""
    runs = []
    for item in text.split(","):
        fields = item.strip().split(":")
        name = fields[0]
        if not name:
            raise ValueError("an empty item in --filters '%s'" % text)
        op = operations.get(name)
        if op is None:
            names = ", ".join(n for n, o in operations.items() if o.in_passes)
            raise ValueError("unknown filter '%s' (filters: %s)" % (name, names))
        if not op.in_passes:
            raise ValueError("'%s' does not run in passes and cannot be studied" % name)
        if len(fields) < 2 or not fields[1].isdigit() or int(fields[1]) < 1 or int(fields[1]) > 2 ** 31 - 1:
            raise ValueError("'%s' needs a number of passes from 1, as %s:100" % (item, name))
        passes = int(fields[1])
        choices = []
        seen = set()
        for assignment in fields[2:]:
            key, equals, values = assignment.partition("=")
            parameter = op.parameter(key)
            if parameter is None:
                known = ", ".join(p.name for p in op.parameters if p.flag) or "none"
                raise ValueError("%s has no parameter '%s' (parameters: %s)" % (name, key, known))
            if not equals or not values:
                raise ValueError("'%s' needs a value, as %s=VALUE" % (assignment, key))
            if parameter.name in seen:
                raise ValueError("%s is given twice in '%s'" % (parameter.name, item))
            seen.add(parameter.name)
            checked = [parameter.check(v) for v in values.split("|")]
            choices.append([(parameter.name, parameter.flag, v) for v in checked])
        for combination in itertools.product(*choices):
            runs.append(FilterRun(name, op.flag, passes, list(combination)))
    return runs
