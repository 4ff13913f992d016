#!/usr/bin/python3
"""Seeds of the force-field and normal-mode harnesses: water's force field of the
Gaussian archive in tests/e2e/vib_water_archive written in the other layouts, and
its modes (numpy's eigenvectors of the mass-weighted matrix). Run once; the files
are kept under fuzz/seeds/."""
import os
import re
import struct

import numpy as np

root = os.path.dirname(os.path.abspath(__file__))
text = open(os.path.join(root, "..", "tests", "e2e", "vib_water_archive", "input.inp")).read()
arch = text.split("<arch>\n")[1].split("</arch>")[0]
flat = "".join(line[1:] for line in arch.splitlines())
tri = [float(x) for x in flat.split("NImag=0\\\\")[1].split("\\\\")[0].split(",")]
n = 9
f = np.zeros((n, n))
k = 0
for r in range(n):
    for c in range(r + 1):
        f[r, c] = f[c, r] = tri[k]
        k += 1
mass = np.repeat([15.99491462, 1.00782503, 1.00782503], 3)
w, v = np.linalg.eigh(f / np.sqrt(np.outer(mass, mass)))
modes = v / np.sqrt(mass)[:, None]  # Cartesian, as the outside programs print them
freq = np.sign(w) * np.sqrt(np.abs(w)) * 5140.487143684957


def num(x):
    return "%.10f" % x


def fja(name, values):
    ints = []
    for x in values:
        lo, hi = struct.unpack("<ii", struct.pack("<d", x))
        ints += [lo, hi]
    rows = [" ".join(str(i) for i in ints[j:j + 4]) for j in range(0, len(ints), 4)]
    return name + "\n" + "\n".join(rows) + "\n"


def save(harness, body):
    d = os.path.join(root, "seeds", harness)
    os.makedirs(d, exist_ok=True)
    open(os.path.join(d, "water"), "w").write(body)


save("f2c_free", "".join(" ".join(num(f[r, c]) for c in range(r + 1)) + "\n" for r in range(n)))
save("f2c_cfourfcm", "    3   13.9999\n" + "".join(
    " ".join(num(x) for x in f.flatten()[j:j + 3]) + "\n" for j in range(0, 81, 3)))
log = ""
for c0 in range(0, n, 6):
    log += "           O #1 x      O #1 y      O #1 z\n\n"
    for r in range(c0, n):
        log += " X #%d %c   " % (r // 3 + 1, "xyz"[r % 3])
        log += "".join(" " + num(f[r, c]) for c in range(c0, min(r, c0 + 5) + 1)) + "\n"
save("f2c_cfourlog", log)
save("cfourfja64", "GRADIENT\n1 2 3 4\n" + fja("D2EZORDR", f.flatten())
     + fja("NORMCORD", modes.T.flatten()))
save("vmod_freq", "".join("%d %.4f\n" % (i + 1, x) for i, x in enumerate(freq)) + "1597.5\n")
save("vmod_scale", "7 0.98\n8 0.97\n9 0.96\n")
save("f3n_idxlist", "7 7 7 -100.0\n9 8 7 20.0\n8 8 9 -35.5\nUnits=cm\n")
vpt2 = "# Cubic[i][j][k] force field in 1/cm\n3 3 3\n"
for i in range(3):
    for j in range(3):
        for kk in range(3):
            vpt2 += "%d %d %d %.4f\n" % (i, j, kk, 10.0 * (i + 1) + j - 0.5 * kk)
save("f3n_orcavpt2", vpt2 + "\n# Quartic\n")
