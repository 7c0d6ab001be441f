# shellcheck shell=bash
# Sourced by the CI scripts that run work in the background (.ci/run, .ci/release-check,
# .ci/platforms and the fresh-system trials). Each job runs in a process group of its own, so
# that ending the job ends all it started: cmake, ninja, the compilers, the tests. A SIGTERM to the
# script alone, as timeout(1) or a CI runner sends it, would otherwise reach none of them, and
# Ctrl-C in a terminal reaches the jobs through the script, which ends them itself.
#
# The script sets its traps with jobs_trap, then starts its jobs with job_start.

job_pids=()
job_logs=()

# A job's exit status is the file LOG.status, which the job writes as its last act (to a new name,
# then renamed, so that it is whole whenever it is there). bash's own record of a finished child is
# no place to read it from: bash drops it once a later child of its own gets the same PID, which,
# with PIDs wrapping within seconds on a busy machine, happens during a long build, and `wait` then
# says "not a child of this shell".

# job_start LOG COMMAND...: runs COMMAND (a function, too) in the background in a process group of
# its own, with no input and its output to LOG, under the script's shell options (set -e too).
job_start() {
  local log=$1 new status
  shift
  rm -f "$log.status" "$log.status.new"
  printf -v new %q "$log.status.new"
  printf -v status %q "$log.status"
  set -m
  (
    # shellcheck disable=SC2064 # the names are fixed now: COMMAND may set a variable of any name
    trap "echo \$? >$new && mv -f $new $status" EXIT
    "$@"
  ) </dev/null >"$log" 2>&1 &
  job_pids+=($!)
  set +m
  job_logs+=("$log")
}

# job_status INDEX: waits until the job at INDEX of the lists has ended, and returns the status it
# recorded. A status file that is there means the job has ended, and its PID may be another
# process's already, so it is waited on only while the file is missing; a job that ended without
# one (a signal ended it) fails, saying so, with status 125.
job_status() {
  local log=${job_logs[$1]} status
  [ -e "$log.status" ] || wait "${job_pids[$1]}" 2>/dev/null || true
  if ! { read -r status <"$log.status"; } 2>/dev/null || [[ ! $status =~ ^[0-9]+$ ]]; then
    echo "${0##*/}: the job of the log $log ended without recording its exit status" >&2
    return 125
  fi
  rm -f "$log.status"
  return "$status"
}

# jobs_wait: waits for every job; a failed one shows its whole log, as its folder may not outlive
# the script. Fails if any failed.
jobs_wait() {
  local i failed=0 status
  for i in "${!job_pids[@]}"; do
    status=0
    job_status "$i" || status=$?
    if [ "$status" != 0 ]; then
      echo "${0##*/}: failed with status $status, its log ${job_logs[$i]}:" >&2
      cat "${job_logs[$i]}" >&2
      failed=1
    fi
  done
  job_pids=()
  job_logs=()
  return "$failed"
}

# job_wait LOG: waits for the job whose log is LOG alone, as jobs_wait does for all, and returns its
# status.
job_wait() {
  local i
  for i in "${!job_logs[@]}"; do
    [ "${job_logs[$i]}" = "$1" ] || continue
    local status=0
    job_status "$i" || status=$?
    unset 'job_pids[i]' 'job_logs[i]'
    [ "$status" = 0 ] || { echo "${0##*/}: failed with status $status, its log $1:" >&2; cat "$1" >&2; }
    return "$status"
  done
  echo "${0##*/}: no job with the log $1" >&2
  return 1
}

# jobs_end: ends every job still running, each whole process group, and waits until they are gone.
# A job that recorded its status has ended, and its group may be gone and its number another's.
jobs_end() {
  local i
  for i in "${!job_pids[@]}"; do
    [ -e "${job_logs[$i]}.status" ] || kill -TERM -- "-${job_pids[$i]}" 2>/dev/null || true
  done
  for i in "${!job_pids[@]}"; do
    [ -e "${job_logs[$i]}.status" ] || wait "${job_pids[$i]}" 2>/dev/null || true
    rm -f "${job_logs[$i]}.status" "${job_logs[$i]}.status.new"
  done
  job_pids=()
  job_logs=()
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
