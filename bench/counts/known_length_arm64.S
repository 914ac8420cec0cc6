// A program of known length for the 64-bit ARM counter: 2 * ITERATIONS + 5 instructions, from its first to its
// exit, with no C library (the counting checks only the counter). ITERATIONS is below 2^32.
    .global _start
    .text
_start:
    movz    x0, #(ITERATIONS & 0xffff)              // 2 instructions
    movk    x0, #((ITERATIONS >> 16) & 0xffff), lsl #16
1:  subs    x0, x0, #1                              // 2 per iteration
    b.ne    1b
    mov     x0, #0                                  // 3 to exit: status 0
    mov     x8, #93                                 // exit
    svc     #0
