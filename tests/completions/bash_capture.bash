# bash bash_capture.bash FILE FUNCTION WORD...: the words FILE's completion FUNCTION offers for
# a command line of WORDs, the last the one being completed, one a line.
source "$1"
function=$2
shift 2
COMP_WORDS=("$@")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
COMP_LINE="$*"
COMP_POINT=${#COMP_LINE}
"$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
printf '%s\n' "${COMPREPLY[@]}"
