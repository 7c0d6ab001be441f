"""Stand-in for releasing.apt_repository: packaging/apt-repository, SOURCE_DATE_EPOCH as the
release sets it."""
from releasing import jobs
from releasing.standins import PACKAGING


def make(folder, key, epoch):
    jobs.run([str(PACKAGING / "apt-repository"), str(folder), key])
