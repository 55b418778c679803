#!/usr/bin/env python3
# EC-GDSA as BSI TR-03111 defines it (public key Q = d^-1 G; signature
# r = x(kG) mod n, s = (k r - e) d mod n, e the leftmost bits of the hash
# value up to the bit length of n), over curves y^2 = x^3 + a x + b mod p
# and y^2 + x y = x^3 + a x^2 + b over GF(2^m) in polynomial basis, with
# plain integers and affine points. Independent of the library under test.
#
# Input, one case a line, numbers in hexadecimal:
#   kind p a b n gx gy  d k hash  r1 s1  k2
# kind "p" (prime) or "b" (binary, p the field polynomial); hash the hash
# value most significant byte first; (r1, s1) a signature to check; k2 the
# nonce of a signature of the model's own.
# Output, one line a case: Qx Qy r s ok r2 s2 where (r, s) signs hash with
# k, ok is 1 when (r1, s1) is valid for Q and hash, else 0, and (r2, s2)
# signs hash with k2.
import sys


class PrimeCurve:
    def __init__(self, p, a, b):
        self.p, self.a, self.b = p, a, b

    def add(self, P, Q):
        if P is None:
            return Q
        if Q is None:
            return P
        p = self.p
        (x1, y1), (x2, y2) = P, Q
        if x1 == x2:
            if (y1 + y2) % p == 0:
                return None
            lam = (3 * x1 * x1 + self.a) * pow(2 * y1, -1, p) % p
        else:
            lam = (y2 - y1) * pow(x2 - x1, -1, p) % p
        x3 = (lam * lam - x1 - x2) % p
        return (x3, (lam * (x1 - x3) - y1) % p)


class BinaryCurve:
    def __init__(self, f, a, b):
        self.f, self.m, self.a, self.b = f, f.bit_length() - 1, a, b
        # x^m = the lower terms of f (a trinomial or pentanomial).
        self.low_terms = [i for i in range(self.m) if (f >> i) & 1]

    def mul(self, u, v):
        # The carry-less product, four bits of v at a time from the top ...
        multiples = [0, u]
        for i in range(2, 16):
            multiples.append(multiples[i >> 1] << 1 if i % 2 == 0 else multiples[i - 1] ^ u)
        r = 0
        for shift in range(v.bit_length() // 4 * 4, -4, -4):
            r = (r << 4) ^ multiples[(v >> shift) & 15]
        # ... then the bits at x^m and above folded down by x^m = f - x^m.
        while r >> self.m:
            high = r >> self.m
            r &= (1 << self.m) - 1
            for t in self.low_terms:
                r ^= high << t
        return r

    def inv(self, u):
        v, g1, g2 = self.f, 1, 0
        while u != 1:
            j = u.bit_length() - v.bit_length()
            if j < 0:
                u, v, g1, g2, j = v, u, g2, g1, -j
            u ^= v << j
            g1 ^= g2 << j
        return g1

    def add(self, P, Q):
        if P is None:
            return Q
        if Q is None:
            return P
        (x1, y1), (x2, y2) = P, Q
        if x1 == x2:
            if y2 == x1 ^ y1 or x1 == 0:
                return None
            lam = x1 ^ self.mul(y1, self.inv(x1))
            x3 = self.mul(lam, lam) ^ lam ^ self.a
            return (x3, self.mul(x1, x1) ^ self.mul(lam, x3) ^ x3)
        lam = self.mul(y1 ^ y2, self.inv(x1 ^ x2))
        x3 = self.mul(lam, lam) ^ lam ^ x1 ^ x2 ^ self.a
        return (x3, self.mul(lam, x1 ^ x3) ^ x3 ^ y1)


def multiply(curve, k, P):
    R = None
    for bit in bin(k)[2:]:
        R = curve.add(R, R)
        if bit == '1':
            R = curve.add(R, P)
    return R


def hash_number(hash_hex, n):
    h = int(hash_hex, 16)
    extra = 4 * len(hash_hex) - n.bit_length()
    return h >> extra if extra > 0 else h


def sign(curve, G, n, d, k, e):
    R = multiply(curve, k, G)
    r = R[0] % n
    return r, (k * r - e) * d % n


def verify(curve, G, n, Q, e, r, s):
    if not (0 < r < n and 0 < s < n):
        return False
    w = pow(r, -1, n)
    R = curve.add(multiply(curve, e * w % n, G), multiply(curve, s * w % n, Q))
    return R is not None and R[0] % n == r


for line in sys.stdin:
    t = line.split()
    if not t:
        continue
    kind = t[0]
    p, a, b, n, gx, gy, d, k = (int(v, 16) for v in t[1:9])
    hash_hex = t[9]
    r1, s1, k2 = (int(v, 16) for v in t[10:13])
    curve = PrimeCurve(p, a, b) if kind == 'p' else BinaryCurve(p, a, b)
    G = (gx, gy)
    Q = multiply(curve, pow(d, -1, n), G)
    e = hash_number(hash_hex, n)
    r, s = sign(curve, G, n, d, k, e)
    ok = 1 if verify(curve, G, n, Q, e, r1, s1) else 0
    r2, s2 = sign(curve, G, n, d, k2, e)
    print('%x %x %x %x %d %x %x' % (Q[0], Q[1], r, s, ok, r2, s2))
