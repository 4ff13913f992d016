#!/usr/bin/env bash
# Keeps the layering of the source tree true, from its #include lines alone. A header
# and its source file count as one module (molecule/zmatrix.h + .cpp). Checks:
#  - a module includes only modules of its own layer or below (core and numerics 0,
#    molecule 1, vibration and intensity 2, refine 3, image and report 4, run 5, and
#    the fuzzing harnesses above the program, 6, which may include the plot tools);
#  - no include circle joins modules of different folders;
#  - no report includes the print-job table (only the PRINT command reaches it);
#  - the point-group search and the symmetry classes do not include each other;
#  - each plot tool includes nothing outside its own folder but the gnuplot layer
#    the two share (tools/gnuplot), which includes nothing outside its own: a folder
#    either serves the others or uses them, never both.
# Prints every violation and exits 1 when there is one. Argument: the source root.
set -euo pipefail
cd "${1:-.}"

folders=""
for d in core numerics molecule vibration intensity refine image report run fuzz tools/gnuplot tools/curvista tools/pairview; do
    [ -d "$d" ] && folders="$folders $d"
done
# shellcheck disable=SC2086
files=$(find $folders -name '*.h' -o -name '*.cpp' | sort)
[ -n "$files" ] || { echo "no sources under $(pwd)"; exit 1; }

# One line per include of a project header: "<including file> <included path>".
# shellcheck disable=SC2086
grep -H '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' $files \
| sed -E 's/^([^:]*):[^"]*"([^"]*)".*$/\1 \2/' \
| awk '
function module(path) { sub(/\.(h|cpp)$/, "", path); return path }
function folder(m,    p) { if (m ~ /^tools\//) { split(m, p, "/"); return p[1] "/" p[2] } split(m, p, "/"); return p[1] }
BEGIN {
    layer["core"] = 0; layer["numerics"] = 0; layer["molecule"] = 1; layer["vibration"] = 2
    layer["intensity"] = 2; layer["refine"] = 3; layer["image"] = 4; layer["report"] = 4; layer["run"] = 5
    layer["fuzz"] = 6
    bad = 0
}
{
    src = module($1); dst = $2
    if (src ~ /^tools\//) {
        # a tool may include its own files, the shared gnuplot layer and the generated
        # version text only; the gnuplot layer its own files only
        if (dst !~ /\// || index(dst, folder(src) "/") == 1) next
        if (folder(src) == "tools/gnuplot") { print $1 ": the gnuplot layer includes " dst; bad = 1; next }
        if (index(dst, "tools/gnuplot/") != 1) { print $1 ": a plot tool includes " dst; bad = 1 }
        next
    }
    if (dst !~ /\//) next              # generated headers (version.h)
    if (src ~ /^fuzz\// && dst ~ /^tools\//) next   # the harnesses of the plot tools
    dst = module(dst)
    fs = folder(src); fd = folder(dst)
    if (!(fd in layer)) { print $1 ": includes " $2 " of no source folder"; bad = 1; next }
    if (layer[fd] > layer[fs]) { print $1 ": includes " $2 " of a higher layer"; bad = 1 }
    if (fs == "report" && dst == "report/printjob" && src != "report/printjob" && src != "report/printcmd") {
        print $1 ": a report includes the print-job table"; bad = 1
    }
    nodes[src] = 1; nodes[dst] = 1
    if (src != dst && !((src, dst) in edge)) { edge[src, dst] = 1; adj[src] = adj[src] " " dst }
}
END {
    if ((("molecule/symmetry", "molecule/symclasses") in edge) && (("molecule/symclasses", "molecule/symmetry") in edge)) {
        print "molecule/symmetry and molecule/symclasses include each other"; bad = 1
    }
    n = 0
    for (v in nodes) order[++n] = v
    # everything each module reaches, by depth-first search
    for (i = 1; i <= n; i++) {
        s = order[i]; top = 0; stack[++top] = s; split("", seen); seen[s] = 1
        while (top > 0) {
            v = stack[top--]; m = split(adj[v], nb, " ")
            for (k = 1; k <= m; k++)
                if (!(nb[k] in seen)) { seen[nb[k]] = 1; reach[s, nb[k]] = 1; stack[++top] = nb[k] }
        }
    }
    # modules that reach each other form one circle; report those spanning folders
    for (i = 1; i <= n; i++) {
        a = order[i]
        if (a in placed) continue
        members = a; spans = 0
        for (j = 1; j <= n; j++) {
            b = order[j]
            if (b != a && ((a, b) in reach) && ((b, a) in reach)) {
                placed[b] = 1; members = members " " b
                if (folder(b) != folder(a)) spans = 1
            }
        }
        if (spans) { print "include circle across folders: " members; bad = 1 }
    }
    exit bad
}'
