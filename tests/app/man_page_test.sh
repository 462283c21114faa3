#!/usr/bin/env bash
# Every option that a command's --help lists (the program's and each mode's,
# the modes taken from `zorp90 --help`) has an entry in the man page's
# OPTIONS with the same spelling: the name and its value name, as
# "--at LAT,LON[,ALT_M]"; and every entry there is an option of some --help.
. "$2/tests/common.sh"
MAN=$SRC/docs/zorp90.1

# "NAME VALUE" for each option of a --help text: the part before the text
# column, "-h,--help" as two names, a repeatable option's "..." dropped.
help_options() {
  awk '/^  -/ { sub(/^  /, ""); n = index($0, "  "); if (n) $0 = substr($0, 1, n - 1)
                sub(/ \.\.\.$/, ""); name = $0; value = ""
                s = index($0, " "); if (s) { name = substr($0, 1, s - 1); value = substr($0, s + 1) }
                k = split(name, names, ",")
                for (i = 1; i <= k; i++) print (value == "" ? names[i] : names[i] " " value) }'
}
# "NAME VALUE" for each option entry of the man page's OPTIONS section
# (the line after .TP or .TQ: .B NAME, or .BI/.BR NAME " VALUE").
man_options() {
  sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$MAN" | sed 's/\\-/-/g; s/\\(dq/"/g' |
    awk '/^\.T[PQ]$/ { entry = 1; next }
         entry && /^\.B[IR]? -/ { entry = 0; line = $0; sub(/^\.B[IR]? /, "", line)
                                  q = index(line, "\""); if (!q) { print line; next }
                                  name = substr(line, 1, q - 2); value = substr(line, q + 1)
                                  sub(/"$/, "", value); sub(/^ +/, "", value); print name " " value }
         { entry = 0 }'
}

"$Z" --help > "$T/root.help"; check "zorp90 --help: status 0" $?
modes=$(sed -n '/^Modes:/,/^$/p' "$T/root.help" | awk '/^  [a-z]/ { print $1 }')
[ -n "$modes" ]; check "zorp90 --help lists the modes" $?
man_options | sort -u > "$T/man"
[ -s "$T/man" ]; check "the man page has option entries" $?
: > "$T/all"
for cmd in "" $modes; do
  label="zorp90${cmd:+ $cmd} --help"
  # shellcheck disable=SC2086
  "$Z" $cmd --help > "$T/help"; check "$label: status 0" $?
  help_options < "$T/help" | sort -u > "$T/opts"
  grep -qx -- "--help" "$T/opts"; check "$label: its options found" $?
  missing=$(comm -23 "$T/opts" "$T/man")
  [ -z "$missing" ]; rc=$?  # (before the message's own command substitution)
  check "$label: every option in the man page${missing:+ (missing: $(echo $missing))}" $rc
  cat "$T/opts" >> "$T/all"
done
sort -u "$T/all" -o "$T/all"
stale=$(comm -13 "$T/all" "$T/man")
[ -z "$stale" ]; rc=$?
check "every option of the man page in a --help${stale:+ (not: $(echo $stale))}" $rc
exit $fail
