# bash completion for dorvex, the offline help-desk client's command line.
# Installed as share/bash-completion/completions/dorvex.

_dorvex() {
    local cur prev words cword
    _init_completion 2>/dev/null || {
        cur=${COMP_WORDS[COMP_CWORD]}
        prev=${COMP_WORDS[COMP_CWORD-1]}
        words=("${COMP_WORDS[@]}")
        cword=$COMP_CWORD
    }

    local global="--yes --no --quiet -q --progress --help -h --version"
    local commands="config sync tickets show search pending lists reply note forward set bill delete attachments help"

    # The command is the first word after the global options.
    local command="" i
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            -*) ;;
            *) command=${words[i]}; break ;;
        esac
    done

    case $prev in
        --text-file|--attach|--sketch)
            COMPREPLY=($(compgen -f -- "$cur"))
            return ;;
        --text|--to|--notes|--worker|--worked|--billable|--department|--status|--page|--limit)
            return ;;
        --sort)
            COMPREPLY=($(compgen -W "0 1 2 3 4 5 6 7" -- "$cur"))
            return ;;
    esac

    local options=""
    case $command in
        "") COMPREPLY=($(compgen -W "$commands $global" -- "$cur")); return ;;
        config)
            if [[ ${words[cword-1]} == config ]]; then
                COMPREPLY=($(compgen -W "show set password" -- "$cur"))
            elif [[ ${words[cword-1]} == set ]]; then
                COMPREPLY=($(compgen -W "url user db attpath maxatt postspp autosync" -- "$cur"))
            fi
            return ;;
        sync) options="--json" ;;
        tickets) options="--all --department --status --sort --asc --desc --new --json" ;;
        show) options="--page --json" ;;
        search) options="--limit --json" ;;
        pending) options="--json --drop" ;;
        lists) options="--json" ;;
        reply) options="--text --text-file --attach --sketch" ;;
        note) options="--text --text-file --user" ;;
        forward) options="--to --text --text-file --quote" ;;
        set)
            if [[ ${words[cword-2]} == set ]]; then
                COMPREPLY=($(compgen -W "owner department status priority" -- "$cur"))
                return
            fi ;;
        bill) options="--worked --billable --notes --worker" ;;
        delete) options="--undo" ;;
        attachments) options="--off" ;;
        help) COMPREPLY=($(compgen -W "$commands json" -- "$cur")); return ;;
    esac
    if [[ $command == pending && ${words[cword-2]} == --drop ]]; then
        COMPREPLY=($(compgen -W "reply note forward delete propchange billing" -- "$cur"))
        return
    fi
    if [[ $command == pending && ${words[cword-1]} == propchange ]]; then
        COMPREPLY=($(compgen -W "owner department status priority" -- "$cur"))
        return
    fi
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options $global" -- "$cur"))
    fi
} &&
    complete -F _dorvex dorvex
