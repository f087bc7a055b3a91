# bash completion for dorvex, the offline help-desk client's command line.
# Installed as share/bash-completion/completions/dorvex.

# The downloaded tickets' display ids, and the names of one list of the last log-in (department,
# status, priority, staff), one a line, read from the local data by dorvex itself. The
# database and settings a --db or --config on the line names are the ones read.
_dorvex_ids() {
    "${_dorvex_program[@]}" --quiet tickets --all 2>/dev/null | cut -f1
}
_dorvex_names() {
    "${_dorvex_program[@]}" --quiet lists 2>/dev/null | awk -F '\t' -v kind="$1" '$1 == kind { print $3 }'
}
_dorvex_list_ids() {
    "${_dorvex_program[@]}" --quiet lists 2>/dev/null | awk -F '\t' -v kind="$1" '$1 == kind { print $2 }'
}

# Offers the lines read from standard input that start with the word typed, each quoted for the shell,
# so that "Jane Doe" or a file named "my notes.txt" stays one word.
_dorvex_offer() {
    local line quoted
    while IFS= read -r line; do
        [[ -z $line ]] && continue
        printf -v quoted '%q' "$line"
        if [[ $quoted == "$cur"* || $line == "$cur"* ]]; then
            COMPREPLY+=("$quoted")
        fi
    done
}

_dorvex_files() {
    local IFS=$'\n'
    compopt -o filenames 2>/dev/null
    COMPREPLY=($(compgen -f -- "$cur"))
}

_dorvex() {
    local cur prev words cword
    COMPREPLY=()
    if declare -F _init_completion >/dev/null; then
        _init_completion -n = || return
    else
        cur=${COMP_WORDS[COMP_CWORD]}
        prev=${COMP_WORDS[COMP_CWORD-1]}
        words=("${COMP_WORDS[@]}")
        cword=$COMP_CWORD
    fi

    local global="--yes --no --quiet -q --verbose -v --progress --db --config --help -h --version"
    local commands="config sync tickets show search pending lists reply note forward set bill delete attachments help"

    # The command is the first word after the global options (and their values); the ids and
    # names come from the database and settings those name.
    local command="" i at=0
    _dorvex_program=("${words[0]}")
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            --db|--config) _dorvex_program+=("${words[i]}" "${words[i+1]}"); ((i++)) ;;
            --db=*|--config=*) _dorvex_program+=("${words[i]}") ;;
            --) ;;
            -*) ;;
            *) command=${words[i]}; at=$i; break ;;
        esac
    done

    case $prev in
        --db|--config|--text-file|--attach|--sketch)
            _dorvex_files
            return ;;
        --text|--to|--notes|--worked|--billable|--page|--limit)
            return ;;
        --worker)
            _dorvex_offer < <(_dorvex_names staff)
            return ;;
        --department)
            _dorvex_offer < <(_dorvex_list_ids department)
            return ;;
        --status)
            _dorvex_offer < <(_dorvex_list_ids status)
            return ;;
        --sort)
            COMPREPLY=($(compgen -W "0 1 2 3 4 5 6 7" -- "$cur"))
            return ;;
    esac

    local options=""
    case $command in
        "") COMPREPLY=($(compgen -W "$commands $global" -- "$cur")); return ;;
        config)
            if ((cword == at + 1)); then
                COMPREPLY=($(compgen -W "show set password" -- "$cur"))
            elif ((cword == at + 2)) && [[ ${words[at+1]} == set ]]; then
                COMPREPLY=($(compgen -W "url user db attpath maxatt postspp autosync" -- "$cur"))
            elif ((cword == at + 3)) && [[ ${words[at+2]} == db || ${words[at+2]} == attpath ]]; then
                _dorvex_files
            fi
            return ;;
        sync) options="--resend --json" ;;
        tickets) options="--all --department --status --sort --asc --desc --new --json" ;;
        show) options="--page --json" ;;
        search) options="--limit --json" ;;
        pending) options="--json --drop" ;;
        lists) options="--json" ;;
        reply) options="--text --text-file --attach --sketch" ;;
        note) options="--text --text-file --user" ;;
        forward) options="--to --text --text-file --quote" ;;
        set)
            if ((cword == at + 2)); then
                COMPREPLY=($(compgen -W "owner department status priority" -- "$cur"))
                return
            elif ((cword == at + 3)); then
                case ${words[at+2]} in
                    owner) _dorvex_offer < <(echo unassigned; _dorvex_names staff) ;;
                    department|status|priority) _dorvex_offer < <(_dorvex_names "${words[at+2]}") ;;
                esac
                return
            fi ;;
        bill) options="--worked --billable --notes --worker" ;;
        delete) options="--undo" ;;
        attachments) options="--off --list --json" ;;
        help) COMPREPLY=($(compgen -W "$commands json" -- "$cur")); return ;;
    esac
    if [[ $command == pending && $prev == --drop ]]; then
        _dorvex_offer < <(_dorvex_ids)
        return
    fi
    if [[ $command == pending && ${words[cword-2]} == --drop ]]; then
        COMPREPLY=($(compgen -W "reply note forward delete propchange billing" -- "$cur"))
        return
    fi
    if [[ $command == pending && $prev == propchange ]]; then
        COMPREPLY=($(compgen -W "owner department status priority" -- "$cur"))
        return
    fi
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options $global" -- "$cur"))
        return
    fi
    # The ticket of a command that takes one, as the first word that is no option.
    case $command in
        show|reply|note|forward|set|bill|delete|attachments)
            if ((cword == at + 1)); then
                _dorvex_offer < <(_dorvex_ids)
            fi ;;
    esac
} &&
    complete -F _dorvex dorvex
