#!/usr/bin/env python3
"""Writes cryptolib/hash/sha512_avx2_blocks.cpp: the SHA-384/512 compression for AVX2 and BMI2
as one assembly function. Run: tools/sha512_avx2_asm.py > cryptolib/hash/sha512_avx2_blocks.cpp;
with --check FILE it says whether FILE is what it writes (a test does).

The rounds run on the scalar units, the message schedule on the vector units, two blocks in
one register (a 128-bit half each, two words of a block a step). The schedule costs nothing on
the vector units; what it costs is room in the instructions the core takes in each cycle beside
the rounds, which are bound by the scalar units. So each block carries half a pair's schedule:
the second block of a pair computes the next pair's words 16 to 47, and the first block of a
pair its own words 48 to 79, eight steps every forty rounds, each step's instructions after the
odd-numbered ones of the first sixteen of a round's instructions. That order, the round's own
order and the placement were measured on a Zen 3 core: a step's instructions placed late in a
round, or one after every instruction, cost several percent more. Only the first block of a
call computes its pair's whole schedule among its rounds (a step every two rounds), and the
last block of a call whose count is even has no schedule left to run.

Memory: the caller's buffer holds two pairs' W + K (1,280 bytes each, a 32-byte slot per two
words of both blocks). The last block of a call of one block or of an even count clears what
the call wrote among its rounds (the same stores in a burst after the call cost some 2% of a
1 KiB digest on a Zen 3 core); after an odd count of three or more the caller clears both.
The table of constants has K[2j], K[2j + 1] twice in slot j, so that one addition adds them
to both halves.
"""

import sys

STATE = ['rax', 'rbx', 'rcx', 'rdx', 'r8', 'r9', 'r10', 'r11']
# a ^ b of one round is b ^ c of the next: the two registers swap roles every round.
A_XOR_B = ['r14', 'r15']
# r12 and r13 are the round's temporaries (r13 carries Sigma0(a) into the next round), rsi a
# copy of f; rdi points at the W + K the rounds read, rbp at what the steps write.
ROUND_TEMP_FREE_AFTER = 21  # the last of a round's instructions that reads r12
SPREAD_STEP_POSITIONS = [1, 3, 5, 7, 9, 11, 13, 15]  # a step's instruction after these
SPREAD_SPANS = [0, 4, 9, 13, 18, 22, 27, 31, 36]  # step j among rounds SPANS[j] .. SPANS[j + 1] - 1

# Frame (bytes from rsp)
F_STATE, F_NEXT_DATA, F_END, F_STEP_K, F_CUR, F_NEXT, F_K, F_ROUNDS_END, F_LEFT, F_SECOND = range(0, 80, 8)
FRAME = 88
SAVED = ['rbx', 'rbp', 'r12', 'r13', 'r14', 'r15']

out = []


def ins(text):
    out.append('  ' + text)


def label(name):
    out.append(name + ':')


def names(i):
    """a .. h of round i: each round's new a is the register the last h was in."""
    return [STATE[(j - i) % 8] for j in range(8)]


def round_ops(i, w_plus_k):
    """Round i from W + K at w_plus_k; Sigma0(a) is added at the start of the next round."""
    a, b, c, d, e, f, g, h = names(i)
    ab, bc = A_XOR_B[i % 2], A_XOR_B[(i + 1) % 2]
    return [
        f'addq {w_plus_k}, %{h}',
        f'andq %{e}, %rsi',  # e & f
        f'rorxq $14, %{e}, %r12',
        f'rorxq $18, %{e}, %{ab}',
        f'addq %r13, %{a}',  # a += Sigma0 of the round before
        f'addq %rsi, %{h}',
        f'andnq %{g}, %{e}, %rsi',  # ~e & g: Ch's terms share no bit, so both are added
        f'xorq %{ab}, %r12',
        f'rorxq $41, %{e}, %{ab}',
        f'addq %rsi, %{h}',
        f'xorq %{ab}, %r12',  # Sigma1(e)
        f'movq %{a}, %{ab}',
        f'addq %r12, %{h}',  # h = T1
        f'xorq %{b}, %{ab}',  # a ^ b
        f'rorxq $28, %{a}, %r13',
        f'rorxq $34, %{a}, %r12',
        f'addq %{h}, %{d}',  # new e
        f'andq %{ab}, %{bc}',
        f'xorq %r12, %r13',
        f'rorxq $39, %{a}, %r12',
        f'xorq %{b}, %{bc}',  # Maj(a, b, c) = ((a ^ b) & (b ^ c)) ^ b
        f'xorq %r12, %r13',  # Sigma0(a)
        f'addq %{bc}, %{h}',  # new a, less Sigma0(a)
        f'movq %{e}, %rsi',  # the next round's f
    ]


def x(j):
    return f'%ymm{j % 8}'


def step_ops(j):
    """Words 2j, 2j + 1 (mod 16) of both blocks into ymm(j mod 8): ymm8 holds the shuffle
    that rotates each word by a byte; ymm9 to ymm13 are temporaries."""
    w16, w14, w8, w6, w2 = x(j), x(j + 1), x(j + 4), x(j + 5), x(j + 7)
    return [
        f'vpalignr $8, {w16}, {w14}, %ymm9',  # W[t-15], W[t-14]
        f'vpalignr $8, {w8}, {w6}, %ymm10',  # W[t-7], W[t-6]
        'vpsrlq $1, %ymm9, %ymm11',
        'vpsllq $63, %ymm9, %ymm12',
        f'vpaddq %ymm10, {w16}, {w16}',
        'vpsrlq $7, %ymm9, %ymm13',
        'vpor %ymm12, %ymm11, %ymm11',
        'vpshufb %ymm8, %ymm9, %ymm9',
        'vpxor %ymm13, %ymm11, %ymm11',
        f'vpsrlq $19, {w2}, %ymm10',
        'vpxor %ymm9, %ymm11, %ymm11',  # sigma0
        f'vpsllq $45, {w2}, %ymm12',
        f'vpaddq %ymm11, {w16}, {w16}',
        f'vpsrlq $61, {w2}, %ymm13',
        'vpor %ymm12, %ymm10, %ymm10',
        f'vpsllq $3, {w2}, %ymm9',
        f'vpsrlq $6, {w2}, %ymm11',
        'vpor %ymm9, %ymm13, %ymm13',
        'vpxor %ymm11, %ymm10, %ymm10',
        'vpxor %ymm13, %ymm10, %ymm10',  # sigma1
        f'vpaddq %ymm10, {w16}, {w16}',
    ]


def w_plus_k(round_in_run):
    """W + K of a run's round at rdi: slot round / 2, the half's word round % 2."""
    return f'{32 * (round_in_run // 2) + 8 * (round_in_run % 2)}(%rdi)'


def after_positions(scalar, vector, positions):
    """The vector instructions after the scalar ones at these positions of each round."""
    merged, v = [], 0
    for n, op in enumerate(scalar):
        merged.append(op)
        if n % 24 in positions and v < len(vector):
            merged.append(vector[v])
            v += 1
    assert v == len(vector)
    return merged


def clear_read_and_other(p):
    """rdi at the high halves of the slots being read, rbp at the other buffer's."""
    return [f'vmovdqa %ymm9, {32 * p - 16}(%rdi)', f'vmovdqa %ymm9, {32 * p}(%rbp)']


def clear_lone_block(p):
    """rdi at slot 32 of the only buffer: slot 32 + p, read, and four of slots 0..31."""
    return [f'vmovdqa %ymm9, {32 * p}(%rdi)'] + [f'vmovdqa %ymm9, {32 * (4 * p + i) - 1024}(%rdi)'
                                                 for i in range(4)]


def dense_sixteen_rounds(with_steps, clearing=None):
    """16 rounds from slots 0..7 at rdi; with steps, slots 8..15 of the same pair at rdi + 256
    (constants at rbp + 256), one step every two rounds. With clearing(p): its stores of zero
    (ymm9) after rounds 2p and 2p + 1, which read slot p."""
    for p in range(8):
        scalar = round_ops(2 * p, w_plus_k(2 * p)) + round_ops(2 * p + 1, w_plus_k(2 * p + 1))
        if with_steps:
            vector = step_ops(p) + [f'vpaddq {256 + 32 * p}(%rbp), {x(p)}, %ymm9',
                                    f'vmovdqa %ymm9, {256 + 32 * p}(%rdi)']
            scalar = after_positions(scalar, vector, range(1, 24, 2))
        if clearing:
            scalar += clearing(p)
        for op in scalar:
            ins(op)


def spread_forty_rounds():
    """40 rounds from 20 slots at rdi; eight steps to slots 0..7 at rbp, their constants at the
    pointer kept at F_STEP_K (added in a gap of r12's use, at the end of the step's rounds)."""
    rounds = [round_ops(r, w_plus_k(r)) for r in range(40)]
    for j in range(8):
        first, last = SPREAD_SPANS[j], SPREAD_SPANS[j + 1]
        scalar = [op for r in range(first, last) for op in rounds[r]]
        at = (last - first - 1) * 24 + ROUND_TEMP_FREE_AFTER + 1
        head = after_positions(scalar[:at], step_ops(j), SPREAD_STEP_POSITIONS)
        store = [f'movq {F_STEP_K}(%rsp), %r12', f'vpaddq {32 * j}(%r12), {x(j)}, %ymm9',
                 f'vmovdqa %ymm9, {32 * j}(%rbp)']
        for op in head + store + scalar[at:]:
            ins(op)
    for r in range(SPREAD_SPANS[-1], 40):
        for op in rounds[r]:
            ins(op)


def start_block():
    ins('xorl %r13d, %r13d')
    ins(f'movq %rbx, %{A_XOR_B[1]}')
    ins(f'xorq %rcx, %{A_XOR_B[1]}')
    ins('movq %r9, %rsi')


def end_block():
    """The state at F_STATE plus the registers; then the next block, or the end of the call."""
    ins('addq %r13, %rax')
    ins(f'movq {F_STATE}(%rsp), %r12')
    for j, r in enumerate(STATE):
        ins(f'addq {8 * j}(%r12), %{r}')
        ins(f'movq %{r}, {8 * j}(%r12)')
    ins(f'decq {F_LEFT}(%rsp)')
    ins('jz .Lvy_sha512_done')


def load_pair():
    """Words 0..15 of the blocks at r12 (low halves) and r13 (high) into ymm0..7, their W + K
    to slots 0..7 at rbp; the constants at r14."""
    ins('vmovdqa .Lvy_sha512_byte_swap(%rip), %ymm15')
    for j in range(8):
        ins(f'vmovdqu {16 * j}(%r12), %xmm{j}')
        ins(f'vinserti128 $1, {16 * j}(%r13), %ymm{j}, %ymm{j}')
        ins(f'vpshufb %ymm15, %ymm{j}, %ymm{j}')
        ins(f'vpaddq {32 * j}(%r14), %ymm{j}, %ymm9')
        ins(f'vmovdqa %ymm9, {32 * j}(%rbp)')


def load_state_from_frame():
    ins(f'movq {F_STATE}(%rsp), %r12')
    for j, r in enumerate(STATE):
        ins(f'movq {8 * j}(%r12), %{r}')


def function():
    label('vy_sha512_avx2_blocks')
    ins('.cfi_startproc')
    ins('endbr64')
    for r in SAVED:
        ins(f'pushq %{r}')
        ins('.cfi_adjust_cfa_offset 8')
        ins(f'.cfi_rel_offset %{r}, 0')
    ins(f'subq ${FRAME}, %rsp')
    ins(f'.cfi_adjust_cfa_offset {FRAME}')
    # rdi state, rsi data, rdx blocks (at least one), rcx the W + K buffer, r8 the constants
    ins(f'movq %rdi, {F_STATE}(%rsp)')
    ins(f'movq %rdx, {F_LEFT}(%rsp)')
    ins('shlq $7, %rdx')
    ins('addq %rsi, %rdx')
    ins(f'movq %rdx, {F_END}(%rsp)')
    ins(f'movq %rcx, {F_CUR}(%rsp)')
    ins('leaq 1280(%rcx), %rax')
    ins(f'movq %rax, {F_NEXT}(%rsp)')
    ins(f'movq %r8, {F_K}(%rsp)')

    out.append('  # The call\'s first pair (its first block twice when it has one block only): the')
    out.append('  # whole schedule among the first block\'s rounds.')
    ins('movq %rsi, %r12')
    ins('leaq 128(%rsi), %r13')
    ins('cmpq %rdx, %r13')
    ins('cmovaeq %rsi, %r13')
    ins('leaq 256(%rsi), %rax')
    ins(f'movq %rax, {F_NEXT_DATA}(%rsp)')
    ins('movq %rcx, %rbp')
    ins('movq %r8, %r14')
    load_pair()
    ins('vmovdqa .Lvy_sha512_rotate_by_8(%rip), %ymm8')
    load_state_from_frame()
    ins(f'movq {F_CUR}(%rsp), %rdi')
    ins(f'movq {F_K}(%rsp), %rbp')
    ins('leaq 1024(%rbp), %r12')
    ins(f'movq %r12, {F_ROUNDS_END}(%rsp)')
    start_block()
    out.append('  .p2align 5')
    label('.Lvy_sha512_dense')
    dense_sixteen_rounds(True)
    ins('addq $256, %rdi')
    ins('addq $256, %rbp')
    ins(f'cmpq {F_ROUNDS_END}(%rsp), %rbp')
    ins('jne .Lvy_sha512_dense')

    ins(f'cmpq $1, {F_LEFT}(%rsp)')
    ins('je .Lvy_sha512_lone_block_end')
    out.append('  # The first block\'s last sixteen rounds.')
    dense_sixteen_rounds(False)
    end_block()

    out.append('  # A pair\'s second block (the high halves): loads the next pair (its one block')
    out.append('  # twice when one is left) and runs the next pair\'s steps 8 to 23.')
    label('.Lvy_sha512_second_block')
    ins(f'movq {F_NEXT_DATA}(%rsp), %r12')
    ins(f'movq {F_END}(%rsp), %rdi')
    ins('cmpq %rdi, %r12')
    ins('jae .Lvy_sha512_last_block')
    ins('leaq 128(%r12), %r13')
    ins('cmpq %rdi, %r13')
    ins('cmovaeq %r12, %r13')
    ins('leaq 256(%r12), %rax')
    ins(f'movq %rax, {F_NEXT_DATA}(%rsp)')
    ins(f'movq {F_NEXT}(%rsp), %rbp')
    ins(f'movq {F_K}(%rsp), %r14')
    load_pair()
    ins('leaq 256(%rbp), %rbp')
    ins(f'movq {F_K}(%rsp), %rax')
    ins('addq $256, %rax')
    ins(f'movq %rax, {F_STEP_K}(%rsp)')
    ins(f'movq {F_CUR}(%rsp), %rdi')
    ins('leaq 1296(%rdi), %rax')
    ins(f'movq %rax, {F_ROUNDS_END}(%rsp)')
    ins('addq $16, %rdi')
    ins(f'movq $1, {F_SECOND}(%rsp)')
    load_state_from_frame()
    start_block()
    ins('jmp .Lvy_sha512_spread')

    out.append('  # A pair\'s first block, after the call\'s first (the low halves): its own steps')
    out.append('  # 24 to 39, each written before the rounds that read it.')
    label('.Lvy_sha512_first_block')
    ins(f'movq {F_CUR}(%rsp), %rdi')
    ins('leaq 768(%rdi), %rbp')
    ins('leaq 1280(%rdi), %r12')
    ins(f'movq %r12, {F_ROUNDS_END}(%rsp)')
    ins(f'movq {F_K}(%rsp), %r12')
    ins('addq $768, %r12')
    ins(f'movq %r12, {F_STEP_K}(%rsp)')
    ins(f'movq $0, {F_SECOND}(%rsp)')
    start_block()
    out.append('  .p2align 5')
    label('.Lvy_sha512_spread')
    spread_forty_rounds()
    ins('addq $640, %rdi')
    ins('addq $256, %rbp')
    ins(f'addq $256, {F_STEP_K}(%rsp)')
    ins(f'cmpq {F_ROUNDS_END}(%rsp), %rdi')
    ins('jne .Lvy_sha512_spread')
    end_block()
    ins(f'cmpq $0, {F_SECOND}(%rsp)')
    ins('je .Lvy_sha512_second_block')
    out.append('  # The pair is done: the next one\'s W + K becomes the current.')
    ins(f'movq {F_CUR}(%rsp), %r12')
    ins(f'movq {F_NEXT}(%rsp), %r13')
    ins(f'movq %r13, {F_CUR}(%rsp)')
    ins(f'movq %r12, {F_NEXT}(%rsp)')
    ins('jmp .Lvy_sha512_first_block')

    label('.Lvy_sha512_done')
    ins('vzeroupper')
    ins(f'addq ${FRAME}, %rsp')
    ins(f'.cfi_adjust_cfa_offset -{FRAME}')
    for r in reversed(SAVED):
        ins(f'popq %{r}')
        ins('.cfi_adjust_cfa_offset -8')
        ins(f'.cfi_restore %{r}')
    ins('ret')

    label('.Lvy_sha512_last_block')
    out.append('  # No pair after this one: the block\'s rounds alone, which clear both buffers as')
    out.append('  # they go (in a burst after the call, the stores cost more than these rounds\' gaps).')
    ins(f'movq {F_CUR}(%rsp), %rdi')
    ins('leaq 1296(%rdi), %r12')
    ins(f'movq %r12, {F_ROUNDS_END}(%rsp)')
    ins('addq $16, %rdi')
    ins(f'movq {F_NEXT}(%rsp), %rbp')
    ins('vpxor %ymm9, %ymm9, %ymm9')
    start_block()
    out.append('  .p2align 5')
    label('.Lvy_sha512_last_plain')
    dense_sixteen_rounds(False, clearing=clear_read_and_other)
    ins('addq $256, %rdi')
    ins('addq $256, %rbp')
    ins(f'cmpq {F_ROUNDS_END}(%rsp), %rdi')
    ins('jne .Lvy_sha512_last_plain')
    end_block()
    out.append('  # A call of one block: its last sixteen rounds clear the buffer as they go.')
    label('.Lvy_sha512_lone_block_end')
    ins('vpxor %ymm9, %ymm9, %ymm9')
    dense_sixteen_rounds(False, clearing=clear_lone_block)
    end_block()
    ins('.cfi_endproc')


def byte_row(values):
    return '  .byte ' + ', '.join(str(v) for v in values * 2)


def text():
    function()
    lines = []
    print = lines.append
    print('// Written by tools/sha512_avx2_asm.py, which explains it; change that and run it again.')
    print('//')
    print('// vy_sha512_avx2_blocks(state, data, blocks, wk, kPairs): the SHA-384/512 compression of')
    print('// blocks >= 1 whole blocks for AVX2 and BMI2 (sha512_avx2.cpp calls it).')
    print('#if defined(__x86_64__)')
    print('__asm__(R"(')
    print('  .pushsection .text.vy_sha512_avx2_blocks,"ax",@progbits')
    print('  .globl vy_sha512_avx2_blocks')
    print('  .hidden vy_sha512_avx2_blocks')
    print('  .type vy_sha512_avx2_blocks, @function')
    print('  .p2align 6')
    print('\n'.join(out))
    print('  .size vy_sha512_avx2_blocks, .-vy_sha512_avx2_blocks')
    print('  .popsection')
    print('  .pushsection .rodata.vy_sha512_avx2_masks,"a",@progbits')
    print('  .p2align 5')
    print('.Lvy_sha512_rotate_by_8:')
    print(byte_row([1, 2, 3, 4, 5, 6, 7, 0, 9, 10, 11, 12, 13, 14, 15, 8]))
    print('.Lvy_sha512_byte_swap:')
    print(byte_row([7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8]))
    print('  .popsection')
    print(')");')
    print('#endif')
    return '\n'.join(lines) + '\n'


def main():
    if len(sys.argv) == 3 and sys.argv[1] == '--check':
        with open(sys.argv[2]) as f:
            if f.read() != text():
                sys.exit(f'{sys.argv[2]} is not what {sys.argv[0]} writes: run it again')
        return
    sys.stdout.write(text())


if __name__ == '__main__':
    main()
