# shellcheck shell=bash
# Sourced by the scripts that run builds in the background (packaging/release, .ci/release-check,
# .ci/platforms, .ci/shipped-suites). Each job runs in a process group of its own, so that ending
# the job ends all it started: cmake, ninja, the compilers, the tests. A SIGTERM to the script
# alone, as timeout(1) or a CI runner sends it, would otherwise reach none of them, and Ctrl-C in a
# terminal reaches the jobs through the script, which ends them itself.
#
# The script sets its traps with jobs_trap, then starts its jobs with job_start.

job_pids=()
job_logs=()

# job_start LOG COMMAND...: runs COMMAND (a function, too) in the background in a process group of
# its own, with no input and its output to LOG.
job_start() {
  local log=$1
  shift
  set -m
  "$@" </dev/null >"$log" 2>&1 &
  job_pids+=($!)
  set +m
  job_logs+=("$log")
}

# jobs_wait: waits for every job; a failed one shows its whole log, as its folder may not outlive
# the script. Fails if any failed.
jobs_wait() {
  local i failed=0
  for i in "${!job_pids[@]}"; do
    if ! wait "${job_pids[$i]}"; then
      echo "${0##*/}: failed, its log ${job_logs[$i]}:" >&2
      cat "${job_logs[$i]}" >&2
      failed=1
    fi
  done
  job_pids=()
  job_logs=()
  return "$failed"
}

# job_wait LOG: waits for the job whose log is LOG alone, as jobs_wait does for all.
job_wait() {
  local i
  for i in "${!job_logs[@]}"; do
    [ "${job_logs[$i]}" = "$1" ] || continue
    local status=0
    wait "${job_pids[$i]}" || status=$?
    unset 'job_pids[i]' 'job_logs[i]'
    [ "$status" = 0 ] || { echo "${0##*/}: failed, its log $1:" >&2; cat "$1" >&2; }
    return "$status"
  done
  echo "${0##*/}: no job with the log $1" >&2
  return 1
}

# jobs_end: ends every job still running, each whole process group, and waits until they are gone.
jobs_end() {
  local pid
  for pid in "${job_pids[@]}"; do
    kill -TERM -- "-$pid" 2>/dev/null || true
  done
  for pid in "${job_pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  job_pids=()
}

# jobs_trap [COMMAND]: at exit, however it comes (a failure, an interrupt, a termination), ends the
# jobs first and then runs COMMAND, such as the removal of the folders they write in.
jobs_trap() {
  # shellcheck disable=SC2064
  trap "jobs_end; ${1:-:}" EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
}

# jobs_share COUNT: each of COUNT builds at once gets its share of the processors: of all of them,
# or of CMAKE_BUILD_PARALLEL_LEVEL where the caller set it (as the release check does for each of
# the releases it runs at once). The share is rounded up: ten builds on 15 processors given one
# each would leave five idle while each compiles its files one after another.
jobs_share() {
  local processors=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
  export CMAKE_BUILD_PARALLEL_LEVEL=$(((processors + $1 - 1) / $1))
}
