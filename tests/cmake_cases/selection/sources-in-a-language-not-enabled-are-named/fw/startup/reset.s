  .globl reset
reset:
  nop
