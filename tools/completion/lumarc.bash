# bash completion for lumarc                                   -*- shell-script -*-
# Installed as bash-completion/completions/lumarc. The tables follow `lumarc <command> --help`;
# tests/cli/completion_test.py holds them to the tool.

_lumarc() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    # A command's subcommands, by the command's words after lumarc.
    local -A subcommands=(
        [lumarc]="list info params beep raw find mf ul iso15693 apdu sam id trace"
        ["params"]="set"
        ["mf"]="read write value dump restore clone keys"
        ["ul"]="read write dump restore"
        ["iso15693"]="inventory info read write lock dump restore"
        ["sam"]="reset apdu"
        ["id"]="read"
        ["trace"]="decode"
    )
    # A command's own options; the common options, lumarc's, work after every command too.
    local -A options=(
        [lumarc]="--help --version -r --reader --protocol --mode --json --trace"
        ["params set"]="--baud-code --address --work-mode --request-time --sleep-time
            --output-style --record"
        ["list"]="--all"
        ["beep"]="--control --pattern"
        ["find"]="--watch --request-mode"
        ["mf read"]="--count --key -b --key-b"
        ["mf write"]="--allow-lock --verify --key -b --key-b"
        ["mf value"]="--key -b --key-b"
        ["mf dump"]="-o --output -k --keys -f --format --unknown-as-zeros"
        ["mf restore"]="-k --keys -f --format --trailers --allow-lock --dry-run"
        ["mf clone"]="--from --to -k --keys --trailers --allow-lock --dry-run"
        ["mf keys"]="-k --keys --save-keys"
        ["ul read"]="--count"
        ["ul dump"]="-o --output -f --format --unknown-as-zeros"
        ["ul restore"]="-f --format --lock-pages"
        ["iso15693 read"]="--count"
        ["iso15693 dump"]="-o --output -f --format --unknown-as-zeros"
        ["iso15693 restore"]="-f --format"
        ["apdu"]="--script --type-b"
        ["sam reset"]="--slot --baud --voltage"
        ["sam apdu"]="--slot --baud --voltage --no-reset"
        ["id read"]="--photo"
    )
    # Options that take a value, and what the value is: a file, one of a list, or free text.
    local -A values=(
        [-r]="" [--reader]="" [--protocol]="1 2" [--mode]="" [--trace]=@file
        [-o]=@file [--output]=@file [-k]=@file [--keys]=@file [--save-keys]=@file
        [-f]="bin eml json pm3 mct" [--format]="bin eml json pm3 mct"
        [--photo]=@file [--script]=@file [--from]="" [--to]="" [--key]=""
        [--count]="" [--control]="" [--pattern]="" [--request-mode]=""
        [--slot]="1 2" [--baud]="0 1 2 3 4 5 6" [--voltage]="0 1 2" [--record]=""
        [--baud-code]="" [--address]="" [--work-mode]="" [--request-time]=""
        [--sleep-time]="" [--output-style]=""
    )
    # Commands whose first operand is a file.
    local -A file_operands=(["mf restore"]=FILE ["ul restore"]=FILE ["iso15693 restore"]=FILE
        ["trace decode"]=FILE)

    # The command so far: the words that name subcommands, skipping options and their values.
    local command=lumarc word i
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if [[ $word == -* ]]; then
            [[ $word != *=* && -v "values[$word]" ]] && ((i++))
        elif [[ " ${subcommands[$command]} " == *" $word "* ]]; then
            command=${command#lumarc}
            command=${command:+$command }$word
        fi
    done

    if [[ -v "values[$prev]" ]]; then
        if [[ ${values[$prev]} == @file ]]; then
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -f -- "$cur"))
        elif [[ -n ${values[$prev]} ]]; then
            COMPREPLY=($(compgen -W "${values[$prev]}" -- "$cur"))
        fi
        return
    fi
    if [[ $cur == -* ]]; then
        local own=${options[$command]}
        [[ $command == lumarc ]] && own=""
        COMPREPLY=($(compgen -W "$own ${options[lumarc]}" -- "$cur"))
    elif [[ -n ${subcommands[$command]} ]]; then
        COMPREPLY=($(compgen -W "${subcommands[$command]}" -- "$cur"))
    elif [[ $command == "mf value" ]]; then
        COMPREPLY=($(compgen -W "init read inc dec backup" -- "$cur"))
    elif [[ -v "file_operands[$command]" ]]; then
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -f -- "$cur"))
    fi
}
complete -F _lumarc lumarc
