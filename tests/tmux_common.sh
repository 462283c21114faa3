# Shared start of the scripts that drive zorp90 in a real terminal: a private
# tmux server on the socket $sock (set it before sourcing), its session "z".
# Skips the whole script where tmux is not installed (tests/require.sh).
#   tm ARGS...         tmux on that server
#   pane               the text the pane shows
#   wait_for TEXT [S]  waits up to S seconds (default 10) for TEXT on the pane
. "$(dirname "${BASH_SOURCE[0]}")/require.sh"
require_program tmux tmux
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

# write_exit_reporter FILE: a Perl script that runs its arguments as a child
# (its pid in $ZORP_PID_FILE, written whole), waits for it and prints how it
# ended and the terminal modes at once, before the shell could mend them:
#   EXIT=STATUS|signalN TTY=echo,icanon,   (a "-" before a mode that is off)
# Ctrl-C and Ctrl-\ are for the program, not for the reporter.
write_exit_reporter() {
    cat >"$1" <<'PERL'
my $pid = fork // die "fork: $!";
if ($pid == 0) { exec @ARGV or die "exec: $!"; }
$SIG{INT} = 'IGNORE';
$SIG{QUIT} = 'IGNORE';
open my $f, '>', "$ENV{ZORP_PID_FILE}.tmp" or die; print $f "$pid\n"; close $f;
rename "$ENV{ZORP_PID_FILE}.tmp", $ENV{ZORP_PID_FILE};
waitpid $pid, 0;
my $how = ($? & 127) ? "signal" . ($? & 127) : ($? >> 8);
my $modes = join ",", grep { /^-?(echo|icanon)$/ } split /[\s;]+/, `stty -a`;
print "EXIT=$how TTY=$modes,\n";
PERL
}
