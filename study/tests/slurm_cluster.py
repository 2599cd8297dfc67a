#!/usr/bin/python3
"""A one-node Slurm cluster of its own, for tests and demonstrations, as root.

munged runs as user munge with a key generated for it; slurmctld and slurmd
run from a generated slurm.conf that names this host, on free ports, with
every state, spool, log and pid file in one temporary folder. Everything
started is stopped at the end, on failure too.

    slurm_cluster.py [--cpus N] -- COMMAND...   runs COMMAND with SLURM_CONF set
"""

import os
import pwd
import shutil
import socket
import subprocess
import sys
import tempfile
import time


class ClusterError(RuntimeError):
    pass


def free_port():
    with socket.socket() as s:
        s.bind(("", 0))
        return s.getsockname()[1]


class SlurmCluster:
    def __init__(self, cpus=4, parent=None):
        self.cpus = cpus
        self.parent = parent
        self.folder = None
        self.processes = []
        self.env = None

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *exc):
        self.stop()

    def _path(self, *names):
        return os.path.join(self.folder, *names)

    def _spawn(self, name, command, user=None):
        log = open(self._path(name + ".out"), "w")
        pre = None
        if user is not None:
            def pre():
                os.setgid(user.pw_gid)
                os.initgroups(user.pw_name, user.pw_gid)
                os.setuid(user.pw_uid)
        process = subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                   env=self.env, preexec_fn=pre)
        log.close()
        self.processes.append((name, process))
        return process

    def log_tail(self):
        text = []
        for name in ("munged.log", "slurmctld.log", "slurmd.log", "munged.out", "slurmctld.out", "slurmd.out"):
            path = self._path(name)
            if self.folder and os.path.exists(path):
                with open(path, errors="replace") as f:
                    text.append("== %s\n%s" % (name, "".join(f.readlines()[-15:])))
        return "\n".join(text)

    def start(self):
        if os.geteuid() != 0:
            raise ClusterError("a Slurm cluster of its own needs root (munged runs as user munge)")
        for program in ("munged", "slurmctld", "slurmd", "sbatch", "sinfo"):
            if shutil.which(program) is None and not os.path.exists("/usr/sbin/" + program):
                raise ClusterError("%s is not installed (Debian: munge, slurm-wlm)" % program)
        munge = pwd.getpwnam("munge")
        self.folder = tempfile.mkdtemp(prefix="slurm-", dir=self.parent)
        os.chmod(self.folder, 0o755)
        munge_folder = self._path("munge")
        os.mkdir(munge_folder, 0o700)
        key = os.path.join(munge_folder, "munge.key")
        with open(key, "wb") as f:
            f.write(os.urandom(1024))
        os.chmod(key, 0o400)
        for path in (munge_folder, key):
            os.chown(path, munge.pw_uid, munge.pw_gid)
        os.chmod(munge_folder, 0o711)
        sock = os.path.join(munge_folder, "munge.socket")
        self.env = dict(os.environ, SLURM_CONF=self._path("slurm.conf"))
        for stale in ("SLURM_JOB_ID", "SLURM_ARRAY_TASK_ID", "SLURM_CLUSTER_NAME"):
            self.env.pop(stale, None)
        self._spawn("munged", ["/usr/sbin/munged", "--foreground", "--force", "--socket=" + sock,
                               "--key-file=" + key, "--log-file=" + os.path.join(munge_folder, "munged.log"),
                               "--pid-file=" + os.path.join(munge_folder, "munged.pid"),
                               "--seed-file=" + os.path.join(munge_folder, "munged.seed")], user=munge)
        self._wait(lambda: os.path.exists(sock), "munged to open its socket")
        host = subprocess.run(["hostname", "-s"], capture_output=True, text=True, check=True).stdout.strip()
        for name in ("state", "spool"):
            os.mkdir(self._path(name))
        conf = {
            "ClusterName": "torvane%d" % os.getpid(),
            "SlurmctldHost": host,
            "SlurmctldPort": free_port(),
            "SlurmdPort": free_port(),
            "AuthType": "auth/munge",
            "CredType": "cred/munge",
            "AuthInfo": "socket=" + sock,
            "SlurmUser": "root",
            "SlurmdUser": "root",
            "StateSaveLocation": self._path("state"),
            "SlurmdSpoolDir": self._path("spool"),
            "SlurmctldPidFile": self._path("slurmctld.pid"),
            "SlurmdPidFile": self._path("slurmd.pid"),
            "SlurmctldLogFile": self._path("slurmctld.log"),
            "SlurmdLogFile": self._path("slurmd.log"),
            "ProctrackType": "proctrack/linuxproc",
            "TaskPlugin": "task/none",
            "SelectType": "select/cons_tres",
            "SelectTypeParameters": "CR_CPU",
            "SchedulerType": "sched/builtin",
            "JobAcctGatherType": "jobacct_gather/none",
            "AccountingStorageType": "accounting_storage/none",
            "MpiDefault": "none",
            "ReturnToService": 2,
            "SlurmdParameters": "config_overrides",
            "MinJobAge": 600,
            "SlurmctldTimeout": 30,
            "SlurmdTimeout": 30,
        }
        with open(self._path("slurm.conf"), "w") as f:
            for key_name, value in conf.items():
                f.write("%s=%s\n" % (key_name, value))
            f.write("NodeName=%s CPUs=%d State=UNKNOWN\n" % (host, self.cpus))
            f.write("PartitionName=study Nodes=%s Default=YES MaxTime=INFINITE State=UP\n" % host)
        self._spawn("slurmctld", ["/usr/sbin/slurmctld", "-D", "-c", "-i", "-f", self._path("slurm.conf")])
        self._spawn("slurmd", ["/usr/sbin/slurmd", "-D", "-f", self._path("slurm.conf"), "-N", host])
        self._wait(self._node_idle, "the node to be idle")

    def _node_idle(self):
        done = subprocess.run(["sinfo", "-h", "-o", "%T"], capture_output=True, text=True, env=self.env)
        return done.returncode == 0 and done.stdout.strip() == "idle"

    def _wait(self, ready, what, seconds=30.0):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            for name, p in self.processes:
                if p.poll() is not None:
                    raise ClusterError("%s ended with status %d while waiting for %s\n%s" %
                                       (name, p.returncode, what, self.log_tail()))
            if ready():
                return
            time.sleep(0.2)
        raise ClusterError("no %s after %g s\n%s" % (what, seconds, self.log_tail()))

    def stop(self):
        for _, p in reversed(self.processes):
            if p.poll() is None:
                p.terminate()
        for _, p in reversed(self.processes):
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        self.processes = []
        if self.folder and not os.environ.get("TORVANE_KEEP_SLURM"):
            shutil.rmtree(self.folder, ignore_errors=True)


def main(argv):
    cpus = 4
    if argv[:1] == ["--cpus"]:
        cpus, argv = int(argv[1]), argv[2:]
    if argv[:1] == ["--"]:
        argv = argv[1:]
    if not argv:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        with SlurmCluster(cpus) as cluster:
            return subprocess.run(argv, env=cluster.env).returncode
    except ClusterError as e:
        print("slurm_cluster: %s" % e, file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
