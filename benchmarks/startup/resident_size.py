"""Resident size of velmo against a minimal Qt Quick window, both started the same way on one
private X server with an accessibility bus: the anchor once its window shows, velmo at its welcome
screen, signed in with the demonstration account (the chats page), and with a demonstration chat
open. velmo is driven through AT-SPI as the acceptance scenarios drive it; the anchor is started
with the same environment and its accessible tree is read once, so that both carry the
accessibility bridge. Each state is read after it has settled (VmRSS of /proc/<pid>/status). A
note names any library that only media uses (libmpv, libav, Qt Multimedia, ...) mapped in a state:
none is before a media view shows. With VELMO_RESIDENT_SMAPS naming a folder, each state's
/proc/<pid>/smaps is copied there, to see what is mapped and by whom.

The runs alternate (anchor, velmo, anchor, velmo, ...); the report gives the medians and the
ratios.

usage: resident_size.py <anchor executable> <velmo executable> [runs, default 3]
Run it inside with-keyring.sh and with-xvfb.sh (scripts/measure-startup does)."""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "acceptance"))

from open_chat_and_search import open_chat  # noqa: E402
from sign_in_and_destinations import sign_in  # noqa: E402
from velmo_atspi import AcceptanceFailure, VelmoSession, walk  # noqa: E402

SETTLE_SECONDS = 3.0


def resident_kib(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise AcceptanceFailure("no VmRSS for process %d" % pid)


# Libraries that only media needs: none of them should be mapped before a media view shows.
MEDIA_LIBRARIES = ("libmpv", "libavcodec", "libavformat", "libavfilter", "libswscale", "libQt6Multimedia",
                   "libpulse", "libva")


def mapped_media_libraries(pid):
    found = set()
    with open("/proc/%d/maps" % pid) as maps:
        for line in maps:
            name = os.path.basename(line.split()[-1]) if len(line.split()) >= 6 else ""
            found.update(library for library in MEDIA_LIBRARIES if name.startswith(library + "."))
    return sorted(found)


def settled_mib(session, state="anchor"):
    """The application's resident size once it has been left alone for a while. With
    VELMO_RESIDENT_SMAPS set to a folder, the process's smaps are copied there per state."""
    time.sleep(SETTLE_SECONDS)
    pid = session.processes[-1].pid
    folder = os.environ.get("VELMO_RESIDENT_SMAPS")
    if folder:
        shutil.copyfile("/proc/%d/smaps" % pid, os.path.join(folder, "%s-%d.smaps" % (state.replace(" ", "-"), pid)))
    media = mapped_media_libraries(pid)
    if media:
        print("note: %s: media libraries mapped: %s" % (state, ", ".join(media)), file=sys.stderr)
    return resident_kib(pid) / 1024.0


class FreshHome:
    """A HOME of its own for one start, so that every velmo run begins at the welcome screen."""

    KEYS = ("HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME")

    def __enter__(self):
        self.saved = {key: os.environ.get(key) for key in self.KEYS}
        self.home = tempfile.mkdtemp(prefix="velmo-resident-")
        os.environ["HOME"] = self.home
        os.environ["XDG_DATA_HOME"] = os.path.join(self.home, ".local", "share")
        os.environ["XDG_CONFIG_HOME"] = os.path.join(self.home, ".config")
        os.environ["XDG_CACHE_HOME"] = os.path.join(self.home, ".cache")
        return self

    def __exit__(self, *exc):
        for key, value in self.saved.items():
            if value is None:
                os.environ.pop(key, None)
            else:
                os.environ[key] = value
        shutil.rmtree(self.home, ignore_errors=True)
        return False


def measure_anchor(binary):
    # Qt names the accessible application after the executable.
    name = os.path.basename(binary)
    with FreshHome(), VelmoSession(binary, app_name=name) as session:
        session.wait(lambda: list(walk(session.app)), "the anchor's window")
        return [settled_mib(session)]


def measure_velmo(binary):
    with FreshHome(), VelmoSession(binary) as session:
        session.wait_for("push button", "I already have an account", timeout=60)
        welcome = settled_mib(session, "welcome")
        sign_in(session)
        signed_in = settled_mib(session, "signed in")
        open_chat(session)
        chat_open = settled_mib(session, "chat open")
        return [welcome, signed_in, chat_open]


def read_whole(binary):
    """Reads the executable whole, so that all its pages are in the page cache when it starts. A
    process's resident size counts the pages of its files that it has mapped, and on a fault the
    kernel maps the cached pages around the one faulted in: a binary just built or copied (all of
    it cached) would read larger than the same binary after the system evicted part of it."""
    with open(binary, "rb") as executable:
        while executable.read(1 << 20):
            pass


def measure_in_child(kind, binary):
    """One measure in a process of its own: the accessibility library keeps its connection to the
    first accessibility bus of a process, and every session here starts a bus of its own."""
    read_whole(binary)
    result = subprocess.run([sys.executable, os.path.abspath(__file__), "--one", kind, binary],
                            stdout=subprocess.PIPE, text=True)
    if result.returncode != 0:
        raise AcceptanceFailure("measuring the %s failed" % kind)
    return [float(value) for value in result.stdout.split()]


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--one":
        try:
            values = measure_anchor(sys.argv[3]) if sys.argv[2] == "anchor" else measure_velmo(sys.argv[3])
        except AcceptanceFailure as failure:
            print("FAILED: %s" % failure, file=sys.stderr)
            return 1
        print(" ".join("%.3f" % value for value in values))
        return 0
    if len(sys.argv) not in (3, 4):
        print(__doc__, file=sys.stderr)
        return 2
    anchor_binary, velmo_binary = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) == 4 else 3
    anchors, states = [], []
    try:
        for run in range(1, runs + 1):
            (anchor,) = measure_in_child("anchor", anchor_binary)
            welcome, signed_in, chat_open = measure_in_child("velmo", velmo_binary)
            anchors.append(anchor)
            states.append((welcome, signed_in, chat_open))
            print("run %d: anchor %.1f MiB; velmo welcome %.1f (%.2f), signed in %.1f (%.2f), chat open %.1f (%.2f)"
                  % (run, anchor, welcome, welcome / anchor, signed_in, signed_in / anchor,
                     chat_open, chat_open / anchor), flush=True)
    except AcceptanceFailure as failure:
        print("FAILED: %s" % failure, file=sys.stderr)
        return 1
    anchor = statistics.median(anchors)
    names = ("welcome", "signed in", "chat open")
    medians = [statistics.median(state[i] for state in states) for i in range(3)]
    print("median of %d: anchor %.1f MiB; " % (runs, anchor) +
          ", ".join("%s %.1f MiB ratio %.2f" % (name, value, value / anchor) for name, value in zip(names, medians)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
