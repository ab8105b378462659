#!/usr/bin/env bash
# Checks what the compiler does not: the cores never see Qt Widgets, and every source file is formatted
# with the root .clang-format. Run after the build has been configured (it reads compile_commands.json).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd -P)
build=${1:-$root/build}
cd "$root"
failed=0

# 1. No header of Qt Widgets is included below src/core.
widgets_dir=$(find /usr/include -maxdepth 3 -type d -name QtWidgets -path '*qt6*' | head -n 1)
if [ -z "$widgets_dir" ]; then
    echo "check-sources: cannot find Qt 6's QtWidgets headers" >&2
    exit 1
fi
names=$(find "$widgets_dir" -maxdepth 1 -type f -printf '%f\n' | grep -v '\.h$' | paste -sd'|')
hits=$(grep -rnE "^\s*#\s*include\s*(<(QtWidgets(/[^>]*)?|(${names}))>|\"QtWidgets/)" src/core || true)
if [ -n "$hits" ]; then
    echo "Layer rule broken: code under src/core includes Qt Widgets:"
    echo "$hits"
    failed=1
fi

# 2. No target under src/core links Qt Widgets, directly or through another library: then none of its
#    files is compiled with the Widgets headers on the include path.
commands="$build/compile_commands.json"
if [ ! -f "$commands" ]; then
    echo "check-sources: $commands is missing; configure the build first" >&2
    exit 1
fi
core_entries=$(grep -c "\"file\": *\"$root/src/core/" "$commands" || true)
if [ "$core_entries" -eq 0 ]; then
    echo "check-sources: $commands lists no file of $root/src/core; is it this tree's build?" >&2
    exit 1
fi
linked=$(awk -v core="$root/src/core/" '
    /^\{/ { command = ""; file = "" }
    /"command":/ { command = $0 }
    /"file":/ { file = $0 }
    /^\}/ { if (index(file, core) && command ~ /QtWidgets/) { sub(/.*"file": *"/, "", file); sub(/".*/, "", file); print file } }
' "$commands")
if [ -n "$linked" ]; then
    echo "Layer rule broken: these core files are built against Qt Widgets (a core target links it):"
    echo "$linked"
    failed=1
fi

# 3. Formatting.
mapfile -t sources < <(find src tests bench -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
if [ "${#sources[@]}" -eq 0 ]; then
    echo "check-sources: no source files found under $root" >&2
    exit 1
fi
if ! clang-format --dry-run -Werror "${sources[@]}"; then
    echo "Formatting: run clang-format -i on the files above."
    failed=1
fi

[ "$failed" -eq 0 ] && echo "check-sources: layers and formatting are clean"
exit "$failed"
