"""HACKING.md's steps of "Cutting a release", followed as a maintainer follows them, in a clone: the
release tool's tests follow them for a first release and the next, and .ci/release-check for the
first release it makes twice. A step that fails stops, naming it."""
import pathlib
import re
import subprocess

from releasing import Stop

ROOT = pathlib.Path(__file__).resolve().parents[2]


def git(clone, *arguments):
    return subprocess.run(["git", "-C", str(clone), *arguments], check=True, capture_output=True,
                          text=True, timeout=120).stdout


def commit(clone, message, name, address):
    """Commits every change in clone, as name and address."""
    git(clone, "add", "-A")
    git(clone, "-c", f"user.name={name}", "-c", f"user.email={address}", "commit", "-qm", message)


def set_setting(tree, name, value):
    """Sets name to value in tree's cmake/Changelog.cmake (step 2), or with None removes its line."""
    path = tree / "cmake/Changelog.cmake"
    text, count = re.subn(rf'^set\({name} ".*"\)\n', f'set({name} "{value}")\n' if value is not None else "",
                          path.read_text(), flags=re.M)
    if count != 1:
        raise Stop(f"{path}: no {name} to set")
    path.write_text(text)


def lines(which, name, address):
    """The lines of step 3 that sign the changelog's top entry for the "first" release or add and
    sign the "next" one's, with name and address in place of NAME and ADDRESS."""
    section = re.search(r"^## Cutting a release\n(.*?)(?=^## |\Z)", (ROOT / "HACKING.md").read_text(), re.M | re.S)
    for block in re.findall(r"^ *```sh\n(.*?)^ *```$", section.group(1) if section else "", re.M | re.S):
        text = "".join(line.lstrip() + "\n" for line in block.splitlines())
        if re.search(r'dch .* -r ""', text) and (which == "next") == bool(re.search(r"dch .* -v VERSION ", text)):
            return text.replace('"NAME"', f'"{name}"').replace('"ADDRESS"', f'"{address}"')
    raise Stop(f"HACKING.md: no lines that sign the {which} release's changelog entry")


def follow(clone, text):
    """Runs text, lines of HACKING.md, in clone as sh runs them."""
    done = subprocess.run(["sh", "-ex", "-c", text], cwd=clone, capture_output=True, text=True,
                          stdin=subprocess.DEVNULL, timeout=120)
    if done.returncode != 0:
        raise Stop(f"HACKING.md's lines fail in {clone}:\n{done.stderr}")


def first_release(into, name, address, repository, releases, key, env):
    """A clone of what is committed, at into, made ready for a first release by steps 2 to 5: the
    maintainer name <address> and the addresses, the top entry signed again by step 3's lines, the
    key (in env's GNUPGHOME) published, all committed. Returns the published key's bytes."""
    subprocess.run(["git", "clone", "-q", "--no-hardlinks", str(ROOT), str(into)], check=True, timeout=120)
    set_setting(into, "ARRAY_TOOLS_MAINTAINER", f"{name} <{address}>")
    set_setting(into, "ARRAY_TOOLS_REPOSITORY", repository)
    set_setting(into, "ARRAY_TOOLS_RELEASES", releases)
    follow(into, lines("first", name, address))
    subprocess.run([str(into / "packaging/publish-key"), key], check=True, env=env, stdout=subprocess.DEVNULL,
                   timeout=120)
    commit(into, "The trial maintainer, addresses and key, as for a first release", name, address)
    return (into / "packaging/signing-key.gpg").read_bytes()
