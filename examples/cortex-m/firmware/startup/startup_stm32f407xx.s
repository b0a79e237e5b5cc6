/* The vector table and reset handler, as a vendor's generator writes them:
   lower-case .s, assembled without the preprocessor, its Reset_Handler
   weak so that a project may give its own. */
  .syntax unified
  .cpu cortex-m4
  .thumb

  .section .isr_vector,"a",%progbits
  .word _estack
  .word Reset_Handler

  .text
  .weak Reset_Handler
  .type Reset_Handler, %function
Reset_Handler:
  bl main
1:
  b 1b
