# What a test script needs from this machine, sourced by tests/common.sh and
# tests/tmux_common.sh. A test whose tool is missing never reads as passed:
#   require_program PROGRAM PACKAGE   skips unless PROGRAM is on PATH
#   require_python_module MODULE PACKAGE
#                                     skips unless /usr/bin/python3 imports it
#   zorp_skip REASON...               skips the whole script now
# A skip ends the script with status 77, which ctest shows as "Skipped"
# (SKIP_RETURN_CODE 77). With ZORP_REQUIRE_ALL=1 in the environment (CI),
# a skip is a failure (status 1): there every test must really run.
zorp_skip() {
    if [ "${ZORP_REQUIRE_ALL:-}" = 1 ]; then
        echo "FAIL: $* (ZORP_REQUIRE_ALL=1: every test must run)"
        exit 1
    fi
    echo "SKIP: $*"
    exit 77
}
require_program() {
    command -v "$1" >/dev/null 2>&1 || zorp_skip "$1 is not installed (Debian package $2)"
}
require_python_module() {
    require_program /usr/bin/python3 python3
    /usr/bin/python3 -c "import $1" 2>/dev/null || zorp_skip "python module $1 is not installed (Debian package $2)"
}
