# Sourced by the CI scripts (bash). `step NAME COMMAND...` runs COMMAND and
# then prints how long it took, "step NAME: 7.3 min", so that a slow step
# shows itself in the log. Under `set -e` a failed COMMAND ends the script
# as it would unwrapped; where the caller tests the status (`step ... ||`),
# the step says it failed and returns COMMAND's status.
# Its locals are named apart: the functions it runs see them (bash scopes
# dynamically) and set names of their own such as `name`.
step() {
  local step_name=$1 step_start=$SECONDS step_status
  shift
  "$@"
  step_status=$?
  local step_took=$((SECONDS - step_start))
  if [ "$step_status" -eq 0 ]; then
    printf 'step %s: %s min\n' "$step_name" "$(minutes "$step_took")"
  else
    printf 'step %s: failed (status %d) after %s min\n' "$step_name" "$step_status" \
      "$(minutes "$step_took")"
  fi
  return "$step_status"
}

# minutes SECONDS: the duration in minutes, one decimal, rounded down.
minutes() {
  printf '%d.%d' $(($1 / 60)) $(($1 % 60 * 10 / 60))
}
