#!/usr/bin/env bash
# Refreshes the Japanese translation source from the program's sources (every tr() text and
# every translatable text of the forms) and lists the messages that still need a translation.
#
#     scripts/update-translations.sh            # updates resource/translations/translate_ja.ts
#     scripts/update-translations.sh other.ts   # updates a copy instead (the translation test)
#
# New texts arrive unfinished; texts that left the sources are dropped. Translate the listed
# messages (Qt Linguist: linguist resource/translations/translate_ja.ts, or by hand in the XML,
# removing type="unfinished"), following the glossary in docs/translation.md.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
ts="${1:-$root/resource/translations/translate_ja.ts}"

lupdate="${LUPDATE:-}"
if [[ -z "$lupdate" ]]; then
    for candidate in lupdate /usr/lib/qt6/bin/lupdate /usr/lib/qt6/libexec/lupdate; do
        if command -v "$candidate" >/dev/null 2>&1; then
            lupdate="$candidate"
            break
        fi
    done
fi
if [[ -z "$lupdate" ]]; then
    echo "lupdate not found: install qt6-l10n-tools (scripts/install-deps.sh)" >&2
    exit 2
fi

# Line numbers are left out, so that editing a source file changes the translation only when a
# text changes.
cd "$root"
"$lupdate" -silent -recursive src modules -ts "$ts" \
    -locations none -no-obsolete -target-language ja

# One line per message still to translate: its context and its source text.
awk '
    /<name>/ { context = $0; gsub(/.*<name>|<\/name>.*/, "", context) }
    /<message/ { inMessage = 1; source = ""; unfinished = 0 }
    inMessage && /<source>/ { collecting = 1 }
    collecting { source = source (source == "" ? "" : "\\n") $0 }
    collecting && /<\/source>/ { collecting = 0 }
    inMessage && /type="unfinished"/ { unfinished = 1 }
    /<\/message>/ {
        if (unfinished) {
            gsub(/^[ \t]*<source>|<\/source>.*$/, "", source)
            print context ": " source
            count++
        }
        inMessage = 0
    }
    END {
        if (count) print count " message(s) to translate in '"$ts"'" > "/dev/stderr"
        else print "every message is translated" > "/dev/stderr"
    }
' "$ts"
