# Sourced by the test command's scripts: quiet CMD... runs a command with its output kept in
# "$logs/step.log", shown only when it fails: its first error (the cause, where the end of the
# log often shows only what followed) and its end. The caller sets logs to a folder of its own.
quiet() {
  local log="$logs/step.log" first
  if ! "$@" >"$log" 2>&1; then
    mv "$log" "$logs/failed.log"
    log="$logs/failed.log"
    tail -n 60 "$log"
    first="$(grep -n -m1 -E 'error:|Error [0-9]|FAILED|FAIL:|ERROR|ERR!|Sanitizer|Failure$' "$log" | cut -d: -f1 || true)"
    if [ -n "$first" ]; then
      echo "first error, line $first of $log:" >&2
      sed -n "${first},$((first + 4))p" "$log" >&2
    fi
    echo "failed: $*" >&2
    return 1
  fi
}
