#!/usr/bin/env bash
# The whole system as a new user meets it. `make demo` builds the programs that it uses and runs it:
#
#   examples/demo.sh BUILD_DIRECTORY
#
# In a fresh temporary directory it compiles the Notes service (examples/notes.qal2), starts it in the
# stand-in environment, connects vaultd and spawnhost, invokes the service with performCall, shows that a
# client may invoke only the service's own methods, restarts vaultd and reads back what the service
# stored, shows the environment's counters with varpeek and runs a wrapgen script. Each command is printed as a user would type it, followed by its output; a line that
# the environment prints in the background is shown after "orbel.log:". Every process that the demo
# starts is stopped at the end, and the demo fails, naming the step, as soon as any step does.
#
# Each command is kept here as the user types it, in single quotes where $ORBEL_ROOT is left for the shell
# that runs the command to expand.
# shellcheck disable=SC2016
set -euo pipefail

readonly PATIENCE=20 # seconds that any one step may take

if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIRECTORY" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" 2>/dev/null && pwd) || {
  echo "demo: FAILED: there is no build directory $1; run make first" >&2
  exit 1
}
for program in bin/qal2c bin/vaultd bin/spawnhost bin/performCall bin/varpeek bin/wrapgen standin/orbel; do
  [ -x "$build/$program" ] || {
    echo "demo: FAILED: $build/$program is missing; run make first" >&2
    exit 1
  }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/orbel-demo.XXXXXX")
declare -A pids=() # the background processes that are still running, by name

# Stops what still runs, the gentle way first, and removes the directory.
cleanup() {
  local status=$? name pid deadline
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  deadline=$((SECONDS + 5))
  for name in "${!pids[@]}"; do
    pid=${pids[$name]}
    while kill -0 "$pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.05; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  cd /
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

fail() {
  local log
  echo "demo: FAILED: $*" >&2
  for log in "$work"/*.log; do
    [ -f "$log" ] || continue
    echo "--- the end of ${log##*/}:" >&2
    tail -n 25 "$log" >&2
  done
  exit 1
}

# Introduces a step.
say() { printf '\n# %s\n' "$*"; }

# run COMMAND [STATUS]: shows the command, runs it in the demo's directory and shows its output, which it
# also leaves in $output. A status other than STATUS (0 unless given) fails the demo.
output=
run() {
  local status=0 expected=${2:-0}
  echo "\$ $1"
  output=$(timeout "$PATIENCE" bash -c "$1" 2>&1) || status=$?
  [ -z "$output" ] || printf '%s\n' "$output" | sed 's/^/    /'
  [ "$status" -ne 124 ] || fail "\"$1\" did not end within $PATIENCE seconds"
  [ "$status" -eq "$expected" ] || fail "\"$1\" ended with status $status"
  [ "$expected" -eq 0 ] || echo "    (status $status)"
}

# start NAME COMMAND: shows the command and starts it in the background.
start() {
  echo "\$ $2 &"
  bash -c "exec $2" &
  pids[$1]=$!
}

# await TEXT [TIMES]: waits until the environment has printed a line with TEXT in it that often, shows
# the last such line and leaves it in $line. Every background process must go on running meanwhile.
line=
await() {
  local text=$1 times=${2:-1} deadline=$((SECONDS + PATIENCE)) found name
  for (( ; ; )); do
    found=$(grep -cF -- "$text" orbel.log 2>/dev/null || true)
    [ "${found:-0}" -lt "$times" ] || break
    for name in "${!pids[@]}"; do
      kill -0 "${pids[$name]}" 2>/dev/null || fail "$name ended while the demo waited for \"$text\""
    done
    [ "$SECONDS" -lt "$deadline" ] || fail "the environment did not print \"$text\" within $PATIENCE seconds"
    sleep 0.02
  done
  line=$(grep -F -- "$text" orbel.log | sed -n "${times}p")
  echo "    orbel.log: $line"
}

# ended NAME: waits until that background process has ended with status 0.
ended() {
  local pid=${pids[$1]} deadline=$((SECONDS + PATIENCE)) status=0
  while kill -0 "$pid" 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || fail "$1 did not end within $PATIENCE seconds"
    sleep 0.02
  done
  wait "$pid" || status=$?
  unset "pids[$1]"
  [ "$status" -eq 0 ] || fail "$1 ended with status $status"
}

# The user's settings that would change what the programs print.
unset ZEM_DEBUG_FLAGS LOG_DIR LOGDIR QAL2_INCLUDE_PATH DONT_DELETE_QAL2_SCRIPT DEBUG_QAL2_SCRIPT
export PATH="$build/bin:$build/standin:$PATH" ORBEL_ROOT="$root"
cd "$work"

echo "Orbel, as a new user meets it: a QAL2 service, its environment, vaultd, spawnhost, performCall,"
echo "varpeek and a wrapgen script. A line after \"orbel.log:\" is one that the environment has printed."
say "The programs of $build on PATH, and a fresh directory"
echo "\$ export PATH=$build/bin:$build/standin:\$PATH ORBEL_ROOT=$root"
echo "\$ cd $work"

say "Compile the Notes service into a compiled object"
run 'qal2c -qal2 -I$ORBEL_ROOT/tests/standin -o notes.q2o $ORBEL_ROOT/examples/notes.qal2'

say "Start it in the stand-in environment, which publishes its counters in a segment file (--smv)"
start orbel 'orbel --smv $ORBEL_ROOT/examples/notes.rc > orbel.log 2>&1'
await "listening on "
port=${line##*:}
[[ $port =~ ^[0-9]+$ ]] || fail "no port in \"$line\""
address=tcp:127.0.0.1:$port
await "notes are open"

say "Connect the object store and the process launcher"
start vaultd "vaultd $address notes.zdb > vaultd.log 2>&1"
await "service /PersistentObjectDatabase registered"
await "pager /ObjectPager has database /PersistentObjectDatabase"
start spawnhost "spawnhost $address > spawnhost.log 2>&1"
await "service /ExecProcess registered"

say "Invoke the service: it keeps a note in vaultd, and has spawnhost run wc -w on it"
echo "# (performCall first prints the access list of its own object and the address it connects to)"
run "performCall $address /Notes save groceries \"milk, eggs and tea\""
await "saved groceries"
run "performCall $address /Notes count groceries"
await "groceries has "
[[ $line =~ has\ +4\ words ]] || fail "wc did not count 4 words: \"$line\""

say "A client may invoke save, read and count, and no other method of the service"
echo "# (the environment refuses the request and disconnects the client, which ends with status 255)"
run "performCall $address /Notes delete" 255
await 'Authorization failure on method="delete"'
await '"notAuthorized"'
run "performCall $address /Notes read groceries"
await "groceries: milk, eggs and tea"

say "Stop vaultd through its own service, start it again and read the note back from its database"
run "performCall $address /PersistentObjectDatabase stopService"
ended vaultd
await "service /PersistentObjectDatabase withdrawn"
start vaultd "vaultd $address notes.zdb >> vaultd.log 2>&1"
await "service /PersistentObjectDatabase registered" 2
run "performCall $address /Notes read groceries"
await "groceries: milk, eggs and tea" 2

say "Read the environment's counters in its segment file"
run 'varpeek orbel-*.smv totalObjectsCreated totalThreadsCreated IOtotalSocketsAccepted'
[[ $output == *totalObjectsCreated* ]] || fail "varpeek did not show totalObjectsCreated"

say "Run a wrapgen script, a program that carries its own environment"
run '$ORBEL_ROOT/examples/hello.q2s world "new user"'
[[ $output == *"hello, world, from "*"hello, new user, from "* ]] || fail "the script did not greet both"

say "Stop the environment; vaultd and spawnhost end with their connections"
run "kill ${pids[orbel]}"
ended orbel
ended vaultd
ended spawnhost
echo "    (orbel, vaultd and spawnhost have ended, each with status 0)"

printf '\ndemo: every step passed\n'
