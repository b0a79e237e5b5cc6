#if defined(__x86_64__)
    .text
    .globl add_asm
add_asm:
    leal (%rdi,%rsi), %eax
    ret
#elif defined(__aarch64__)
    .text
    .globl add_asm
add_asm:
    add w0, w0, w1
    ret
#else
#error "no add_asm for this machine"
#endif
    .section .note.GNU-stack,"",%progbits
