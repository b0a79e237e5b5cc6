  .globl Reset_Handler
Reset_Handler:
  nop
