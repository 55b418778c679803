#!/usr/bin/env python3
# An independent model of the DSTU 9041 Edwards curves
#   x^2 + a y^2 = 1 + d x^2 y^2 (mod p), neutral (1, 0), -(x, y) = (x, -y),
# written from the textbook addition law
#   x3 = (x1 x2 - a y1 y2) / (1 - t),  y3 = (x1 y2 + y1 x2) / (1 + t),
#   t = d x1 x2 y1 y2.
# Reads claims from stdin, one per line, all numbers in hex:
#   p a d <op> <operands...> -> <results...>
# and prints one line per claim that does not hold; nothing when all hold.
import sys


def add(P, Q, p, a, d):
    (x1, y1), (x2, y2) = P, Q
    t = d * x1 * x2 * y1 * y2 % p
    x3 = (x1 * x2 - a * y1 * y2) * pow(1 - t, -1, p) % p
    y3 = (x1 * y2 + y1 * x2) * pow(1 + t, -1, p) % p
    return (x3, y3)


def add_fractions(P, Q, p, a, d):
    # The same law on x = xn / xd, y = yn / yd, inverting nothing: with
    # den = xd1 xd2 yd1 yd2 and tn = d xn1 xn2 yn1 yn2 (so that t = tn / den),
    #   x3 = (xn1 xn2 yd1 yd2 - a yn1 yn2 xd1 xd2) / (den - tn),
    #   y3 = (xn1 xd2 yn2 yd1 + yn1 yd2 xn2 xd1) / (den + tn).
    (xn1, xd1, yn1, yd1), (xn2, xd2, yn2, yd2) = P, Q
    dx, dy = xd1 * xd2 % p, yd1 * yd2 % p
    cx, cy = xn1 * xn2 % p, yn1 * yn2 % p
    den, tn = dx * dy % p, d * cx * cy % p
    xn = (cx * dy - a * cy * dx) % p
    yn = (xn1 * xd2 % p * (yn2 * yd1 % p) + yn1 * yd2 % p * (xn2 * xd1 % p)) % p
    return (xn, (den - tn) % p, yn, (den + tn) % p)


def mul(P, k, p, a, d):
    R, S = (1, 1, 0, 1), (P[0], 1, P[1], 1)
    for bit in bin(k)[2:] if k else "":
        R = add_fractions(R, R, p, a, d)
        if bit == "1":
            R = add_fractions(R, S, p, a, d)
    xn, xd, yn, yd = R
    return (xn * pow(xd, -1, p) % p, yn * pow(yd, -1, p) % p)


def on_curve(P, p, a, d):
    x, y = P
    return (x * x + a * y * y - 1 - d * x * x * y * y) % p == 0


def check(line):
    left, right = line.split("->")
    f = left.split()
    p, a, d = (int(v, 16) for v in f[:3])
    op, v = f[3], [int(t, 16) for t in f[4:]]
    want = [int(t, 16) for t in right.split()]
    if op == "add":
        got = list(add((v[0], v[1]), (v[2], v[3]), p, a, d))
    elif op == "sub":
        got = list(add((v[0], v[1]), (v[2], (-v[3]) % p), p, a, d))
    elif op == "dbl":
        got = list(add((v[0], v[1]), (v[0], v[1]), p, a, d))
    elif op == "neg":
        got = [v[0], (-v[1]) % p]
    elif op == "mul":
        got = list(mul((v[0], v[1]), v[2], p, a, d))
    elif op == "on":
        got = [0 if on_curve((v[0], v[1]), p, a, d) else 1]
    elif op == "compress":
        # operands x y flag; results: the value and the returned form
        x, y, flag = v
        if (x, y) in ((1, 0), (p - 1, 0)):
            got = [0, 0]
        elif flag == 0:
            got = [2 * x + (y & 1), 0]
        else:
            got = [x, 2 + (y & 1)]
    elif op == "decompress":
        # operands value flag; results: status (0 or 1 for rejected), then x y when 0
        value, flag = v
        x, parity = (value >> 1, value & 1) if flag == 0 else (value, flag & 1)
        ys = [y for y in sqrt_mod((x * x - 1) * pow(d * x * x - a, -1, p) % p, p)] if x != 1 else []
        ys = [y for y in ys if y & 1 == parity]
        got = [0, x, ys[0]] if ys else [1]
    else:
        return "unknown operation " + op
    if got != want:
        return "%s: want %s, model gives %s" % (line.strip(), [hex(t) for t in want], [hex(t) for t in got])
    return None


def sqrt_mod(v, p):
    # p = 5 (mod 8): Atkin's square root.
    if v == 0:
        return [0]
    if pow(v, (p - 1) // 2, p) != 1:
        return []
    b = pow(2 * v, (p - 5) // 8, p)
    i = 2 * v * b * b % p
    r = v * b * (i - 1) % p
    assert r * r % p == v
    return [r, p - r]


seen = set()
for line in sys.stdin:
    if line.strip() and line not in seen:
        seen.add(line)
        problem = check(line)
        if problem:
            print(problem)
