// Written by tools/sha512_avx2_asm.py, which explains it; change that and run it again.
//
// vy_sha512_avx2_blocks(state, data, blocks, wk, kPairs): the SHA-384/512 compression of
// blocks >= 1 whole blocks for AVX2 and BMI2 (sha512_avx2.cpp calls it).
#if defined(__x86_64__)
__asm__(R"(
  .pushsection .text.vy_sha512_avx2_blocks,"ax",@progbits
  .globl vy_sha512_avx2_blocks
  .hidden vy_sha512_avx2_blocks
  .type vy_sha512_avx2_blocks, @function
  .p2align 6
vy_sha512_avx2_blocks:
  .cfi_startproc
  endbr64
  pushq %rbx
  .cfi_adjust_cfa_offset 8
  .cfi_rel_offset %rbx, 0
  pushq %rbp
  .cfi_adjust_cfa_offset 8
  .cfi_rel_offset %rbp, 0
  pushq %r12
  .cfi_adjust_cfa_offset 8
  .cfi_rel_offset %r12, 0
  pushq %r13
  .cfi_adjust_cfa_offset 8
  .cfi_rel_offset %r13, 0
  pushq %r14
  .cfi_adjust_cfa_offset 8
  .cfi_rel_offset %r14, 0
  pushq %r15
  .cfi_adjust_cfa_offset 8
  .cfi_rel_offset %r15, 0
  subq $88, %rsp
  .cfi_adjust_cfa_offset 88
  movq %rdi, 0(%rsp)
  movq %rdx, 64(%rsp)
  shlq $7, %rdx
  addq %rsi, %rdx
  movq %rdx, 16(%rsp)
  movq %rcx, 32(%rsp)
  leaq 1280(%rcx), %rax
  movq %rax, 40(%rsp)
  movq %r8, 48(%rsp)
  # The call's first pair (its first block twice when it has one block only): the
  # whole schedule among the first block's rounds.
  movq %rsi, %r12
  leaq 128(%rsi), %r13
  cmpq %rdx, %r13
  cmovaeq %rsi, %r13
  leaq 256(%rsi), %rax
  movq %rax, 8(%rsp)
  movq %rcx, %rbp
  movq %r8, %r14
  vmovdqa .Lvy_sha512_byte_swap(%rip), %ymm15
  vmovdqu 0(%r12), %xmm0
  vinserti128 $1, 0(%r13), %ymm0, %ymm0
  vpshufb %ymm15, %ymm0, %ymm0
  vpaddq 0(%r14), %ymm0, %ymm9
  vmovdqa %ymm9, 0(%rbp)
  vmovdqu 16(%r12), %xmm1
  vinserti128 $1, 16(%r13), %ymm1, %ymm1
  vpshufb %ymm15, %ymm1, %ymm1
  vpaddq 32(%r14), %ymm1, %ymm9
  vmovdqa %ymm9, 32(%rbp)
  vmovdqu 32(%r12), %xmm2
  vinserti128 $1, 32(%r13), %ymm2, %ymm2
  vpshufb %ymm15, %ymm2, %ymm2
  vpaddq 64(%r14), %ymm2, %ymm9
  vmovdqa %ymm9, 64(%rbp)
  vmovdqu 48(%r12), %xmm3
  vinserti128 $1, 48(%r13), %ymm3, %ymm3
  vpshufb %ymm15, %ymm3, %ymm3
  vpaddq 96(%r14), %ymm3, %ymm9
  vmovdqa %ymm9, 96(%rbp)
  vmovdqu 64(%r12), %xmm4
  vinserti128 $1, 64(%r13), %ymm4, %ymm4
  vpshufb %ymm15, %ymm4, %ymm4
  vpaddq 128(%r14), %ymm4, %ymm9
  vmovdqa %ymm9, 128(%rbp)
  vmovdqu 80(%r12), %xmm5
  vinserti128 $1, 80(%r13), %ymm5, %ymm5
  vpshufb %ymm15, %ymm5, %ymm5
  vpaddq 160(%r14), %ymm5, %ymm9
  vmovdqa %ymm9, 160(%rbp)
  vmovdqu 96(%r12), %xmm6
  vinserti128 $1, 96(%r13), %ymm6, %ymm6
  vpshufb %ymm15, %ymm6, %ymm6
  vpaddq 192(%r14), %ymm6, %ymm9
  vmovdqa %ymm9, 192(%rbp)
  vmovdqu 112(%r12), %xmm7
  vinserti128 $1, 112(%r13), %ymm7, %ymm7
  vpshufb %ymm15, %ymm7, %ymm7
  vpaddq 224(%r14), %ymm7, %ymm9
  vmovdqa %ymm9, 224(%rbp)
  vmovdqa .Lvy_sha512_rotate_by_8(%rip), %ymm8
  movq 0(%rsp), %r12
  movq 0(%r12), %rax
  movq 8(%r12), %rbx
  movq 16(%r12), %rcx
  movq 24(%r12), %rdx
  movq 32(%r12), %r8
  movq 40(%r12), %r9
  movq 48(%r12), %r10
  movq 56(%r12), %r11
  movq 32(%rsp), %rdi
  movq 48(%rsp), %rbp
  leaq 1024(%rbp), %r12
  movq %r12, 56(%rsp)
  xorl %r13d, %r13d
  movq %rbx, %r15
  xorq %rcx, %r15
  movq %r9, %rsi
  .p2align 5
.Lvy_sha512_dense:
  addq 0(%rdi), %r11
  andq %r8, %rsi
  vpalignr $8, %ymm0, %ymm1, %ymm9
  rorxq $14, %r8, %r12
  rorxq $18, %r8, %r14
  vpalignr $8, %ymm4, %ymm5, %ymm10
  addq %r13, %rax
  addq %rsi, %r11
  vpsrlq $1, %ymm9, %ymm11
  andnq %r10, %r8, %rsi
  xorq %r14, %r12
  vpsllq $63, %ymm9, %ymm12
  rorxq $41, %r8, %r14
  addq %rsi, %r11
  vpaddq %ymm10, %ymm0, %ymm0
  xorq %r14, %r12
  movq %rax, %r14
  vpsrlq $7, %ymm9, %ymm13
  addq %r12, %r11
  xorq %rbx, %r14
  vpor %ymm12, %ymm11, %ymm11
  rorxq $28, %rax, %r13
  rorxq $34, %rax, %r12
  vpshufb %ymm8, %ymm9, %ymm9
  addq %r11, %rdx
  andq %r14, %r15
  vpxor %ymm13, %ymm11, %ymm11
  xorq %r12, %r13
  rorxq $39, %rax, %r12
  vpsrlq $19, %ymm7, %ymm10
  xorq %rbx, %r15
  xorq %r12, %r13
  vpxor %ymm9, %ymm11, %ymm11
  addq %r15, %r11
  movq %r8, %rsi
  vpsllq $45, %ymm7, %ymm12
  addq 8(%rdi), %r10
  andq %rdx, %rsi
  vpaddq %ymm11, %ymm0, %ymm0
  rorxq $14, %rdx, %r12
  rorxq $18, %rdx, %r15
  vpsrlq $61, %ymm7, %ymm13
  addq %r13, %r11
  addq %rsi, %r10
  vpor %ymm12, %ymm10, %ymm10
  andnq %r9, %rdx, %rsi
  xorq %r15, %r12
  vpsllq $3, %ymm7, %ymm9
  rorxq $41, %rdx, %r15
  addq %rsi, %r10
  vpsrlq $6, %ymm7, %ymm11
  xorq %r15, %r12
  movq %r11, %r15
  vpor %ymm9, %ymm13, %ymm13
  addq %r12, %r10
  xorq %rax, %r15
  vpxor %ymm11, %ymm10, %ymm10
  rorxq $28, %r11, %r13
  rorxq $34, %r11, %r12
  vpxor %ymm13, %ymm10, %ymm10
  addq %r10, %rcx
  andq %r15, %r14
  vpaddq %ymm10, %ymm0, %ymm0
  xorq %r12, %r13
  rorxq $39, %r11, %r12
  vpaddq 256(%rbp), %ymm0, %ymm9
  xorq %rax, %r14
  xorq %r12, %r13
  vmovdqa %ymm9, 256(%rdi)
  addq %r14, %r10
  movq %rdx, %rsi
  addq 32(%rdi), %r9
  andq %rcx, %rsi
  vpalignr $8, %ymm1, %ymm2, %ymm9
  rorxq $14, %rcx, %r12
  rorxq $18, %rcx, %r14
  vpalignr $8, %ymm5, %ymm6, %ymm10
  addq %r13, %r10
  addq %rsi, %r9
  vpsrlq $1, %ymm9, %ymm11
  andnq %r8, %rcx, %rsi
  xorq %r14, %r12
  vpsllq $63, %ymm9, %ymm12
  rorxq $41, %rcx, %r14
  addq %rsi, %r9
  vpaddq %ymm10, %ymm1, %ymm1
  xorq %r14, %r12
  movq %r10, %r14
  vpsrlq $7, %ymm9, %ymm13
  addq %r12, %r9
  xorq %r11, %r14
  vpor %ymm12, %ymm11, %ymm11
  rorxq $28, %r10, %r13
  rorxq $34, %r10, %r12
  vpshufb %ymm8, %ymm9, %ymm9
  addq %r9, %rbx
  andq %r14, %r15
  vpxor %ymm13, %ymm11, %ymm11
  xorq %r12, %r13
  rorxq $39, %r10, %r12
  vpsrlq $19, %ymm0, %ymm10
  xorq %r11, %r15
  xorq %r12, %r13
  vpxor %ymm9, %ymm11, %ymm11
  addq %r15, %r9
  movq %rcx, %rsi
  vpsllq $45, %ymm0, %ymm12
  addq 40(%rdi), %r8
  andq %rbx, %rsi
  vpaddq %ymm11, %ymm1, %ymm1
  rorxq $14, %rbx, %r12
  rorxq $18, %rbx, %r15
  vpsrlq $61, %ymm0, %ymm13
  addq %r13, %r9
  addq %rsi, %r8
  vpor %ymm12, %ymm10, %ymm10
  andnq %rdx, %rbx, %rsi
  xorq %r15, %r12
  vpsllq $3, %ymm0, %ymm9
  rorxq $41, %rbx, %r15
  addq %rsi, %r8
  vpsrlq $6, %ymm0, %ymm11
  xorq %r15, %r12
  movq %r9, %r15
  vpor %ymm9, %ymm13, %ymm13
  addq %r12, %r8
  xorq %r10, %r15
  vpxor %ymm11, %ymm10, %ymm10
  rorxq $28, %r9, %r13
  rorxq $34, %r9, %r12
  vpxor %ymm13, %ymm10, %ymm10
  addq %r8, %rax
  andq %r15, %r14
  vpaddq %ymm10, %ymm1, %ymm1
  xorq %r12, %r13
  rorxq $39, %r9, %r12
  vpaddq 288(%rbp), %ymm1, %ymm9
  xorq %r10, %r14
  xorq %r12, %r13
  vmovdqa %ymm9, 288(%rdi)
  addq %r14, %r8
  movq %rbx, %rsi
  addq 64(%rdi), %rdx
  andq %rax, %rsi
  vpalignr $8, %ymm2, %ymm3, %ymm9
  rorxq $14, %rax, %r12
  rorxq $18, %rax, %r14
  vpalignr $8, %ymm6, %ymm7, %ymm10
  addq %r13, %r8
  addq %rsi, %rdx
  vpsrlq $1, %ymm9, %ymm11
  andnq %rcx, %rax, %rsi
  xorq %r14, %r12
  vpsllq $63, %ymm9, %ymm12
  rorxq $41, %rax, %r14
  addq %rsi, %rdx
  vpaddq %ymm10, %ymm2, %ymm2
  xorq %r14, %r12
  movq %r8, %r14
  vpsrlq $7, %ymm9, %ymm13
  addq %r12, %rdx
  xorq %r9, %r14
  vpor %ymm12, %ymm11, %ymm11
  rorxq $28, %r8, %r13
  rorxq $34, %r8, %r12
  vpshufb %ymm8, %ymm9, %ymm9
  addq %rdx, %r11
  andq %r14, %r15
  vpxor %ymm13, %ymm11, %ymm11
  xorq %r12, %r13
  rorxq $39, %r8, %r12
  vpsrlq $19, %ymm1, %ymm10
  xorq %r9, %r15
  xorq %r12, %r13
  vpxor %ymm9, %ymm11, %ymm11
  addq %r15, %rdx
  movq %rax, %rsi
  vpsllq $45, %ymm1, %ymm12
  addq 72(%rdi), %rcx
  andq %r11, %rsi
  vpaddq %ymm11, %ymm2, %ymm2
  rorxq $14, %r11, %r12
  rorxq $18, %r11, %r15
  vpsrlq $61, %ymm1, %ymm13
  addq %r13, %rdx
  addq %rsi, %rcx
  vpor %ymm12, %ymm10, %ymm10
  andnq %rbx, %r11, %rsi
  xorq %r15, %r12
  vpsllq $3, %ymm1, %ymm9
  rorxq $41, %r11, %r15
  addq %rsi, %rcx
  vpsrlq $6, %ymm1, %ymm11
  xorq %r15, %r12
  movq %rdx, %r15
  vpor %ymm9, %ymm13, %ymm13
  addq %r12, %rcx
  xorq %r8, %r15
  vpxor %ymm11, %ymm10, %ymm10
  rorxq $28, %rdx, %r13
  rorxq $34, %rdx, %r12
  vpxor %ymm13, %ymm10, %ymm10
  addq %rcx, %r10
  andq %r15, %r14
  vpaddq %ymm10, %ymm2, %ymm2
  xorq %r12, %r13
  rorxq $39, %rdx, %r12
  vpaddq 320(%rbp), %ymm2, %ymm9
  xorq %r8, %r14
  xorq %r12, %r13
  vmovdqa %ymm9, 320(%rdi)
  addq %r14, %rcx
  movq %r11, %rsi
  addq 96(%rdi), %rbx
  andq %r10, %rsi
  vpalignr $8, %ymm3, %ymm4, %ymm9
  rorxq $14, %r10, %r12
  rorxq $18, %r10, %r14
  vpalignr $8, %ymm7, %ymm0, %ymm10
  addq %r13, %rcx
  addq %rsi, %rbx
  vpsrlq $1, %ymm9, %ymm11
  andnq %rax, %r10, %rsi
  xorq %r14, %r12
  vpsllq $63, %ymm9, %ymm12
  rorxq $41, %r10, %r14
  addq %rsi, %rbx
  vpaddq %ymm10, %ymm3, %ymm3
  xorq %r14, %r12
  movq %rcx, %r14
  vpsrlq $7, %ymm9, %ymm13
  addq %r12, %rbx
  xorq %rdx, %r14
  vpor %ymm12, %ymm11, %ymm11
  rorxq $28, %rcx, %r13
  rorxq $34, %rcx, %r12
  vpshufb %ymm8, %ymm9, %ymm9
  addq %rbx, %r9
  andq %r14, %r15
  vpxor %ymm13, %ymm11, %ymm11
  xorq %r12, %r13
  rorxq $39, %rcx, %r12
  vpsrlq $19, %ymm2, %ymm10
  xorq %rdx, %r15
  xorq %r12, %r13
  vpxor %ymm9, %ymm11, %ymm11
  addq %r15, %rbx
  movq %r10, %rsi
  vpsllq $45, %ymm2, %ymm12
  addq 104(%rdi), %rax
  andq %r9, %rsi
  vpaddq %ymm11, %ymm3, %ymm3
  rorxq $14, %r9, %r12
  rorxq $18, %r9, %r15
  vpsrlq $61, %ymm2, %ymm13
  addq %r13, %rbx
  addq %rsi, %rax
  vpor %ymm12, %ymm10, %ymm10
  andnq %r11, %r9, %rsi
  xorq %r15, %r12
  vpsllq $3, %ymm2, %ymm9
  rorxq $41, %r9, %r15
  addq %rsi, %rax
  vpsrlq $6, %ymm2, %ymm11
  xorq %r15, %r12
  movq %rbx, %r15
  vpor %ymm9, %ymm13, %ymm13
  addq %r12, %rax
  xorq %rcx, %r15
  vpxor %ymm11, %ymm10, %ymm10
  rorxq $28, %rbx, %r13
  rorxq $34, %rbx, %r12
  vpxor %ymm13, %ymm10, %ymm10
  addq %rax, %r8
  andq %r15, %r14
  vpaddq %ymm10, %ymm3, %ymm3
  xorq %r12, %r13
  rorxq $39, %rbx, %r12
  vpaddq 352(%rbp), %ymm3, %ymm9
  xorq %rcx, %r14
  xorq %r12, %r13
  vmovdqa %ymm9, 352(%rdi)
  addq %r14, %rax
  movq %r9, %rsi
  addq 128(%rdi), %r11
  andq %r8, %rsi
  vpalignr $8, %ymm4, %ymm5, %ymm9
  rorxq $14, %r8, %r12
  rorxq $18, %r8, %r14
  vpalignr $8, %ymm0, %ymm1, %ymm10
  addq %r13, %rax
  addq %rsi, %r11
  vpsrlq $1, %ymm9, %ymm11
  andnq %r10, %r8, %rsi
  xorq %r14, %r12
  vpsllq $63, %ymm9, %ymm12
  rorxq $41, %r8, %r14
  addq %rsi, %r11
  vpaddq %ymm10, %ymm4, %ymm4
  xorq %r14, %r12
  movq %rax, %r14
  vpsrlq $7, %ymm9, %ymm13
  addq %r12, %r11
  xorq %rbx, %r14
  vpor %ymm12, %ymm11, %ymm11
  rorxq $28, %rax, %r13
  rorxq $34, %rax, %r12
  vpshufb %ymm8, %ymm9, %ymm9
  addq %r11, %rdx
  andq %r14, %r15
  vpxor %ymm13, %ymm11, %ymm11
  xorq %r12, %r13
  rorxq $39, %rax, %r12
  vpsrlq $19, %ymm3, %ymm10
  xorq %rbx, %r15
  xorq %r12, %r13
  vpxor %ymm9, %ymm11, %ymm11
  addq %r15, %r11
  movq %r8, %rsi
  vpsllq $45, %ymm3, %ymm12
  addq 136(%rdi), %r10
  andq %rdx, %rsi
  vpaddq %ymm11, %ymm4, %ymm4
  rorxq $14, %rdx, %r12
  rorxq $18, %rdx, %r15
  vpsrlq $61, %ymm3, %ymm13
  addq %r13, %r11
  addq %rsi, %r10
  vpor %ymm12, %ymm10, %ymm10
  andnq %r9, %rdx, %rsi
  xorq %r15, %r12
  vpsllq $3, %ymm3, %ymm9
  rorxq $41, %rdx, %r15
  addq %rsi, %r10
  vpsrlq $6, %ymm3, %ymm11
  xorq %r15, %r12
  movq %r11, %r15
  vpor %ymm9, %ymm13, %ymm13
  addq %r12, %r10
  xorq %rax, %r15
  vpxor %ymm11, %ymm10, %ymm10
  rorxq $28, %r11, %r13
  rorxq $34, %r11, %r12
  vpxor %ymm13, %ymm10, %ymm10
  addq %r10, %rcx
  andq %r15, %r14
  vpaddq %ymm10, %ymm4, %ymm4
  xorq %r12, %r13
  rorxq $39, %r11, %r12
  vpaddq 384(%rbp), %ymm4, %ymm9
  xorq %rax, %r14
  xorq %r12, %r13
  vmovdqa %ymm9, 384(%rdi)
  addq %r14, %r10
  movq %rdx, %rsi
  addq 160(%rdi), %r9
  andq %rcx, %rsi
  vpalignr $8, %ymm5, %ymm6, %ymm9
  rorxq $14, %rcx, %r12
  rorxq $18, %rcx, %r14
  vpalignr $8, %ymm1, %ymm2, %ymm10
  addq %r13, %r10
  addq %rsi, %r9
  vpsrlq $1, %ymm9, %ymm11
  andnq %r8, %rcx, %rsi
  xorq %r14, %r12
  vpsllq $63, %ymm9, %ymm12
  rorxq $41, %rcx, %r14
  addq %rsi, %r9
  vpaddq %ymm10, %ymm5, %ymm5
  xorq %r14, %r12
  movq %r10, %r14
  vpsrlq $7, %ymm9, %ymm13
  addq %r12, %r9
  xorq %r11, %r14
  vpor %ymm12, %ymm11, %ymm11
  rorxq $28, %r10, %r13
  rorxq $34, %r10, %r12
  vpshufb %ymm8, %ymm9, %ymm9
  addq %r9, %rbx
  andq %r14, %r15
  vpxor %ymm13, %ymm11, %ymm11
  xorq %r12, %r13
  rorxq $39, %r10, %r12
  vpsrlq $19, %ymm4, %ymm10
  xorq %r11, %r15
  xorq %r12, %r13
  vpxor %ymm9, %ymm11, %ymm11
  addq %r15, %r9
  movq %rcx, %rsi
  vpsllq $45, %ymm4, %ymm12
  addq 168(%rdi), %r8
  andq %rbx, %rsi
  vpaddq %ymm11, %ymm5, %ymm5
  rorxq $14, %rbx, %r12
  rorxq $18, %rbx, %r15
  vpsrlq $61, %ymm4, %ymm13
  addq %r13, %r9
  addq %rsi, %r8
  vpor %ymm12, %ymm10, %ymm10
  andnq %rdx, %rbx, %rsi
  xorq %r15, %r12
  vpsllq $3, %ymm4, %ymm9
  rorxq $41, %rbx, %r15
  addq %rsi, %r8
  vpsrlq $6, %ymm4, %ymm11
  xorq %r15, %r12
  movq %r9, %r15
  vpor %ymm9, %ymm13, %ymm13
  addq %r12, %r8
  xorq %r10, %r15
  vpxor %ymm11, %ymm10, %ymm10
  rorxq $28, %r9, %r13
  rorxq $34, %r9, %r12
  vpxor %ymm13, %ymm10, %ymm10
  addq %r8, %rax
  andq %r15, %r14
  vpaddq %ymm10, %ymm5, %ymm5
  xorq %r12, %r13
  rorxq $39, %r9, %r12
  vpaddq 416(%rbp), %ymm5, %ymm9
  xorq %r10, %r14
  xorq %r12, %r13
  vmovdqa %ymm9, 416(%rdi)
  addq %r14, %r8
  movq %rbx, %rsi
  addq 192(%rdi), %rdx
  andq %rax, %rsi
  vpalignr $8, %ymm6, %ymm7, %ymm9
  rorxq $14, %rax, %r12
  rorxq $18, %rax, %r14
  vpalignr $8, %ymm2, %ymm3, %ymm10
  addq %r13, %r8
  addq %rsi, %rdx
  vpsrlq $1, %ymm9, %ymm11
  andnq %rcx, %rax, %rsi
  xorq %r14, %r12
  vpsllq $63, %ymm9, %ymm12
  rorxq $41, %rax, %r14
  addq %rsi, %rdx
  vpaddq %ymm10, %ymm6, %ymm6
  xorq %r14, %r12
  movq %r8, %r14
  vpsrlq $7, %ymm9, %ymm13
  addq %r12, %rdx
  xorq %r9, %r14
  vpor %ymm12, %ymm11, %ymm11
  rorxq $28, %r8, %r13
  rorxq $34, %r8, %r12
  vpshufb %ymm8, %ymm9, %ymm9
  addq %rdx, %r11
  andq %r14, %r15
  vpxor %ymm13, %ymm11, %ymm11
  xorq %r12, %r13
  rorxq $39, %r8, %r12
  vpsrlq $19, %ymm5, %ymm10
  xorq %r9, %r15
  xorq %r12, %r13
  vpxor %ymm9, %ymm11, %ymm11
  addq %r15, %rdx
  movq %rax, %rsi
  vpsllq $45, %ymm5, %ymm12
  addq 200(%rdi), %rcx
  andq %r11, %rsi
  vpaddq %ymm11, %ymm6, %ymm6
  rorxq $14, %r11, %r12
  rorxq $18, %r11, %r15
  vpsrlq $61, %ymm5, %ymm13
  addq %r13, %rdx
  addq %rsi, %rcx
  vpor %ymm12, %ymm10, %ymm10
  andnq %rbx, %r11, %rsi
  xorq %r15, %r12
  vpsllq $3, %ymm5, %ymm9
  rorxq $41, %r11, %r15
  addq %rsi, %rcx
  vpsrlq $6, %ymm5, %ymm11
  xorq %r15, %r12
  movq %rdx, %r15
  vpor %ymm9, %ymm13, %ymm13
  addq %r12, %rcx
  xorq %r8, %r15
  vpxor %ymm11, %ymm10, %ymm10
  rorxq $28, %rdx, %r13
  rorxq $34, %rdx, %r12
  vpxor %ymm13, %ymm10, %ymm10
  addq %rcx, %r10
  andq %r15, %r14
  vpaddq %ymm10, %ymm6, %ymm6
  xorq %r12, %r13
  rorxq $39, %rdx, %r12
  vpaddq 448(%rbp), %ymm6, %ymm9
  xorq %r8, %r14
  xorq %r12, %r13
  vmovdqa %ymm9, 448(%rdi)
  addq %r14, %rcx
  movq %r11, %rsi
  addq 224(%rdi), %rbx
  andq %r10, %rsi
  vpalignr $8, %ymm7, %ymm0, %ymm9
  rorxq $14, %r10, %r12
  rorxq $18, %r10, %r14
  vpalignr $8, %ymm3, %ymm4, %ymm10
  addq %r13, %rcx
  addq %rsi, %rbx
  vpsrlq $1, %ymm9, %ymm11
  andnq %rax, %r10, %rsi
  xorq %r14, %r12
  vpsllq $63, %ymm9, %ymm12
  rorxq $41, %r10, %r14
  addq %rsi, %rbx
  vpaddq %ymm10, %ymm7, %ymm7
  xorq %r14, %r12
  movq %rcx, %r14
  vpsrlq $7, %ymm9, %ymm13
  addq %r12, %rbx
  xorq %rdx, %r14
  vpor %ymm12, %ymm11, %ymm11
  rorxq $28, %rcx, %r13
  rorxq $34, %rcx, %r12
  vpshufb %ymm8, %ymm9, %ymm9
  addq %rbx, %r9
  andq %r14, %r15
  vpxor %ymm13, %ymm11, %ymm11
  xorq %r12, %r13
  rorxq $39, %rcx, %r12
  vpsrlq $19, %ymm6, %ymm10
  xorq %rdx, %r15
  xorq %r12, %r13
  vpxor %ymm9, %ymm11, %ymm11
  addq %r15, %rbx
  movq %r10, %rsi
  vpsllq $45, %ymm6, %ymm12
  addq 232(%rdi), %rax
  andq %r9, %rsi
  vpaddq %ymm11, %ymm7, %ymm7
  rorxq $14, %r9, %r12
  rorxq $18, %r9, %r15
  vpsrlq $61, %ymm6, %ymm13
  addq %r13, %rbx
  addq %rsi, %rax
  vpor %ymm12, %ymm10, %ymm10
  andnq %r11, %r9, %rsi
  xorq %r15, %r12
  vpsllq $3, %ymm6, %ymm9
  rorxq $41, %r9, %r15
  addq %rsi, %rax
  vpsrlq $6, %ymm6, %ymm11
  xorq %r15, %r12
  movq %rbx, %r15
  vpor %ymm9, %ymm13, %ymm13
  addq %r12, %rax
  xorq %rcx, %r15
  vpxor %ymm11, %ymm10, %ymm10
  rorxq $28, %rbx, %r13
  rorxq $34, %rbx, %r12
  vpxor %ymm13, %ymm10, %ymm10
  addq %rax, %r8
  andq %r15, %r14
  vpaddq %ymm10, %ymm7, %ymm7
  xorq %r12, %r13
  rorxq $39, %rbx, %r12
  vpaddq 480(%rbp), %ymm7, %ymm9
  xorq %rcx, %r14
  xorq %r12, %r13
  vmovdqa %ymm9, 480(%rdi)
  addq %r14, %rax
  movq %r9, %rsi
  addq $256, %rdi
  addq $256, %rbp
  cmpq 56(%rsp), %rbp
  jne .Lvy_sha512_dense
  cmpq $1, 64(%rsp)
  je .Lvy_sha512_lone_block_end
  # The first block's last sixteen rounds.
  addq 0(%rdi), %r11
  andq %r8, %rsi
  rorxq $14, %r8, %r12
  rorxq $18, %r8, %r14
  addq %r13, %rax
  addq %rsi, %r11
  andnq %r10, %r8, %rsi
  xorq %r14, %r12
  rorxq $41, %r8, %r14
  addq %rsi, %r11
  xorq %r14, %r12
  movq %rax, %r14
  addq %r12, %r11
  xorq %rbx, %r14
  rorxq $28, %rax, %r13
  rorxq $34, %rax, %r12
  addq %r11, %rdx
  andq %r14, %r15
  xorq %r12, %r13
  rorxq $39, %rax, %r12
  xorq %rbx, %r15
  xorq %r12, %r13
  addq %r15, %r11
  movq %r8, %rsi
  addq 8(%rdi), %r10
  andq %rdx, %rsi
  rorxq $14, %rdx, %r12
  rorxq $18, %rdx, %r15
  addq %r13, %r11
  addq %rsi, %r10
  andnq %r9, %rdx, %rsi
  xorq %r15, %r12
  rorxq $41, %rdx, %r15
  addq %rsi, %r10
  xorq %r15, %r12
  movq %r11, %r15
  addq %r12, %r10
  xorq %rax, %r15
  rorxq $28, %r11, %r13
  rorxq $34, %r11, %r12
  addq %r10, %rcx
  andq %r15, %r14
  xorq %r12, %r13
  rorxq $39, %r11, %r12
  xorq %rax, %r14
  xorq %r12, %r13
  addq %r14, %r10
  movq %rdx, %rsi
  addq 32(%rdi), %r9
  andq %rcx, %rsi
  rorxq $14, %rcx, %r12
  rorxq $18, %rcx, %r14
  addq %r13, %r10
  addq %rsi, %r9
  andnq %r8, %rcx, %rsi
  xorq %r14, %r12
  rorxq $41, %rcx, %r14
  addq %rsi, %r9
  xorq %r14, %r12
  movq %r10, %r14
  addq %r12, %r9
  xorq %r11, %r14
  rorxq $28, %r10, %r13
  rorxq $34, %r10, %r12
  addq %r9, %rbx
  andq %r14, %r15
  xorq %r12, %r13
  rorxq $39, %r10, %r12
  xorq %r11, %r15
  xorq %r12, %r13
  addq %r15, %r9
  movq %rcx, %rsi
  addq 40(%rdi), %r8
  andq %rbx, %rsi
  rorxq $14, %rbx, %r12
  rorxq $18, %rbx, %r15
  addq %r13, %r9
  addq %rsi, %r8
  andnq %rdx, %rbx, %rsi
  xorq %r15, %r12
  rorxq $41, %rbx, %r15
  addq %rsi, %r8
  xorq %r15, %r12
  movq %r9, %r15
  addq %r12, %r8
  xorq %r10, %r15
  rorxq $28, %r9, %r13
  rorxq $34, %r9, %r12
  addq %r8, %rax
  andq %r15, %r14
  xorq %r12, %r13
  rorxq $39, %r9, %r12
  xorq %r10, %r14
  xorq %r12, %r13
  addq %r14, %r8
  movq %rbx, %rsi
  addq 64(%rdi), %rdx
  andq %rax, %rsi
  rorxq $14, %rax, %r12
  rorxq $18, %rax, %r14
  addq %r13, %r8
  addq %rsi, %rdx
  andnq %rcx, %rax, %rsi
  xorq %r14, %r12
  rorxq $41, %rax, %r14
  addq %rsi, %rdx
  xorq %r14, %r12
  movq %r8, %r14
  addq %r12, %rdx
  xorq %r9, %r14
  rorxq $28, %r8, %r13
  rorxq $34, %r8, %r12
  addq %rdx, %r11
  andq %r14, %r15
  xorq %r12, %r13
  rorxq $39, %r8, %r12
  xorq %r9, %r15
  xorq %r12, %r13
  addq %r15, %rdx
  movq %rax, %rsi
  addq 72(%rdi), %rcx
  andq %r11, %rsi
  rorxq $14, %r11, %r12
  rorxq $18, %r11, %r15
  addq %r13, %rdx
  addq %rsi, %rcx
  andnq %rbx, %r11, %rsi
  xorq %r15, %r12
  rorxq $41, %r11, %r15
  addq %rsi, %rcx
  xorq %r15, %r12
  movq %rdx, %r15
  addq %r12, %rcx
  xorq %r8, %r15
  rorxq $28, %rdx, %r13
  rorxq $34, %rdx, %r12
  addq %rcx, %r10
  andq %r15, %r14
  xorq %r12, %r13
  rorxq $39, %rdx, %r12
  xorq %r8, %r14
  xorq %r12, %r13
  addq %r14, %rcx
  movq %r11, %rsi
  addq 96(%rdi), %rbx
  andq %r10, %rsi
  rorxq $14, %r10, %r12
  rorxq $18, %r10, %r14
  addq %r13, %rcx
  addq %rsi, %rbx
  andnq %rax, %r10, %rsi
  xorq %r14, %r12
  rorxq $41, %r10, %r14
  addq %rsi, %rbx
  xorq %r14, %r12
  movq %rcx, %r14
  addq %r12, %rbx
  xorq %rdx, %r14
  rorxq $28, %rcx, %r13
  rorxq $34, %rcx, %r12
  addq %rbx, %r9
  andq %r14, %r15
  xorq %r12, %r13
  rorxq $39, %rcx, %r12
  xorq %rdx, %r15
  xorq %r12, %r13
  addq %r15, %rbx
  movq %r10, %rsi
  addq 104(%rdi), %rax
  andq %r9, %rsi
  rorxq $14, %r9, %r12
  rorxq $18, %r9, %r15
  addq %r13, %rbx
  addq %rsi, %rax
  andnq %r11, %r9, %rsi
  xorq %r15, %r12
  rorxq $41, %r9, %r15
  addq %rsi, %rax
  xorq %r15, %r12
  movq %rbx, %r15
  addq %r12, %rax
  xorq %rcx, %r15
  rorxq $28, %rbx, %r13
  rorxq $34, %rbx, %r12
  addq %rax, %r8
  andq %r15, %r14
  xorq %r12, %r13
  rorxq $39, %rbx, %r12
  xorq %rcx, %r14
  xorq %r12, %r13
  addq %r14, %rax
  movq %r9, %rsi
  addq 128(%rdi), %r11
  andq %r8, %rsi
  rorxq $14, %r8, %r12
  rorxq $18, %r8, %r14
  addq %r13, %rax
  addq %rsi, %r11
  andnq %r10, %r8, %rsi
  xorq %r14, %r12
  rorxq $41, %r8, %r14
  addq %rsi, %r11
  xorq %r14, %r12
  movq %rax, %r14
  addq %r12, %r11
  xorq %rbx, %r14
  rorxq $28, %rax, %r13
  rorxq $34, %rax, %r12
  addq %r11, %rdx
  andq %r14, %r15
  xorq %r12, %r13
  rorxq $39, %rax, %r12
  xorq %rbx, %r15
  xorq %r12, %r13
  addq %r15, %r11
  movq %r8, %rsi
  addq 136(%rdi), %r10
  andq %rdx, %rsi
  rorxq $14, %rdx, %r12
  rorxq $18, %rdx, %r15
  addq %r13, %r11
  addq %rsi, %r10
  andnq %r9, %rdx, %rsi
  xorq %r15, %r12
  rorxq $41, %rdx, %r15
  addq %rsi, %r10
  xorq %r15, %r12
  movq %r11, %r15
  addq %r12, %r10
  xorq %rax, %r15
  rorxq $28, %r11, %r13
  rorxq $34, %r11, %r12
  addq %r10, %rcx
  andq %r15, %r14
  xorq %r12, %r13
  rorxq $39, %r11, %r12
  xorq %rax, %r14
  xorq %r12, %r13
  addq %r14, %r10
  movq %rdx, %rsi
  addq 160(%rdi), %r9
  andq %rcx, %rsi
  rorxq $14, %rcx, %r12
  rorxq $18, %rcx, %r14
  addq %r13, %r10
  addq %rsi, %r9
  andnq %r8, %rcx, %rsi
  xorq %r14, %r12
  rorxq $41, %rcx, %r14
  addq %rsi, %r9
  xorq %r14, %r12
  movq %r10, %r14
  addq %r12, %r9
  xorq %r11, %r14
  rorxq $28, %r10, %r13
  rorxq $34, %r10, %r12
  addq %r9, %rbx
  andq %r14, %r15
  xorq %r12, %r13
  rorxq $39, %r10, %r12
  xorq %r11, %r15
  xorq %r12, %r13
  addq %r15, %r9
  movq %rcx, %rsi
  addq 168(%rdi), %r8
  andq %rbx, %rsi
  rorxq $14, %rbx, %r12
  rorxq $18, %rbx, %r15
  addq %r13, %r9
  addq %rsi, %r8
  andnq %rdx, %rbx, %rsi
  xorq %r15, %r12
  rorxq $41, %rbx, %r15
  addq %rsi, %r8
  xorq %r15, %r12
  movq %r9, %r15
  addq %r12, %r8
  xorq %r10, %r15
  rorxq $28, %r9, %r13
  rorxq $34, %r9, %r12
  addq %r8, %rax
  andq %r15, %r14
  xorq %r12, %r13
  rorxq $39, %r9, %r12
  xorq %r10, %r14
  xorq %r12, %r13
  addq %r14, %r8
  movq %rbx, %rsi
  addq 192(%rdi), %rdx
  andq %rax, %rsi
  rorxq $14, %rax, %r12
  rorxq $18, %rax, %r14
  addq %r13, %r8
  addq %rsi, %rdx
  andnq %rcx, %rax, %rsi
  xorq %r14, %r12
  rorxq $41, %rax, %r14
  addq %rsi, %rdx
  xorq %r14, %r12
  movq %r8, %r14
  addq %r12, %rdx
  xorq %r9, %r14
  rorxq $28, %r8, %r13
  rorxq $34, %r8, %r12
  addq %rdx, %r11
  andq %r14, %r15
  xorq %r12, %r13
  rorxq $39, %r8, %r12
  xorq %r9, %r15
  xorq %r12, %r13
  addq %r15, %rdx
  movq %rax, %rsi
  addq 200(%rdi), %rcx
  andq %r11, %rsi
  rorxq $14, %r11, %r12
  rorxq $18, %r11, %r15
  addq %r13, %rdx
  addq %rsi, %rcx
  andnq %rbx, %r11, %rsi
  xorq %r15, %r12
  rorxq $41, %r11, %r15
  addq %rsi, %rcx
  xorq %r15, %r12
  movq %rdx, %r15
  addq %r12, %rcx
  xorq %r8, %r15
  rorxq $28, %rdx, %r13
  rorxq $34, %rdx, %r12
  addq %rcx, %r10
  andq %r15, %r14
  xorq %r12, %r13
  rorxq $39, %rdx, %r12
  xorq %r8, %r14
  xorq %r12, %r13
  addq %r14, %rcx
  movq %r11, %rsi
  addq 224(%rdi), %rbx
  andq %r10, %rsi
  rorxq $14, %r10, %r12
  rorxq $18, %r10, %r14
  addq %r13, %rcx
  addq %rsi, %rbx
  andnq %rax, %r10, %rsi
  xorq %r14, %r12
  rorxq $41, %r10, %r14
  addq %rsi, %rbx
  xorq %r14, %r12
  movq %rcx, %r14
  addq %r12, %rbx
  xorq %rdx, %r14
  rorxq $28, %rcx, %r13
  rorxq $34, %rcx, %r12
  addq %rbx, %r9
  andq %r14, %r15
  xorq %r12, %r13
  rorxq $39, %rcx, %r12
  xorq %rdx, %r15
  xorq %r12, %r13
  addq %r15, %rbx
  movq %r10, %rsi
  addq 232(%rdi), %rax
  andq %r9, %rsi
  rorxq $14, %r9, %r12
  rorxq $18, %r9, %r15
  addq %r13, %rbx
  addq %rsi, %rax
  andnq %r11, %r9, %rsi
  xorq %r15, %r12
  rorxq $41, %r9, %r15
  addq %rsi, %rax
  xorq %r15, %r12
  movq %rbx, %r15
  addq %r12, %rax
  xorq %rcx, %r15
  rorxq $28, %rbx, %r13
  rorxq $34, %rbx, %r12
  addq %rax, %r8
  andq %r15, %r14
  xorq %r12, %r13
  rorxq $39, %rbx, %r12
  xorq %rcx, %r14
  xorq %r12, %r13
  addq %r14, %rax
  movq %r9, %rsi
  addq %r13, %rax
  movq 0(%rsp), %r12
  addq 0(%r12), %rax
  movq %rax, 0(%r12)
  addq 8(%r12), %rbx
  movq %rbx, 8(%r12)
  addq 16(%r12), %rcx
  movq %rcx, 16(%r12)
  addq 24(%r12), %rdx
  movq %rdx, 24(%r12)
  addq 32(%r12), %r8
  movq %r8, 32(%r12)
  addq 40(%r12), %r9
  movq %r9, 40(%r12)
  addq 48(%r12), %r10
  movq %r10, 48(%r12)
  addq 56(%r12), %r11
  movq %r11, 56(%r12)
  decq 64(%rsp)
  jz .Lvy_sha512_done
  # A pair's second block (the high halves): loads the next pair (its one block
  # twice when one is left) and runs the next pair's steps 8 to 23.
.Lvy_sha512_second_block:
  movq 8(%rsp), %r12
  movq 16(%rsp), %rdi
  cmpq %rdi, %r12
  jae .Lvy_sha512_last_block
  leaq 128(%r12), %r13
  cmpq %rdi, %r13
  cmovaeq %r12, %r13
  leaq 256(%r12), %rax
  movq %rax, 8(%rsp)
  movq 40(%rsp), %rbp
  movq 48(%rsp), %r14
  vmovdqa .Lvy_sha512_byte_swap(%rip), %ymm15
  vmovdqu 0(%r12), %xmm0
  vinserti128 $1, 0(%r13), %ymm0, %ymm0
  vpshufb %ymm15, %ymm0, %ymm0
  vpaddq 0(%r14), %ymm0, %ymm9
  vmovdqa %ymm9, 0(%rbp)
  vmovdqu 16(%r12), %xmm1
  vinserti128 $1, 16(%r13), %ymm1, %ymm1
  vpshufb %ymm15, %ymm1, %ymm1
  vpaddq 32(%r14), %ymm1, %ymm9
  vmovdqa %ymm9, 32(%rbp)
  vmovdqu 32(%r12), %xmm2
  vinserti128 $1, 32(%r13), %ymm2, %ymm2
  vpshufb %ymm15, %ymm2, %ymm2
  vpaddq 64(%r14), %ymm2, %ymm9
  vmovdqa %ymm9, 64(%rbp)
  vmovdqu 48(%r12), %xmm3
  vinserti128 $1, 48(%r13), %ymm3, %ymm3
  vpshufb %ymm15, %ymm3, %ymm3
  vpaddq 96(%r14), %ymm3, %ymm9
  vmovdqa %ymm9, 96(%rbp)
  vmovdqu 64(%r12), %xmm4
  vinserti128 $1, 64(%r13), %ymm4, %ymm4
  vpshufb %ymm15, %ymm4, %ymm4
  vpaddq 128(%r14), %ymm4, %ymm9
  vmovdqa %ymm9, 128(%rbp)
  vmovdqu 80(%r12), %xmm5
  vinserti128 $1, 80(%r13), %ymm5, %ymm5
  vpshufb %ymm15, %ymm5, %ymm5
  vpaddq 160(%r14), %ymm5, %ymm9
  vmovdqa %ymm9, 160(%rbp)
  vmovdqu 96(%r12), %xmm6
  vinserti128 $1, 96(%r13), %ymm6, %ymm6
  vpshufb %ymm15, %ymm6, %ymm6
  vpaddq 192(%r14), %ymm6, %ymm9
  vmovdqa %ymm9, 192(%rbp)
  vmovdqu 112(%r12), %xmm7
  vinserti128 $1, 112(%r13), %ymm7, %ymm7
  vpshufb %ymm15, %ymm7, %ymm7
  vpaddq 224(%r14), %ymm7, %ymm9
  vmovdqa %ymm9, 224(%rbp)
  leaq 256(%rbp), %rbp
  movq 48(%rsp), %rax
  addq $256, %rax
  movq %rax, 24(%rsp)
  movq 32(%rsp), %rdi
  leaq 1296(%rdi), %rax
  movq %rax, 56(%rsp)
  addq $16, %rdi
  movq $1, 72(%rsp)
  movq 0(%rsp), %r12
  movq 0(%r12), %rax
  movq 8(%r12), %rbx
  movq 16(%r12), %rcx
  movq 24(%r12), %rdx
  movq 32(%r12), %r8
  movq 40(%r12), %r9
  movq 48(%r12), %r10
  movq 56(%r12), %r11
  xorl %r13d, %r13d
  movq %rbx, %r15
  xorq %rcx, %r15
  movq %r9, %rsi
  jmp .Lvy_sha512_spread
  # A pair's first block, after the call's first (the low halves): its own steps
  # 24 to 39, each written before the rounds that read it.
.Lvy_sha512_first_block:
  movq 32(%rsp), %rdi
  leaq 768(%rdi), %rbp
  leaq 1280(%rdi), %r12
  movq %r12, 56(%rsp)
  movq 48(%rsp), %r12
  addq $768, %r12
  movq %r12, 24(%rsp)
  movq $0, 72(%rsp)
  xorl %r13d, %r13d
  movq %rbx, %r15
  xorq %rcx, %r15
  movq %r9, %rsi
  .p2align 5
.Lvy_sha512_spread:
  addq 0(%rdi), %r11
  andq %r8, %rsi
  vpalignr $8, %ymm0, %ymm1, %ymm9
  rorxq $14, %r8, %r12
  rorxq $18, %r8, %r14
  vpalignr $8, %ymm4, %ymm5, %ymm10
  addq %r13, %rax
  addq %rsi, %r11
  vpsrlq $1, %ymm9, %ymm11
  andnq %r10, %r8, %rsi
  xorq %r14, %r12
  vpsllq $63, %ymm9, %ymm12
  rorxq $41, %r8, %r14
  addq %rsi, %r11
  vpaddq %ymm10, %ymm0, %ymm0
  xorq %r14, %r12
  movq %rax, %r14
  vpsrlq $7, %ymm9, %ymm13
  addq %r12, %r11
  xorq %rbx, %r14
  vpor %ymm12, %ymm11, %ymm11
  rorxq $28, %rax, %r13
  rorxq $34, %rax, %r12
  vpshufb %ymm8, %ymm9, %ymm9
  addq %r11, %rdx
  andq %r14, %r15
  xorq %r12, %r13
  rorxq $39, %rax, %r12
  xorq %rbx, %r15
  xorq %r12, %r13
  addq %r15, %r11
  movq %r8, %rsi
  addq 8(%rdi), %r10
  andq %rdx, %rsi
  vpxor %ymm13, %ymm11, %ymm11
  rorxq $14, %rdx, %r12
  rorxq $18, %rdx, %r15
  vpsrlq $19, %ymm7, %ymm10
  addq %r13, %r11
  addq %rsi, %r10
  vpxor %ymm9, %ymm11, %ymm11
  andnq %r9, %rdx, %rsi
  xorq %r15, %r12
  vpsllq $45, %ymm7, %ymm12
  rorxq $41, %rdx, %r15
  addq %rsi, %r10
  vpaddq %ymm11, %ymm0, %ymm0
  xorq %r15, %r12
  movq %r11, %r15
  vpsrlq $61, %ymm7, %ymm13
  addq %r12, %r10
  xorq %rax, %r15
  vpor %ymm12, %ymm10, %ymm10
  rorxq $28, %r11, %r13
  rorxq $34, %r11, %r12
  vpsllq $3, %ymm7, %ymm9
  addq %r10, %rcx
  andq %r15, %r14
  xorq %r12, %r13
  rorxq $39, %r11, %r12
  xorq %rax, %r14
  xorq %r12, %r13
  addq %r14, %r10
  movq %rdx, %rsi
  addq 32(%rdi), %r9
  andq %rcx, %rsi
  vpsrlq $6, %ymm7, %ymm11
  rorxq $14, %rcx, %r12
  rorxq $18, %rcx, %r14
  vpor %ymm9, %ymm13, %ymm13
  addq %r13, %r10
  addq %rsi, %r9
  vpxor %ymm11, %ymm10, %ymm10
  andnq %r8, %rcx, %rsi
  xorq %r14, %r12
  vpxor %ymm13, %ymm10, %ymm10
  rorxq $41, %rcx, %r14
  addq %rsi, %r9
  vpaddq %ymm10, %ymm0, %ymm0
  xorq %r14, %r12
  movq %r10, %r14
  addq %r12, %r9
  xorq %r11, %r14
  rorxq $28, %r10, %r13
  rorxq $34, %r10, %r12
  addq %r9, %rbx
  andq %r14, %r15
  xorq %r12, %r13
  rorxq $39, %r10, %r12
  xorq %r11, %r15
  xorq %r12, %r13
  addq %r15, %r9
  movq %rcx, %rsi
  addq 40(%rdi), %r8
  andq %rbx, %rsi
  rorxq $14, %rbx, %r12
  rorxq $18, %rbx, %r15
  addq %r13, %r9
  addq %rsi, %r8
  andnq %rdx, %rbx, %rsi
  xorq %r15, %r12
  rorxq $41, %rbx, %r15
  addq %rsi, %r8
  xorq %r15, %r12
  movq %r9, %r15
  addq %r12, %r8
  xorq %r10, %r15
  rorxq $28, %r9, %r13
  rorxq $34, %r9, %r12
  addq %r8, %rax
  andq %r15, %r14
  xorq %r12, %r13
  rorxq $39, %r9, %r12
  xorq %r10, %r14
  xorq %r12, %r13
  movq 24(%rsp), %r12
  vpaddq 0(%r12), %ymm0, %ymm9
  vmovdqa %ymm9, 0(%rbp)
  addq %r14, %r8
  movq %rbx, %rsi
  addq 64(%rdi), %rdx
  andq %rax, %rsi
  vpalignr $8, %ymm1, %ymm2, %ymm9
  rorxq $14, %rax, %r12
  rorxq $18, %rax, %r14
  vpalignr $8, %ymm5, %ymm6, %ymm10
  addq %r13, %r8
  addq %rsi, %rdx
  vpsrlq $1, %ymm9, %ymm11
  andnq %rcx, %rax, %rsi
  xorq %r14, %r12
  vpsllq $63, %ymm9, %ymm12
  rorxq $41, %rax, %r14
  addq %rsi, %rdx
  vpaddq %ymm10, %ymm1, %ymm1
  xorq %r14, %r12
  movq %r8, %r14
  vpsrlq $7, %ymm9, %ymm13
  addq %r12, %rdx
  xorq %r9, %r14
  vpor %ymm12, %ymm11, %ymm11
  rorxq $28, %r8, %r13
  rorxq $34, %r8, %r12
  vpshufb %ymm8, %ymm9, %ymm9
  addq %rdx, %r11
  andq %r14, %r15
  xorq %r12, %r13
  rorxq $39, %r8, %r12
  xorq %r9, %r15
  xorq %r12, %r13
  addq %r15, %rdx
  movq %rax, %rsi
  addq 72(%rdi), %rcx
  andq %r11, %rsi
  vpxor %ymm13, %ymm11, %ymm11
  rorxq $14, %r11, %r12
  rorxq $18, %r11, %r15
  vpsrlq $19, %ymm0, %ymm10
  addq %r13, %rdx
  addq %rsi, %rcx
  vpxor %ymm9, %ymm11, %ymm11
  andnq %rbx, %r11, %rsi
  xorq %r15, %r12
  vpsllq $45, %ymm0, %ymm12
  rorxq $41, %r11, %r15
  addq %rsi, %rcx
  vpaddq %ymm11, %ymm1, %ymm1
  xorq %r15, %r12
  movq %rdx, %r15
  vpsrlq $61, %ymm0, %ymm13
  addq %r12, %rcx
  xorq %r8, %r15
  vpor %ymm12, %ymm10, %ymm10
  rorxq $28, %rdx, %r13
  rorxq $34, %rdx, %r12
  vpsllq $3, %ymm0, %ymm9
  addq %rcx, %r10
  andq %r15, %r14
  xorq %r12, %r13
  rorxq $39, %rdx, %r12
  xorq %r8, %r14
  xorq %r12, %r13
  addq %r14, %rcx
  movq %r11, %rsi
  addq 96(%rdi), %rbx
  andq %r10, %rsi
  vpsrlq $6, %ymm0, %ymm11
  rorxq $14, %r10, %r12
  rorxq $18, %r10, %r14
  vpor %ymm9, %ymm13, %ymm13
  addq %r13, %rcx
  addq %rsi, %rbx
  vpxor %ymm11, %ymm10, %ymm10
  andnq %rax, %r10, %rsi
  xorq %r14, %r12
  vpxor %ymm13, %ymm10, %ymm10
  rorxq $41, %r10, %r14
  addq %rsi, %rbx
  vpaddq %ymm10, %ymm1, %ymm1
  xorq %r14, %r12
  movq %rcx, %r14
  addq %r12, %rbx
  xorq %rdx, %r14
  rorxq $28, %rcx, %r13
  rorxq $34, %rcx, %r12
  addq %rbx, %r9
  andq %r14, %r15
  xorq %r12, %r13
  rorxq $39, %rcx, %r12
  xorq %rdx, %r15
  xorq %r12, %r13
  addq %r15, %rbx
  movq %r10, %rsi
  addq 104(%rdi), %rax
  andq %r9, %rsi
  rorxq $14, %r9, %r12
  rorxq $18, %r9, %r15
  addq %r13, %rbx
  addq %rsi, %rax
  andnq %r11, %r9, %rsi
  xorq %r15, %r12
  rorxq $41, %r9, %r15
  addq %rsi, %rax
  xorq %r15, %r12
  movq %rbx, %r15
  addq %r12, %rax
  xorq %rcx, %r15
  rorxq $28, %rbx, %r13
  rorxq $34, %rbx, %r12
  addq %rax, %r8
  andq %r15, %r14
  xorq %r12, %r13
  rorxq $39, %rbx, %r12
  xorq %rcx, %r14
  xorq %r12, %r13
  addq %r14, %rax
  movq %r9, %rsi
  addq 128(%rdi), %r11
  andq %r8, %rsi
  rorxq $14, %r8, %r12
  rorxq $18, %r8, %r14
  addq %r13, %rax
  addq %rsi, %r11
  andnq %r10, %r8, %rsi
  xorq %r14, %r12
  rorxq $41, %r8, %r14
  addq %rsi, %r11
  xorq %r14, %r12
  movq %rax, %r14
  addq %r12, %r11
  xorq %rbx, %r14
  rorxq $28, %rax, %r13
  rorxq $34, %rax, %r12
  addq %r11, %rdx
  andq %r14, %r15
  xorq %r12, %r13
  rorxq $39, %rax, %r12
  xorq %rbx, %r15
  xorq %r12, %r13
  movq 24(%rsp), %r12
  vpaddq 32(%r12), %ymm1, %ymm9
  vmovdqa %ymm9, 32(%rbp)
  addq %r15, %r11
  movq %r8, %rsi
  addq 136(%rdi), %r10
  andq %rdx, %rsi
  vpalignr $8, %ymm2, %ymm3, %ymm9
  rorxq $14, %rdx, %r12
  rorxq $18, %rdx, %r15
  vpalignr $8, %ymm6, %ymm7, %ymm10
  addq %r13, %r11
  addq %rsi, %r10
  vpsrlq $1, %ymm9, %ymm11
  andnq %r9, %rdx, %rsi
  xorq %r15, %r12
  vpsllq $63, %ymm9, %ymm12
  rorxq $41, %rdx, %r15
  addq %rsi, %r10
  vpaddq %ymm10, %ymm2, %ymm2
  xorq %r15, %r12
  movq %r11, %r15
  vpsrlq $7, %ymm9, %ymm13
  addq %r12, %r10
  xorq %rax, %r15
  vpor %ymm12, %ymm11, %ymm11
  rorxq $28, %r11, %r13
  rorxq $34, %r11, %r12
  vpshufb %ymm8, %ymm9, %ymm9
  addq %r10, %rcx
  andq %r15, %r14
  xorq %r12, %r13
  rorxq $39, %r11, %r12
  xorq %rax, %r14
  xorq %r12, %r13
  addq %r14, %r10
  movq %rdx, %rsi
  addq 160(%rdi), %r9
  andq %rcx, %rsi
  vpxor %ymm13, %ymm11, %ymm11
  rorxq $14, %rcx, %r12
  rorxq $18, %rcx, %r14
  vpsrlq $19, %ymm1, %ymm10
  addq %r13, %r10
  addq %rsi, %r9
  vpxor %ymm9, %ymm11, %ymm11
  andnq %r8, %rcx, %rsi
  xorq %r14, %r12
  vpsllq $45, %ymm1, %ymm12
  rorxq $41, %rcx, %r14
  addq %rsi, %r9
  vpaddq %ymm11, %ymm2, %ymm2
  xorq %r14, %r12
  movq %r10, %r14
  vpsrlq $61, %ymm1, %ymm13
  addq %r12, %r9
  xorq %r11, %r14
  vpor %ymm12, %ymm10, %ymm10
  rorxq $28, %r10, %r13
  rorxq $34, %r10, %r12
  vpsllq $3, %ymm1, %ymm9
  addq %r9, %rbx
  andq %r14, %r15
  xorq %r12, %r13
  rorxq $39, %r10, %r12
  xorq %r11, %r15
  xorq %r12, %r13
  addq %r15, %r9
  movq %rcx, %rsi
  addq 168(%rdi), %r8
  andq %rbx, %rsi
  vpsrlq $6, %ymm1, %ymm11
  rorxq $14, %rbx, %r12
  rorxq $18, %rbx, %r15
  vpor %ymm9, %ymm13, %ymm13
  addq %r13, %r9
  addq %rsi, %r8
  vpxor %ymm11, %ymm10, %ymm10
  andnq %rdx, %rbx, %rsi
  xorq %r15, %r12
  vpxor %ymm13, %ymm10, %ymm10
  rorxq $41, %rbx, %r15
  addq %rsi, %r8
  vpaddq %ymm10, %ymm2, %ymm2
  xorq %r15, %r12
  movq %r9, %r15
  addq %r12, %r8
  xorq %r10, %r15
  rorxq $28, %r9, %r13
  rorxq $34, %r9, %r12
  addq %r8, %rax
  andq %r15, %r14
  xorq %r12, %r13
  rorxq $39, %r9, %r12
  xorq %r10, %r14
  xorq %r12, %r13
  addq %r14, %r8
  movq %rbx, %rsi
  addq 192(%rdi), %rdx
  andq %rax, %rsi
  rorxq $14, %rax, %r12
  rorxq $18, %rax, %r14
  addq %r13, %r8
  addq %rsi, %rdx
  andnq %rcx, %rax, %rsi
  xorq %r14, %r12
  rorxq $41, %rax, %r14
  addq %rsi, %rdx
  xorq %r14, %r12
  movq %r8, %r14
  addq %r12, %rdx
  xorq %r9, %r14
  rorxq $28, %r8, %r13
  rorxq $34, %r8, %r12
  addq %rdx, %r11
  andq %r14, %r15
  xorq %r12, %r13
  rorxq $39, %r8, %r12
  xorq %r9, %r15
  xorq %r12, %r13
  movq 24(%rsp), %r12
  vpaddq 64(%r12), %ymm2, %ymm9
  vmovdqa %ymm9, 64(%rbp)
  addq %r15, %rdx
  movq %rax, %rsi
  addq 200(%rdi), %rcx
  andq %r11, %rsi
  vpalignr $8, %ymm3, %ymm4, %ymm9
  rorxq $14, %r11, %r12
  rorxq $18, %r11, %r15
  vpalignr $8, %ymm7, %ymm0, %ymm10
  addq %r13, %rdx
  addq %rsi, %rcx
  vpsrlq $1, %ymm9, %ymm11
  andnq %rbx, %r11, %rsi
  xorq %r15, %r12
  vpsllq $63, %ymm9, %ymm12
  rorxq $41, %r11, %r15
  addq %rsi, %rcx
  vpaddq %ymm10, %ymm3, %ymm3
  xorq %r15, %r12
  movq %rdx, %r15
  vpsrlq $7, %ymm9, %ymm13
  addq %r12, %rcx
  xorq %r8, %r15
  vpor %ymm12, %ymm11, %ymm11
  rorxq $28, %rdx, %r13
  rorxq $34, %rdx, %r12
  vpshufb %ymm8, %ymm9, %ymm9
  addq %rcx, %r10
  andq %r15, %r14
  xorq %r12, %r13
  rorxq $39, %rdx, %r12
  xorq %r8, %r14
  xorq %r12, %r13
  addq %r14, %rcx
  movq %r11, %rsi
  addq 224(%rdi), %rbx
  andq %r10, %rsi
  vpxor %ymm13, %ymm11, %ymm11
  rorxq $14, %r10, %r12
  rorxq $18, %r10, %r14
  vpsrlq $19, %ymm2, %ymm10
  addq %r13, %rcx
  addq %rsi, %rbx
  vpxor %ymm9, %ymm11, %ymm11
  andnq %rax, %r10, %rsi
  xorq %r14, %r12
  vpsllq $45, %ymm2, %ymm12
  rorxq $41, %r10, %r14
  addq %rsi, %rbx
  vpaddq %ymm11, %ymm3, %ymm3
  xorq %r14, %r12
  movq %rcx, %r14
  vpsrlq $61, %ymm2, %ymm13
  addq %r12, %rbx
  xorq %rdx, %r14
  vpor %ymm12, %ymm10, %ymm10
  rorxq $28, %rcx, %r13
  rorxq $34, %rcx, %r12
  vpsllq $3, %ymm2, %ymm9
  addq %rbx, %r9
  andq %r14, %r15
  xorq %r12, %r13
  rorxq $39, %rcx, %r12
  xorq %rdx, %r15
  xorq %r12, %r13
  addq %r15, %rbx
  movq %r10, %rsi
  addq 232(%rdi), %rax
  andq %r9, %rsi
  vpsrlq $6, %ymm2, %ymm11
  rorxq $14, %r9, %r12
  rorxq $18, %r9, %r15
  vpor %ymm9, %ymm13, %ymm13
  addq %r13, %rbx
  addq %rsi, %rax
  vpxor %ymm11, %ymm10, %ymm10
  andnq %r11, %r9, %rsi
  xorq %r15, %r12
  vpxor %ymm13, %ymm10, %ymm10
  rorxq $41, %r9, %r15
  addq %rsi, %rax
  vpaddq %ymm10, %ymm3, %ymm3
  xorq %r15, %r12
  movq %rbx, %r15
  addq %r12, %rax
  xorq %rcx, %r15
  rorxq $28, %rbx, %r13
  rorxq $34, %rbx, %r12
  addq %rax, %r8
  andq %r15, %r14
  xorq %r12, %r13
  rorxq $39, %rbx, %r12
  xorq %rcx, %r14
  xorq %r12, %r13
  addq %r14, %rax
  movq %r9, %rsi
  addq 256(%rdi), %r11
  andq %r8, %rsi
  rorxq $14, %r8, %r12
  rorxq $18, %r8, %r14
  addq %r13, %rax
  addq %rsi, %r11
  andnq %r10, %r8, %rsi
  xorq %r14, %r12
  rorxq $41, %r8, %r14
  addq %rsi, %r11
  xorq %r14, %r12
  movq %rax, %r14
  addq %r12, %r11
  xorq %rbx, %r14
  rorxq $28, %rax, %r13
  rorxq $34, %rax, %r12
  addq %r11, %rdx
  andq %r14, %r15
  xorq %r12, %r13
  rorxq $39, %rax, %r12
  xorq %rbx, %r15
  xorq %r12, %r13
  addq %r15, %r11
  movq %r8, %rsi
  addq 264(%rdi), %r10
  andq %rdx, %rsi
  rorxq $14, %rdx, %r12
  rorxq $18, %rdx, %r15
  addq %r13, %r11
  addq %rsi, %r10
  andnq %r9, %rdx, %rsi
  xorq %r15, %r12
  rorxq $41, %rdx, %r15
  addq %rsi, %r10
  xorq %r15, %r12
  movq %r11, %r15
  addq %r12, %r10
  xorq %rax, %r15
  rorxq $28, %r11, %r13
  rorxq $34, %r11, %r12
  addq %r10, %rcx
  andq %r15, %r14
  xorq %r12, %r13
  rorxq $39, %r11, %r12
  xorq %rax, %r14
  xorq %r12, %r13
  movq 24(%rsp), %r12
  vpaddq 96(%r12), %ymm3, %ymm9
  vmovdqa %ymm9, 96(%rbp)
  addq %r14, %r10
  movq %rdx, %rsi
  addq 288(%rdi), %r9
  andq %rcx, %rsi
  vpalignr $8, %ymm4, %ymm5, %ymm9
  rorxq $14, %rcx, %r12
  rorxq $18, %rcx, %r14
  vpalignr $8, %ymm0, %ymm1, %ymm10
  addq %r13, %r10
  addq %rsi, %r9
  vpsrlq $1, %ymm9, %ymm11
  andnq %r8, %rcx, %rsi
  xorq %r14, %r12
  vpsllq $63, %ymm9, %ymm12
  rorxq $41, %rcx, %r14
  addq %rsi, %r9
  vpaddq %ymm10, %ymm4, %ymm4
  xorq %r14, %r12
  movq %r10, %r14
  vpsrlq $7, %ymm9, %ymm13
  addq %r12, %r9
  xorq %r11, %r14
  vpor %ymm12, %ymm11, %ymm11
  rorxq $28, %r10, %r13
  rorxq $34, %r10, %r12
  vpshufb %ymm8, %ymm9, %ymm9
  addq %r9, %rbx
  andq %r14, %r15
  xorq %r12, %r13
  rorxq $39, %r10, %r12
  xorq %r11, %r15
  xorq %r12, %r13
  addq %r15, %r9
  movq %rcx, %rsi
  addq 296(%rdi), %r8
  andq %rbx, %rsi
  vpxor %ymm13, %ymm11, %ymm11
  rorxq $14, %rbx, %r12
  rorxq $18, %rbx, %r15
  vpsrlq $19, %ymm3, %ymm10
  addq %r13, %r9
  addq %rsi, %r8
  vpxor %ymm9, %ymm11, %ymm11
  andnq %rdx, %rbx, %rsi
  xorq %r15, %r12
  vpsllq $45, %ymm3, %ymm12
  rorxq $41, %rbx, %r15
  addq %rsi, %r8
  vpaddq %ymm11, %ymm4, %ymm4
  xorq %r15, %r12
  movq %r9, %r15
  vpsrlq $61, %ymm3, %ymm13
  addq %r12, %r8
  xorq %r10, %r15
  vpor %ymm12, %ymm10, %ymm10
  rorxq $28, %r9, %r13
  rorxq $34, %r9, %r12
  vpsllq $3, %ymm3, %ymm9
  addq %r8, %rax
  andq %r15, %r14
  xorq %r12, %r13
  rorxq $39, %r9, %r12
  xorq %r10, %r14
  xorq %r12, %r13
  addq %r14, %r8
  movq %rbx, %rsi
  addq 320(%rdi), %rdx
  andq %rax, %rsi
  vpsrlq $6, %ymm3, %ymm11
  rorxq $14, %rax, %r12
  rorxq $18, %rax, %r14
  vpor %ymm9, %ymm13, %ymm13
  addq %r13, %r8
  addq %rsi, %rdx
  vpxor %ymm11, %ymm10, %ymm10
  andnq %rcx, %rax, %rsi
  xorq %r14, %r12
  vpxor %ymm13, %ymm10, %ymm10
  rorxq $41, %rax, %r14
  addq %rsi, %rdx
  vpaddq %ymm10, %ymm4, %ymm4
  xorq %r14, %r12
  movq %r8, %r14
  addq %r12, %rdx
  xorq %r9, %r14
  rorxq $28, %r8, %r13
  rorxq $34, %r8, %r12
  addq %rdx, %r11
  andq %r14, %r15
  xorq %r12, %r13
  rorxq $39, %r8, %r12
  xorq %r9, %r15
  xorq %r12, %r13
  addq %r15, %rdx
  movq %rax, %rsi
  addq 328(%rdi), %rcx
  andq %r11, %rsi
  rorxq $14, %r11, %r12
  rorxq $18, %r11, %r15
  addq %r13, %rdx
  addq %rsi, %rcx
  andnq %rbx, %r11, %rsi
  xorq %r15, %r12
  rorxq $41, %r11, %r15
  addq %rsi, %rcx
  xorq %r15, %r12
  movq %rdx, %r15
  addq %r12, %rcx
  xorq %r8, %r15
  rorxq $28, %rdx, %r13
  rorxq $34, %rdx, %r12
  addq %rcx, %r10
  andq %r15, %r14
  xorq %r12, %r13
  rorxq $39, %rdx, %r12
  xorq %r8, %r14
  xorq %r12, %r13
  movq 24(%rsp), %r12
  vpaddq 128(%r12), %ymm4, %ymm9
  vmovdqa %ymm9, 128(%rbp)
  addq %r14, %rcx
  movq %r11, %rsi
  addq 352(%rdi), %rbx
  andq %r10, %rsi
  vpalignr $8, %ymm5, %ymm6, %ymm9
  rorxq $14, %r10, %r12
  rorxq $18, %r10, %r14
  vpalignr $8, %ymm1, %ymm2, %ymm10
  addq %r13, %rcx
  addq %rsi, %rbx
  vpsrlq $1, %ymm9, %ymm11
  andnq %rax, %r10, %rsi
  xorq %r14, %r12
  vpsllq $63, %ymm9, %ymm12
  rorxq $41, %r10, %r14
  addq %rsi, %rbx
  vpaddq %ymm10, %ymm5, %ymm5
  xorq %r14, %r12
  movq %rcx, %r14
  vpsrlq $7, %ymm9, %ymm13
  addq %r12, %rbx
  xorq %rdx, %r14
  vpor %ymm12, %ymm11, %ymm11
  rorxq $28, %rcx, %r13
  rorxq $34, %rcx, %r12
  vpshufb %ymm8, %ymm9, %ymm9
  addq %rbx, %r9
  andq %r14, %r15
  xorq %r12, %r13
  rorxq $39, %rcx, %r12
  xorq %rdx, %r15
  xorq %r12, %r13
  addq %r15, %rbx
  movq %r10, %rsi
  addq 360(%rdi), %rax
  andq %r9, %rsi
  vpxor %ymm13, %ymm11, %ymm11
  rorxq $14, %r9, %r12
  rorxq $18, %r9, %r15
  vpsrlq $19, %ymm4, %ymm10
  addq %r13, %rbx
  addq %rsi, %rax
  vpxor %ymm9, %ymm11, %ymm11
  andnq %r11, %r9, %rsi
  xorq %r15, %r12
  vpsllq $45, %ymm4, %ymm12
  rorxq $41, %r9, %r15
  addq %rsi, %rax
  vpaddq %ymm11, %ymm5, %ymm5
  xorq %r15, %r12
  movq %rbx, %r15
  vpsrlq $61, %ymm4, %ymm13
  addq %r12, %rax
  xorq %rcx, %r15
  vpor %ymm12, %ymm10, %ymm10
  rorxq $28, %rbx, %r13
  rorxq $34, %rbx, %r12
  vpsllq $3, %ymm4, %ymm9
  addq %rax, %r8
  andq %r15, %r14
  xorq %r12, %r13
  rorxq $39, %rbx, %r12
  xorq %rcx, %r14
  xorq %r12, %r13
  addq %r14, %rax
  movq %r9, %rsi
  addq 384(%rdi), %r11
  andq %r8, %rsi
  vpsrlq $6, %ymm4, %ymm11
  rorxq $14, %r8, %r12
  rorxq $18, %r8, %r14
  vpor %ymm9, %ymm13, %ymm13
  addq %r13, %rax
  addq %rsi, %r11
  vpxor %ymm11, %ymm10, %ymm10
  andnq %r10, %r8, %rsi
  xorq %r14, %r12
  vpxor %ymm13, %ymm10, %ymm10
  rorxq $41, %r8, %r14
  addq %rsi, %r11
  vpaddq %ymm10, %ymm5, %ymm5
  xorq %r14, %r12
  movq %rax, %r14
  addq %r12, %r11
  xorq %rbx, %r14
  rorxq $28, %rax, %r13
  rorxq $34, %rax, %r12
  addq %r11, %rdx
  andq %r14, %r15
  xorq %r12, %r13
  rorxq $39, %rax, %r12
  xorq %rbx, %r15
  xorq %r12, %r13
  addq %r15, %r11
  movq %r8, %rsi
  addq 392(%rdi), %r10
  andq %rdx, %rsi
  rorxq $14, %rdx, %r12
  rorxq $18, %rdx, %r15
  addq %r13, %r11
  addq %rsi, %r10
  andnq %r9, %rdx, %rsi
  xorq %r15, %r12
  rorxq $41, %rdx, %r15
  addq %rsi, %r10
  xorq %r15, %r12
  movq %r11, %r15
  addq %r12, %r10
  xorq %rax, %r15
  rorxq $28, %r11, %r13
  rorxq $34, %r11, %r12
  addq %r10, %rcx
  andq %r15, %r14
  xorq %r12, %r13
  rorxq $39, %r11, %r12
  xorq %rax, %r14
  xorq %r12, %r13
  addq %r14, %r10
  movq %rdx, %rsi
  addq 416(%rdi), %r9
  andq %rcx, %rsi
  rorxq $14, %rcx, %r12
  rorxq $18, %rcx, %r14
  addq %r13, %r10
  addq %rsi, %r9
  andnq %r8, %rcx, %rsi
  xorq %r14, %r12
  rorxq $41, %rcx, %r14
  addq %rsi, %r9
  xorq %r14, %r12
  movq %r10, %r14
  addq %r12, %r9
  xorq %r11, %r14
  rorxq $28, %r10, %r13
  rorxq $34, %r10, %r12
  addq %r9, %rbx
  andq %r14, %r15
  xorq %r12, %r13
  rorxq $39, %r10, %r12
  xorq %r11, %r15
  xorq %r12, %r13
  movq 24(%rsp), %r12
  vpaddq 160(%r12), %ymm5, %ymm9
  vmovdqa %ymm9, 160(%rbp)
  addq %r15, %r9
  movq %rcx, %rsi
  addq 424(%rdi), %r8
  andq %rbx, %rsi
  vpalignr $8, %ymm6, %ymm7, %ymm9
  rorxq $14, %rbx, %r12
  rorxq $18, %rbx, %r15
  vpalignr $8, %ymm2, %ymm3, %ymm10
  addq %r13, %r9
  addq %rsi, %r8
  vpsrlq $1, %ymm9, %ymm11
  andnq %rdx, %rbx, %rsi
  xorq %r15, %r12
  vpsllq $63, %ymm9, %ymm12
  rorxq $41, %rbx, %r15
  addq %rsi, %r8
  vpaddq %ymm10, %ymm6, %ymm6
  xorq %r15, %r12
  movq %r9, %r15
  vpsrlq $7, %ymm9, %ymm13
  addq %r12, %r8
  xorq %r10, %r15
  vpor %ymm12, %ymm11, %ymm11
  rorxq $28, %r9, %r13
  rorxq $34, %r9, %r12
  vpshufb %ymm8, %ymm9, %ymm9
  addq %r8, %rax
  andq %r15, %r14
  xorq %r12, %r13
  rorxq $39, %r9, %r12
  xorq %r10, %r14
  xorq %r12, %r13
  addq %r14, %r8
  movq %rbx, %rsi
  addq 448(%rdi), %rdx
  andq %rax, %rsi
  vpxor %ymm13, %ymm11, %ymm11
  rorxq $14, %rax, %r12
  rorxq $18, %rax, %r14
  vpsrlq $19, %ymm5, %ymm10
  addq %r13, %r8
  addq %rsi, %rdx
  vpxor %ymm9, %ymm11, %ymm11
  andnq %rcx, %rax, %rsi
  xorq %r14, %r12
  vpsllq $45, %ymm5, %ymm12
  rorxq $41, %rax, %r14
  addq %rsi, %rdx
  vpaddq %ymm11, %ymm6, %ymm6
  xorq %r14, %r12
  movq %r8, %r14
  vpsrlq $61, %ymm5, %ymm13
  addq %r12, %rdx
  xorq %r9, %r14
  vpor %ymm12, %ymm10, %ymm10
  rorxq $28, %r8, %r13
  rorxq $34, %r8, %r12
  vpsllq $3, %ymm5, %ymm9
  addq %rdx, %r11
  andq %r14, %r15
  xorq %r12, %r13
  rorxq $39, %r8, %r12
  xorq %r9, %r15
  xorq %r12, %r13
  addq %r15, %rdx
  movq %rax, %rsi
  addq 456(%rdi), %rcx
  andq %r11, %rsi
  vpsrlq $6, %ymm5, %ymm11
  rorxq $14, %r11, %r12
  rorxq $18, %r11, %r15
  vpor %ymm9, %ymm13, %ymm13
  addq %r13, %rdx
  addq %rsi, %rcx
  vpxor %ymm11, %ymm10, %ymm10
  andnq %rbx, %r11, %rsi
  xorq %r15, %r12
  vpxor %ymm13, %ymm10, %ymm10
  rorxq $41, %r11, %r15
  addq %rsi, %rcx
  vpaddq %ymm10, %ymm6, %ymm6
  xorq %r15, %r12
  movq %rdx, %r15
  addq %r12, %rcx
  xorq %r8, %r15
  rorxq $28, %rdx, %r13
  rorxq $34, %rdx, %r12
  addq %rcx, %r10
  andq %r15, %r14
  xorq %r12, %r13
  rorxq $39, %rdx, %r12
  xorq %r8, %r14
  xorq %r12, %r13
  addq %r14, %rcx
  movq %r11, %rsi
  addq 480(%rdi), %rbx
  andq %r10, %rsi
  rorxq $14, %r10, %r12
  rorxq $18, %r10, %r14
  addq %r13, %rcx
  addq %rsi, %rbx
  andnq %rax, %r10, %rsi
  xorq %r14, %r12
  rorxq $41, %r10, %r14
  addq %rsi, %rbx
  xorq %r14, %r12
  movq %rcx, %r14
  addq %r12, %rbx
  xorq %rdx, %r14
  rorxq $28, %rcx, %r13
  rorxq $34, %rcx, %r12
  addq %rbx, %r9
  andq %r14, %r15
  xorq %r12, %r13
  rorxq $39, %rcx, %r12
  xorq %rdx, %r15
  xorq %r12, %r13
  movq 24(%rsp), %r12
  vpaddq 192(%r12), %ymm6, %ymm9
  vmovdqa %ymm9, 192(%rbp)
  addq %r15, %rbx
  movq %r10, %rsi
  addq 488(%rdi), %rax
  andq %r9, %rsi
  vpalignr $8, %ymm7, %ymm0, %ymm9
  rorxq $14, %r9, %r12
  rorxq $18, %r9, %r15
  vpalignr $8, %ymm3, %ymm4, %ymm10
  addq %r13, %rbx
  addq %rsi, %rax
  vpsrlq $1, %ymm9, %ymm11
  andnq %r11, %r9, %rsi
  xorq %r15, %r12
  vpsllq $63, %ymm9, %ymm12
  rorxq $41, %r9, %r15
  addq %rsi, %rax
  vpaddq %ymm10, %ymm7, %ymm7
  xorq %r15, %r12
  movq %rbx, %r15
  vpsrlq $7, %ymm9, %ymm13
  addq %r12, %rax
  xorq %rcx, %r15
  vpor %ymm12, %ymm11, %ymm11
  rorxq $28, %rbx, %r13
  rorxq $34, %rbx, %r12
  vpshufb %ymm8, %ymm9, %ymm9
  addq %rax, %r8
  andq %r15, %r14
  xorq %r12, %r13
  rorxq $39, %rbx, %r12
  xorq %rcx, %r14
  xorq %r12, %r13
  addq %r14, %rax
  movq %r9, %rsi
  addq 512(%rdi), %r11
  andq %r8, %rsi
  vpxor %ymm13, %ymm11, %ymm11
  rorxq $14, %r8, %r12
  rorxq $18, %r8, %r14
  vpsrlq $19, %ymm6, %ymm10
  addq %r13, %rax
  addq %rsi, %r11
  vpxor %ymm9, %ymm11, %ymm11
  andnq %r10, %r8, %rsi
  xorq %r14, %r12
  vpsllq $45, %ymm6, %ymm12
  rorxq $41, %r8, %r14
  addq %rsi, %r11
  vpaddq %ymm11, %ymm7, %ymm7
  xorq %r14, %r12
  movq %rax, %r14
  vpsrlq $61, %ymm6, %ymm13
  addq %r12, %r11
  xorq %rbx, %r14
  vpor %ymm12, %ymm10, %ymm10
  rorxq $28, %rax, %r13
  rorxq $34, %rax, %r12
  vpsllq $3, %ymm6, %ymm9
  addq %r11, %rdx
  andq %r14, %r15
  xorq %r12, %r13
  rorxq $39, %rax, %r12
  xorq %rbx, %r15
  xorq %r12, %r13
  addq %r15, %r11
  movq %r8, %rsi
  addq 520(%rdi), %r10
  andq %rdx, %rsi
  vpsrlq $6, %ymm6, %ymm11
  rorxq $14, %rdx, %r12
  rorxq $18, %rdx, %r15
  vpor %ymm9, %ymm13, %ymm13
  addq %r13, %r11
  addq %rsi, %r10
  vpxor %ymm11, %ymm10, %ymm10
  andnq %r9, %rdx, %rsi
  xorq %r15, %r12
  vpxor %ymm13, %ymm10, %ymm10
  rorxq $41, %rdx, %r15
  addq %rsi, %r10
  vpaddq %ymm10, %ymm7, %ymm7
  xorq %r15, %r12
  movq %r11, %r15
  addq %r12, %r10
  xorq %rax, %r15
  rorxq $28, %r11, %r13
  rorxq $34, %r11, %r12
  addq %r10, %rcx
  andq %r15, %r14
  xorq %r12, %r13
  rorxq $39, %r11, %r12
  xorq %rax, %r14
  xorq %r12, %r13
  addq %r14, %r10
  movq %rdx, %rsi
  addq 544(%rdi), %r9
  andq %rcx, %rsi
  rorxq $14, %rcx, %r12
  rorxq $18, %rcx, %r14
  addq %r13, %r10
  addq %rsi, %r9
  andnq %r8, %rcx, %rsi
  xorq %r14, %r12
  rorxq $41, %rcx, %r14
  addq %rsi, %r9
  xorq %r14, %r12
  movq %r10, %r14
  addq %r12, %r9
  xorq %r11, %r14
  rorxq $28, %r10, %r13
  rorxq $34, %r10, %r12
  addq %r9, %rbx
  andq %r14, %r15
  xorq %r12, %r13
  rorxq $39, %r10, %r12
  xorq %r11, %r15
  xorq %r12, %r13
  addq %r15, %r9
  movq %rcx, %rsi
  addq 552(%rdi), %r8
  andq %rbx, %rsi
  rorxq $14, %rbx, %r12
  rorxq $18, %rbx, %r15
  addq %r13, %r9
  addq %rsi, %r8
  andnq %rdx, %rbx, %rsi
  xorq %r15, %r12
  rorxq $41, %rbx, %r15
  addq %rsi, %r8
  xorq %r15, %r12
  movq %r9, %r15
  addq %r12, %r8
  xorq %r10, %r15
  rorxq $28, %r9, %r13
  rorxq $34, %r9, %r12
  addq %r8, %rax
  andq %r15, %r14
  xorq %r12, %r13
  rorxq $39, %r9, %r12
  xorq %r10, %r14
  xorq %r12, %r13
  movq 24(%rsp), %r12
  vpaddq 224(%r12), %ymm7, %ymm9
  vmovdqa %ymm9, 224(%rbp)
  addq %r14, %r8
  movq %rbx, %rsi
  addq 576(%rdi), %rdx
  andq %rax, %rsi
  rorxq $14, %rax, %r12
  rorxq $18, %rax, %r14
  addq %r13, %r8
  addq %rsi, %rdx
  andnq %rcx, %rax, %rsi
  xorq %r14, %r12
  rorxq $41, %rax, %r14
  addq %rsi, %rdx
  xorq %r14, %r12
  movq %r8, %r14
  addq %r12, %rdx
  xorq %r9, %r14
  rorxq $28, %r8, %r13
  rorxq $34, %r8, %r12
  addq %rdx, %r11
  andq %r14, %r15
  xorq %r12, %r13
  rorxq $39, %r8, %r12
  xorq %r9, %r15
  xorq %r12, %r13
  addq %r15, %rdx
  movq %rax, %rsi
  addq 584(%rdi), %rcx
  andq %r11, %rsi
  rorxq $14, %r11, %r12
  rorxq $18, %r11, %r15
  addq %r13, %rdx
  addq %rsi, %rcx
  andnq %rbx, %r11, %rsi
  xorq %r15, %r12
  rorxq $41, %r11, %r15
  addq %rsi, %rcx
  xorq %r15, %r12
  movq %rdx, %r15
  addq %r12, %rcx
  xorq %r8, %r15
  rorxq $28, %rdx, %r13
  rorxq $34, %rdx, %r12
  addq %rcx, %r10
  andq %r15, %r14
  xorq %r12, %r13
  rorxq $39, %rdx, %r12
  xorq %r8, %r14
  xorq %r12, %r13
  addq %r14, %rcx
  movq %r11, %rsi
  addq 608(%rdi), %rbx
  andq %r10, %rsi
  rorxq $14, %r10, %r12
  rorxq $18, %r10, %r14
  addq %r13, %rcx
  addq %rsi, %rbx
  andnq %rax, %r10, %rsi
  xorq %r14, %r12
  rorxq $41, %r10, %r14
  addq %rsi, %rbx
  xorq %r14, %r12
  movq %rcx, %r14
  addq %r12, %rbx
  xorq %rdx, %r14
  rorxq $28, %rcx, %r13
  rorxq $34, %rcx, %r12
  addq %rbx, %r9
  andq %r14, %r15
  xorq %r12, %r13
  rorxq $39, %rcx, %r12
  xorq %rdx, %r15
  xorq %r12, %r13
  addq %r15, %rbx
  movq %r10, %rsi
  addq 616(%rdi), %rax
  andq %r9, %rsi
  rorxq $14, %r9, %r12
  rorxq $18, %r9, %r15
  addq %r13, %rbx
  addq %rsi, %rax
  andnq %r11, %r9, %rsi
  xorq %r15, %r12
  rorxq $41, %r9, %r15
  addq %rsi, %rax
  xorq %r15, %r12
  movq %rbx, %r15
  addq %r12, %rax
  xorq %rcx, %r15
  rorxq $28, %rbx, %r13
  rorxq $34, %rbx, %r12
  addq %rax, %r8
  andq %r15, %r14
  xorq %r12, %r13
  rorxq $39, %rbx, %r12
  xorq %rcx, %r14
  xorq %r12, %r13
  addq %r14, %rax
  movq %r9, %rsi
  addq $640, %rdi
  addq $256, %rbp
  addq $256, 24(%rsp)
  cmpq 56(%rsp), %rdi
  jne .Lvy_sha512_spread
  addq %r13, %rax
  movq 0(%rsp), %r12
  addq 0(%r12), %rax
  movq %rax, 0(%r12)
  addq 8(%r12), %rbx
  movq %rbx, 8(%r12)
  addq 16(%r12), %rcx
  movq %rcx, 16(%r12)
  addq 24(%r12), %rdx
  movq %rdx, 24(%r12)
  addq 32(%r12), %r8
  movq %r8, 32(%r12)
  addq 40(%r12), %r9
  movq %r9, 40(%r12)
  addq 48(%r12), %r10
  movq %r10, 48(%r12)
  addq 56(%r12), %r11
  movq %r11, 56(%r12)
  decq 64(%rsp)
  jz .Lvy_sha512_done
  cmpq $0, 72(%rsp)
  je .Lvy_sha512_second_block
  # The pair is done: the next one's W + K becomes the current.
  movq 32(%rsp), %r12
  movq 40(%rsp), %r13
  movq %r13, 32(%rsp)
  movq %r12, 40(%rsp)
  jmp .Lvy_sha512_first_block
.Lvy_sha512_done:
  vzeroupper
  addq $88, %rsp
  .cfi_adjust_cfa_offset -88
  popq %r15
  .cfi_adjust_cfa_offset -8
  .cfi_restore %r15
  popq %r14
  .cfi_adjust_cfa_offset -8
  .cfi_restore %r14
  popq %r13
  .cfi_adjust_cfa_offset -8
  .cfi_restore %r13
  popq %r12
  .cfi_adjust_cfa_offset -8
  .cfi_restore %r12
  popq %rbp
  .cfi_adjust_cfa_offset -8
  .cfi_restore %rbp
  popq %rbx
  .cfi_adjust_cfa_offset -8
  .cfi_restore %rbx
  ret
.Lvy_sha512_last_block:
  # No pair after this one: the block's rounds alone, which clear both buffers as
  # they go (in a burst after the call, the stores cost more than these rounds' gaps).
  movq 32(%rsp), %rdi
  leaq 1296(%rdi), %r12
  movq %r12, 56(%rsp)
  addq $16, %rdi
  movq 40(%rsp), %rbp
  vpxor %ymm9, %ymm9, %ymm9
  xorl %r13d, %r13d
  movq %rbx, %r15
  xorq %rcx, %r15
  movq %r9, %rsi
  .p2align 5
.Lvy_sha512_last_plain:
  addq 0(%rdi), %r11
  andq %r8, %rsi
  rorxq $14, %r8, %r12
  rorxq $18, %r8, %r14
  addq %r13, %rax
  addq %rsi, %r11
  andnq %r10, %r8, %rsi
  xorq %r14, %r12
  rorxq $41, %r8, %r14
  addq %rsi, %r11
  xorq %r14, %r12
  movq %rax, %r14
  addq %r12, %r11
  xorq %rbx, %r14
  rorxq $28, %rax, %r13
  rorxq $34, %rax, %r12
  addq %r11, %rdx
  andq %r14, %r15
  xorq %r12, %r13
  rorxq $39, %rax, %r12
  xorq %rbx, %r15
  xorq %r12, %r13
  addq %r15, %r11
  movq %r8, %rsi
  addq 8(%rdi), %r10
  andq %rdx, %rsi
  rorxq $14, %rdx, %r12
  rorxq $18, %rdx, %r15
  addq %r13, %r11
  addq %rsi, %r10
  andnq %r9, %rdx, %rsi
  xorq %r15, %r12
  rorxq $41, %rdx, %r15
  addq %rsi, %r10
  xorq %r15, %r12
  movq %r11, %r15
  addq %r12, %r10
  xorq %rax, %r15
  rorxq $28, %r11, %r13
  rorxq $34, %r11, %r12
  addq %r10, %rcx
  andq %r15, %r14
  xorq %r12, %r13
  rorxq $39, %r11, %r12
  xorq %rax, %r14
  xorq %r12, %r13
  addq %r14, %r10
  movq %rdx, %rsi
  vmovdqa %ymm9, -16(%rdi)
  vmovdqa %ymm9, 0(%rbp)
  addq 32(%rdi), %r9
  andq %rcx, %rsi
  rorxq $14, %rcx, %r12
  rorxq $18, %rcx, %r14
  addq %r13, %r10
  addq %rsi, %r9
  andnq %r8, %rcx, %rsi
  xorq %r14, %r12
  rorxq $41, %rcx, %r14
  addq %rsi, %r9
  xorq %r14, %r12
  movq %r10, %r14
  addq %r12, %r9
  xorq %r11, %r14
  rorxq $28, %r10, %r13
  rorxq $34, %r10, %r12
  addq %r9, %rbx
  andq %r14, %r15
  xorq %r12, %r13
  rorxq $39, %r10, %r12
  xorq %r11, %r15
  xorq %r12, %r13
  addq %r15, %r9
  movq %rcx, %rsi
  addq 40(%rdi), %r8
  andq %rbx, %rsi
  rorxq $14, %rbx, %r12
  rorxq $18, %rbx, %r15
  addq %r13, %r9
  addq %rsi, %r8
  andnq %rdx, %rbx, %rsi
  xorq %r15, %r12
  rorxq $41, %rbx, %r15
  addq %rsi, %r8
  xorq %r15, %r12
  movq %r9, %r15
  addq %r12, %r8
  xorq %r10, %r15
  rorxq $28, %r9, %r13
  rorxq $34, %r9, %r12
  addq %r8, %rax
  andq %r15, %r14
  xorq %r12, %r13
  rorxq $39, %r9, %r12
  xorq %r10, %r14
  xorq %r12, %r13
  addq %r14, %r8
  movq %rbx, %rsi
  vmovdqa %ymm9, 16(%rdi)
  vmovdqa %ymm9, 32(%rbp)
  addq 64(%rdi), %rdx
  andq %rax, %rsi
  rorxq $14, %rax, %r12
  rorxq $18, %rax, %r14
  addq %r13, %r8
  addq %rsi, %rdx
  andnq %rcx, %rax, %rsi
  xorq %r14, %r12
  rorxq $41, %rax, %r14
  addq %rsi, %rdx
  xorq %r14, %r12
  movq %r8, %r14
  addq %r12, %rdx
  xorq %r9, %r14
  rorxq $28, %r8, %r13
  rorxq $34, %r8, %r12
  addq %rdx, %r11
  andq %r14, %r15
  xorq %r12, %r13
  rorxq $39, %r8, %r12
  xorq %r9, %r15
  xorq %r12, %r13
  addq %r15, %rdx
  movq %rax, %rsi
  addq 72(%rdi), %rcx
  andq %r11, %rsi
  rorxq $14, %r11, %r12
  rorxq $18, %r11, %r15
  addq %r13, %rdx
  addq %rsi, %rcx
  andnq %rbx, %r11, %rsi
  xorq %r15, %r12
  rorxq $41, %r11, %r15
  addq %rsi, %rcx
  xorq %r15, %r12
  movq %rdx, %r15
  addq %r12, %rcx
  xorq %r8, %r15
  rorxq $28, %rdx, %r13
  rorxq $34, %rdx, %r12
  addq %rcx, %r10
  andq %r15, %r14
  xorq %r12, %r13
  rorxq $39, %rdx, %r12
  xorq %r8, %r14
  xorq %r12, %r13
  addq %r14, %rcx
  movq %r11, %rsi
  vmovdqa %ymm9, 48(%rdi)
  vmovdqa %ymm9, 64(%rbp)
  addq 96(%rdi), %rbx
  andq %r10, %rsi
  rorxq $14, %r10, %r12
  rorxq $18, %r10, %r14
  addq %r13, %rcx
  addq %rsi, %rbx
  andnq %rax, %r10, %rsi
  xorq %r14, %r12
  rorxq $41, %r10, %r14
  addq %rsi, %rbx
  xorq %r14, %r12
  movq %rcx, %r14
  addq %r12, %rbx
  xorq %rdx, %r14
  rorxq $28, %rcx, %r13
  rorxq $34, %rcx, %r12
  addq %rbx, %r9
  andq %r14, %r15
  xorq %r12, %r13
  rorxq $39, %rcx, %r12
  xorq %rdx, %r15
  xorq %r12, %r13
  addq %r15, %rbx
  movq %r10, %rsi
  addq 104(%rdi), %rax
  andq %r9, %rsi
  rorxq $14, %r9, %r12
  rorxq $18, %r9, %r15
  addq %r13, %rbx
  addq %rsi, %rax
  andnq %r11, %r9, %rsi
  xorq %r15, %r12
  rorxq $41, %r9, %r15
  addq %rsi, %rax
  xorq %r15, %r12
  movq %rbx, %r15
  addq %r12, %rax
  xorq %rcx, %r15
  rorxq $28, %rbx, %r13
  rorxq $34, %rbx, %r12
  addq %rax, %r8
  andq %r15, %r14
  xorq %r12, %r13
  rorxq $39, %rbx, %r12
  xorq %rcx, %r14
  xorq %r12, %r13
  addq %r14, %rax
  movq %r9, %rsi
  vmovdqa %ymm9, 80(%rdi)
  vmovdqa %ymm9, 96(%rbp)
  addq 128(%rdi), %r11
  andq %r8, %rsi
  rorxq $14, %r8, %r12
  rorxq $18, %r8, %r14
  addq %r13, %rax
  addq %rsi, %r11
  andnq %r10, %r8, %rsi
  xorq %r14, %r12
  rorxq $41, %r8, %r14
  addq %rsi, %r11
  xorq %r14, %r12
  movq %rax, %r14
  addq %r12, %r11
  xorq %rbx, %r14
  rorxq $28, %rax, %r13
  rorxq $34, %rax, %r12
  addq %r11, %rdx
  andq %r14, %r15
  xorq %r12, %r13
  rorxq $39, %rax, %r12
  xorq %rbx, %r15
  xorq %r12, %r13
  addq %r15, %r11
  movq %r8, %rsi
  addq 136(%rdi), %r10
  andq %rdx, %rsi
  rorxq $14, %rdx, %r12
  rorxq $18, %rdx, %r15
  addq %r13, %r11
  addq %rsi, %r10
  andnq %r9, %rdx, %rsi
  xorq %r15, %r12
  rorxq $41, %rdx, %r15
  addq %rsi, %r10
  xorq %r15, %r12
  movq %r11, %r15
  addq %r12, %r10
  xorq %rax, %r15
  rorxq $28, %r11, %r13
  rorxq $34, %r11, %r12
  addq %r10, %rcx
  andq %r15, %r14
  xorq %r12, %r13
  rorxq $39, %r11, %r12
  xorq %rax, %r14
  xorq %r12, %r13
  addq %r14, %r10
  movq %rdx, %rsi
  vmovdqa %ymm9, 112(%rdi)
  vmovdqa %ymm9, 128(%rbp)
  addq 160(%rdi), %r9
  andq %rcx, %rsi
  rorxq $14, %rcx, %r12
  rorxq $18, %rcx, %r14
  addq %r13, %r10
  addq %rsi, %r9
  andnq %r8, %rcx, %rsi
  xorq %r14, %r12
  rorxq $41, %rcx, %r14
  addq %rsi, %r9
  xorq %r14, %r12
  movq %r10, %r14
  addq %r12, %r9
  xorq %r11, %r14
  rorxq $28, %r10, %r13
  rorxq $34, %r10, %r12
  addq %r9, %rbx
  andq %r14, %r15
  xorq %r12, %r13
  rorxq $39, %r10, %r12
  xorq %r11, %r15
  xorq %r12, %r13
  addq %r15, %r9
  movq %rcx, %rsi
  addq 168(%rdi), %r8
  andq %rbx, %rsi
  rorxq $14, %rbx, %r12
  rorxq $18, %rbx, %r15
  addq %r13, %r9
  addq %rsi, %r8
  andnq %rdx, %rbx, %rsi
  xorq %r15, %r12
  rorxq $41, %rbx, %r15
  addq %rsi, %r8
  xorq %r15, %r12
  movq %r9, %r15
  addq %r12, %r8
  xorq %r10, %r15
  rorxq $28, %r9, %r13
  rorxq $34, %r9, %r12
  addq %r8, %rax
  andq %r15, %r14
  xorq %r12, %r13
  rorxq $39, %r9, %r12
  xorq %r10, %r14
  xorq %r12, %r13
  addq %r14, %r8
  movq %rbx, %rsi
  vmovdqa %ymm9, 144(%rdi)
  vmovdqa %ymm9, 160(%rbp)
  addq 192(%rdi), %rdx
  andq %rax, %rsi
  rorxq $14, %rax, %r12
  rorxq $18, %rax, %r14
  addq %r13, %r8
  addq %rsi, %rdx
  andnq %rcx, %rax, %rsi
  xorq %r14, %r12
  rorxq $41, %rax, %r14
  addq %rsi, %rdx
  xorq %r14, %r12
  movq %r8, %r14
  addq %r12, %rdx
  xorq %r9, %r14
  rorxq $28, %r8, %r13
  rorxq $34, %r8, %r12
  addq %rdx, %r11
  andq %r14, %r15
  xorq %r12, %r13
  rorxq $39, %r8, %r12
  xorq %r9, %r15
  xorq %r12, %r13
  addq %r15, %rdx
  movq %rax, %rsi
  addq 200(%rdi), %rcx
  andq %r11, %rsi
  rorxq $14, %r11, %r12
  rorxq $18, %r11, %r15
  addq %r13, %rdx
  addq %rsi, %rcx
  andnq %rbx, %r11, %rsi
  xorq %r15, %r12
  rorxq $41, %r11, %r15
  addq %rsi, %rcx
  xorq %r15, %r12
  movq %rdx, %r15
  addq %r12, %rcx
  xorq %r8, %r15
  rorxq $28, %rdx, %r13
  rorxq $34, %rdx, %r12
  addq %rcx, %r10
  andq %r15, %r14
  xorq %r12, %r13
  rorxq $39, %rdx, %r12
  xorq %r8, %r14
  xorq %r12, %r13
  addq %r14, %rcx
  movq %r11, %rsi
  vmovdqa %ymm9, 176(%rdi)
  vmovdqa %ymm9, 192(%rbp)
  addq 224(%rdi), %rbx
  andq %r10, %rsi
  rorxq $14, %r10, %r12
  rorxq $18, %r10, %r14
  addq %r13, %rcx
  addq %rsi, %rbx
  andnq %rax, %r10, %rsi
  xorq %r14, %r12
  rorxq $41, %r10, %r14
  addq %rsi, %rbx
  xorq %r14, %r12
  movq %rcx, %r14
  addq %r12, %rbx
  xorq %rdx, %r14
  rorxq $28, %rcx, %r13
  rorxq $34, %rcx, %r12
  addq %rbx, %r9
  andq %r14, %r15
  xorq %r12, %r13
  rorxq $39, %rcx, %r12
  xorq %rdx, %r15
  xorq %r12, %r13
  addq %r15, %rbx
  movq %r10, %rsi
  addq 232(%rdi), %rax
  andq %r9, %rsi
  rorxq $14, %r9, %r12
  rorxq $18, %r9, %r15
  addq %r13, %rbx
  addq %rsi, %rax
  andnq %r11, %r9, %rsi
  xorq %r15, %r12
  rorxq $41, %r9, %r15
  addq %rsi, %rax
  xorq %r15, %r12
  movq %rbx, %r15
  addq %r12, %rax
  xorq %rcx, %r15
  rorxq $28, %rbx, %r13
  rorxq $34, %rbx, %r12
  addq %rax, %r8
  andq %r15, %r14
  xorq %r12, %r13
  rorxq $39, %rbx, %r12
  xorq %rcx, %r14
  xorq %r12, %r13
  addq %r14, %rax
  movq %r9, %rsi
  vmovdqa %ymm9, 208(%rdi)
  vmovdqa %ymm9, 224(%rbp)
  addq $256, %rdi
  addq $256, %rbp
  cmpq 56(%rsp), %rdi
  jne .Lvy_sha512_last_plain
  addq %r13, %rax
  movq 0(%rsp), %r12
  addq 0(%r12), %rax
  movq %rax, 0(%r12)
  addq 8(%r12), %rbx
  movq %rbx, 8(%r12)
  addq 16(%r12), %rcx
  movq %rcx, 16(%r12)
  addq 24(%r12), %rdx
  movq %rdx, 24(%r12)
  addq 32(%r12), %r8
  movq %r8, 32(%r12)
  addq 40(%r12), %r9
  movq %r9, 40(%r12)
  addq 48(%r12), %r10
  movq %r10, 48(%r12)
  addq 56(%r12), %r11
  movq %r11, 56(%r12)
  decq 64(%rsp)
  jz .Lvy_sha512_done
  # A call of one block: its last sixteen rounds clear the buffer as they go.
.Lvy_sha512_lone_block_end:
  vpxor %ymm9, %ymm9, %ymm9
  addq 0(%rdi), %r11
  andq %r8, %rsi
  rorxq $14, %r8, %r12
  rorxq $18, %r8, %r14
  addq %r13, %rax
  addq %rsi, %r11
  andnq %r10, %r8, %rsi
  xorq %r14, %r12
  rorxq $41, %r8, %r14
  addq %rsi, %r11
  xorq %r14, %r12
  movq %rax, %r14
  addq %r12, %r11
  xorq %rbx, %r14
  rorxq $28, %rax, %r13
  rorxq $34, %rax, %r12
  addq %r11, %rdx
  andq %r14, %r15
  xorq %r12, %r13
  rorxq $39, %rax, %r12
  xorq %rbx, %r15
  xorq %r12, %r13
  addq %r15, %r11
  movq %r8, %rsi
  addq 8(%rdi), %r10
  andq %rdx, %rsi
  rorxq $14, %rdx, %r12
  rorxq $18, %rdx, %r15
  addq %r13, %r11
  addq %rsi, %r10
  andnq %r9, %rdx, %rsi
  xorq %r15, %r12
  rorxq $41, %rdx, %r15
  addq %rsi, %r10
  xorq %r15, %r12
  movq %r11, %r15
  addq %r12, %r10
  xorq %rax, %r15
  rorxq $28, %r11, %r13
  rorxq $34, %r11, %r12
  addq %r10, %rcx
  andq %r15, %r14
  xorq %r12, %r13
  rorxq $39, %r11, %r12
  xorq %rax, %r14
  xorq %r12, %r13
  addq %r14, %r10
  movq %rdx, %rsi
  vmovdqa %ymm9, 0(%rdi)
  vmovdqa %ymm9, -1024(%rdi)
  vmovdqa %ymm9, -992(%rdi)
  vmovdqa %ymm9, -960(%rdi)
  vmovdqa %ymm9, -928(%rdi)
  addq 32(%rdi), %r9
  andq %rcx, %rsi
  rorxq $14, %rcx, %r12
  rorxq $18, %rcx, %r14
  addq %r13, %r10
  addq %rsi, %r9
  andnq %r8, %rcx, %rsi
  xorq %r14, %r12
  rorxq $41, %rcx, %r14
  addq %rsi, %r9
  xorq %r14, %r12
  movq %r10, %r14
  addq %r12, %r9
  xorq %r11, %r14
  rorxq $28, %r10, %r13
  rorxq $34, %r10, %r12
  addq %r9, %rbx
  andq %r14, %r15
  xorq %r12, %r13
  rorxq $39, %r10, %r12
  xorq %r11, %r15
  xorq %r12, %r13
  addq %r15, %r9
  movq %rcx, %rsi
  addq 40(%rdi), %r8
  andq %rbx, %rsi
  rorxq $14, %rbx, %r12
  rorxq $18, %rbx, %r15
  addq %r13, %r9
  addq %rsi, %r8
  andnq %rdx, %rbx, %rsi
  xorq %r15, %r12
  rorxq $41, %rbx, %r15
  addq %rsi, %r8
  xorq %r15, %r12
  movq %r9, %r15
  addq %r12, %r8
  xorq %r10, %r15
  rorxq $28, %r9, %r13
  rorxq $34, %r9, %r12
  addq %r8, %rax
  andq %r15, %r14
  xorq %r12, %r13
  rorxq $39, %r9, %r12
  xorq %r10, %r14
  xorq %r12, %r13
  addq %r14, %r8
  movq %rbx, %rsi
  vmovdqa %ymm9, 32(%rdi)
  vmovdqa %ymm9, -896(%rdi)
  vmovdqa %ymm9, -864(%rdi)
  vmovdqa %ymm9, -832(%rdi)
  vmovdqa %ymm9, -800(%rdi)
  addq 64(%rdi), %rdx
  andq %rax, %rsi
  rorxq $14, %rax, %r12
  rorxq $18, %rax, %r14
  addq %r13, %r8
  addq %rsi, %rdx
  andnq %rcx, %rax, %rsi
  xorq %r14, %r12
  rorxq $41, %rax, %r14
  addq %rsi, %rdx
  xorq %r14, %r12
  movq %r8, %r14
  addq %r12, %rdx
  xorq %r9, %r14
  rorxq $28, %r8, %r13
  rorxq $34, %r8, %r12
  addq %rdx, %r11
  andq %r14, %r15
  xorq %r12, %r13
  rorxq $39, %r8, %r12
  xorq %r9, %r15
  xorq %r12, %r13
  addq %r15, %rdx
  movq %rax, %rsi
  addq 72(%rdi), %rcx
  andq %r11, %rsi
  rorxq $14, %r11, %r12
  rorxq $18, %r11, %r15
  addq %r13, %rdx
  addq %rsi, %rcx
  andnq %rbx, %r11, %rsi
  xorq %r15, %r12
  rorxq $41, %r11, %r15
  addq %rsi, %rcx
  xorq %r15, %r12
  movq %rdx, %r15
  addq %r12, %rcx
  xorq %r8, %r15
  rorxq $28, %rdx, %r13
  rorxq $34, %rdx, %r12
  addq %rcx, %r10
  andq %r15, %r14
  xorq %r12, %r13
  rorxq $39, %rdx, %r12
  xorq %r8, %r14
  xorq %r12, %r13
  addq %r14, %rcx
  movq %r11, %rsi
  vmovdqa %ymm9, 64(%rdi)
  vmovdqa %ymm9, -768(%rdi)
  vmovdqa %ymm9, -736(%rdi)
  vmovdqa %ymm9, -704(%rdi)
  vmovdqa %ymm9, -672(%rdi)
  addq 96(%rdi), %rbx
  andq %r10, %rsi
  rorxq $14, %r10, %r12
  rorxq $18, %r10, %r14
  addq %r13, %rcx
  addq %rsi, %rbx
  andnq %rax, %r10, %rsi
  xorq %r14, %r12
  rorxq $41, %r10, %r14
  addq %rsi, %rbx
  xorq %r14, %r12
  movq %rcx, %r14
  addq %r12, %rbx
  xorq %rdx, %r14
  rorxq $28, %rcx, %r13
  rorxq $34, %rcx, %r12
  addq %rbx, %r9
  andq %r14, %r15
  xorq %r12, %r13
  rorxq $39, %rcx, %r12
  xorq %rdx, %r15
  xorq %r12, %r13
  addq %r15, %rbx
  movq %r10, %rsi
  addq 104(%rdi), %rax
  andq %r9, %rsi
  rorxq $14, %r9, %r12
  rorxq $18, %r9, %r15
  addq %r13, %rbx
  addq %rsi, %rax
  andnq %r11, %r9, %rsi
  xorq %r15, %r12
  rorxq $41, %r9, %r15
  addq %rsi, %rax
  xorq %r15, %r12
  movq %rbx, %r15
  addq %r12, %rax
  xorq %rcx, %r15
  rorxq $28, %rbx, %r13
  rorxq $34, %rbx, %r12
  addq %rax, %r8
  andq %r15, %r14
  xorq %r12, %r13
  rorxq $39, %rbx, %r12
  xorq %rcx, %r14
  xorq %r12, %r13
  addq %r14, %rax
  movq %r9, %rsi
  vmovdqa %ymm9, 96(%rdi)
  vmovdqa %ymm9, -640(%rdi)
  vmovdqa %ymm9, -608(%rdi)
  vmovdqa %ymm9, -576(%rdi)
  vmovdqa %ymm9, -544(%rdi)
  addq 128(%rdi), %r11
  andq %r8, %rsi
  rorxq $14, %r8, %r12
  rorxq $18, %r8, %r14
  addq %r13, %rax
  addq %rsi, %r11
  andnq %r10, %r8, %rsi
  xorq %r14, %r12
  rorxq $41, %r8, %r14
  addq %rsi, %r11
  xorq %r14, %r12
  movq %rax, %r14
  addq %r12, %r11
  xorq %rbx, %r14
  rorxq $28, %rax, %r13
  rorxq $34, %rax, %r12
  addq %r11, %rdx
  andq %r14, %r15
  xorq %r12, %r13
  rorxq $39, %rax, %r12
  xorq %rbx, %r15
  xorq %r12, %r13
  addq %r15, %r11
  movq %r8, %rsi
  addq 136(%rdi), %r10
  andq %rdx, %rsi
  rorxq $14, %rdx, %r12
  rorxq $18, %rdx, %r15
  addq %r13, %r11
  addq %rsi, %r10
  andnq %r9, %rdx, %rsi
  xorq %r15, %r12
  rorxq $41, %rdx, %r15
  addq %rsi, %r10
  xorq %r15, %r12
  movq %r11, %r15
  addq %r12, %r10
  xorq %rax, %r15
  rorxq $28, %r11, %r13
  rorxq $34, %r11, %r12
  addq %r10, %rcx
  andq %r15, %r14
  xorq %r12, %r13
  rorxq $39, %r11, %r12
  xorq %rax, %r14
  xorq %r12, %r13
  addq %r14, %r10
  movq %rdx, %rsi
  vmovdqa %ymm9, 128(%rdi)
  vmovdqa %ymm9, -512(%rdi)
  vmovdqa %ymm9, -480(%rdi)
  vmovdqa %ymm9, -448(%rdi)
  vmovdqa %ymm9, -416(%rdi)
  addq 160(%rdi), %r9
  andq %rcx, %rsi
  rorxq $14, %rcx, %r12
  rorxq $18, %rcx, %r14
  addq %r13, %r10
  addq %rsi, %r9
  andnq %r8, %rcx, %rsi
  xorq %r14, %r12
  rorxq $41, %rcx, %r14
  addq %rsi, %r9
  xorq %r14, %r12
  movq %r10, %r14
  addq %r12, %r9
  xorq %r11, %r14
  rorxq $28, %r10, %r13
  rorxq $34, %r10, %r12
  addq %r9, %rbx
  andq %r14, %r15
  xorq %r12, %r13
  rorxq $39, %r10, %r12
  xorq %r11, %r15
  xorq %r12, %r13
  addq %r15, %r9
  movq %rcx, %rsi
  addq 168(%rdi), %r8
  andq %rbx, %rsi
  rorxq $14, %rbx, %r12
  rorxq $18, %rbx, %r15
  addq %r13, %r9
  addq %rsi, %r8
  andnq %rdx, %rbx, %rsi
  xorq %r15, %r12
  rorxq $41, %rbx, %r15
  addq %rsi, %r8
  xorq %r15, %r12
  movq %r9, %r15
  addq %r12, %r8
  xorq %r10, %r15
  rorxq $28, %r9, %r13
  rorxq $34, %r9, %r12
  addq %r8, %rax
  andq %r15, %r14
  xorq %r12, %r13
  rorxq $39, %r9, %r12
  xorq %r10, %r14
  xorq %r12, %r13
  addq %r14, %r8
  movq %rbx, %rsi
  vmovdqa %ymm9, 160(%rdi)
  vmovdqa %ymm9, -384(%rdi)
  vmovdqa %ymm9, -352(%rdi)
  vmovdqa %ymm9, -320(%rdi)
  vmovdqa %ymm9, -288(%rdi)
  addq 192(%rdi), %rdx
  andq %rax, %rsi
  rorxq $14, %rax, %r12
  rorxq $18, %rax, %r14
  addq %r13, %r8
  addq %rsi, %rdx
  andnq %rcx, %rax, %rsi
  xorq %r14, %r12
  rorxq $41, %rax, %r14
  addq %rsi, %rdx
  xorq %r14, %r12
  movq %r8, %r14
  addq %r12, %rdx
  xorq %r9, %r14
  rorxq $28, %r8, %r13
  rorxq $34, %r8, %r12
  addq %rdx, %r11
  andq %r14, %r15
  xorq %r12, %r13
  rorxq $39, %r8, %r12
  xorq %r9, %r15
  xorq %r12, %r13
  addq %r15, %rdx
  movq %rax, %rsi
  addq 200(%rdi), %rcx
  andq %r11, %rsi
  rorxq $14, %r11, %r12
  rorxq $18, %r11, %r15
  addq %r13, %rdx
  addq %rsi, %rcx
  andnq %rbx, %r11, %rsi
  xorq %r15, %r12
  rorxq $41, %r11, %r15
  addq %rsi, %rcx
  xorq %r15, %r12
  movq %rdx, %r15
  addq %r12, %rcx
  xorq %r8, %r15
  rorxq $28, %rdx, %r13
  rorxq $34, %rdx, %r12
  addq %rcx, %r10
  andq %r15, %r14
  xorq %r12, %r13
  rorxq $39, %rdx, %r12
  xorq %r8, %r14
  xorq %r12, %r13
  addq %r14, %rcx
  movq %r11, %rsi
  vmovdqa %ymm9, 192(%rdi)
  vmovdqa %ymm9, -256(%rdi)
  vmovdqa %ymm9, -224(%rdi)
  vmovdqa %ymm9, -192(%rdi)
  vmovdqa %ymm9, -160(%rdi)
  addq 224(%rdi), %rbx
  andq %r10, %rsi
  rorxq $14, %r10, %r12
  rorxq $18, %r10, %r14
  addq %r13, %rcx
  addq %rsi, %rbx
  andnq %rax, %r10, %rsi
  xorq %r14, %r12
  rorxq $41, %r10, %r14
  addq %rsi, %rbx
  xorq %r14, %r12
  movq %rcx, %r14
  addq %r12, %rbx
  xorq %rdx, %r14
  rorxq $28, %rcx, %r13
  rorxq $34, %rcx, %r12
  addq %rbx, %r9
  andq %r14, %r15
  xorq %r12, %r13
  rorxq $39, %rcx, %r12
  xorq %rdx, %r15
  xorq %r12, %r13
  addq %r15, %rbx
  movq %r10, %rsi
  addq 232(%rdi), %rax
  andq %r9, %rsi
  rorxq $14, %r9, %r12
  rorxq $18, %r9, %r15
  addq %r13, %rbx
  addq %rsi, %rax
  andnq %r11, %r9, %rsi
  xorq %r15, %r12
  rorxq $41, %r9, %r15
  addq %rsi, %rax
  xorq %r15, %r12
  movq %rbx, %r15
  addq %r12, %rax
  xorq %rcx, %r15
  rorxq $28, %rbx, %r13
  rorxq $34, %rbx, %r12
  addq %rax, %r8
  andq %r15, %r14
  xorq %r12, %r13
  rorxq $39, %rbx, %r12
  xorq %rcx, %r14
  xorq %r12, %r13
  addq %r14, %rax
  movq %r9, %rsi
  vmovdqa %ymm9, 224(%rdi)
  vmovdqa %ymm9, -128(%rdi)
  vmovdqa %ymm9, -96(%rdi)
  vmovdqa %ymm9, -64(%rdi)
  vmovdqa %ymm9, -32(%rdi)
  addq %r13, %rax
  movq 0(%rsp), %r12
  addq 0(%r12), %rax
  movq %rax, 0(%r12)
  addq 8(%r12), %rbx
  movq %rbx, 8(%r12)
  addq 16(%r12), %rcx
  movq %rcx, 16(%r12)
  addq 24(%r12), %rdx
  movq %rdx, 24(%r12)
  addq 32(%r12), %r8
  movq %r8, 32(%r12)
  addq 40(%r12), %r9
  movq %r9, 40(%r12)
  addq 48(%r12), %r10
  movq %r10, 48(%r12)
  addq 56(%r12), %r11
  movq %r11, 56(%r12)
  decq 64(%rsp)
  jz .Lvy_sha512_done
  .cfi_endproc
  .size vy_sha512_avx2_blocks, .-vy_sha512_avx2_blocks
  .popsection
  .pushsection .rodata.vy_sha512_avx2_masks,"a",@progbits
  .p2align 5
.Lvy_sha512_rotate_by_8:
  .byte 1, 2, 3, 4, 5, 6, 7, 0, 9, 10, 11, 12, 13, 14, 15, 8, 1, 2, 3, 4, 5, 6, 7, 0, 9, 10, 11, 12, 13, 14, 15, 8
.Lvy_sha512_byte_swap:
  .byte 7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8
  .popsection
)");
#endif
