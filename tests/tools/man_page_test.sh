#!/usr/bin/env bash
# A manual page renders with man -l without warnings and has its sections.
#   man_page_test.sh PAGE NAME
set -u
page=$1
name=$2
warnings=$(LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z "$page" 2>&1)
if [ -n "$warnings" ]; then
    echo "groff warns about $page:"
    echo "$warnings"
    exit 1
fi
text=$(MANWIDTH=80 LC_ALL=C.UTF-8 man -l "$page" 2>&1) || {
    echo "man -l $page failed: $text"
    exit 1
}
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES "SEE ALSO"; do
    if ! grep -q "^$section" <<<"$text"; then
        echo "$page: no section $section in the rendered page"
        exit 1
    fi
done
if ! grep -q "^ *$name - " <<<"$text"; then
    echo "$page: the NAME line does not name $name"
    exit 1
fi
echo "$page renders"
