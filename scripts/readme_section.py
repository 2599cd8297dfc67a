"""What the README's generated sections share: running torvane-batch, the
shell lines they show, the claims their text makes, and finding a section
between its markers."""

import subprocess

def run_batch(batch, args, cwd, timeout=600):
    """torvane-batch's standard output (Latin-1), or the end of the script."""
    r = subprocess.run([batch] + args, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
    if r.returncode != 0:
        raise SystemExit("torvane-batch %s: status %d\n%s" % (" ".join(args), r.returncode,
                                                              r.stderr.decode("latin-1")))
    return r.stdout.decode("latin-1")


def shell(args):
    return "    $ torvane-batch " + " ".join(args)


class Claims:
    """The interpretation's claims, each checked against the figures."""

    def __init__(self):
        self.failed = []

    def check(self, holds, claim):
        if not holds:
            self.failed.append(claim)


def split_section(text, begin, end, what):
    """(before, the section with its markers and newline, after)."""
    start, stop = text.find(begin), text.find(end)
    if start < 0 or stop < start:
        raise SystemExit("README.md has no %s between its markers" % what)
    return text[:start], text[start:stop + len(end) + 1], text[stop + len(end) + 1:]
