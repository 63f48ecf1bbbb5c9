# Sourced by the scripts that run programs in the background on a virtual display:
# begin_background_work makes a temporary folder $work and a list $pids of background
# processes; when the script ends, for any reason, the processes are ended and the folder goes.
begin_background_work() {
  work=$(mktemp -d)
  pids=()
  trap end_background_work EXIT
}
end_background_work() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
