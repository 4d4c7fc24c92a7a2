# The README's Quick start commands, for the CI scripts that run them as written there:
#   source .ci/quickstart.sh; quickstart_command 1   # the run command
#                             quickstart_command 2   # the test command
# The Quick start holds exactly two sh blocks, one line each; anything else is an error here,
# so that what CI runs is always what a reader copies.
quickstart_command() {
    local readme=${2:-README.md}
    awk -v want="$1" '
        /^## /      { in_section = ($0 == "## Quick start"); next }
        !in_section { next }
        /^```sh$/   { blocks++; inside = 1; next }
        /^```/      { if (inside) { inside = 0; next } }
        inside      { lines[blocks]++; if (blocks == want) text = $0 }
        END {
            if (blocks != 2) { print "README.md: the Quick start has " blocks+0 " sh blocks, not 2" > "/dev/stderr"; exit 1 }
            if (lines[want] != 1) { print "README.md: Quick start block " want " is not one line" > "/dev/stderr"; exit 1 }
            print text
        }' "$readme"
}
