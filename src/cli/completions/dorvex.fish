# fish completion for dorvex, the offline help-desk client's command line.
# Installed as share/fish/vendor_completions.d/dorvex.fish.

set -l __dorvex_commands config sync tickets show search pending lists reply note forward set bill delete attachments help
set -l __dorvex_ticket_commands show reply note forward set bill delete attachments

# dorvex as the line runs it, with its --db and --config: the ids and names it offers come from
# that database and those settings.
function __dorvex_call
    set -l line (commandline -opc)
    set -l program $line[1]
    set -l i 2
    while test $i -le (count $line)
        switch $line[$i]
            case --db --config
                set -a program $line[$i] $line[(math $i + 1)]
                set i (math $i + 1)
            case '--db=*' '--config=*'
                set -a program $line[$i]
        end
        set i (math $i + 1)
    end
    $program --quiet $argv 2>/dev/null
end

function __dorvex_ids
    __dorvex_call tickets --all | cut -f1
end

# Column 3 (a name) or 2 (an id) of one list of the last log-in.
function __dorvex_list -a kind column
    __dorvex_call lists | awk -F '\t' -v kind=$kind -v column=$column '$1 == kind { print $column }'
end

# The words after the command's name.
function __dorvex_after_command
    set -l line (commandline -opc)
    set -l seen 0
    for word in $line[2..-1]
        if test $seen -eq 1
            echo $word
        else if not string match -q -- '-*' $word
            set seen 1
        end
    end
end

# The next word is the n-th after the command's name.
function __dorvex_position -a n
    test (count (__dorvex_after_command)) -eq (math $n - 1)
end

# The word before the one being completed.
function __dorvex_previous -a word
    set -l line (commandline -opc)
    test "$line[-1]" = "$word"
end

complete -c dorvex -f
complete -c dorvex -l yes -d 'answer Yes to the questions a command asks'
complete -c dorvex -l no -d 'answer No to every question'
complete -c dorvex -s q -l quiet -d 'print nothing but errors'
complete -c dorvex -s v -l verbose -d 'also print the messages the window shows in boxes'
complete -c dorvex -l progress -d 'show every step of a synchronisation'
complete -c dorvex -l db -r -F -d 'use this database for this run'
complete -c dorvex -l config -r -F -d 'use this settings file for this run'
complete -c dorvex -s h -l help -d 'describe the command'
complete -c dorvex -l version -d 'print the version'

complete -c dorvex -n "not __fish_seen_subcommand_from $__dorvex_commands" -a config -d 'show or change the settings'
complete -c dorvex -n "not __fish_seen_subcommand_from $__dorvex_commands" -a sync -d 'synchronise with the server'
complete -c dorvex -n "not __fish_seen_subcommand_from $__dorvex_commands" -a tickets -d 'list the downloaded tickets'
complete -c dorvex -n "not __fish_seen_subcommand_from $__dorvex_commands" -a show -d 'show a ticket'
complete -c dorvex -n "not __fish_seen_subcommand_from $__dorvex_commands" -a search -d 'search the downloaded tickets'
complete -c dorvex -n "not __fish_seen_subcommand_from $__dorvex_commands" -a pending -d 'list or throw away the queued changes'
complete -c dorvex -n "not __fish_seen_subcommand_from $__dorvex_commands" -a lists -d 'print the lists of the last log-in'
complete -c dorvex -n "not __fish_seen_subcommand_from $__dorvex_commands" -a reply -d 'queue a reply'
complete -c dorvex -n "not __fish_seen_subcommand_from $__dorvex_commands" -a note -d 'queue a note'
complete -c dorvex -n "not __fish_seen_subcommand_from $__dorvex_commands" -a forward -d 'queue a forward'
complete -c dorvex -n "not __fish_seen_subcommand_from $__dorvex_commands" -a set -d "change a ticket's property"
complete -c dorvex -n "not __fish_seen_subcommand_from $__dorvex_commands" -a bill -d 'queue a billing entry'
complete -c dorvex -n "not __fish_seen_subcommand_from $__dorvex_commands" -a delete -d 'mark a ticket for deletion'
complete -c dorvex -n "not __fish_seen_subcommand_from $__dorvex_commands" -a attachments -d "download a ticket's attachments, or list them"
complete -c dorvex -n "not __fish_seen_subcommand_from $__dorvex_commands" -a help -d 'describe dorvex or a command'

# The ticket a command names, and the values of its options.
complete -c dorvex -n "__fish_seen_subcommand_from $__dorvex_ticket_commands; and __dorvex_position 1" -a '(__dorvex_ids)'
complete -c dorvex -n '__fish_seen_subcommand_from config; and __dorvex_position 1' -a 'show set password'
complete -c dorvex -n '__fish_seen_subcommand_from config; and __dorvex_previous set' -a 'url user db attpath maxatt postspp autosync'
complete -c dorvex -n '__fish_seen_subcommand_from config; and __dorvex_previous db' -F
complete -c dorvex -n '__fish_seen_subcommand_from config; and __dorvex_previous attpath' -F
complete -c dorvex -n "__fish_seen_subcommand_from help" -a "$__dorvex_commands json"
complete -c dorvex -n '__fish_seen_subcommand_from set; and __dorvex_position 2' -a 'owner department status priority'
complete -c dorvex -n '__fish_seen_subcommand_from set; and __dorvex_previous owner' -a 'unassigned (__dorvex_list staff 3)'
complete -c dorvex -n '__fish_seen_subcommand_from set; and __dorvex_previous department' -a '(__dorvex_list department 3)'
complete -c dorvex -n '__fish_seen_subcommand_from set; and __dorvex_previous status' -a '(__dorvex_list status 3)'
complete -c dorvex -n '__fish_seen_subcommand_from set; and __dorvex_previous priority' -a '(__dorvex_list priority 3)'

complete -c dorvex -n '__fish_seen_subcommand_from sync pending lists tickets show search' -l json -d 'one JSON document on standard output'
complete -c dorvex -n '__fish_seen_subcommand_from sync' -l resend -d 'send again the forwards an interrupted synchronisation may have sent'
complete -c dorvex -n '__fish_seen_subcommand_from tickets' -l all -d 'every view and department'
complete -c dorvex -n '__fish_seen_subcommand_from tickets' -l department -x -a '(__dorvex_list department 2)'
complete -c dorvex -n '__fish_seen_subcommand_from tickets' -l status -x -a '(__dorvex_list status 2)'
complete -c dorvex -n '__fish_seen_subcommand_from tickets' -l sort -x -a '0 1 2 3 4 5 6 7'
complete -c dorvex -n '__fish_seen_subcommand_from tickets' -l asc -d 'ascending order'
complete -c dorvex -n '__fish_seen_subcommand_from tickets' -l desc -d 'descending order'
complete -c dorvex -n '__fish_seen_subcommand_from tickets' -l new -d 'only tickets with new activity'
complete -c dorvex -n '__fish_seen_subcommand_from show' -l page -x
complete -c dorvex -n '__fish_seen_subcommand_from search' -l limit -x
complete -c dorvex -n '__fish_seen_subcommand_from pending' -l drop -x -a '(__dorvex_ids)'
complete -c dorvex -n '__fish_seen_subcommand_from reply note forward' -l text -x
complete -c dorvex -n '__fish_seen_subcommand_from reply note forward' -l text-file -r -F
complete -c dorvex -n '__fish_seen_subcommand_from reply' -l attach -r -F
complete -c dorvex -n '__fish_seen_subcommand_from reply' -l sketch -r -F
complete -c dorvex -n '__fish_seen_subcommand_from note' -l user -d "a note on the ticket's user"
complete -c dorvex -n '__fish_seen_subcommand_from forward' -l to -x
complete -c dorvex -n '__fish_seen_subcommand_from forward' -l quote -d "include the ticket's replies"
complete -c dorvex -n '__fish_seen_subcommand_from bill' -l worked -x
complete -c dorvex -n '__fish_seen_subcommand_from bill' -l billable -x
complete -c dorvex -n '__fish_seen_subcommand_from bill' -l notes -x
complete -c dorvex -n '__fish_seen_subcommand_from bill' -l worker -x -a '(__dorvex_list staff 3)'
complete -c dorvex -n '__fish_seen_subcommand_from delete' -l undo -d 'remove the deletion mark'
complete -c dorvex -n '__fish_seen_subcommand_from attachments' -l off -d 'no longer ask for them'
complete -c dorvex -n '__fish_seen_subcommand_from attachments' -l list -d 'list the downloaded ones with their paths'
complete -c dorvex -n '__fish_seen_subcommand_from attachments' -l json -d 'with --list: one JSON array'
