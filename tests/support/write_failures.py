"""Ways to make a program's writes fail, for the tables of failure cases of the tools."""

import os
import resource
import subprocess

# Root writes into a read-only directory all the same, so such a case means something only for others.
WRITES_ANYWHERE = os.geteuid() == 0


def size_limit(size):
    """For preexec_fn: a file may grow to `size` bytes; a write past it fails, or raises SIGXFSZ."""
    return lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (size, size))


# The user nobody, whom the rights of files bind, for the tests that run as root.
NOBODY = 65534


def unprivileged():
    """For preexec_fn: the program runs as a user whom the rights of files bind, as nobody when run by root."""
    if os.geteuid() == 0:
        os.setgroups([])
        os.setgid(NOBODY)
        os.setuid(NOBODY)


def leftovers(directory, *keep):
    """The names in a directory other than those kept, such as the temporary files of a failed write."""
    return sorted(name for name in os.listdir(directory) if name not in keep)


def read_while_shortened(command, path, length, cwd):
    """Runs a command that reads the file at path, and cuts the file to length while the command waits for
    its output to be read. Gives the command's status, output and standard error."""
    process = subprocess.Popen([str(word) for word in command], cwd=cwd, stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    # Once output arrives, the command has begun and soon waits on the full pipe.
    output = process.stdout.read(1)
    os.truncate(path, length)
    output += process.stdout.read()
    errors = process.stderr.read().decode(errors="replace")
    return process.wait(timeout=60), output, errors
