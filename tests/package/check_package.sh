#!/usr/bin/env bash
# Checks the packages that make_package.sh made: the programs' control fields, where their
# files go, that the desktop entry and AppStream metadata are valid and point at what the
# package ships, and that its copyright file and metadata state the licence of LICENSE; the
# library's, its development files' and the Python module's fields, dependencies and files.
#   check_package.sh <package folder> <LICENSE>
set -euo pipefail
out=$1
licence=$2
package=$out/varnel_19.0_amd64.deb
root=$out/root
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

field() { dpkg-deb -f "$package" "$1"; }
[ "$(field Package)" = varnel ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = 19.0 ] || fail "Version is '$(field Version)'"
[ "$(field Section)" = graphics ] || fail "Section is '$(field Section)'"
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer '$(field Maintainer)' is not 'name <address>'"
[ -n "$(field Description)" ] || fail "no Description"
depends=$(field Depends)
for needed in libqt6core6 libqt6gui6 libqt6widgets6 libqt6dbus6 fonts-liberation2 dbus-session-bus; do
  grep -qE "(^|[ ,|])$needed( |,|$)" <<<"$depends" || fail "Depends lacks $needed: $depends"
done

command_link=$root/usr/bin/varnel
host=$root/usr/libexec/varnel/Varnel
[ -L "$command_link" ] || fail "usr/bin/varnel is not a symlink"
[ "$(readlink -f "$command_link")" = "$(readlink -f "$host")" ] || fail "usr/bin/varnel does not lead to the host"
for program in "$host" "$(dirname "$host")/Plugin/Plugin" "$root/usr/bin/varnel-image"; do
  [ -x "$program" ] || fail "no program ${program#"$root"/}"
done

for command in "$root"/usr/bin/*; do
  [ -f "$root/usr/share/man/man1/$(basename "$command").1.gz" ] || fail "no manual page for $(basename "$command")"
done
zcat "$root/usr/share/doc/varnel/changelog.gz" >"$out/changelog"
[ "$(dpkg-parsechangelog -l "$out/changelog" -S Version)" = "$(field Version)" ] ||
  fail "the changelog's newest version is not the package's"

entry=$root/usr/share/applications/org.varnel.Varnel.desktop
metainfo=$root/usr/share/metainfo/org.varnel.Varnel.metainfo.xml
# Warnings count as failures too.
report=$(desktop-file-validate "$entry" 2>&1) && [ -z "$report" ] || fail "desktop entry: $report"
report=$(appstreamcli validate --no-net --strict "$metainfo" 2>&1) || fail "metainfo: $report"

licence_name=$(sed -n '1s/ License$//p' "$licence")
[ "$(sed -n 's:.*<project_license>\(.*\)</project_license>.*:\1:p' "$metainfo")" = "$licence_name" ] ||
  fail "metainfo's project_license is not LICENSE's $licence_name"

copyright=$root/usr/share/doc/varnel/copyright
# Paragraphs are separated by empty lines; a licence's text is the continuation lines after
# its License field, each indented by a space, " ." standing for an empty line.
terms() {
  awk -v field="License: $1" 'BEGIN { RS = "" } index($0, field "\n") == 1 { sub(/^[^\n]*\n/, ""); print }' "$copyright" |
    sed 's/^ //; s/^\.$//'
}
untexted() {
  awk 'BEGIN { RS = "" } {
      n = split($0, line, "\n")
      for (i = 1; i <= n; i++) if (line[i] ~ /^License: /) {
        name = substr(line[i], 10)
        if (i < n && line[i + 1] ~ /^ /) texted[name] = 1; else named[name] = 1
      }
    } END { for (name in named) if (!(name in texted)) print name }' "$copyright"
}
if [ ! -f "$copyright" ]; then
  fail "no copyright file"
else
  [ "$(head -1 "$copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
    fail "the copyright file is not in Debian's machine-readable format"
  notice=$(sed -n 's/^Copyright (c) //p' "$licence")
  grep -qx "Copyright: $notice" "$copyright" || fail "the copyright file lacks LICENSE's notice '$notice'"
  [ -z "$(untexted)" ] || fail "the copyright file names licences without their text: $(untexted)"
  diff <(terms Expat) <(sed -n '/^Permission is hereby granted/,$p' "$licence") >&2 ||
    fail "the copyright file's Expat terms are not LICENSE's"
fi

key() { sed -n "s/^$1=//p" "$entry"; }
exec_line=$(key Exec)
[ -x "$root/usr/bin/${exec_line%% *}" ] || fail "Exec '$exec_line' names no command of the package"
[[ "$exec_line" == *" %f" ]] || fail "Exec '$exec_line' takes no file"
for type in image/bmp image/png image/jpeg image/gif; do
  [[ ";$(key MimeType)" == *";$type;"* ]] || fail "MimeType lacks $type"
done
grep -q "<launchable type=\"desktop-id\">$(basename "$entry")</launchable>" "$metainfo" ||
  fail "metainfo launches no $(basename "$entry")"

icons=$root/usr/share/icons/hicolor
icon=$(key Icon)
[ -f "$icons/scalable/apps/$icon.svg" ] || fail "no scalable icon $icon"
png_width() { od -An -tu1 -j16 -N4 "$1" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 }'; }
for size in 48 64 128 256; do
  png=$icons/${size}x${size}/apps/$icon.png
  if [ ! -f "$png" ]; then fail "no ${size}x${size} icon"; continue; fi
  [ "$(png_width "$png")" = "$size" ] || fail "the ${size}x${size} icon is $(png_width "$png") wide"
done

# The kit's packages. Each file is where its package puts it, in no other package.
libdir=usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)
runtime=$out/libvarnel-client1_19.0_amd64.deb
dev=$out/libvarnel-client-dev_19.0_amd64.deb
python=$out/python3-varnel_19.0_all.deb
of() { dpkg-deb -f "$1" "$2"; }
holds() { dpkg-deb -c "$1" | awk '{ print $6 }' | sed 's:^\./::' | grep -qx "$2" || fail "$(basename "$1") lacks $2"; }
for file in "$runtime" "$dev" "$python"; do
  [ "$(of "$file" Version)" = 19.0 ] || fail "$(basename "$file")'s Version is '$(of "$file" Version)'"
  name=$(of "$file" Package)
  holds "$file" "usr/share/doc/$name/copyright"
  holds "$file" "usr/share/doc/$name/changelog.gz"
done
[ "$(of "$runtime" Section)" = libs ] || fail "libvarnel-client1's Section is '$(of "$runtime" Section)'"
holds "$runtime" "$libdir/libvarnel-client.so.1"
[ "$(readlink "$root/$libdir/libvarnel-client.so.1")" = libvarnel-client.so.1.0.0 ] ||
  fail "libvarnel-client.so.1 does not lead to libvarnel-client.so.1.0.0"
[ "$(objdump -p "$root/$libdir/libvarnel-client.so.1.0.0" | awk '$1 == "SONAME" { print $2 }')" = libvarnel-client.so.1 ] ||
  fail "the library's soname is not libvarnel-client.so.1"
dpkg-deb --ctrl-tarfile "$runtime" | tar -xO ./shlibs | grep -qx 'libvarnel-client 1 libvarnel-client1 (>= 19.0)' ||
  fail "libvarnel-client1 has no shlibs entry for libvarnel-client.so.1"
grep -qE '(^|, )libdbus-1-3' <<<"$(of "$runtime" Depends)" || fail "libvarnel-client1 does not depend on libdbus-1-3"
[ "$(of "$dev" Depends)" = "libvarnel-client1 (= 19.0)" ] || fail "the -dev package's Depends is '$(of "$dev" Depends)'"
[ "$(readlink "$root/$libdir/libvarnel-client.so")" = libvarnel-client.so.1 ] || fail "no link libvarnel-client.so in the -dev package"
for file in usr/include/varnel/picture.h "$libdir/pkgconfig/varnel-client.pc" "$libdir/cmake/VarnelClient/VarnelClientConfig.cmake" \
            usr/share/man/man3/varnel-client.3.gz usr/share/doc/libvarnel-client-dev/dbus.md \
            usr/share/doc/libvarnel-client-dev/examples/cpp-plugin/invert.cpp \
            usr/share/doc/libvarnel-client-dev/examples/python-plugin/invert_band.py; do
  holds "$dev" "$file"
done
for interface in org.varnel.Varnel._MyImage org.varnel.Varnel.__MyImage org.varnel.Broker.Dispatch \
                 org.varnel.Broker.RunningObjectTable; do
  file=usr/share/dbus-1/interfaces/$interface.xml
  holds "$dev" "$file"
  grep -q "<interface name=\"$interface\">" "$root/$file" || fail "$file describes no $interface"
done
[ "$(of "$python" Architecture)" = all ] || fail "python3-varnel's Architecture is '$(of "$python" Architecture)'"
for needed in python3:any python3-gi python3-numpy python3-zstandard python3-xxhash gir1.2-glib-2.0; do
  grep -qE "(^|, )$needed(,|$)" <<<"$(of "$python" Depends)" || fail "python3-varnel does not depend on $needed"
done
holds "$python" usr/lib/python3/dist-packages/varnel/__init__.py
duplicated=$(for file in "$out"/*.deb; do dpkg-deb -c "$file" | awk '$1 !~ /^d/ { print $6 }'; done | sort | uniq -d)
[ -z "$duplicated" ] || fail "files in more than one package: $duplicated"

[ "$failures" -eq 0 ] || exit 1
echo "packages $(cd "$out" && echo *.deb) checked"
