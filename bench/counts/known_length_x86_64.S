// A program of known length for the x86-64 counter: 2 * ITERATIONS + 4 instructions, from its first to its exit,
// with no C library (the counting checks only the counter). ITERATIONS is below 2^32.
    .global _start
    .text
_start:
    mov     $ITERATIONS, %ecx                       // 1 instruction
1:  dec     %ecx                                    // 2 per iteration
    jnz     1b
    mov     $60, %eax                               // 3 to exit: exit
    xor     %edi, %edi                              // status 0
    syscall
