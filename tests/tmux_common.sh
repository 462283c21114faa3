# Shared start of the scripts that drive zorp90 in a real terminal: a private
# tmux server on the socket $sock (set it before sourcing), its session "z".
# Skips the whole script (status 0) where tmux is not installed.
#   tm ARGS...         tmux on that server
#   pane               the text the pane shows
#   wait_for TEXT [S]  waits up to S seconds (default 10) for TEXT on the pane
if ! command -v tmux >/dev/null 2>&1; then
    echo "SKIP: tmux is not installed"
    exit 0
fi
# Braille and the pane's text are UTF-8 whatever the caller's locale.
export LANG=C.UTF-8
unset LC_ALL LC_CTYPE
tm() { tmux -S "$sock" "$@"; }
pane() { tm capture-pane -p -t z; }
wait_for() {
    local text=$1 limit=${2:-10} i
    for ((i = 0; i < limit * 20; i++)); do
        [[ "$(pane)" == *"$text"* ]] && return 0
        sleep 0.05
    done
    return 1
}
