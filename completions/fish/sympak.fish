# fish completion for sympak: the options of its --help, then the library and the symbols as
# sympak takes them, without extensions (.LIB for the library, .SYM for a symbol).

# The names of files here with one of the extensions given (case ignored), extension cut off.
function __sympak_names
    for path in *
        if test -f $path; and string match -qri -- '\.('(string join '|' -- $argv)')$' $path
            string replace -r -- '\.[^.]*$' '' $path
        end
    end | sort -u
end

complete -c sympak -f
complete -c sympak -n __fish_is_first_arg -l help -d 'the usage, and exit'
complete -c sympak -n __fish_is_first_arg -l version -d 'the version, and exit'
complete -c sympak -n __fish_is_first_arg -a '(__sympak_names lib)' -d library
complete -c sympak -n 'not __fish_is_first_arg; and not __fish_seen_argument -l help -l version' -a '(__sympak_names sym)' -d symbol
