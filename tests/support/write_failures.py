"""Ways to make a program's writes fail, for the tables of failure cases of the tools."""

import os
import resource

# Root writes into a read-only directory all the same, so such a case means something only for others.
WRITES_ANYWHERE = os.geteuid() == 0


def size_limit(size):
    """For preexec_fn: a file may grow to `size` bytes; a write past it fails, or raises SIGXFSZ."""
    return lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (size, size))


def leftovers(directory, *keep):
    """The names in a directory other than those kept, such as the temporary files of a failed write."""
    return sorted(name for name in os.listdir(directory) if name not in keep)
