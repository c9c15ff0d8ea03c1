#!/usr/bin/env bash
# The main job: builds what is missing, starts the storage-server stand-in on
# a store in a local directory, and backs up a directory tree with zqvc
# INCREMENTAL, then restores it to a second directory with zqvc RESTORE and
# compares the two. Run it again and it finds the earlier backup in the
# store and sends only what changed.
#
#   ./run.sh [TREE]
#   ./run.sh --gui [TREE]
#
# TREE is the directory to back up; without it a small sample tree is made
# (once) in the work directory. With --gui the same stand-in, store,
# options and password serve the graphical client zqv instead, on the X
# display that DISPLAY names: it starts signed on, the tree is backed up
# and restored from its windows, and the stand-in ends when zqv does.
# Settings from the environment:
#   ZQ_RUN_DIR    the work directory: store, options, logs (default ./run)
#   ZQ_BUILD_DIR  the build directory (default ./build-run)
# The exit status is zqvc's (zqv's with --gui).
set -euo pipefail
gui=
if [[ "${1:-}" == "--gui" ]]; then
  gui=1
  shift
  if [[ -z "${DISPLAY:-}" ]]; then
    echo "run.sh: --gui needs an X display, and DISPLAY is not set" >&2
    exit 1
  fi
fi
here=$(cd "$(dirname "$0")" && pwd)
work=$(mkdir -p "${ZQ_RUN_DIR:-$here/run}" && cd "${ZQ_RUN_DIR:-$here/run}" && pwd)
build=${ZQ_BUILD_DIR:-$here/build-run}
node=DEMO

# Build what is missing: the program, its messages and the stand-in.
bash "$here/.ci/install"
program=zqvc
[[ -n "$gui" ]] && program=zqv
echo "Building $program and the storage-server stand-in in $build (log: $work/build.log) ..."
if ! { [[ -f "$build/CMakeCache.txt" ]] || cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DZQ_TESTS=ON; } \
  >"$work/build.log" 2>&1 || ! cmake --build "$build" -j "$(nproc)" --target "$program" zqstandin zqmessages \
  >>"$work/build.log" 2>&1; then
  tail -n 40 "$work/build.log" >&2
  echo "run.sh: the build failed; the whole log is $work/build.log" >&2
  exit 1
fi
zqvc="$build/cli/zqvc"
standin="$build/tests/server/zqstandin"

# The tree: the one named, or the sample made once.
if [[ $# -ge 1 ]]; then
  tree=$(cd "$1" && pwd)
else
  tree="$work/sample"
  if [[ ! -d "$tree" ]]; then
    mkdir -p "$tree/docs/notes" "$tree/src" "$tree/empty"
    printf 'The sample tree of the main job.\n' >"$tree/README"
    for i in 1 2 3; do printf 'note %s\n' "$i" >"$tree/docs/notes/note$i.txt"; done
    seq 1 20000 >"$tree/src/numbers.txt"
    head -c 100000 /dev/urandom >"$tree/src/random.bin"
    ln -sf ../README "$tree/docs/readme-link"
  fi
fi

# The node's password: made once for this store, kept readable by its owner alone.
umask 077
mkdir -p "$work/store"
if [[ ! -s "$work/password" ]]; then
  od -An -N6 -tx1 /dev/urandom | tr -d ' \n' | cut -c1-8 >"$work/password"
fi
password=$(cat "$work/password")
cat >"$work/policy" <<EOF
set node=$node default=STANDARD
class name=STANDARD number=1
backup number=11
archive number=12
EOF

# The stand-in, on a port of 127.0.0.1 that the TCPPORT option takes (up to
# 32767); it ends with this script.
standin_pid=
trap '[[ -n "$standin_pid" ]] && { kill "$standin_pid" 2>/dev/null; wait "$standin_pid" 2>/dev/null; }; true' EXIT
for attempt in $(seq 1 20); do
  port=$((20000 + RANDOM % 12000))
  coproc STANDIN { exec "$standin" --port "$port" --store "$work/store" --node "$node=$password" \
    --policy "$work/policy" --verb-log "$work/verbs.log" --watch-stdin 2>"$work/standin.err"; }
  standin_pid=$STANDIN_PID
  ready=
  read -r -t 20 ready <&"${STANDIN[0]}" || true
  [[ "$ready" == *"ready port=$port"* ]] && break
  wait "$standin_pid" 2>/dev/null || true
  standin_pid=
done
if [[ -z "$standin_pid" ]]; then
  echo "run.sh: the stand-in did not start:" >&2
  cat "$work/standin.err" >&2
  exit 1
fi

cp "$build/zqcameng.txt" "$work/zqcameng.txt"
cat >"$work/zqv.sys" <<EOF
SERVERNAME standin
  TCPSERVERADDRESS 127.0.0.1
  TCPPORT $port
  NODENAME $node
EOF
printf 'SERVERNAME standin\n' >"$work/zqv.opt"

if [[ -n "$gui" ]]; then
  # zqv's help volume, where it looks for it: beside the repository.
  mkdir -p "$work/en_US"
  cp "$build/en_US/zqvhelp.key" "$build/en_US/zqvhelp.text" "$work/en_US/"
  cat <<EOF
zqv signs on to the stand-in as $node. The tree to back up:
  $tree
In the Backup window open its file system, mark its folder and press
Backup; the Restore window brings it back. File > Exit ends zqv and the
stand-in.
Store:          $work/store/standin.db
Verb log:       $work/verbs.log
Error log:      $work/zqverror.log
EOF
  status=0
  ZQV_DIR="$work" ZQV_CONFIG="$work/zqv.opt" ZQV_LOG="$work" LANG=C LC_ALL=C \
    "$build/gui/zqv" -password="$password" </dev/null || status=$?
  echo "zqv status:     $status"
  exit "$status"
fi

status=0
ZQV_DIR="$work" ZQV_CONFIG="$work/zqv.opt" ZQV_LOG="$work" LANG=C LC_ALL=C \
  "$zqvc" incremental "$tree/" -subdir=yes -password="$password" </dev/null || status=$?

# Restore and compare: the tree comes back into "$work/restored" and is
# compared with the original, by content and by a stat listing of type,
# size, mode, owner and modification time to the second, which is what the
# server keeps (directories: type, mode, owner).
restored="$work/restored"
rm -rf "$restored"
compare="not run"
if [[ $status -eq 0 ]]; then
  ZQV_DIR="$work" ZQV_CONFIG="$work/zqv.opt" ZQV_LOG="$work" LANG=C LC_ALL=C \
    "$zqvc" restore "$tree/" "$restored/" -subdir=yes -replace=all -password="$password" </dev/null || status=$?
  copy="$restored/$(basename "$tree")"
  listing() {
    (cd "$1" && find . -mindepth 1 \( -type d -printf '%y %m %u:%g %P\n' \) -o \
      \( ! -type d -printf '%y %s %m %u:%g %T@ %P\n' \) | sed -E 's/^([^ ]+ [^ ]+ [^ ]+ [^ ]+ [0-9]+)\.[0-9]+ /\1 /' |
      LC_ALL=C sort)
  }
  if [[ $status -ne 0 ]]; then
    compare="restore failed"
  elif diff -r --no-dereference "$tree" "$copy" >"$work/compare.log" 2>&1 &&
    diff <(listing "$tree") <(listing "$copy") >>"$work/compare.log" 2>&1; then
    compare="the same (content and stat listing)"
  else
    compare="DIFFERENT (see $work/compare.log)"
    status=1
  fi
fi

cat <<EOF

Backed up:      $tree
Restored to:    $restored
Compared:       $compare
Store:          $work/store/standin.db
Verb log:       $work/verbs.log
Stand-in log:   $work/standin.err
Build log:      $work/build.log
Error log:      $work/zqverror.log
zqvc status:    $status
Run it again to send only what changed.
EOF
exit "$status"
