#!/usr/bin/env python3
"""Writes the constant tables of the MP3 encoder (audio/codecs/mp3enc/tables.{h,cpp}).

Run by hand when a table changes:
    tools/mp3tables/gen.py PATH/TO/mp3-tables.txt audio/codecs/mp3enc

The standard tables (Huffman codes, scalefactor bands, the analysis window) and the
rule-computed quantiser tables (gain table, 3/4-power chords) are read from the data
file; the transform matrices of the filterbank and MDCT are computed here in double
precision from their formulas.
"""
import math
from decimal import Decimal, getcontext
import sys
from pathlib import Path


def read_sections(path):
    sections = {}
    name = None
    for line in Path(path).read_text().splitlines():
        if line.startswith("## "):
            name = line[3:].strip()
            sections[name] = []
        elif not line.strip() or line.startswith("#"):
            continue
        elif name is not None:
            sections[name].append(line.split())
    return sections


def c_array(values, per_line=12, indent="    "):
    out = []
    for i in range(0, len(values), per_line):
        out.append(indent + ", ".join(str(v) for v in values[i:i + per_line]) + ",")
    return "\n".join(out)


def pow34_chord(k):
    """The chord of f(v) = 256 v^(3/4) through [4^k, 4^(k+1)) (through 1 and 4 for k = 0),
    scaled by 2^14: a = trunc(16384 (f(hi) - f(lo)) / (hi - lo)), b = trunc(16384 f(lo) - a lo)
    with a untruncated, in 60-digit arithmetic."""
    getcontext().prec = 60
    lo = Decimal(1) if k == 0 else Decimal(4) ** k
    hi = Decimal(4) ** (k + 1)
    f = lambda v: 256 * v ** Decimal("0.75")
    a = 16384 * (f(hi) - f(lo)) / (hi - lo)
    return (int(a), int(16384 * f(lo) - a * lo))


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: gen.py mp3-tables.txt OUTPUT_DIR")
    sec = read_sections(sys.argv[1])
    out_dir = Path(sys.argv[2])

    # Huffman pair tables: lengths here include one sign bit per non-zero value.
    directory = {int(r[0]): r for r in sec["huffman_directory"]}
    pair_tables = {}
    for t in (1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 24):
        rows = sec["huffman_big_%d" % t]
        codes, lens = [], []
        for r in rows:
            x, y, length, code = int(r[0]), int(r[1]), int(r[2]), int(r[3], 16)
            assert r[4] == format(code, "0%db" % length), (t, r)
            codes.append(code)
            lens.append(length + (x != 0) + (y != 0))
        xlen = int(directory[t][1])
        assert len(codes) == xlen * xlen
        pair_tables[t] = (codes, lens)

    # Table 14 only counts: table 16's lengths plus its one linbit for every 15.
    len14 = [pair_tables[16][1][i] + (i // 16 == 15) + (i % 16 == 15) for i in range(256)]

    # Count1 tables: code words shifted left by the sign count, lengths with the signs.
    count1 = {}
    for name, t in (("huffman_count1_A", 32), ("huffman_count1_B", 33)):
        codes, lens = [], []
        for r in sec[name]:
            signs = sum(int(v) for v in r[:4])
            length, code = int(r[4]), int(r[5], 16)
            codes.append(code << signs)
            lens.append(length + signs)
        count1[t] = (codes, lens)

    def packed(t_hi, t_lo):
        a, b = pair_tables[t_hi][1], pair_tables[t_lo][1]
        return [(a[i] << 16) | b[i] for i in range(len(a))]

    table23 = packed(2, 3)
    table56 = packed(5, 6)
    largetbl = packed(16, 24)

    # Scalefactor bands in the encoder's row order (version + 2 below 16 kHz) * 3 + index.
    row_rates = [22050, 24000, 16000, 44100, 48000, 32000, 11025, 12000, 8000]
    sfb_long = {int(r[0]): [int(v) for v in r[1:]] for r in sec["sfb_long"]}
    sfb_short = {int(r[0]): [int(v) for v in r[1:]] for r in sec["sfb_short"]}

    partition = [[0] * 4 for _ in range(18)]
    for r in sec["mpeg2_sfb_partition"]:
        partition[int(r[0]) * 3 + int(r[1])] = [int(v) for v in r[2:6]]

    window = [0] * 512
    for r in sec["analysis_window"]:
        window[int(r[0])] = int(r[3])

    chords = [(int(r[2]), int(r[3])) for r in sec["pow34_chords"]]
    ipow20 = [int(r[1]) for r in sec["ipow20"]]
    assert len(chords) == 16 and len(ipow20) == 330
    # Coefficients reach past 1.0 (a loud tone in both channels puts sqrt 2 times
    # its level into the mid channel), so two more chords by the same rule carry
    # the power up to 16.0; the rule is checked against the data's rows first.
    assert [pow34_chord(k) for k in range(16)] == chords
    chords += [pow34_chord(k) for k in (16, 17)]

    # Polyphase matrixing after folding the 64 partial sums to 32 (see filterbank.cpp):
    # cos((2b + 1) k pi / 64) divided by the factor the window rule multiplies in, Q18.
    wscale = 0.740951125354959
    poly = [int(round(math.cos((2 * b + 1) * k * math.pi / 64) / wscale * (1 << 18)))
            for b in range(32) for k in range(32)]

    # Long-block MDCT with sine window and the 1/9 * 8 * 2.384e-06 scale, Q42.
    g = 8 * 2.384e-06 / 9
    mdct = [int(round(g * math.sin(math.pi * (n + 0.5) / 36)
                      * math.cos(math.pi * (2 * n + 19) * (2 * k + 1) / 72) * (1 << 42)))
            for k in range(18) for n in range(36)]

    h = []
    h.append("// Generated by tools/mp3tables/gen.py from the MPEG audio tables; do not edit.")
    h.append("// clang-format off")
    h.append("#pragma once\n\n#include <cstdint>\n\nnamespace audio::mp3tab {\n")
    h.append("// Huffman directory entry: xlen (tables 1-15) or linbits (16-31), linmax, codes, lengths.")
    h.append("struct HuffTable {\n    int32_t xlen_or_linbits;\n    int32_t linmax;\n"
             "    const uint16_t* codes;\n    const uint8_t* lengths;\n};")
    h.append("extern const HuffTable ht[34];")
    h.append("extern const uint32_t table23[9];     // lengths of tables 2 (high) and 3 (low)")
    h.append("extern const uint32_t table56[16];    // lengths of tables 5 (high) and 6 (low)")
    h.append("extern const uint32_t largetbl[256];  // lengths of tables 16 (high) and 24 (low)")
    h.append("extern const uint8_t t32l[16];        // count1 table A lengths, signs included")
    h.append("extern const uint8_t t33l[16];        // count1 table B lengths, signs included")
    h.append("// Scalefactor band boundaries by row (version + 2 below 16 kHz) * 3 + sampling index.")
    h.append("extern const int32_t sfb_long[9][23];")
    h.append("extern const int32_t sfb_short[9][14];")
    h.append("// MPEG-2 scalefactor partitions (nr_of_sfb_block) by row * 3 + block kind.")
    h.append("extern const int32_t sfb_partition[18][4];")
    h.append("// Analysis window C[i] * 0.740951125354959 / 2.384e-06 * 2^14, truncated (Table C.1).")
    h.append("extern const int64_t enwindow[512];")
    h.append("// Polyphase matrixing, Q18: cos((2b + 1) k pi / 64) / 0.740951125354959, [b * 32 + k].")
    h.append("extern const int32_t poly_matrix[1024];")
    h.append("// Long-block MDCT, Q42: 8 * 2.384e-06 / 9 * sin(pi (n + 1/2) / 36)"
             " * cos(pi (2n + 19)(2k + 1) / 72), [k * 36 + n].")
    h.append("extern const int32_t mdct_long[648];")
    h.append("// 3/4-power chords {a, b} for v in [4^k, 4^(k+1)) (k = 0 covers [0, 4)).")
    h.append("extern const int64_t pow34_chords[18][2];")
    h.append("// Gain table: Q14 multipliers (0-209), negated divisors (210-329).")
    h.append("extern const int64_t ipow20[330];")
    h.append("\n}  // namespace audio::mp3tab")

    c = []
    c.append("// Generated by tools/mp3tables/gen.py from the MPEG audio tables; do not edit.")
    c.append("// clang-format off")
    c.append('#include "audio/codecs/mp3enc/tables.h"\n\nnamespace audio::mp3tab {\n')
    c.append("namespace {")
    for t, (codes, lens) in sorted(pair_tables.items()):
        c.append("const uint16_t codes%d[%d] = {\n%s\n};" % (t, len(codes), c_array(codes)))
        c.append("const uint8_t lens%d[%d] = {\n%s\n};" % (t, len(lens), c_array(lens, 16)))
    c.append("const uint8_t lens14[256] = {\n%s\n};" % c_array(len14, 16))
    for t, (codes, lens) in sorted(count1.items()):
        c.append("const uint16_t codes%d[16] = {\n%s\n};" % (t, c_array(codes, 16)))
        c.append("const uint8_t lens%d[16] = {\n%s\n};" % (t, c_array(lens, 16)))
    c.append("}  // namespace\n")

    entries = []
    for t in range(34):
        if t in pair_tables and t < 16:
            entries.append("{%d, 0, codes%d, lens%d}" % (int(directory[t][1]), t, t))
        elif t == 14:
            entries.append("{16, 0, nullptr, lens14}")
        elif 16 <= t <= 31:
            lb = int(directory[t][3])
            base = 16 if t < 24 else 24
            entries.append("{%d, %d, codes%d, lens%d}" % (lb, (1 << lb) - 1, base, base))
        elif t in (32, 33):
            entries.append("{0, 0, codes%d, lens%d}" % (t, t))
        else:
            entries.append("{0, 0, nullptr, nullptr}")
    c.append("const HuffTable ht[34] = {\n%s\n};" % ",\n".join("    " + e for e in entries))
    c.append("const uint32_t table23[9] = {\n%s\n};" % c_array(table23, 8))
    c.append("const uint32_t table56[16] = {\n%s\n};" % c_array(table56, 8))
    c.append("const uint32_t largetbl[256] = {\n%s\n};" % c_array(largetbl, 8))
    c.append("const uint8_t t32l[16] = {\n%s\n};" % c_array(count1[32][1], 16))
    c.append("const uint8_t t33l[16] = {\n%s\n};" % c_array(count1[33][1], 16))
    c.append("const int32_t sfb_long[9][23] = {\n%s\n};" % "\n".join(
        "    {%s},  // %d Hz" % (", ".join(map(str, sfb_long[r])), r) for r in row_rates))
    c.append("const int32_t sfb_short[9][14] = {\n%s\n};" % "\n".join(
        "    {%s},  // %d Hz" % (", ".join(map(str, sfb_short[r])), r) for r in row_rates))
    c.append("const int32_t sfb_partition[18][4] = {\n%s\n};" % "\n".join(
        "    {%s}," % ", ".join(map(str, row)) for row in partition))
    c.append("const int64_t enwindow[512] = {\n%s\n};" % c_array(window, 8))
    c.append("const int32_t poly_matrix[1024] = {\n%s\n};" % c_array(poly, 8))
    c.append("const int32_t mdct_long[648] = {\n%s\n};" % c_array(mdct, 9))
    c.append("const int64_t pow34_chords[18][2] = {\n%s\n};" % "\n".join(
        "    {%d, %dLL}," % ch for ch in chords))
    c.append("const int64_t ipow20[330] = {\n%s\n};" % c_array(["%dLL" % v for v in ipow20], 4))
    c.append("\n}  // namespace audio::mp3tab")

    (out_dir / "tables.h").write_text("\n".join(h) + "\n")
    (out_dir / "tables.cpp").write_text("\n".join(c) + "\n")


if __name__ == "__main__":
    main()
