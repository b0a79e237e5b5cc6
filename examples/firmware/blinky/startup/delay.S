/* A counted delay; on the host it only adds the cycles to a total. */
#if defined(__x86_64__)
    .text
    .globl delay_cycles
delay_cycles:
    addq %rdi, delay_sum(%rip)
    ret
    .globl delay_total
delay_total:
    movq delay_sum(%rip), %rax
    ret
    .bss
    .align 8
delay_sum:
    .zero 8
#elif defined(__aarch64__)
    .text
    .globl delay_cycles
delay_cycles:
    adrp x1, delay_sum
    ldr x2, [x1, :lo12:delay_sum]
    add x2, x2, x0
    str x2, [x1, :lo12:delay_sum]
    ret
    .globl delay_total
delay_total:
    adrp x1, delay_sum
    ldr x0, [x1, :lo12:delay_sum]
    ret
    .bss
    .align 3
delay_sum:
    .zero 8
#else
#error "delay.S has no code for this machine"
#endif
    .section .note.GNU-stack,"",%progbits
