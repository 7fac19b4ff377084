# What the benchmark scripts share, sourced by each after it sets bench_name
# (the word its messages start with): the build folder (BUILD_DIR, build/ by
# default, relative to the checkout), and the checks of what a benchmark
# needs before it starts, each ending the script with exit status 2.

top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-build}
case "$build" in /*) ;; *) build="$top/$build" ;; esac

# bench_positive NAME VALUE: VALUE of the setting NAME is a positive whole number.
bench_positive() {
  if ! [[ "$2" =~ ^[1-9][0-9]*$ ]]; then
    echo "$bench_name: $1 must be a positive whole number, not '$2'" >&2
    exit 2
  fi
}

# bench_built PROGRAM...: each program of the build is there.
bench_built() {
  local program
  for program in "$@"; do
    if [ ! -x "$program" ]; then
      echo "$bench_name: $program is missing; run 'make build' first" >&2
      exit 2
    fi
  done
}

# bench_commands WHAT_INSTALLS COMMAND...: each command is on the PATH;
# WHAT_INSTALLS (may be empty) is named when one is not.
bench_commands() {
  local hint=$1 program
  shift
  for program in "$@"; do
    if ! command -v "$program" >/dev/null 2>&1; then
      echo "$bench_name: $program is not available${hint:+ ($hint)}" >&2
      exit 2
    fi
  done
}
