#!/usr/bin/env bash
# tools/install_deps.sh against a stand-in apt-get: while the package manager's lock is held it
# says that it waits and tries again; any other apt-get failure stops it at once.
# Usage: install_deps_test.sh <path of install_deps.sh>
set -euo pipefail
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bin=$work/bin
mkdir "$bin"

# Every package counts as missing; sudo and sleep do nothing but what they must.
printf '#!/bin/sh\nexit 1\n' >"$bin/dpkg-query"
printf '#!/bin/sh\nexec "$@"\n' >"$bin/sudo"
printf '#!/bin/sh\necho sleep >>"%s/calls"\n' "$work" >"$bin/sleep"
# apt-get answers each call with the next line of $work/answers: "lock" (the lock message of
# apt 2.6), "error" (a failure of another kind) or "ok", and logs its arguments.
cat >"$bin/apt-get" <<STANDIN
#!/bin/sh
echo "apt-get \$1" >>"$work/calls"
answer=\$(head -n 1 "$work/answers")
sed -i 1d "$work/answers"
case "\$answer" in
  lock) echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt-get)" >&2; exit 100 ;;
  error) echo "E: Unable to locate package no-such-package" >&2; exit 100 ;;
esac
STANDIN
chmod +x "$bin"/*

failures=0
# name | apt-get's answers | expected exit status | expected calls | text expected on stderr (or none)
while IFS='|' read -r name answers status calls message; do
  printf '%s\n' $answers >"$work/answers"
  : >"$work/calls"
  actual=0
  PATH="$bin:$PATH" bash "$script" build 2>"$work/stderr" >/dev/null || actual=$?
  actual_calls=$(paste -sd, "$work/calls")
  if [ "$actual" -ne "$status" ] || [ "$actual_calls" != "$calls" ] ||
     { [ "$message" != none ] && ! grep -qF "$message" "$work/stderr"; } ||
     { [ "$message" = none ] && grep -q waiting "$work/stderr"; }; then
    echo "FAILED $name: exit $actual (expected $status), calls $actual_calls (expected $calls)"
    cat "$work/stderr"
    failures=$((failures + 1))
  fi
done <<'CASES'
waits while the lock is held|lock lock ok ok|0|apt-get update,sleep,apt-get update,sleep,apt-get update,apt-get install|waiting for another package installation to finish
waits again when install finds the lock held|ok lock ok|0|apt-get update,apt-get install,sleep,apt-get install|waiting for another package installation to finish
stops at once on another failure|ok error|100|apt-get update,apt-get install|Unable to locate package no-such-package
CASES
exit "$failures"
