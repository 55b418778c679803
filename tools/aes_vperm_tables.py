#!/usr/bin/env python3
"""Derives the 16-entry tables of the vector-permute AES (cryptolib/sym/aes/aes_vperm.cpp).

GF(16) = GF(2)[x]/(x^4 + x + 1); GF(2^8) = GF(16)[t]/(t^2 + t + z). A byte is held as nibbles
(i, k) standing for i*u + k. The search picks z, u and a such that, with j = i ^ k,
    io = 1/(1/i + a/k) ^ j,   jo = 1/(1/j + a/k) ^ i
(1/0 and a/0 being PSHUFB's zero index 0x80) determine the inverse as T_o[io] ^ T_j[jo] for
GF(2)-linear T_o, T_j; it then solves for those tables and folds the AES maps into them.
Prints the table rows in the order of the VpermTable enumeration.
"""


def gmul(a, b, poly, deg):
    r = 0
    while b:
        if b & 1:
            r ^= a
        b >>= 1
        a <<= 1
        if a >> deg & 1:
            a ^= poly
    return r


def g16(a, b):
    return gmul(a, b, 0x13, 4)


def g256(a, b):
    return gmul(a, b, 0x11B, 8)


INV16 = [0] + [next(b for b in range(1, 16) if g16(a, b) == 1) for a in range(1, 16)]
INV256 = [0] + [next(b for b in range(1, 256) if g256(a, b) == 1) for a in range(1, 256)]


def shuffle(table, index):
    return 0 if index & 0x80 else table[index & 15]


def tmul(x, y, z):
    (h1, l1), (h2, l2) = x, y
    hh = g16(h1, h2)
    return (hh ^ g16(h1, l2) ^ g16(l1, h2), g16(hh, z) ^ g16(l1, l2))


def tadd(x, y):
    return (x[0] ^ y[0], x[1] ^ y[1])


def solve(rows):
    """rows: (io, jo, target byte). Returns T_o + T_j (32 entries) or None."""
    pivots = {}
    for io, jo, y in rows:
        m = (0 if io & 0x80 else 1 << (io & 15)) | (0 if jo & 0x80 else 1 << (16 + (jo & 15)))
        for bit in sorted(pivots, reverse=True):
            if m >> bit & 1:
                m ^= pivots[bit][0]
                y ^= pivots[bit][1]
        if m == 0:
            if y:
                return None
            continue
        top = m.bit_length() - 1
        for bit in list(pivots):
            if pivots[bit][0] >> top & 1:
                pivots[bit] = (pivots[bit][0] ^ m, pivots[bit][1] ^ y)
        pivots[top] = (m, y)
    solution = [0] * 32
    for bit, (_, y) in pivots.items():
        solution[bit] = y
    return solution


def derive():
    for z in range(16):
        if any(g16(r, r) ^ r ^ z == 0 for r in range(16)):
            continue  # t^2 + t + z has a root: no field
        for h in range(1, 16):
            for l in range(16):
                if g16(z, g16(h, h)) ^ g16(l, h) ^ g16(l, l) != h:
                    continue  # the norm of u must equal its trace
                u, a = (h, l), h
                to_ik = {}
                for i in range(16):
                    for k in range(16):
                        p = tmul((0, i), u, z)
                        to_ik[(p[0], p[1] ^ k)] = i << 4 | k
                root = next(r for r in to_ik if r != (0, 0) and
                            tadd(tadd(tadd(power(r, 8, z), power(r, 4, z)), tadd(power(r, 3, z), r)), (0, 1)) == (0, 0))
                basis = [power(root, n, z) for n in range(8)]

                def to_pair(b):
                    x = (0, 0)
                    for n in range(8):
                        if b >> n & 1:
                            x = tadd(x, basis[n])
                    return to_ik[x]

                inverse = [0x80] + INV16[1:]
                inverse_a = [0x80] + [g16(a, INV16[k]) for k in range(1, 16)]
                rows = []
                for b in range(256):
                    s = to_pair(b)
                    i, k = s >> 4, s & 15
                    j = i ^ k
                    ak = shuffle(inverse_a, k)
                    io = shuffle(inverse, shuffle(inverse, i) ^ ak) ^ j
                    jo = shuffle(inverse, shuffle(inverse, j) ^ ak) ^ i
                    rows.append((io, jo, INV256[b]))
                solution = solve(rows)
                if solution:
                    return to_pair, inverse, inverse_a, solution[:16], solution[16:]
    raise SystemExit("no representation found")


def power(x, n, z):
    r = (0, 1)
    for _ in range(n):
        r = tmul(r, x, z)
    return r


def main():
    to_pair, inverse, inverse_a, t_o, t_j = derive()
    rotl = lambda x, n: (x << n | x >> (8 - n)) & 255
    affine = lambda x: x ^ rotl(x, 1) ^ rotl(x, 2) ^ rotl(x, 3) ^ rotl(x, 4)  # without 0x63
    affine_inverse = lambda y: rotl(y, 1) ^ rotl(y, 3) ^ rotl(y, 6)  # without 0x05
    tables = [
        ("kEncInLow", [to_pair(n) for n in range(16)]),
        ("kEncInHigh", [to_pair(n << 4) for n in range(16)]),
        ("kInverse", inverse),
        ("kInverseA", inverse_a),
    ]
    for name, f in (("kSub", lambda x: to_pair(affine(x))), ("kSub2", lambda x: to_pair(g256(2, affine(x)))),
                    ("kSubLast", affine)):
        tables += [(name + "O", [f(x) for x in t_o]), (name + "J", [f(x) for x in t_j])]
    tables += [("kDecInLow", [to_pair(affine_inverse(n)) for n in range(16)]),
               ("kDecInHigh", [to_pair(affine_inverse(n << 4)) for n in range(16)])]
    for c in (14, 11, 13, 9):
        f = lambda x, c=c: to_pair(affine_inverse(g256(c, x)))
        tables += [("kInv%dO" % c, [f(x) for x in t_o]), ("kInv%dJ" % c, [f(x) for x in t_j])]
    tables += [("kInvLastO", t_o), ("kInvLastJ", t_j)]
    for name, values in tables:
        print("  {" + ", ".join("0x%02X" % v for v in values) + "},  // " + name)


if __name__ == "__main__":
    main()
