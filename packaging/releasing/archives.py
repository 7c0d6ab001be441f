"""The release's archives: the source archive, the static archives' gzip tars and the zips, each with
bytes that depend on its files' contents alone, and the claim of each artifact's name."""
import os
import shutil
import subprocess
import tempfile

from releasing import Stop, jobs


def _tar_options(epoch):
    """Owners, dates and modes fixed; the names come sorted, NUL-separated. A mode is git's, 755 or
    644, whatever the umask the checkout was made under."""
    return ["--null", "--format=gnu", "--owner=0", "--group=0", "--numeric-owner",
            f"--mtime=@{epoch}", "--mode=u+rwX,go=rX"]


def _tar_gz(names, options, archive, cwd):
    """names (bytes, in their order) of cwd as a GNU tar with options, by gzip without a name or
    time, into archive."""
    with tempfile.TemporaryFile() as listed, tempfile.TemporaryFile() as tar:
        listed.write(b"".join(name + b"\0" for name in names))
        listed.seek(0)
        jobs.run(["tar", *options, "-T", "-", "-cf", "-"], stdin=listed, stdout=tar, cwd=cwd)
        tar.seek(0)
        with open(archive, "wb") as packed:
            jobs.run(["gzip", "-9n"], stdin=tar, stdout=packed)


def source_archive(root, name, archive, epoch):
    """archive, the source: the files git tracks (in an unpacked source archive, where there is no
    git, the files of the tree but build/ and dist/), in a top folder name; a link's target stays
    as it is (S), relative to the link."""
    if (root / ".git").exists():
        listed = jobs.run(["git", "ls-files", "-z"], stdout=subprocess.PIPE, cwd=root)
    else:
        listed = jobs.run(["find", ".", "(", "-path", "./build", "-o", "-path", "./dist", ")",
                           "-prune", "-o", "-type", "f", "-printf", "%P\\0"],
                          stdout=subprocess.PIPE, cwd=root)
    names = sorted(listed.split(b"\0")[:-1])
    _tar_gz(names, _tar_options(epoch) + [f"--transform=s|^|{name}/|S"], archive, root)


def pack_tar(work, folder, archive, epoch):
    """work/folder, and all it holds, as a gzip tar: archive."""
    names = [os.fsencode(folder)]
    for parent, folders, files in os.walk(work / folder):
        relative = os.path.relpath(parent, work)
        names += [os.fsencode(os.path.join(relative, entry)) for entry in folders + files]
    _tar_gz(sorted(names), _tar_options(epoch) + ["--no-recursion"], archive, work)


def crlf(path):
    """path's text with CR LF line ends, as Windows' own tools expect, in path.txt, which Windows
    opens on a double-click; path itself removed."""
    text = path.read_bytes()
    lines = text.split(b"\n")
    last = lines.pop()
    path.with_name(path.name + ".txt").write_bytes(
        b"".join(line + b"\r\n" for line in lines) + (last + b"\r" if last else b""))
    path.unlink()


def pack_zip(work, folder, archive, epoch):
    """work/folder's files as a zip, each dated epoch: no owners or extra time stamps (-X), no
    folder entries (-D), names in a fixed order."""
    files = []
    for parent, folders, entries in os.walk(work / folder):
        os.utime(parent, (epoch, epoch))
        for entry in entries:
            os.utime(os.path.join(parent, entry), (epoch, epoch))
            files.append(os.fsencode(os.path.join(os.path.relpath(parent, work), entry)))
    with tempfile.TemporaryFile() as listed:
        listed.write(b"".join(name + b"\n" for name in sorted(files)))
        listed.seek(0)
        jobs.run(["zip", "-X", "-D", "-q", str(archive), "-@"], stdin=listed, cwd=work)


def gather(folder, out):
    """Moves each artifact of one platform's folder into out, the release, each name claimed first:
    two builds that made one artifact name stop it, as the last would overwrite the first. The
    artifacts' paths in out."""
    moved = []
    for artifact in sorted(folder.iterdir()):
        if os.path.lexists(out / artifact.name):
            raise Stop(f"release: two builds make {artifact.name}")
        shutil.move(artifact, out / artifact.name)
        moved.append(out / artifact.name)
    return moved
