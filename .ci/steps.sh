# Sourced by the CI scripts (bash). `step NAME COMMAND...` runs COMMAND and
# then prints how long it took, "step NAME: 7.3 min", so that a slow step
# shows itself in the log. Under `set -e` a failed COMMAND ends the script
# as it would unwrapped; where the caller tests the status (`step ... ||`),
# the step says it failed and returns COMMAND's status.
step() {
  local name=$1 start=$SECONDS status
  shift
  "$@"
  status=$?
  local took=$((SECONDS - start))
  if [ "$status" -eq 0 ]; then
    printf 'step %s: %s min\n' "$name" "$(minutes "$took")"
  else
    printf 'step %s: failed (status %d) after %s min\n' "$name" "$status" "$(minutes "$took")"
  fi
  return "$status"
}

# minutes SECONDS: the duration in minutes, one decimal, rounded down.
minutes() {
  printf '%d.%d' $(($1 / 60)) $(($1 % 60 * 10 / 60))
}
