"""Stand-in for releasing.notices: packaging/notices, run as a child of the running job."""
import subprocess

from releasing import jobs
from releasing.standins import PACKAGING


def make(build_dir, notices_path, list_path):
    """Writes notices_path and list_path; returns the libraries line."""
    return jobs.run([str(PACKAGING / "notices"), str(build_dir), str(notices_path), str(list_path)],
                    stdout=subprocess.PIPE).decode().rstrip("\n")
