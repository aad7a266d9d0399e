# zsh -f zsh_capture.zsh FOLDER_OF_COMPLETIONS WORKING_FOLDER 'command line': the words zsh offers
# for the command line, completed with the tab key in a zsh on a pseudo-terminal, one a line.
zmodload zsh/zpty
zpty z zsh -f -i
zpty -w z "PROMPT='>' RPROMPT=''; cd ${(q)2}; fpath=(${(q)1} \$fpath); autoload -Uz compinit; compinit -u -D"
# Every match offered is added, and printed on a line of its own with a mark after it.
zpty -w z 'compadd () { if [[ ${@[1,(i)(-|--)]} == *-(O|A|D)\ * ]]; then builtin compadd "$@"; return; fi; typeset -a hits; builtin compadd -A hits "$@"; (( $#hits )) || return 1; builtin compadd "$@"; print -rl -- "" ${^hits}"<hi""t>"; }'
zpty -w z "print '<sta''rt>'"
sleep 0.3
zpty -n -w z "$3"$'\t'
sleep 0.3
zpty -w z $'\C-u'"print '<e''nd>'"
local line started=0
while zpty -r z line; do
  [[ $line == *'<end>'* ]] && break
  [[ $line == *'<start>'* ]] && started=1
  (( started )) && [[ $line == *'<hit>'* ]] && print -r -- "${${line%%<hit>*}##*$'\r'}"
done
zpty -d z
