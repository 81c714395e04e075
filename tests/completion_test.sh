#!/usr/bin/env bash
# The bash completion of tavrixctl: commands, options, devices, profile sets, and the names
# of profiles, macros and functions that tavrixctl lists, offered quoted for the shell and
# matched however the word being completed is quoted.
# Arguments: the completion file, tavrixctl, the folder holding the default blobs.
set -uo pipefail
completion=$1 ctl=$2 install=$3
root=$(mktemp -d "${TMPDIR:-/tmp}/tavrix-completion.XXXXXX")
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/bin" "$root/runtime"
ln -s "$ctl" "$root/bin/tavrixctl"
export PATH="$root/bin:$PATH" TAVRIX_DATA_DIR="$root/data" TAVRIX_INSTALL_DIR="$install"
# A runtime folder of its own: no window of the user's or of another test gets the commands.
export XDG_RUNTIME_DIR="$root/runtime"

tavrixctl profile new ms-device "my fast" >/dev/null 2>&1 || { echo "FAILED: making a profile"; exit 1; }
printf '[TAVRIXMACRO]\nversion=1\nname=quick burst\nloop=1\n[MACROACTIONCOUNT]\ncount=0\n' >"$root/macro.txt"
tavrixctl macro import kb "$root/macro.txt" >/dev/null || { echo "FAILED: importing a macro"; exit 1; }

# shellcheck source=/dev/null
source "$completion"

fail=0
# complete LINE EXPECTED: the completions of the last word of LINE (a trailing blank starts
# a new word), one a line and sorted, must be EXPECTED.
complete_line() {
    local line=$1 expected=$2 words
    read -r -a words <<<"$line"
    [[ $line == *" " ]] && words+=("")
    complete_words "$expected" "${words[@]}"
}

# complete_words EXPECTED WORD...: the same with the words given one by one, as the shell
# splits a line whose last word holds a quoted or escaped blank.
complete_words() {
    local expected=$1
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _tavrixctl
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | sed '/^$/d')
    if [[ $got == "$expected" ]]; then
        echo "ok: ${COMP_WORDS[*]}"
    else
        echo "FAILED: ${COMP_WORDS[*]} gave:"
        echo "$got"
        echo "wanted:"
        echo "$expected"
        fail=1
    fi
}

complete_line "tavrixctl pr" $'preview\nprofile'
complete_line "tavrixctl --json ge" "get"
complete_line "tavrixctl --ver" $'--verbose\n--version'
complete_line "tavrixctl --demo-state s.ini info " $'kb\nmp\nms'
complete_line "tavrixctl profile re" "rename"
complete_line "tavrixctl profile rename ms-" $'ms-device\nms-keys\nms-light'
complete_line "tavrixctl profile rename ms-device " $'my\\ fast\nprofile1'
complete_line "tavrixctl profile delete ms-device my" 'my\ fast'
complete_words 'my\ fast' tavrixctl profile delete ms-device 'my\ f'
complete_words 'my\ fast' tavrixctl profile delete ms-device "'my f"
complete_words 'my\ fast' tavrixctl profile delete ms-device '"my'
complete_words '' tavrixctl profile delete ms-device 'my\ fx' 
complete_line "tavrixctl profile list kb" $'kb-device\nkb-keys\nkb-light'
complete_line "tavrixctl macro export kb " 'quick\ burst'
complete_line "tavrixctl set " $'kb\nmp\nms'
complete_line "tavrixctl set ms r" "rate"
complete_line "tavrixctl set kb b" "brightness"
complete_line "tavrixctl set ms dpi 2 1600 ra" "rate"
complete_line "tavrixctl set ms rate " $'1000\n125\n250\n500'
complete_line "tavrixctl set ms button " $'1\n2\n3\n4\n5\n6\n7'
complete_line "tavrixctl set ms button 3 devar_key_DPI_" $'devar_key_DPI_add\ndevar_key_DPI_loop\ndevar_key_DPI_sub'
complete_line "tavrixctl set ms rate 500 button 3 defa" "default"
complete_line "tavrixctl set kb key keyboard_key_F1" $'keyboard_key_F1\nkeyboard_key_F10\nkeyboard_key_F11\nkeyboard_key_F12'
complete_line "tavrixctl set kb key keyboard_key_F5 media_p" $'media_play\nmedia_prev'
complete_line "tavrixctl set kb key keyboard_key_\\'" "keyboard_key_\\'"
complete_line "tavrixctl set kb key keyboard_key_F5 GUN" ""
complete_line "tavrixctl functions " $'kb\nms'
exit $fail
