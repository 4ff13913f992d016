#!/usr/bin/env bash
# libtiff's tools as an outside oracle of the TIFF files vorn reads and writes:
#  - every image vorn writes (_lvl, _average, _stdev, _proc) is read by tiffinfo without
#    a complaint, and tiffdump shows one directory at offset 8 with exactly nine tags;
#  - tiffcp -r 1 (one strip per row) and tiffcp -r 1000 (one strip) copies of the 8-bit
#    and 16-bit samples give vorn the same pixels as the samples (IMGINFO with debug 3
#    dumps every pixel);
#  - a tiffcp -c lzw copy is dropped as a compressed picture, and the records around it
#    keep their order.
# Arguments: the vorn binary, the folder of the TIFF samples. Exits 1 on the first failure.
set -u
vorn=$1
samples=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2
fail() { echo "FAIL: $*"; exit 1; }

cp "$samples"/minisblack-1c-8b-le.tif s8.tif
cp "$samples"/minisblack-1c-16b-le.tif s16.tif
chmod u+w s8.tif s16.tif
for s in s8 s16; do
  tiffcp -L -c none -r 1 $s.tif ${s}_rows.tif || fail "tiffcp -r 1 $s"
  tiffcp -L -c none -r 1000 $s.tif ${s}_one.tif || fail "tiffcp -r 1000 $s"
done
tiffcp -L -c lzw s8.tif s8_lzw.tif || fail "tiffcp -c lzw"

# The strip layouts: the pixel dumps of IMGINFO agree record by record.
cat >layouts.inp <<'EOF'
BASE READ <base> </base>
PRINT IMGINFO
STOP
<base>
debug 3
imgfiles s8.tif s8_rows.tif s8_one.tif s16.tif s16_rows.tif s16_one.tif
</base>
EOF
( exec -a vorn "$vorn" -t 1 layouts.inp ) >/dev/null 2>&1 || fail "vorn layouts.inp"
[ "$(grep -c '^      StripsPerImage: 151$' layouts_1.log)" = 2 ] || fail "one strip per row"
[ "$(grep -c '^      StripsPerImage: 1$' layouts_1.log)" = 2 ] || fail "one strip"
awk '/^    Image #/{n++; on=0} /^ ---/{on=0} on{print > ("dump" n)} /Image Points/{on=1}' layouts_1.log
for k in 2 3; do cmp -s dump1 dump$k || fail "8-bit pixels of record $k"; done
for k in 5 6; do cmp -s dump4 dump$k || fail "16-bit pixels of record $k"; done
[ -s dump1 ] && [ -s dump4 ] || fail "no pixel dump"

# The compressed copy is dropped between two usable records.
cat >lzw.inp <<'EOF'
BASE READ <base> </base>
PRINT IMGINFO
STOP
<base>
imgfiles s8.tif s8_lzw.tif s16.tif
</base>
EOF
( exec -a vorn "$vorn" -t 1 lzw.inp ) >/dev/null 2>&1 || fail "vorn lzw.inp"
grep -q '^ Img1 from s8_lzw.tif ignored. (Compressed picture) $' lzw_1.log || fail "lzw not dropped"
[ "$(grep '^      File: ' lzw_1.log | tr '\n' ' ')" = "      File: s8.tif       File: s16.tif " ] || fail "record order"
grep -q '^  Number of files: 3$' lzw_1.log && grep -q '^  Number of images: 2$' lzw_1.log || fail "counts"

# Every kind of written image.
cat >write.inp <<'EOF'
BASE READ <base> </base>
IMAGE HISTOGRAM s8.tif s16.tif
IMAGE COMPARE s16.tif s16_rows.tif s16_one.tif
WEDGE AUTO s8.tif 0.5 1.0
STOP
<base>
imgfiles s8.tif s16.tif s16_rows.tif s16_one.tif
</base>
<s8.tif>
MaxT 200
</s8.tif>
<s16.tif>
MinT 1000
MaxT 60000
</s16.tif>
EOF
( exec -a vorn "$vorn" -t 1 write.inp ) >/dev/null 2>&1 || fail "vorn write.inp"
for f in s8_lvl.tif s16_lvl.tif s16_average.tif s16_stdev.tif s8_proc.tif; do
  [ -f "$f" ] || fail "$f not written"
  out=$(tiffinfo "$f" 2>&1) || fail "tiffinfo $f: $out"
  if echo "$out" | grep -qi -e warning -e error; then fail "tiffinfo $f: $out"; fi
  dump=$(tiffdump "$f") || fail "tiffdump $f"
  echo "$dump" | grep -q '^Directory 0: offset 8 (0x8) next 0 (0)$' || fail "$f directory"
  [ "$(echo "$dump" | grep -c '^[A-Za-z]* ([0-9]*) [A-Z]* ([0-9]) 1<')" = 9 ] || fail "$f: not nine tags: $dump"
done
echo "tiff_tools: all checks passed"
