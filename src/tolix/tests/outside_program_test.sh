#!/usr/bin/env bash
# Installs the build into a scratch prefix and builds a program outside the
# build against the installed copy, using only what pkg-config tells about
# "tolix".  Every installed header must compile on its own as C++17, and all
# together as C++20; the C++ program is built by the README's own line, as
# pasted (the compiler's default standard) and as C++20; and the programs must
# print what outside_program/expected_output.txt and
# outside_program/data_file_expected_output.txt hold.
#
# usage: outside_program_test.sh <build dir> <c++ compiler> <c compiler> [compile flags...]
# The compile flags are those the library was built with that a program
# linking it needs too (the sanitizer flags of a sanitized build).
set -euo pipefail

build=$1
cxx=$2
cc=$3
shift 3
flags=("$@")
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"

if ! cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
    cat "$work/install.log"
    echo "installing the build failed"
    exit 1
fi

pc=$(find "$prefix" -name tolix.pc -print -quit)
if [ -z "$pc" ]; then
    echo "no tolix.pc installed"
    exit 1
fi
export PKG_CONFIG_PATH
PKG_CONFIG_PATH=$(dirname "$pc")
read -r -a cflags <<<"$(pkg-config --cflags tolix)"
read -r -a libs <<<"$(pkg-config --libs tolix)"

# The utilities' headers install beside the library's own.
for header in tolix/tolix.h ssclib/calendar_time.h; do
    if [ ! -f "$prefix/include/$header" ]; then
        echo "missing installed header $header"
        exit 1
    fi
done

# Every installed header compiles alone as C++17, the default standard of many
# compilers (a program may set its own), and all of them together as C++20;
# those with a C interface also compile as C.
cd "$prefix/include"
for header in tolix/*.h ssclib/*.h; do
    printf '#include "%s"\n' "$header" >"$work/one_header.cpp"
    printf '#include "%s"\n' "$header" >>"$work/all_headers.cpp"
    if ! "$cxx" -std=c++17 -Wall -Wextra -pedantic -fsyntax-only "${cflags[@]}" \
        "$work/one_header.cpp"; then
        echo "installed header $header does not compile on its own as C++17"
        exit 1
    fi
    if grep -q '__cplusplus' "$header"; then
        printf '#include "%s"\n' "$header" >"$work/one_header.c"
        if ! "$cc" -std=c99 -Wall -Wextra -fsyntax-only "${cflags[@]}" "$work/one_header.c"; then
            echo "installed header $header does not compile as C"
            exit 1
        fi
    fi
done
if ! "$cxx" -std=c++20 -Wall -Wextra -pedantic -fsyntax-only "${cflags[@]}" \
    "$work/all_headers.cpp"; then
    echo "the installed headers do not compile together as C++20"
    exit 1
fi
cd "$work"

# The README's line for a C++ program, as it stands there (its compiler is the
# one the library was built with, which is what "c++" names on Debian), with
# the compiler's own default standard and with C++20 added.
readme_line=$(sed -n 's/^    c++ \(myprog\.cpp .*\)$/\1/p' "$here/../../../README.md")
if [ -z "$readme_line" ]; then
    echo "the README has no line 'c++ myprog.cpp ...'"
    exit 1
fi
cp "$here/outside_program/outside_program.cpp" "$work/myprog.cpp"
for standard in "" -std=c++20; do
    if ! eval "\"\$cxx\" $readme_line $standard \"\${flags[@]}\" -o myprog"; then
        echo "the README's line 'c++ $readme_line' fails with ${standard:-the default standard}"
        exit 1
    fi
    # The program finds the installed library, not the one in the build.
    if ldd "$work/myprog" | grep -q "$build"; then
        echo "the outside program loads the library from the build folder"
        exit 1
    fi
    "$work/myprog" >"$work/output.txt"
    if ! diff -u "$here/outside_program/expected_output.txt" "$work/output.txt"; then
        echo "the outside program built with ${standard:-the default standard} printed something else"
        exit 1
    fi
done

# A C program of the flat interface, compiled as C.
"$cc" -std=c99 -Wall -Wextra "${flags[@]}" "${cflags[@]}" \
    "$here/outside_program/data_file_program.c" -o "$work/data_file_program" "${libs[@]}"
if ldd "$work/data_file_program" | grep -q "$build"; then
    echo "the C program loads the library from the build folder"
    exit 1
fi
if ! "$work/data_file_program" >"$work/data_file_output.txt"; then
    cat "$work/data_file_output.txt"
    echo "the C program of the flat interface failed"
    exit 1
fi
if ! diff -u "$here/outside_program/data_file_expected_output.txt" "$work/data_file_output.txt"; then
    echo "the C program of the flat interface printed something else"
    exit 1
fi
# A grid written by one run of a C program and read back by a second run; the
# values are in the scheme's data file for ncdump to show.
"$cc" -std=c99 -Wall -Wextra "${flags[@]}" "${cflags[@]}" \
    "$here/outside_program/grid_frames_program.c" -o "$work/grid_frames_program" "${libs[@]}"
for run in write read; do
    if ! "$work/grid_frames_program" "$run" >"$work/grid_$run.txt"; then
        cat "$work/grid_$run.txt"
        echo "the grid program failed to $run"
        exit 1
    fi
done
if ! grep -q "read 3 frames of T and Wind: 0 values differ" "$work/grid_read.txt"; then
    cat "$work/grid_read.txt"
    echo "the grid program did not read back what it wrote"
    exit 1
fi
dump=$(ncdump -v T,U,Time "$work/cgrid.1.1")
for expected in "Time = 1000, 1060, 1120 ;" "T =" "0.5, 1.5, 2.5, 3.5," "223.5" \
    "U =" "1000.5, 1001.5"; do
    if ! grep -qF -- "$expected" <<<"$dump"; then
        echo "$dump"
        echo "ncdump does not show \"$expected\""
        exit 1
    fi
done
echo "outside programs built against the installed library and ran as expected"
