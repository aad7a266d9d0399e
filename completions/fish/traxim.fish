# fish completion for traxim: the options of its --help (it takes no other arguments).
complete -c traxim -f
complete -c traxim -n __fish_is_first_arg -l help -d 'the usage, and exit'
complete -c traxim -n __fish_is_first_arg -l version -d 'the version, and exit'
