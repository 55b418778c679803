#!/usr/bin/env python3
# A small model of the key-agreement secret values over a binary curve
# y^2 + xy = x^3 + A x^2 + B, written from the schemes' definitions with
# Python integers (affine points, field elements as bit strings).
#
# Each input line: curve values, then a scheme and its private scalars, all
# in hexadecimal:
#   f A B n h Gx Gy cofactor scheme k1 k2 k3 k4
# cofactor 1 multiplies the combined scalar by h modulo n. Public keys are
# k * G. Output: the x values of the scheme's result points, in hex ("-"
# for the point at infinity).
#   dh2u  own second peer1 peer2: second * P1 and own * P2
#   mqv2u own_static own_ephemeral peer_static peer_ephemeral
#   mqv1u own_static own_ephemeral peer_static 0   (the initiator)
import functools
import sys


@functools.lru_cache(maxsize=None)
def low_terms(f, m):
    # t^m = the lower terms of f (a trinomial or pentanomial).
    return [i for i in range(m) if f >> i & 1]


def mul(a, b, f, m):
    # The carry-less product, four bits of b at a time from the top ...
    multiples = [0, a]
    for i in range(2, 16):
        multiples.append(multiples[i >> 1] << 1 if i % 2 == 0 else multiples[i - 1] ^ a)
    r = 0
    for shift in range(b.bit_length() // 4 * 4, -4, -4):
        r = (r << 4) ^ multiples[b >> shift & 15]
    # ... then the terms at t^m and above folded down by t^m = f - t^m.
    while r >> m:
        high = r >> m
        r &= (1 << m) - 1
        for t in low_terms(f, m):
            r ^= high << t
    return r


def inv(a, f):
    # Extended Euclid over GF(2)[t]: u * a = r (mod f).
    r0, r1, u0, u1 = f, a, 0, 1
    while r1:
        shift = r0.bit_length() - r1.bit_length()
        if shift < 0:
            r0, r1, u0, u1 = r1, r0, u1, u0
            continue
        r0 ^= r1 << shift
        u0 ^= u1 << shift
    return u0


class Curve:
    def __init__(self, f, a, b):
        self.f, self.a, self.b, self.m = f, a, b, f.bit_length() - 1

    def add(self, p, q):
        if p is None:
            return q
        if q is None:
            return p
        (x1, y1), (x2, y2) = p, q
        m, f = self.m, self.f
        if x1 == x2:
            if y1 != y2 or x1 == 0:
                return None
            lam = x1 ^ mul(y1, inv(x1, f), f, m)
            x3 = mul(lam, lam, f, m) ^ lam ^ self.a
            return x3, mul(x1, x1, f, m) ^ mul(lam ^ 1, x3, f, m)
        lam = mul(y1 ^ y2, inv(x1 ^ x2, f), f, m)
        x3 = mul(lam, lam, f, m) ^ lam ^ x1 ^ x2 ^ self.a
        return x3, mul(lam, x1 ^ x3, f, m) ^ x3 ^ y1

    def times(self, k, p):
        r = None
        for bit in bin(k)[2:] if k else "":
            r = self.add(r, r)
            if bit == "1":
                r = self.add(r, p)
        return r


def main():
    for line in sys.stdin:
        fields = line.split()
        if not fields:
            continue
        f, a, b, n, h, gx, gy, cofactor = (int(v, 16) for v in fields[:8])
        scheme = fields[8]
        k = [int(v, 16) for v in fields[9:13]]
        curve = Curve(f, a, b)
        g = (gx, gy)
        c = h if cofactor else 1
        half = (n.bit_length() + 1) // 2
        bar = lambda p: p[0] % (1 << half)  # truncated representative
        results = []
        if scheme == "dh2u":
            own, second, peer1, peer2 = k
            results = [curve.times(second * c % n, curve.times(peer1, g)),
                       curve.times(own * c % n, curve.times(peer2, g))]
        else:
            s, u, peer_static, peer_ephemeral = k
            v = curve.times(u, g)
            w = curve.times(peer_static, g)
            v_peer = w if scheme == "mqv1u" else curve.times(peer_ephemeral, g)
            e = (bar(v) * s + u) * c % n
            results = [curve.times(e, curve.add(curve.times(bar(v_peer), w), v_peer))]
        print(" ".join("-" if p is None else "%x" % p[0] for p in results))


main()
