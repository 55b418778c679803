// The squaring loop of p256_square_loop.h, written as a whole function in
// assembly: it needs all fifteen general registers (the element, the
// eight-limb square, two scratch limbs and RDX for MULX), more than an
// inline block can claim where the compiler keeps a frame pointer. The
// square is mont_mul_adx4.h's (the six cross products once, doubled, the
// four squares added, the low half reduced by P-256's shift rounds, the
// high half added and p subtracted unless that borrows), with its operand
// read from registers.
#include "cryptolib/ec/pcurve/p256_square_loop.h"

#if defined(__x86_64__)

// P-256's reduction round on the window T0..T3 (m = T0, -p^-1 = 1 mod
// 2^64): m 2^96 - m enters limbs 1 and 2 by shifts, m p3 by one MULX; the
// top limb of the sum becomes the window's new top in T0's register.
#define VY_P256_LOOP_ROUND(T0, T1, T2, T3)    \
  "movq %" T0 ", %rdx\n\t"                    \
  "movq %" T0 ", %rsi\n\t"                    \
  "shlq $32, %rsi\n\t"                        \
  "shrq $32, %" T0 "\n\t"                     \
  "mulxq .Lvy_p256_loop_p3(%rip), %rdi, %rdx\n\t" \
  "addq %rsi, %" T1 "\n\t"                    \
  "adcq %" T0 ", %" T2 "\n\t"                 \
  "adcq %rdi, %" T3 "\n\t"                    \
  "adcq $0, %rdx\n\t"                         \
  "movq %rdx, %" T0 "\n\t"

// Registers: the element a0..a3 in r8..r11; the square c0..c7 in rax, rbx,
// rcx, rbp, r12..r15; rsi and rdi scratch; the count on the stack.
__asm__(
    ".pushsection .rodata\n\t"
    ".p2align 3\n"
    ".Lvy_p256_loop_p1:\n\t"
    ".quad 0x00000000ffffffff\n"
    ".Lvy_p256_loop_p3:\n\t"
    ".quad 0xffffffff00000001\n\t"
    ".popsection\n\t"
    ".pushsection .text\n\t"
    ".p2align 5\n\t"
    ".globl VyP256SquareTimesAdx\n\t"
    ".hidden VyP256SquareTimesAdx\n\t"
    ".type VyP256SquareTimesAdx, @function\n"
    "VyP256SquareTimesAdx:\n\t"
    ".cfi_startproc\n\t"
    "pushq %rbx\n\t"
    ".cfi_adjust_cfa_offset 8\n\t"
    "pushq %rbp\n\t"
    ".cfi_adjust_cfa_offset 8\n\t"
    "pushq %r12\n\t"
    ".cfi_adjust_cfa_offset 8\n\t"
    "pushq %r13\n\t"
    ".cfi_adjust_cfa_offset 8\n\t"
    "pushq %r14\n\t"
    ".cfi_adjust_cfa_offset 8\n\t"
    "pushq %r15\n\t"
    ".cfi_adjust_cfa_offset 8\n\t"
    "pushq %rdi\n\t"
    ".cfi_adjust_cfa_offset 8\n\t"
    "pushq %rdx\n\t"
    ".cfi_adjust_cfa_offset 8\n\t"
    "movq 0(%rsi), %r8\n\t"
    "movq 8(%rsi), %r9\n\t"
    "movq 16(%rsi), %r10\n\t"
    "movq 24(%rsi), %r11\n"
    ".Lvy_p256_loop_square:\n\t"
    // Cross products a_i a_j (i < j) into c1 ... c6.
    "movq %r8, %rdx\n\t"
    "mulxq %r9, %rbx, %rcx\n\t"
    "mulxq %r10, %rsi, %rbp\n\t"
    "addq %rsi, %rcx\n\t"
    "mulxq %r11, %rsi, %r12\n\t"
    "adcq %rsi, %rbp\n\t"
    "adcq $0, %r12\n\t"
    "movq %r9, %rdx\n\t"
    "mulxq %r10, %rsi, %rdi\n\t"
    "mulxq %r11, %rax, %r13\n\t"
    "addq %rsi, %rbp\n\t"
    "adcq %rdi, %r12\n\t"
    "adcq $0, %r13\n\t"
    "addq %rax, %r12\n\t"
    "adcq $0, %r13\n\t"
    "movq %r10, %rdx\n\t"
    "mulxq %r11, %rsi, %r14\n\t"
    "addq %rsi, %r13\n\t"
    "adcq $0, %r14\n\t"
    // Doubled, the carry in c7.
    "xorl %r15d, %r15d\n\t"
    "addq %rbx, %rbx\n\t"
    "adcq %rcx, %rcx\n\t"
    "adcq %rbp, %rbp\n\t"
    "adcq %r12, %r12\n\t"
    "adcq %r13, %r13\n\t"
    "adcq %r14, %r14\n\t"
    "adcq $0, %r15\n\t"
    // The squares a_i^2 at limbs 2i and 2i + 1 (MOV and MULX keep CF).
    "movq %r8, %rdx\n\t"
    "mulxq %rdx, %rax, %rdi\n\t"
    "addq %rdi, %rbx\n\t"
    "movq %r9, %rdx\n\t"
    "mulxq %rdx, %rsi, %rdi\n\t"
    "adcq %rsi, %rcx\n\t"
    "adcq %rdi, %rbp\n\t"
    "movq %r10, %rdx\n\t"
    "mulxq %rdx, %rsi, %rdi\n\t"
    "adcq %rsi, %r12\n\t"
    "adcq %rdi, %r13\n\t"
    "movq %r11, %rdx\n\t"
    "mulxq %rdx, %rsi, %rdi\n\t"
    "adcq %rsi, %r14\n\t"
    "adcq %rdi, %r15\n\t"
    // The low half reduced in four rounds, the window back at c0 ... c3.
    VY_P256_LOOP_ROUND("rax", "rbx", "rcx", "rbp")
    VY_P256_LOOP_ROUND("rbx", "rcx", "rbp", "rax")
    VY_P256_LOOP_ROUND("rcx", "rbp", "rax", "rbx")
    VY_P256_LOOP_ROUND("rbp", "rax", "rbx", "rcx")
    // Plus the high half, below 2p, the top bit in rsi; p subtracted from
    // a copy in r8 ... r11 and the sum kept where that borrows.
    "xorl %esi, %esi\n\t"
    "addq %r12, %rax\n\t"
    "adcq %r13, %rbx\n\t"
    "adcq %r14, %rcx\n\t"
    "adcq %r15, %rbp\n\t"
    "adcq $0, %rsi\n\t"
    "movq %rax, %r8\n\t"
    "movq %rbx, %r9\n\t"
    "movq %rcx, %r10\n\t"
    "movq %rbp, %r11\n\t"
    "subq $-1, %r8\n\t"
    "sbbq .Lvy_p256_loop_p1(%rip), %r9\n\t"
    "sbbq $0, %r10\n\t"
    "sbbq .Lvy_p256_loop_p3(%rip), %r11\n\t"
    "sbbq $0, %rsi\n\t"
    "cmovcq %rax, %r8\n\t"
    "cmovcq %rbx, %r9\n\t"
    "cmovcq %rcx, %r10\n\t"
    "cmovcq %rbp, %r11\n\t"
    // The count is public: the loop's branch depends on it alone.
    "decq 0(%rsp)\n\t"
    "jnz .Lvy_p256_loop_square\n\t"
    "popq %rdx\n\t"
    ".cfi_adjust_cfa_offset -8\n\t"
    "popq %rdi\n\t"
    ".cfi_adjust_cfa_offset -8\n\t"
    "movq %r8, 0(%rdi)\n\t"
    "movq %r9, 8(%rdi)\n\t"
    "movq %r10, 16(%rdi)\n\t"
    "movq %r11, 24(%rdi)\n\t"
    // The square's limbs are left in no register.
    "xorl %eax, %eax\n\t"
    "xorl %ecx, %ecx\n\t"
    "xorl %esi, %esi\n\t"
    "xorl %r8d, %r8d\n\t"
    "xorl %r9d, %r9d\n\t"
    "xorl %r10d, %r10d\n\t"
    "xorl %r11d, %r11d\n\t"
    "popq %r15\n\t"
    ".cfi_adjust_cfa_offset -8\n\t"
    "popq %r14\n\t"
    ".cfi_adjust_cfa_offset -8\n\t"
    "popq %r13\n\t"
    ".cfi_adjust_cfa_offset -8\n\t"
    "popq %r12\n\t"
    ".cfi_adjust_cfa_offset -8\n\t"
    "popq %rbp\n\t"
    ".cfi_adjust_cfa_offset -8\n\t"
    "popq %rbx\n\t"
    ".cfi_adjust_cfa_offset -8\n\t"
    "ret\n\t"
    ".cfi_endproc\n\t"
    ".size VyP256SquareTimesAdx, .-VyP256SquareTimesAdx\n\t"
    ".popsection\n");

#undef VY_P256_LOOP_ROUND

#endif
