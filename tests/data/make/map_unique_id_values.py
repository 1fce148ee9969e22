#!/usr/bin/env python3
"""Prints the map identifiers the export's tests expect, computed here with a
plain RIPEMD-160 written from the published description, independent of the
C++ code: the system's start order of the chaining words, full blocks read
from sign-extended bytes, the final block from unsigned bytes, and the fold
(h0 ^ h2 ^ h4) + (h1 ^ h3)."""

RL = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
      7, 4, 13, 1, 10, 6, 15, 3, 12, 0, 9, 5, 2, 14, 11, 8,
      3, 10, 14, 4, 9, 15, 8, 1, 2, 7, 0, 6, 13, 11, 5, 12,
      1, 9, 11, 10, 0, 8, 12, 4, 13, 3, 7, 15, 14, 5, 6, 2,
      4, 0, 5, 9, 7, 12, 2, 10, 14, 1, 3, 8, 11, 6, 15, 13]
RR = [5, 14, 7, 0, 9, 2, 11, 4, 13, 6, 15, 8, 1, 10, 3, 12,
      6, 11, 3, 7, 0, 13, 5, 10, 14, 15, 8, 12, 4, 9, 1, 2,
      15, 5, 1, 3, 7, 14, 6, 9, 11, 8, 12, 2, 10, 0, 4, 13,
      8, 6, 4, 1, 3, 11, 15, 0, 5, 12, 2, 13, 9, 7, 10, 14,
      12, 15, 10, 4, 1, 5, 8, 7, 6, 2, 13, 14, 0, 3, 9, 11]
SL = [11, 14, 15, 12, 5, 8, 7, 9, 11, 13, 14, 15, 6, 7, 9, 8,
      7, 6, 8, 13, 11, 9, 7, 15, 7, 12, 15, 9, 11, 7, 13, 12,
      11, 13, 6, 7, 14, 9, 13, 15, 14, 8, 13, 6, 5, 12, 7, 5,
      11, 12, 14, 15, 14, 15, 9, 8, 9, 14, 5, 6, 8, 6, 5, 12,
      9, 15, 5, 11, 6, 8, 13, 12, 5, 12, 13, 14, 11, 8, 5, 6]
SR = [8, 9, 9, 11, 13, 15, 15, 5, 7, 7, 8, 11, 14, 14, 12, 6,
      9, 13, 15, 7, 12, 8, 9, 11, 7, 7, 12, 7, 6, 15, 13, 11,
      9, 7, 15, 11, 8, 6, 6, 14, 12, 13, 5, 14, 13, 13, 7, 5,
      15, 5, 8, 11, 14, 14, 6, 14, 6, 9, 12, 9, 12, 5, 15, 8,
      8, 5, 12, 9, 12, 5, 14, 6, 8, 13, 6, 5, 15, 13, 11, 11]
KL = [0x00000000, 0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xA953FD4E]
KR = [0x50A28BE6, 0x5C4DD124, 0x6D703EF3, 0x7A6D76E9, 0x00000000]
M = 0xFFFFFFFF


def rol(x, n):
    return ((x << n) | (x >> (32 - n))) & M


def f(j, x, y, z):
    r = j // 16
    if r == 0:
        return x ^ y ^ z
    if r == 1:
        return (x & y) | (~x & z)
    if r == 2:
        return (x | ~y) ^ z
    if r == 3:
        return (x & z) | (y & ~z)
    return x ^ (y | ~z)


def compress(h, w):
    al, bl, cl, dl, el = h
    ar, br, cr, dr, er = h
    for j in range(80):
        t = rol((al + f(j, bl, cl, dl) + w[RL[j]] + KL[j // 16]) & M, SL[j]) + el
        al, el, dl, cl, bl = el, dl, rol(cl, 10), bl, t & M
        t = rol((ar + f(79 - j, br, cr, dr) + w[RR[j]] + KR[j // 16]) & M, SR[j]) + er
        ar, er, dr, cr, br = er, dr, rol(cr, 10), br, t & M
    t = (h[1] + cl + dr) & M
    return [t, (h[2] + dl + er) & M, (h[3] + el + ar) & M, (h[4] + al + br) & M, (h[0] + bl + cr) & M]


def signed(b):
    return (b - 256) & M if b >= 128 else b


def uid(data, sign_extend_full_blocks=True):
    h = [0xEFCDAB89, 0x98BADCFE, 0xC3D2E1F0, 0x67452301, 0x10325476]
    n = len(data)
    full = n - n % 64
    for at in range(0, full, 64):
        w = []
        for i in range(16):
            b = [data[at + 4 * i + k] for k in range(4)]
            if sign_extend_full_blocks:
                b = [signed(x) for x in b]
            w.append((((b[3] << 8 | b[2]) << 8 | b[1]) << 8 | b[0]) & M)
        h = compress(h, w)
    block = bytearray(64)
    rest = data[full:]
    block[:len(rest)] = rest
    block[len(rest)] ^= 0x80
    if len(rest) > 55:
        h = compress(h, [int.from_bytes(block[4 * i:4 * i + 4], 'little') for i in range(16)])
        block = bytearray(64)
    w = [int.from_bytes(block[4 * i:4 * i + 4], 'little') for i in range(16)]
    w[14] = (n * 8) & M
    w[15] = n >> 29
    h = compress(h, w)
    return ((h[0] ^ h[2] ^ h[4]) + (h[1] ^ h[3])) & M


def main():
    e9 = bytearray(b'abcdefghij' + b'k' * 61)
    e9[10] = 0xE9
    cases = [
        ('empty', b''),
        ('abc', b'abc'),
        ('55 bytes', b'x' * 55),
        ('56 bytes', b'x' * 56),
        ('64 bytes', b'y' * 64),
        ('71 bytes with 0xE9', bytes(e9)),
    ]
    for name, data in cases:
        print('%-22s 0x%08X' % (name, uid(data)))
    print('%-22s 0x%08X' % ('71 bytes unsigned', uid(bytes(e9), False)))


if __name__ == '__main__':
    main()
