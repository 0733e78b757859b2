#!/usr/bin/env python3
"""A hostile messenger server against the real client, one kind of flood at a time.

For every kind asked for, a fresh demo install, the development server (login and game, with a
character of level 30, so that the messenger logs in by itself) and the client under Xvfb are
started; the client's messenger connects to a fake messenger server of this script on 127.0.0.1,
which welcomes it and then sends one kind of line as fast as the socket takes it, for the flood's
length (60 s unless --seconds says otherwise):

  friends   friend requests, a new asker each line
  lines     conversation lines on the four conversations' channels, private lines, and invitations
            to more conversations, from friends the server listed first
  lists     friend lists of new names (in the default group, in groups that do not exist), group
            lists of many groups, user areas
  pings     PING lines, while the server never reads what the client sends
  quiet     nothing after the welcome (the figures of a client left alone, for comparison)

The client's resident memory (VmRSS of /proc/PID/status) and its log's size are taken before the
flood, every second during it (the peak) and at its end, and the frames it drew meanwhile are
counted from its frame reports; one line per kind gives the figures.
The exit code is 1 when a kind grew the resident memory or the log past the bounds given
(--max-rss-mb, --max-log-kb) or did not log in. Everything runs on 127.0.0.1 and every wait is
bounded; the processes this script started are
stopped at the end, and the install is removed unless --keep.

  tests/soak/messenger_flood.py --build build [--kinds friends,lines,lists,pings] [--seconds 60]
                                [--client PROGRAM] [--keep]
"""
import argparse
import os
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
WELCOME = "Welcome_flood_messenger"
OWN = "Hero"
PALS = ["Pal%d" % i for i in range(10)]
# The client reports its frame count this often; the frames drawn during the flood are counted
# from it, and its report lines are left out of the log's figures.
REPORT_FRAMES = 30


def vm_rss_kb(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def descendants(pid):
    """Process ids below pid (children, grandchildren, ...)."""
    parents = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            parents.setdefault(int(fields[1]), []).append(int(entry))
        except (OSError, IndexError, ValueError):
            continue
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        for c in parents.get(p, []):
            out.append(c)
            todo.append(c)
    return out


def find_client(root_pid, program):
    for p in descendants(root_pid):
        try:
            if os.path.realpath("/proc/%d/exe" % p) == os.path.realpath(program):
                return p
        except OSError:
            continue
    return 0


class Flood:
    """Yields the next block of bytes of one kind; every block ends at a line end."""

    def __init__(self, kind):
        self.kind = kind
        self.n = 0

    def opening(self):
        if self.kind != "lines":
            return b""
        friends = ",".join("%s,%s,0" % (p, p) for p in PALS)
        return ("_COMMAND_SUCCESS_[[GETFRIENDLIST:%s]]\r\n" % friends).encode()

    def block(self):
        lines = []
        size = 0
        while size < 65536:
            self.n += 1
            n = self.n
            if self.kind == "friends":
                line = "_COMMAND_SUCCESS_[[ISADDFRIENDLIST:Asker%07d]]" % n
            elif self.kind == "lines":
                pal = PALS[n % len(PALS)]
                channel = 100 + n % len(PALS)
                if n % 50 == 0:
                    k = n // 50 % len(PALS)
                    line = ":%s!%s@flood INVITE %s :#%d" % (PALS[k], PALS[k], OWN, 100 + k)
                elif n % 3 == 0:
                    line = ":%s!%s@flood PRIVMSG %s : private line %d" % (pal, pal, OWN, n)
                else:
                    line = ":%s!%s@flood PRIVMSG #%d : %d@line %d of the flood" % (
                        pal, pal, channel, n % 8, n)
            elif self.kind == "lists":
                step = n % 6
                if step == 5:
                    groups = ",".join("G%d,%d" % (n * 10 + g, 1 + (n + g) % 99)
                                      for g in range(150))
                    line = "_COMMAND_SUCCESS_[[GETGROUPLIST:%s]]" % groups
                elif step == 4:
                    areas = ",".join("[[F%d:Srv@%d]]" % (n * 300 + i, i % 6) for i in range(200))
                    line = "_COMMAND_SUCCESS_[[GETUSERAREA:x]]," + areas
                else:
                    block = "SUCCESS" if step == 3 else "CONTINUE"
                    triples = ",".join(
                        "F%d,F%d,%d" % (n * 300 + i, n * 300 + i, 0 if i % 2 else 120 + i % 50)
                        for i in range(300))
                    line = "_COMMAND_%s_[[GETFRIENDLIST:%s]]" % (block, triples)
            else:
                line = "PING :flood%d" % n
            lines.append(line)
            size += len(line) + 2
        return ("\r\n".join(lines) + "\r\n").encode()


def serve(listener, kind, seconds, client_pid, log_path, deadline):
    """Welcomes the client's messenger and floods it; returns the figures."""
    figures = {"connections": 0, "sent": 0}
    flood = Flood(kind)
    start = None
    end = None
    peak = 0
    before = None
    last_sample = 0.0
    conn = None
    inbox = b""
    welcomed = False
    pending = b""
    settle_until = None
    while True:
        now = time.monotonic()
        if now > deadline or (end is not None and now >= end):
            break
        if not os.path.exists("/proc/%d" % client_pid):
            figures["client_gone"] = True
            break
        if conn is None:
            r, _, _ = select.select([listener], [], [], 0.5)
            if r:
                conn, _ = listener.accept()
                conn.setblocking(False)
                figures["connections"] += 1
                inbox, welcomed, pending = b"", False, b""
            continue
        reading = not welcomed or kind != "pings"
        want_write = (welcomed and kind != "quiet" and
                      (settle_until is None or now >= settle_until))
        r, w, _ = select.select([conn] if reading else [], [conn] if want_write else [], [], 0.2)
        if r:
            try:
                data = conn.recv(65536)
            except OSError:
                data = b""
            if not data:
                conn.close()
                conn = None
                continue
            if not welcomed:
                inbox += data
                if b"USER " in inbox:
                    conn.sendall(("%s %s\r\n" % (WELCOME, OWN)).encode() + flood.opening())
                    welcomed = True
                    if settle_until is None:
                        # The welcome's own requests and answers settle before the figures.
                        settle_until = time.monotonic() + 3.0
        if welcomed and start is None and settle_until is not None and now >= settle_until:
            before = (vm_rss_kb(client_pid), log_size(log_path))
            start = now
            end = start + seconds
            peak = before[0]
        if w and start is not None:
            if not pending:
                pending = flood.block()
            try:
                n = conn.send(pending)
            except OSError:
                conn.close()
                conn = None
                continue
            pending = pending[n:]
            figures["sent"] += n
        if start is not None and now - last_sample >= 1.0:
            last_sample = now
            peak = max(peak, vm_rss_kb(client_pid))
    if conn is not None:
        conn.close()
    if before is None:
        figures["error"] = "the client's messenger never logged in"
        return figures
    after = (vm_rss_kb(client_pid), log_size(log_path))
    figures.update(rss_before=before[0], rss_peak=max(peak, after[0]), rss_after=after[0],
                   log_before=before[1], log_after=after[1],
                   seconds=round(time.monotonic() - start, 1))
    return figures


def log_size(client_dir):
    """The client's log: bytes and lines (without the frame reports), and the last frame
    reported (CLIENT_SOAK_REPORT_FRAMES)."""
    total = lines = frame = 0
    try:
        for name in os.listdir(client_dir):
            if not (name.startswith("log") and name.endswith(".txt")):
                continue
            with open(os.path.join(client_dir, name), "rb") as f:
                for line in f:
                    if line.startswith(b"Soak : frame "):
                        try:
                            frame = max(frame, int(line.split()[3]))
                        except (IndexError, ValueError):
                            pass
                        continue
                    total += len(line)
                    lines += 1
    except OSError:
        pass
    return (total, lines, frame)


def run_kind(args, kind):
    build = os.path.abspath(args.build)
    install = tempfile.mkdtemp(prefix="messenger-flood-")
    procs = []
    try:
        subprocess.run([os.path.join(build, "tools/datatool/datatool"), "demo", install,
                        os.path.join(ROOT, "tools/datatool/sources")], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        server = subprocess.Popen(
            [os.path.join(build, "tools/devserver/devserver"), "--login-port", "0",
             "--game-port", "0", "--seed-characters", "--level", "30", "--log",
             os.path.join(install, "devserver.log")],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, start_new_session=True)
        procs.append(server)
        login_port = None
        limit = time.monotonic() + 30
        while time.monotonic() < limit:
            line = server.stdout.readline()
            if not line:
                break
            if line.startswith("login-port"):
                login_port = line.split()[1]
            if line.strip() == "ready":
                break
        if not login_port:
            return {"error": "the development server did not start"}

        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind(("127.0.0.1", 0))
        listener.listen(4)
        port = listener.getsockname()[1]

        client_dir = os.path.join(install, "client")
        program = os.path.join(client_dir, "client")
        shutil.copyfile(args.client or os.path.join(build, "src/client"), program)
        os.chmod(program, 0o755)
        password = subprocess.run(["md5sum"], input=b"TEST", capture_output=True).stdout.split()[0]
        env = dict(os.environ, CLIENT_VIDEO="gl", CLIENT_AUDIO="null",
                   CLIENT_INPUT=os.path.join(HERE, "messenger-flood.input"),
                   CLIENT_MESSENGER_HOST="127.0.0.1", CLIENT_MESSENGER_PORTS=str(port),
                   CLIENT_MESSENGER_WELCOME=WELCOME,
                   CLIENT_SOAK_REPORT_FRAMES=str(REPORT_FRAMES))
        for k in ("CLIENT_EXIT_AFTER_FRAMES", "CLIENT_SCREENSHOT", "CLIENT_SCREENSHOT_FRAMES"):
            env.pop(k, None)
        launcher = subprocess.Popen(
            ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", program, "127.0.0.1", login_port,
             "TEST", password.decode()], cwd=client_dir, env=env, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, start_new_session=True)
        procs.append(launcher)
        client_pid = 0
        limit = time.monotonic() + 30
        while not client_pid and time.monotonic() < limit:
            time.sleep(0.2)
            client_pid = find_client(launcher.pid, program)
        if not client_pid:
            return {"error": "the client did not start"}
        deadline = time.monotonic() + 150 + args.seconds
        figures = serve(listener, kind, args.seconds, client_pid, client_dir, deadline)
        listener.close()
        figures["client_alive"] = os.path.exists("/proc/%d" % client_pid)
        return figures
    finally:
        for p in reversed(procs):
            try:
                os.killpg(p.pid, signal.SIGTERM)
            except OSError:
                pass
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(p.pid, signal.SIGKILL)
                p.wait(timeout=10)
        if args.keep:
            print("install kept in", install)
        else:
            shutil.rmtree(install, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--kinds", default="friends,lines,lists,pings")
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--client", help="the client program (default: the build's)")
    parser.add_argument("--max-rss-mb", type=float, default=32,
                        help="the most the resident memory may grow in a kind's flood")
    parser.add_argument("--max-log-kb", type=float, default=16,
                        help="the most the log may grow in a kind's flood")
    parser.add_argument("--keep", action="store_true")
    args = parser.parse_args()
    failed = False
    for kind in args.kinds.split(","):
        f = run_kind(args, kind)
        if "error" in f:
            print("%-8s %s" % (kind, f["error"]))
            failed = True
            continue
        mb = 1024.0
        frames = f["log_after"][2] - f["log_before"][2]
        print("%-8s %5.1f s, %6.1f MB sent, %d connection(s); RSS %.0f -> %.0f MB (peak %.0f); "
              "log %d -> %d bytes (%d -> %d lines); about %d frames (%.0f a second)%s" % (
                  kind, f["seconds"], f["sent"] / 1e6, f["connections"], f["rss_before"] / mb,
                  f["rss_after"] / mb, f["rss_peak"] / mb, f["log_before"][0], f["log_after"][0],
                  f["log_before"][1], f["log_after"][1], frames, frames / f["seconds"],
                  "" if f.get("client_alive") else "; the client ended"), flush=True)
        grew_rss = (f["rss_peak"] - f["rss_before"]) / mb
        grew_log = (f["log_after"][0] - f["log_before"][0]) / 1024.0
        if grew_rss > args.max_rss_mb or grew_log > args.max_log_kb:
            print("%-8s past the bounds: resident memory +%.1f MB (at most %.0f), log +%.1f KB "
                  "(at most %.0f)" % (kind, grew_rss, args.max_rss_mb, grew_log, args.max_log_kb))
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
