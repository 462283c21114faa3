#!/usr/bin/env bash
# tools/install-deps.sh: a word it does not know is a usage error (status 2),
# never a check that passed; the lists come out one package a line.
. "$2/tests/common.sh"
D=$SRC/tools/install-deps.sh

# Wrong uses, ZORP_SKIP_DEPS unset and set: each ends before any package is
# looked at, with the usage line and status 2.
for skip in "" 1; do
  for args in "" "tset" "run test" "--list" "--list tset" "--lst run"; do
    # shellcheck disable=SC2086
    ZORP_SKIP_DEPS=$skip bash "$D" $args > "$T/out" 2> "$T/err"
    rc=$?
    [ $rc = 2 ] && grep -q "^usage: " "$T/err" && [ ! -s "$T/out" ]
    check "install-deps.sh '$args' (ZORP_SKIP_DEPS=$skip): usage, status 2 (got $rc)" $?
  done
done

# The lists: run's packages are the first lines of test's; both have the
# build's tools and test's has what only the tests use.
bash "$D" --list run > "$T/run"; rc_run=$?
bash "$D" --list test > "$T/test"; rc_test=$?
[ $rc_run = 0 ] && [ $rc_test = 0 ] && grep -qx cmake "$T/run" && ! grep -qx libgtest-dev "$T/run" &&
  grep -qx libgtest-dev "$T/test" && [ "$(head -n "$(wc -l < "$T/run")" "$T/test")" = "$(cat "$T/run")" ]
check "--list run and --list test" $?
ZORP_SKIP_DEPS=1 bash "$D" test > "$T/out" 2> "$T/err"
[ $? = 0 ] && [ ! -s "$T/err" ]; check "ZORP_SKIP_DEPS=1 test: nothing done, status 0" $?
exit $fail
