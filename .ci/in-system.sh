# shellcheck shell=bash
# Sourced by the checks that try the release in the fresh Debian systems of .ci/debian-systems
# (.ci/apt-check, .ci/key-trials), each unpacked into a folder of its own. $limit, the caller's, is
# how long one call may take before it is ended.

# in_system ROOT SCRIPT: runs the shell SCRIPT as root in the system at ROOT, with its own /proc
# and this machine's terminals (where dpkg logs), and a "y" for every question apt asks. The mounts
# are the namespace's own, gone when it ends.
in_system() {
  { yes || true; } | timeout --kill-after=10 "${limit:?}" unshare --mount --pid --fork sh -ec \
    'mount --bind /dev/pts "$1/dev/pts"
     exec chroot "$1" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 \
       DEBIAN_FRONTEND=noninteractive sh -ec "mount -t proc proc /proc; sh -ec \"\$1\"" sh "$2"' sh "$1" "$2"
}
