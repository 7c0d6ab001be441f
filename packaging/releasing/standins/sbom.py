"""Stand-in for releasing.sbom: packaging/sbom."""
from releasing import jobs
from releasing.standins import PACKAGING


def write(artifact, source_archive, version, maintainer, list_path):
    jobs.run([str(PACKAGING / "sbom"), str(artifact), str(source_archive), version, maintainer,
              str(list_path)])
